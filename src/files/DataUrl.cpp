// Strict base64 by lookup tables, fast enough for files of tens of megabytes.
#include "files/DataUrl.h"

#include "webhost/PageCallbacks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace files {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

// Marks a character outside the alphabet; it survives OR-ing with any valid
// 24-bit group, so one test after a run of groups finds it.
constexpr std::uint32_t kInvalid = 0x8000'0000u;

// One table per position in a group of four characters, holding the
// character's six bits already in the place where a little-endian 32-bit
// store puts them in the group's three bytes: b0 = c0 << 2 | c1 >> 4,
// b1 = c1 << 4 | c2 >> 2, b2 = c2 << 6 | c3. Storing the whole word writes a
// fourth byte that the next group overwrites.
using DecodeTable = std::array<std::uint32_t, 256>;

enum class Position { First, Second, Third, Fourth };

constexpr std::uint32_t placed(std::uint32_t bits, Position position)
{
    switch (position) {
    case Position::First:
        return bits << 2;
    case Position::Second:
        return (bits >> 4) | ((bits & 0xf) << 12);
    case Position::Third:
        return ((bits >> 2) << 8) | ((bits & 0x3) << 22);
    case Position::Fourth:
        break;
    }
    return bits << 16;
}

constexpr DecodeTable makeDecodeTable(Position position)
{
    DecodeTable table {};
    table.fill(kInvalid);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = placed(static_cast<std::uint32_t>(i), position);
    return table;
}

constexpr DecodeTable kDecode0 = makeDecodeTable(Position::First);
constexpr DecodeTable kDecode1 = makeDecodeTable(Position::Second);
constexpr DecodeTable kDecode2 = makeDecodeTable(Position::Third);
constexpr DecodeTable kDecode3 = makeDecodeTable(Position::Fourth);

// The two characters of every 12-bit value, so one lookup writes two.
constexpr std::array<std::array<char, 2>, 4096> kEncodePairs = [] {
    std::array<std::array<char, 2>, 4096> pairs {};
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return pairs;
}();

std::uint32_t group(const unsigned char* in)
{
    return kDecode0[in[0]] | kDecode1[in[1]] | kDecode2[in[2]] | kDecode3[in[3]];
}

void storeGroup(std::uint32_t bits, std::uint8_t* out)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &bits, 4);
    } else {
        out[0] = static_cast<std::uint8_t>(bits);
        out[1] = static_cast<std::uint8_t>(bits >> 8);
        out[2] = static_cast<std::uint8_t>(bits >> 16);
    }
}

} // namespace

namespace {

// Decodes length characters of strict base64 at in into out, which has room
// for the bytes (decodedLength). out may be in itself or any place before it:
// each step reads its characters before it writes, and writes behind what is
// still to be read. False on any character outside the alphabet.
bool decodeGroups(const unsigned char* in, std::size_t length, std::uint8_t* out)
{
    const std::size_t fullGroups = length / 4 - 1;
    const unsigned char* last = in + fullGroups * 4;
    const std::size_t padding = last[3] != kPad ? 0 : last[2] != kPad ? 1 : 2;
    // The last group is read before anything is written over it.
    const unsigned char tail[4] = {last[0], last[1], padding == 2 ? static_cast<unsigned char>('A') : last[2],
                                   padding >= 1 ? static_cast<unsigned char>('A') : last[3]};

    // The last group follows the full ones and writes at least one byte, so a
    // full group's four-byte store never runs past the end.
    std::uint32_t seen = 0;
    std::size_t i = 0;
    for (; i + 4 <= fullGroups; i += 4, in += 16, out += 12) {
        const std::uint32_t g0 = group(in), g1 = group(in + 4), g2 = group(in + 8), g3 = group(in + 12);
        seen |= g0 | g1 | g2 | g3;
        storeGroup(g0, out);
        storeGroup(g1, out + 3);
        storeGroup(g2, out + 6);
        storeGroup(g3, out + 9);
    }
    for (; i < fullGroups; ++i, in += 4, out += 3) {
        const std::uint32_t bits = group(in);
        seen |= bits;
        storeGroup(bits, out);
    }

    // The last group: "xxxx", "xxx=" or "xx==".
    const std::uint32_t bits = group(tail);
    seen |= bits;
    if (seen & kInvalid)
        return false;
    const std::uint8_t decoded[3] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                     static_cast<std::uint8_t>(bits >> 16)};
    std::memcpy(out, decoded, 3 - padding);
    return true;
}

