// Posted values, made by a real JavaScript engine, converted into Values.
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/webview/JscValueConversion.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;
using platform::ValueDict;
using platform::ValueList;

class JscConversionTest : public ::testing::Test {
protected:
    Value convert(const char* script, const platform::gtk::ConversionLimits& limits = {})
    {
        auto value = platform::gtk::adopt(jsc_context_evaluate(context.get(), script, -1));
        return platform::gtk::valueFromJSC(value.get(), limits);
    }
    platform::gtk::GObjectPtr<JSCContext> context = platform::gtk::adopt(jsc_context_new());
};

TEST_F(JscConversionTest, ConvertsEveryShapeOfABody)
{
    EXPECT_EQ(convert("null"), Value(nullptr));
    EXPECT_EQ(convert("undefined"), Value(nullptr));
    EXPECT_EQ(convert("2.5"), Value(2.5));
    EXPECT_EQ(convert("true"), Value(1));
    EXPECT_EQ(convert("'a\\u0000b'"), Value(std::string("a\0b", 3)));
    EXPECT_EQ(convert("'é\\u2028'"), Value("é\u2028"));
    EXPECT_EQ(convert("({filename: 'a.png', data: 'data:,', n: 3, list: [1, 'x', null, {k: false}]})"),
              Value(ValueDict {
                  {"filename", Value("a.png")},
                  {"data", Value("data:,")},
                  {"n", Value(3)},
                  {"list", Value(ValueList {Value(1), Value("x"), Value(nullptr),
                                            Value(ValueDict {{"k", Value(0)}})})},
              }));
}

TEST_F(JscConversionTest, RefusesWhatCouldNotBeABodyAsAWhole)
{
    EXPECT_EQ(convert("({files: [new Uint8Array(4)]})"), Value(nullptr));
    EXPECT_EQ(convert("(() => { const o = {}; o.self = o; return o; })()"), Value(nullptr));
    EXPECT_EQ(convert("[[[[['deep']]]]]", {.maxDepth = 3}), Value(nullptr));
    EXPECT_EQ(convert("new Array(2000).fill('x')", {.maxNodes = 1000}), Value(nullptr));
    EXPECT_EQ(convert("({a: 1, b: [2, 3]})", {.maxNodes = 4}), Value(nullptr));
    EXPECT_NE(convert("({a: 1, b: [2, 3]})", {.maxNodes = 5}), Value(nullptr));
}

// The engine's own UTF-8 conversion stops at an unpaired surrogate; a posted
// string must arrive whole, each unpaired surrogate as U+FFFD.
TEST_F(JscConversionTest, StringsArriveWholeWithUnpairedSurrogatesReplaced)
{
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"'ab\\ud83dcd tail'", "ab\uFFFDcd tail"},
        {"'\\ud800.txt'", "\uFFFD.txt"},
        {"'x\\udc00y'", "x\uFFFDy"},
        {"'\\ude00\\ud83d'", "\uFFFD\uFFFD"},
        {"'end\\ud83d'", "end\uFFFD"},
        {"'pair \\ud83d\\ude00 kept'", "pair \U0001F600 kept"},
        {"'plain ascii'", "plain ascii"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(convert(c.script), Value(c.expected));
    }
    EXPECT_EQ(convert("({filename: 'a\\ud800.png', data: 'data:,'})"),
              Value(ValueDict {{"filename", Value("a\uFFFD.png")}, {"data", Value("data:,")}}));
    EXPECT_EQ(convert("({data: ['x\\udfff']})"), Value(ValueDict {{"data", Value(ValueList {Value("x\uFFFD")})}}));
    // A name cut short at its surrogate could pass for another: refused.
    EXPECT_EQ(convert("({'filename\\ud800': 'evil.sh', data: 'data:,'})"), Value(nullptr));
}

// Strings longer than a slice (a million UTF-16 units) are taken out in
// slices: they arrive whole, a pair split by a slice's end included.
TEST_F(JscConversionTest, LongStringsArriveWholeAcrossSlices)
{
    const std::size_t slice = 1 << 20;
    std::string ascii = "data:application/json;base64," + std::string(3 * slice, 'A') + "QQ==";
    EXPECT_EQ(convert(("'data:application/json;base64,' + 'A'.repeat(" + std::to_string(3 * slice) + ") + 'QQ=='").c_str()),
              Value(ascii));

    // A surrogate pair whose first half is the last unit of the first slice,
    // then two-byte characters across the next slice's end.
    std::string mixed = std::string(slice - 1, 'x') + "\U0001F600" + std::string(slice - 3, 'y');
    for (int i = 0; i < 4; ++i)
        mixed += "é";
    EXPECT_EQ(convert(("'x'.repeat(" + std::to_string(slice - 1) + ") + '\\ud83d\\ude00' + 'y'.repeat("
                       + std::to_string(slice - 3) + ") + 'éééé'").c_str()),
              Value(mixed));
}

} // namespace
