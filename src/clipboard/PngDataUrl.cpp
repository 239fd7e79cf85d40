// PNG bytes written as a base64 data URL.
#include "clipboard/PngDataUrl.h"

#include <string_view>

namespace clipboard {

namespace {

// Sizes the string once, then writes the prefix and four characters per three bytes through one
// advancing pointer, so the size formula and the writes must agree.
constexpr std::string_view kPrefix = "data:image/png;base64,";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::string makePngDataURL(const platform::Bytes& png)
{
    std::string url;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    url.resize(kPrefix.size() + (png.size() + 2) / 3 * 4);
    char* out = url.data();
    out += kPrefix.copy(out, kPrefix.size());

    const std::uint8_t* in = png.data();
    std::size_t whole = png.size() / 3 * 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        std::uint32_t group = std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8 | in[i + 2];
        *out++ = kAlphabet[group >> 18];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = kAlphabet[(group >> 6) & 63];
        *out++ = kAlphabet[group & 63];
    }
    std::size_t rest = png.size() - whole;
    if (rest) {
        // The second byte is read only when two remain, as it would otherwise lie past the end.
        // One left-over byte gives two characters and "==".
        std::uint32_t group = std::uint32_t(in[whole]) << 16 | (rest == 2 ? std::uint32_t(in[whole + 1]) << 8 : 0);
        *out++ = kAlphabet[group >> 18];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    return url;
}

} // namespace clipboard
