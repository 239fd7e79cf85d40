// Finding the preview in a project's first bytes: where it may stand, what is
// refused, and heads cut short.
#include "files/ProjectPreview.h"

#include "files/DataUrl.h"

#include <gtest/gtest.h>

namespace {

using Outcome = files::Preview::Outcome;

// The first bytes of a PNG of the given size: signature and header chunk,
// which is all the finder reads of it.
platform::Bytes pngHead(std::uint32_t width, std::uint32_t height)
{
    // The 13 is the length of the header chunk's data: 4 bytes of width, 4 of height and the 5
    // that follow them.
    platform::Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG numbers have their highest byte first: 4096 becomes 0, 0, 16, 0.
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(v >> shift));
    // Five bytes of header settings, then four zeros where the CRC belongs. No CRC is computed, so
    // these heads are only found as long as the finder does not check it.
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return png;
}

// The default size must stay the one the Found check compares with, 64 by 32.
std::string pngUrl(std::uint32_t width = 64, std::uint32_t height = 32)
{
    return files::makeDataURL("image/png", pngHead(width, height));
}

struct Case {
    // Becomes part of the test's name through PrintTo, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    std::string head;
    Outcome outcome;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class FindPreviewTest : public ::testing::TestWithParam<Case> {};

TEST_P(FindPreviewTest, FindsOnlyAUsablePreviewBeforeThePages)
{
    const Case& c = GetParam();
    const files::Preview preview = files::findPreview(c.head);
    EXPECT_EQ(preview.outcome, c.outcome) << preview.why;
    if (c.outcome == Outcome::Found) {
        EXPECT_EQ(preview.png, pngHead(64, 32));
    } else {
        // Whatever the outcome, a preview that is not found leaves no bytes behind and says why.
        EXPECT_TRUE(preview.png.empty());
        EXPECT_FALSE(preview.why.empty());
    }
}

const std::string kFormat = R"("format":"tarnwick-project")";

// The search ends at "pages", so a preview after it counts as None. A head that ends inside
// another value is None too, but one that ends inside the preview is Broken: CutShort keeps 30
// characters, the 22 of the data URL's prefix and 8 of base64, with no closing quote. Without the
// right format the outcome is NotProject, even when the preview itself is good.
INSTANTIATE_TEST_SUITE_P(Cases, FindPreviewTest, ::testing::Values(
    Case {"AsWritten", "{" + kFormat + R"(,"version":3,"name":"plan","preview":")" + pngUrl() + R"(","pages":[)",
          Outcome::Found},
    Case {"SpacedWithByteOrderMark", "\xEF\xBB\xBF {\n  " + kFormat + " ,\n \"preview\" : \"" + pngUrl() + "\" }",
          Outcome::Found},
    Case {"BeforeTheFormat", R"({"preview":")" + pngUrl() + "\"," + kFormat + ",\"pages\":[]}", Outcome::Found},
    Case {"EscapedKey", "{" + kFormat + R"(,"pr\u0065view":")" + pngUrl() + "\"}", Outcome::Found},
    Case {"AfterNestedValues",
          "{" + kFormat + R"(,"meta":{"a":[1,{"b":"}]\"{"}],"c":-1.5e3,"d":null},"preview":")" + pngUrl() + "\"}",
          Outcome::Found},
    Case {"AfterThePages", "{" + kFormat + R"(,"pages":[],"preview":")" + pngUrl() + "\"}", Outcome::None},
    Case {"NoPreview", "{" + kFormat + R"(,"version":2,"name":"plan","pages":[{"objects":[]}]})", Outcome::None},
    Case {"HeadEndsBeforeAnyPreview", "{" + kFormat + R"(,"name":"a long na)", Outcome::None},
    Case {"OtherFormat", R"({"format":"something-else","preview":")" + pngUrl() + "\"}", Outcome::NotProject},
    Case {"NoFormat", R"({"preview":")" + pngUrl() + R"(","pages":[]})", Outcome::NotProject},
    Case {"NotAnObject", "[" + kFormat + "]", Outcome::NotProject},
    Case {"Empty", "", Outcome::NotProject},
    Case {"Binary", std::string("\x89PNG\r\n\x1a\n\0\0", 10), Outcome::NotProject},
    Case {"NotPng", "{" + kFormat + R"(,"preview":"data:image/jpeg;base64,QUJD"})", Outcome::Broken},
    Case {"NotBase64", "{" + kFormat + R"(,"preview":"data:image/png;base64,**"})", Outcome::Broken},
    Case {"NotAPicture", "{" + kFormat + R"(,"preview":"data:image/png;base64,QUJD"})", Outcome::Broken},
    Case {"TooWide", "{" + kFormat + R"(,"preview":")" + pngUrl(4096, 16) + "\"}", Outcome::Broken},
    Case {"NoPixels", "{" + kFormat + R"(,"preview":")" + pngUrl(0, 16) + "\"}", Outcome::Broken},
    Case {"NotAString", "{" + kFormat + R"(,"preview":{"src":"x"}})", Outcome::Broken},
    Case {"CutShort", "{" + kFormat + R"(,"preview":")" + pngUrl().substr(0, 30), Outcome::Broken}),
    ::testing::PrintToStringParamName());

} // namespace
