// Finding the project in an exported PNG's iTXt chunk or an SVG's metadata.
#include "files/PictureDocument.h"

#include "files/DataUrl.h"
#include "files/OpenFile.h"

#include <zlib.h>

#include <array>
#include <optional>

namespace files {

namespace {

constexpr std::string_view kPngSignature {"\x89PNG\r\n\x1a\n", 8};

PictureDocument refused(std::string reason)
{
    return {.status = PictureDocument::Status::Refused, .reason = std::move(reason)};
}

const std::string kDamaged = "the Tarnwick document it carries is damaged";

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

enum class Inflated { Done, TooLarge, Damaged };

// Runs zlib over the whole of the input; each piece of output goes to sink
// (nothing kept here). Stops as soon as more than limit bytes have come out.
template <typename Sink>
Inflated inflateAll(std::string_view input, std::uint64_t limit, Sink sink)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return Inflated::Damaged;
    std::array<unsigned char, 64 * 1024> piece {};
    std::uint64_t total = 0;
    Inflated outcome = Inflated::Damaged;
    // zlib takes at most 4 GiB at a time; a chunk is shorter than that.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    for (;;) {
        stream.next_out = piece.data();
        stream.avail_out = static_cast<uInt>(piece.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = piece.size() - stream.avail_out;
        total += produced;
        if (total > limit) {
            outcome = Inflated::TooLarge;
            break;
        }
        sink(reinterpret_cast<const char*>(piece.data()), produced);
        if (status == Z_STREAM_END) {
            // Anything after the stream's end is no part of a document we wrote.
            outcome = stream.avail_in == 0 ? Inflated::Done : Inflated::Damaged;
            break;
        }
        // Out of input before the end, or an error: damaged either way.
        if (status != Z_OK || (produced == 0 && stream.avail_in == 0))
            break;
    }
    inflateEnd(&stream);
    return outcome;
}

// The decompressed text, counted first and only then kept, in a string of its
// final size.
PictureDocument inflateDocument(std::string_view compressed, std::uint64_t limit)
{
    if (compressed.size() > UINT32_MAX)
        return refused(kDamaged);
    std::uint64_t size = 0;
    const Inflated counted = inflateAll(compressed, limit, [&](const char*, std::size_t n) { size += n; });
    if (counted == Inflated::TooLarge)
        return refused("the Tarnwick document it carries is larger than the " + formatSizeLimit(limit)
                       + " a project may be");
    if (counted == Inflated::Damaged)
        return refused(kDamaged);
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    inflateAll(compressed, limit, [&](const char* data, std::size_t n) { text.append(data, n); });
    if (!isUtf8(text))
        return refused("the Tarnwick document it carries is not UTF-8 text");
    return {.status = PictureDocument::Status::Found, .text = std::move(text)};
}

// iTXt: keyword, NUL, compression flag, compression method, language tag,
// NUL, translated keyword, NUL, text.
std::optional<PictureDocument> readTextChunk(std::string_view data, std::uint64_t limit)
{
    const std::size_t keywordEnd = data.find('\0');
    if (keywordEnd == std::string_view::npos || data.substr(0, keywordEnd) != kPngDocumentKeyword)
        return std::nullopt;
    if (data.size() < keywordEnd + 3)
        return refused(kDamaged);
    const auto flag = static_cast<unsigned char>(data[keywordEnd + 1]);
    const auto method = static_cast<unsigned char>(data[keywordEnd + 2]);
    const std::size_t languageEnd = data.find('\0', keywordEnd + 3);
    const std::size_t translatedEnd = languageEnd == std::string_view::npos ? languageEnd : data.find('\0', languageEnd + 1);
    if (translatedEnd == std::string_view::npos || flag > 1 || method != 0)
        return refused(kDamaged);
    const std::string_view text = data.substr(translatedEnd + 1);
    if (flag == 1)
        return inflateDocument(text, limit);
    if (text.size() > limit)
        return refused("the Tarnwick document it carries is larger than the " + formatSizeLimit(limit)
                       + " a project may be");
    if (!isUtf8(text))
        return refused("the Tarnwick document it carries is not UTF-8 text");
    return PictureDocument {.status = PictureDocument::Status::Found, .text = std::string(text)};
}

// Walks the chunks from the signature to IEND. A PNG that ends early or whose
// lengths run past its end is still a picture (the browser shows what it
// can): it just carries no document we can find.
PictureDocument findInPng(std::string_view bytes, std::uint64_t limit)
{
    std::size_t at = kPngSignature.size();
    while (bytes.size() - at >= 12) {
        const std::uint32_t length = bigEndian32(bytes, at);
        if (length > bytes.size() - at - 12)
            break;
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::string_view data = bytes.substr(at + 8, length);
        if (type == "IEND")
            break;
        if (type == "iTXt") {
            const auto& typed = reinterpret_cast<const Bytef*>(type.data());
            const uLong crc = crc32(crc32(0L, typed, 4), reinterpret_cast<const Bytef*>(data.data()), length);
            const bool intact = crc == bigEndian32(bytes, at + 8 + length);
            if (std::optional<PictureDocument> found = readTextChunk(data, limit))
                return intact ? std::move(*found) : refused(kDamaged);
        }
        at += 12 + std::size_t {length};
    }
    return {};
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameChar(char c) { return !isXmlSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\''; }

// The base64 text of the element <P:project xmlns:P="namespace">…</P:project>.
// Only the element's own start tag is looked at, wherever the namespace's name
// appears in it; its content is base64 alone, so no entity or markup inside
// needs reading.
std::optional<std::string_view> svgDocumentText(std::string_view svg)
{
    for (std::size_t found = svg.find(kSvgDocumentNamespace); found != std::string_view::npos;
         found = svg.find(kSvgDocumentNamespace, found + 1)) {
        // Inside a start tag: the last "<" before it comes after the last ">".
        const std::size_t open = svg.rfind('<', found);
        const std::size_t before = svg.rfind('>', found);
        const std::size_t close = svg.find('>', found);
        if (open == std::string_view::npos || close == std::string_view::npos
            || (before != std::string_view::npos && before > open))
            continue;
        const std::string_view tag = svg.substr(open + 1, close - open - 1);
        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() && isNameChar(tag[nameEnd]))
            ++nameEnd;
        const std::string_view name = tag.substr(0, nameEnd);
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos || name.substr(colon + 1) != "project")
            continue;
        // The prefix the tag uses must be the one bound to our namespace.
        const std::string binding = "xmlns:" + std::string(name.substr(0, colon)) + "=";
        const std::size_t bound = tag.find(binding);
        if (bound == std::string_view::npos)
            continue;
        std::size_t value = bound + binding.size();
        while (value < tag.size() && isXmlSpace(tag[value]))
            ++value;
        if (value >= tag.size() || (tag[value] != '"' && tag[value] != '\'')
            || tag.substr(value + 1, kSvgDocumentNamespace.size()) != kSvgDocumentNamespace
            || value + 1 + kSvgDocumentNamespace.size() >= tag.size()
            || tag[value + 1 + kSvgDocumentNamespace.size()] != tag[value])
            continue;
        if (!tag.empty() && tag.back() == '/')
            return std::string_view {};
        const std::string end = "</" + std::string(name);
        const std::size_t contentEnd = svg.find(end, close + 1);
        if (contentEnd == std::string_view::npos)
            return std::string_view {};
        return svg.substr(close + 1, contentEnd - close - 1);
    }
    return std::nullopt;
}

PictureDocument findInSvg(std::string_view svg, std::uint64_t limit)
{
    const std::optional<std::string_view> content = svgDocumentText(svg);
    if (!content)
        return {};
    std::string base64;
    base64.reserve(content->size());
    for (char c : *content) {
        if (!isXmlSpace(c))
            base64 += c;
    }
    std::optional<platform::Bytes> compressed = base64.empty() ? std::nullopt : decodeBase64(base64);
    if (!compressed)
        return refused(kDamaged);
    return inflateDocument({reinterpret_cast<const char*>(compressed->data()), compressed->size()}, limit);
}

} // namespace

PictureDocument findPictureDocument(std::string_view bytes, std::uint64_t limit)
{
    if (bytes.starts_with(kPngSignature))
        return findInPng(bytes, limit);
    return findInSvg(bytes, limit);
}

bool isUtf8(std::string_view text)
{
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    while (at < end) {
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if ((lead & 0xe0) == 0xc0) {
            length = 2, code = lead & 0x1f, least = 0x80;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3, code = lead & 0x0f, least = 0x800;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - at) < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((at[i] & 0xc0) != 0x80)
                return false;
            code = code << 6 | (at[i] & 0x3f);
        }
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        at += length;
    }
    return true;
}

} // namespace files
