// Data URLs from the page: decodeDataURL accepts exactly strict base64 after
// the first comma and yields its bytes (decodeDataURLInPlace the same, over the
// text), and what makeDataURL writes reads back.
#include "FuzzCheck.h"
#include "files/DataUrl.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Reference {
    std::optional<platform::Bytes> bytes;
    // Padding bits left set ("QR==" for "A"): a decoder may refuse these.
    bool loosePadding = false;
};

// A plain bit-by-bit decoder of the RFC 4648 grammar, written for clarity.
Reference referenceDecode(std::string_view text)
{
    Reference result;
    if (text.size() % 4 != 0)
        return result;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    platform::Bytes bytes;
    unsigned buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        int value = c >= 'A' && c <= 'Z' ? c - 'A'
            : c >= 'a' && c <= 'z'        ? c - 'a' + 26
            : c >= '0' && c <= '9'        ? c - '0' + 52
            : c == '+'                    ? 62
            : c == '/'                    ? 63
                                          : -1;
        if (value < 0)
            return result;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(buffer >> bits));
            buffer &= (1u << bits) - 1;
        }
    }
    result.loosePadding = buffer != 0;
    result.bytes = std::move(bytes);
    return result;
}

} // namespace

// The input is the text of a data URL as the page posts it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<platform::Bytes> decoded = files::decodeDataURL(text);
    // Decoded over its own text (as a download is), the same verdict and bytes.
    std::string inPlace(text);
    FUZZ_CHECK(files::decodeDataURLInPlace(inPlace) == decoded.has_value());
    if (decoded)
        FUZZ_CHECK(inPlace.size() == decoded->size() && std::equal(inPlace.begin(), inPlace.end(), decoded->begin(),
                                                                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        FUZZ_CHECK(!decoded);
        return 0;
    }
    const std::string_view payload = text.substr(comma + 1);
    const Reference reference = referenceDecode(payload);
    if (decoded) {
        FUZZ_CHECK(reference.bytes && *reference.bytes == *decoded);
        FUZZ_CHECK(decoded->size() == payload.size() / 4 * 3 - (payload.ends_with("==") ? 2 : payload.ends_with("=") ? 1 : 0));
    } else {
        FUZZ_CHECK(!reference.bytes || reference.loosePadding);
    }

    // The input's bytes as an image would go to the page, and back.
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string url = files::makeDataURL("image/png", bytes);
    FUZZ_CHECK(url.starts_with("data:image/png;base64,"));
    FUZZ_CHECK(url.size() == 22 + files::base64EncodedLength(size));
    FUZZ_CHECK(url.find_first_of("'\\\n\r\"") == std::string::npos);
    const std::optional<platform::Bytes> back = files::decodeDataURL(url);
    FUZZ_CHECK(back && std::equal(back->begin(), back->end(), bytes.begin(), bytes.end()));
    return 0;
}
