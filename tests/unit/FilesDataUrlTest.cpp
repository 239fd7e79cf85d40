// Strict base64 in data URLs: what decodes, what fails, and the round trip.
#include "files/DataUrl.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// These two helpers convert between byte buffers and text without changing a byte, so results can
// be compared as strings and literals passed as buffers. Embedded zero bytes survive because both
// directions use the full range.
std::string text(const platform::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
platform::Bytes bytes(std::string_view s) { return {s.begin(), s.end()}; }

struct DecodeCase {
    const char* name;
    std::string dataURL;
    // No value means the input must be refused. An empty string means it must decode successfully
    // to zero bytes, as in EmptyPayload.
    std::optional<std::string> decoded;
    // GoogleTest finds this by argument-dependent lookup and prints a parameter as its name, which
    // keeps raw control bytes and zero bytes out of the test output.
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeDataUrlTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeDataUrlTest, DecodesOnlyStrictBase64AfterTheFirstComma)
{
    const DecodeCase& c = GetParam();
    std::optional<platform::Bytes> result = files::decodeDataURL(c.dataURL);
    // This has to be an ASSERT: if the decoder accepted a case that expects failure, the
    // comparison below would dereference an empty optional.
    ASSERT_EQ(result.has_value(), c.decoded.has_value());
    if (result) {
        EXPECT_EQ(text(*result), *c.decoded);
    }
    // Decoded over its own text, the same verdict and bytes.
    std::string inPlace = c.dataURL;
    // On success the string itself must have become the decoded bytes, prefix gone and size
    // reduced. After a refusal only the verdict is checked, not what the string then holds.
    ASSERT_EQ(files::decodeDataURLInPlace(inPlace), c.decoded.has_value());
    if (c.decoded) {
        EXPECT_EQ(inPlace, *c.decoded);
    }
}

// Several bad payloads, such as Space, LineBreak, SecondComma and NonAscii, are exactly eight
// bytes long, so a length check alone cannot refuse them. LooseTrailingBits reads Q=16 and R=17 as
// 010000 010001: the first eight bits are 0x41, "A", and the last four are dropped. Nul gives its
// length as 17, 13 for the prefix and 4 for the payload, because a plain literal would end at the
// zero byte.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeDataUrlTest, ::testing::Values(
    DecodeCase {"Png", "data:image/png;base64,QUJD", "ABC"},
    DecodeCase {"NoBase64Marker", "data:text/plain,QUJD", "ABC"},
    DecodeCase {"BareComma", ",Zm9vYmE=", "fooba"},
    DecodeCase {"EmptyPayload", "data:application/octet-stream;base64,", ""},
    DecodeCase {"OnePad", "data:;base64,QUI=", "AB"},
    DecodeCase {"TwoPads", "data:;base64,QQ==", "A"},
    DecodeCase {"AllBytes", "data:;base64,AP8A/w==", std::string("\x00\xff\x00\xff", 4)},
    // Leftover bits under the padding are not checked, as most decoders do.
    DecodeCase {"LooseTrailingBits", "data:;base64,QR==", "A"},
    DecodeCase {"NoComma", "QUJD", std::nullopt},
    DecodeCase {"Space", "data:;base64,QU DQUJD", std::nullopt},
    DecodeCase {"LeadingSpace", "data:;base64, QUJQUJD", std::nullopt},
    DecodeCase {"LineBreak", "data:;base64,QUJ\nQUJD", std::nullopt},
    DecodeCase {"TrailingCrLf", "data:;base64,QUJDQU\r\n", std::nullopt},
    DecodeCase {"SecondComma", "data:;base64,QUJD,QUJ", std::nullopt},
    DecodeCase {"Unpadded", "data:;base64,QUI", std::nullopt},
    DecodeCase {"UnpaddedTwo", "data:;base64,QQ", std::nullopt},
    DecodeCase {"ThreePads", "data:;base64,Q===", std::nullopt},
    DecodeCase {"OnlyPads", "data:;base64,====", std::nullopt},
    DecodeCase {"PadInside", "data:;base64,QQ==QUJD", std::nullopt},
    DecodeCase {"PadBeforeData", "data:;base64,QU=D", std::nullopt},
    DecodeCase {"ExtraPad", "data:;base64,QUJD=", std::nullopt},
    DecodeCase {"Star", "data:;base64,QUJ*", std::nullopt},
    DecodeCase {"LengthNotFourfold", "data:;base64,QUJDQ", std::nullopt},
    DecodeCase {"UrlSafeAlphabet", "data:;base64,-_-_", std::nullopt},
    DecodeCase {"NonAscii", "data:;base64,QéAQUJD", std::nullopt},
    DecodeCase {"Nul", std::string("data:;base64,QU\0D", 17), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Six bits per character in alphabet order, packed by hand.
TEST(Base64, DecodesEveryAlphabetCharacterToItsValue)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    platform::Bytes expected;
    std::uint32_t buffer = 0;
    int bits = 0;
    // A byte is taken out as soon as eight bits are waiting. After values 0 and 1 there are 12
    // bits, giving byte 0x00 with 4 left; value 2 makes 10, giving 0x10 with 2 left. Old bits
    // shifted off the top of the buffer were already emitted. In the end 64 * 6 = 384 bits make
    // exactly 48 bytes with none left over.
    for (std::uint32_t value = 0; value < 64; ++value) {
        buffer = (buffer << 6) | value;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            expected.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    EXPECT_EQ(files::decodeBase64(alphabet), expected);

    // The encoder writes into memory the caller has sized, here 64 characters for 48 bytes. The
    // filler is outside the alphabet, so a position left unwritten would show up in the
    // comparison.
    std::string encoded(files::base64EncodedLength(expected.size()), '?');
    files::encodeBase64(expected, encoded.data());
    EXPECT_EQ(encoded, alphabet);
}

TEST(Base64, EncodesTheStandardVectors)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(files::makeDataURL("text/plain", bytes(plain)), "data:text/plain;base64," + encoded);
        EXPECT_EQ(files::decodeBase64(encoded), bytes(plain));
    }
}

TEST(Base64, RoundTripsEveryLengthUpTo1024)
{
    // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    std::mt19937 random(20240611);
    for (std::size_t length = 0; length <= 1024; ++length) {
        platform::Bytes original(length);
        for (auto& byte : original)
            byte = static_cast<std::uint8_t>(random());
        const std::string url = files::makeDataURL("image/png", original);
        // Three bytes, or a remainder of one or two, take four characters: length 4 gives (4 + 2)
        // / 3 * 4 = 8. The integer division must come before the multiplication.
        ASSERT_EQ(url.size(), std::string("data:image/png;base64,").size() + (length + 2) / 3 * 4) << length;
        // The text must be one unbroken line, since the strict decoder refuses line breaks and
        // spaces.
        ASSERT_EQ(url.find_first_of("\r\n ", 0), std::string::npos) << length;
        ASSERT_EQ(files::decodeDataURL(url), original) << length;
        // In place, with the bytes written right behind the text still to be
        // read: a bare comma before it is the closest they come.
        std::string inPlace = url.substr(url.find(','));
        ASSERT_TRUE(files::decodeDataURLInPlace(inPlace)) << length;
        ASSERT_EQ(bytes(inPlace), original) << length;
    }
}

} // namespace
