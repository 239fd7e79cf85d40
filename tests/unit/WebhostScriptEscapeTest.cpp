// Escaping of text into the single-quoted argument of a page call.
#include "webhost/ScriptEscape.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(webhost::makePageCallScript("handleNativeFileContent", "abc", webhost::Escaping::Escape),
              "window.handleNativeFileContent('abc');");
    EXPECT_EQ(webhost::makePageCallScript("handleNativeFileContent", "", webhost::Escaping::Escape),
              "window.handleNativeFileContent('');");
    EXPECT_EQ(webhost::makePageCallScript("handleNativePasteContent", "a'b\n", webhost::Escaping::Escape),
              "window.handleNativePasteContent('a\\'b\\n');");
    EXPECT_EQ(webhost::makePageCallScript("handleNativeImageContent", "data:image/png;base64,iVBO+/==",
                                          webhost::Escaping::Verbatim),
              "window.handleNativeImageContent('data:image/png;base64,iVBO+/==');");
}

} // namespace
