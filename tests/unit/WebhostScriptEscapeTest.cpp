// Escaping of text into the single-quoted argument of a page call.
#include "files/DataUrl.h"
#include "webhost/ScriptEscape.h"

#include <gtest/gtest.h>

namespace {

// Pins down how text becomes the argument of a page call, first the escaping alone and then the
// whole script. Backslash, single quote, CR and LF are rewritten, and the other characters tried
// pass through untouched. The last test checks that a large argument is wrapped without being
// copied.
struct EscapeCase {
    std::string input;
    std::string escaped;
    friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.input); }
};

class ScriptEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(ScriptEscapeTest, WritesTheFourSpecialCharactersAsEscapes)
{
    EXPECT_EQ(webhost::escapeForSingleQuotedScript(GetParam().input), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(Texts, ScriptEscapeTest, ::testing::Values(
    EscapeCase {"abc", "abc"},
    EscapeCase {"", ""},
    EscapeCase {"a\\b", "a\\\\b"},
    EscapeCase {"it's", "it\\'s"},
    EscapeCase {"one\ntwo", "one\\ntwo"},
    EscapeCase {"line\r\n", "line\\r\\n"},
    EscapeCase {"\\n", "\\\\n"},
    EscapeCase {"\\'", "\\\\\\'"},
    EscapeCase {"say \"hi\"\tthere", "say \"hi\"\tthere"},
    EscapeCase {"\u2028\u2029 é </script>", "\u2028\u2029 é </script>"},
    EscapeCase {std::string("a\0b", 3), std::string("a\0b", 3)}));

TEST(PageCallScript, JoinsPrefixArgumentAndSuffix)
{
    EXPECT_EQ(webhost::makePageCallScript("handleNativeFileContent", "abc"),
              "window.handleNativeFileContent('abc');");
    EXPECT_EQ(webhost::makePageCallScript("handleNativeFileContent", ""),
              "window.handleNativeFileContent('');");
    EXPECT_EQ(webhost::makePageCallScript("handleNativePasteContent", "a'b\n"),
              "window.handleNativePasteContent('a\\'b\\n');");
    EXPECT_EQ(webhost::wrapInPageCall("handleNativeImageContent", "data:image/png;base64,iVBO+/=="),
              "window.handleNativeImageContent('data:image/png;base64,iVBO+/==');");
}

TEST(PageCallScript, WrapsALargeDataUrlInItsOwnBuffer)
{
    // Base64 turns these 3,000,000 bytes into 4,000,000 characters, far beyond what a string
    // stores inside itself, so the text has a heap buffer whose address can be followed.
    const std::vector<std::uint8_t> image(3'000'000, 0x5a);
    std::string dataURL = files::makeDataURL("image/png", image);
    // The expected text and the buffer address must both be taken before the move, which leaves
    // dataURL without its content.
    const std::string expected = "window.handleNativeImageContent('" + dataURL + "');";
    const char* buffer = dataURL.data();
    const std::string script = webhost::wrapInPageCall("handleNativeImageContent", std::move(dataURL));
    EXPECT_EQ(script, expected);
    // Equal addresses also require that the buffer had room for the prefix and suffix, since
    // growing would have moved the text elsewhere.
    EXPECT_EQ(script.data(), buffer) << "the data URL was copied rather than moved";
}

} // namespace
