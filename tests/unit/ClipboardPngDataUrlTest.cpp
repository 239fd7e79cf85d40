// PNG bytes as a base64 data URL: the standard alphabet and padding.
#include "clipboard/PngDataUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipboardPngDataUrl, EncodesStandardPaddedBase64)
{
    // The plain texts run from zero to six bytes, so no padding, one pad and two pads are all met.
    // The last entry is built with an explicit length of 4 to keep its trailing zero byte: FB FF
    // BF splits into 62, 63, 62, 63, which is "+/+/", and the lone 00 becomes "AA==".
    struct Case {
        std::string bytes;
        std::string base64;
    };
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\xbf\x00", 4), "+/+/AA=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        platform::Bytes bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(clipboard::makePngDataURL(bytes), "data:image/png;base64," + c.base64);
    }
}

TEST(ClipboardPngDataUrl, EveryByteValueRoundTripsThroughTheAlphabet)
{
    platform::Bytes bytes;
    // 7 shares no factor with 256, so a run of 256 steps meets each byte value once. The total of
    // 768 is a multiple of three, so the text carries no padding for the decoder below to handle.
    for (int i = 0; i < 256 * 3; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 7 % 256));
    std::string url = clipboard::makePngDataURL(bytes);
    std::string_view text = std::string_view(url).substr(std::string_view("data:image/png;base64,").size());
    ASSERT_EQ(text.size(), bytes.size() / 3 * 4);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    platform::Bytes decoded;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k)
            group = group << 6 | static_cast<std::uint32_t>(alphabet.find(text[i + k]));
        decoded.push_back(static_cast<std::uint8_t>(group >> 16));
        decoded.push_back(static_cast<std::uint8_t>(group >> 8));
        decoded.push_back(static_cast<std::uint8_t>(group));
    }
    EXPECT_EQ(decoded, bytes);
}

} // namespace