std::size_t decodedLength(std::string_view text)
{
    const std::size_t padding = text[text.size() - 1] != kPad ? 0 : text[text.size() - 2] != kPad ? 1 : 2;
    return text.size() / 4 * 3 - padding;
}

} // namespace

// GLib's g_base64_decode skips characters outside the alphabet and has no
// error return, so it cannot tell a damaged payload from a good one.
std::optional<platform::Bytes> decodeBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    if (text.empty())
        return platform::Bytes {};
    platform::Bytes bytes(decodedLength(text));
    if (!decodeGroups(reinterpret_cast<const unsigned char*>(text.data()), text.size(), bytes.data()))
        return std::nullopt;
    return bytes;
}

bool decodeDataURLInPlace(std::string& dataURL)
{
    const std::size_t comma = dataURL.find(',');
    if (comma == std::string::npos)
        return false;
    const std::string_view text = std::string_view(dataURL).substr(comma + 1);
    if (text.size() % 4 != 0)
        return false;
    if (text.empty()) {
        dataURL.clear();
        return true;
    }
    const std::size_t length = decodedLength(text);
    if (!decodeGroups(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      reinterpret_cast<std::uint8_t*>(dataURL.data())))
        return false;
    dataURL.resize(length);
    return true;
}

// The data URL comes from the page: only the text after its first comma is
// read, and it must be strict base64 from end to end.
std::optional<platform::Bytes> decodeDataURL(std::string_view dataURL)
{
    // A comma is one byte in UTF-8 and never part of a longer character.
    const std::size_t comma = dataURL.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    return decodeBase64(dataURL.substr(comma + 1));
}

void encodeBase64(std::span<const std::uint8_t> bytes, char* out)
{
    const std::uint8_t* in = bytes.data();
    std::size_t remaining = bytes.size();
    for (; remaining >= 3; remaining -= 3, in += 3, out += 4) {
        const std::uint32_t bits = (std::uint32_t {in[0]} << 16) | (std::uint32_t {in[1]} << 8) | in[2];
        std::memcpy(out, kEncodePairs[bits >> 12].data(), 2);
        std::memcpy(out + 2, kEncodePairs[bits & 0xfff].data(), 2);
    }
    if (remaining == 0)
        return;
    const std::uint32_t bits = (std::uint32_t {in[0]} << 16) | (remaining == 2 ? std::uint32_t {in[1]} << 8 : 0);
    out[0] = kAlphabet[(bits >> 18) & 63];
    out[1] = kAlphabet[(bits >> 12) & 63];
    out[2] = remaining == 2 ? kAlphabet[(bits >> 6) & 63] : kPad;
    out[3] = kPad;
}

std::string makeDataURL(std::string_view mediaType, std::span<const std::uint8_t> bytes)
{
    constexpr std::string_view kScheme = "data:";
    constexpr std::string_view kMarker = ";base64,";
    const std::size_t header = kScheme.size() + mediaType.size() + kMarker.size();
    std::string url;
    const std::size_t length = header + base64EncodedLength(bytes.size());
    url.reserve(length + webhost::kPageCallRoom);
    url.resize(length);
    char* out = url.data();
    out = std::copy(kScheme.begin(), kScheme.end(), out);
    out = std::copy(mediaType.begin(), mediaType.end(), out);
    out = std::copy(kMarker.begin(), kMarker.end(), out);
    encodeBase64(bytes, out);
    return url;
}

} // namespace files
