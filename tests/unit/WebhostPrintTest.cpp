// Printing for the page: the request checked, the sheets a choice of ranges
// takes, and the road from the dialog through the page's layout to the print.
#include "fakes/FakeServices.h"
#include "webhost/Coordinator.h"
#include "webhost/Printing.h"
#include "webhost/WebViewHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using platform::Value;
using platform::ValueDict;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks printing for the page at two levels. The free functions printJobFromBody and
// sheetsInRanges are called with plain values; PrintFlowTest then takes whole prints through a
// real Coordinator on a fake desktop. There each step stops at a completion the fake web view has
// stored: the dialog in printDialogs, the layout in asyncCalls, the print in prints. A test must
// run them in that order, since running one is what puts the next in its list, and it reads the
// outcome from the last log line and the last script sent to the page.
TEST(PrintJob, TakesOnlyAWholeSheetCountWithinBounds)
{
    struct Case {
        const char* name;
        Value body;
        std::optional<int> sheets;
    };
    // Both ends of the range, 1 and 500, are taken, and their neighbours 0 and 501 are not. A
    // value of the wrong kind is refused, not converted: 2.5 is not rounded and "3" is not parsed.
    const Case cases[] = {
        {"one", Value(ValueDict {{"sheets", Value(1)}}), 1},
        {"most", Value(ValueDict {{"sheets", Value(500)}}), 500},
        {"none", Value(ValueDict {{"sheets", Value(0)}}), std::nullopt},
        {"too many", Value(ValueDict {{"sheets", Value(501)}}), std::nullopt},
        {"fraction", Value(ValueDict {{"sheets", Value(2.5)}}), std::nullopt},
        {"text", Value(ValueDict {{"sheets", Value("3")}}), std::nullopt},
        {"missing", Value(ValueDict {{"title", Value("plan")}}), std::nullopt},
        {"not an object", Value("print"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = webhost::printJobFromBody(c.body);
        // An assertion that ends the test, because the comparison below reads *c.sheets, which
        // must not happen for a case that expects no job.
        ASSERT_EQ(job.has_value(), c.sheets.has_value());
        if (job) {
            EXPECT_EQ(job->sheetCount, *c.sheets);
        }
    }
}

TEST(PrintJob, TitleIsCleanedAndOrientationRead)
{
    // The escape character and the line break each become one space, and the blanks at both ends
    // go. The number 1 counts as true for landscape.
    const auto job = webhost::printJobFromBody(Value(ValueDict {
        {"sheets", Value(2)}, {"title", Value("  plan\x1b[31m\nv2 ")}, {"landscape", Value(1)}}));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->title, "plan [31m v2");
    EXPECT_TRUE(job->landscape);

    // Unlike a bad sheet count, a title that is not text does not refuse the job.
    const auto plain = webhost::printJobFromBody(Value(ValueDict {{"sheets", Value(1)}, {"title", Value(3)}}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->title, "Untitled");
    EXPECT_FALSE(plain->landscape);

    // 150 + 100 letters and a two-byte é make 252 bytes, of which 200 are kept.
    const auto longTitle = webhost::printJobFromBody(
        Value(ValueDict {{"sheets", Value(1)}, {"title", Value(std::string(150, 'a') + std::string(100, 'e') + "\xc3\xa9")}}));
    ASSERT_TRUE(longTitle);
    EXPECT_EQ(longTitle->title.size(), 200u);
}

TEST(PrintRanges, CountEachSheetOnceWithinTheDocument)
{
    using Ranges = std::vector<std::pair<int, int>>;
    // No ranges at all means the whole document. In the cases below sheets count from 0 and both
    // ends belong to the range, so {0, 0} is one sheet.
    EXPECT_EQ(webhost::sheetsInRanges({}, 3), 3);
    EXPECT_EQ(webhost::sheetsInRanges(Ranges {{0, 0}, {2, 2}}, 3), 2);
    // The ranges hold two sheets each but share sheet 1, so the count is 3 and not 4.
    EXPECT_EQ(webhost::sheetsInRanges(Ranges {{0, 1}, {1, 2}}, 3), 3);
    // Sheets past the end are not counted: of 1 to 9 a document of 3 has only 1 and 2, and of 5 to
    // 9 it has none.
    EXPECT_EQ(webhost::sheetsInRanges(Ranges {{1, 9}}, 3), 2);
    EXPECT_EQ(webhost::sheetsInRanges(Ranges {{5, 9}}, 3), 0);
}

class PrintFlowTest : public ::testing::Test {
protected:
    // Declared first because the two members below are built from its services, and so destroyed
    // last, after them.
    fakes::FakeDesktop desktop;
    std::shared_ptr<webhost::Coordinator> coordinator = webhost::Coordinator::create(desktop.services);
    std::shared_ptr<platform::WebView> view = webhost::makeWebView(desktop.services, coordinator);
    fakes::FakeWebView& fake() { return *desktop.application.webView; }

    void request(int sheets)
    {
        coordinator->didReceiveScriptMessage(
            {"nativePrint", Value(ValueDict {{"sheets", Value(sheets)}, {"title", Value("plan")}})});
    }
    // The empty string for no calls lets a substring check fail plainly, where back() on an empty
    // vector would be undefined.
    std::string lastPageCall() { return fake().evaluations.empty() ? "" : fake().evaluations.back().script; }
};

TEST_F(PrintFlowTest, CancelledDialogIsToldToThePage)
{
    request(3);
    ASSERT_EQ(fake().printDialogs.size(), 1u);
    EXPECT_EQ(fake().printDialogs[0].job.sheetCount, 3);
    fake().printDialogs[0].completion(std::nullopt);
    EXPECT_THAT(desktop.log.lines, ElementsAre("🖨️ Print requested: “plan”, 3 pages", "Print cancelled"));
    EXPECT_THAT(lastPageCall(), HasSubstr(R"(handleNativePrintResult('{"status":"cancelled"}'))"));
    EXPECT_TRUE(fake().asyncCalls.empty());
    EXPECT_TRUE(fake().prints.empty());
}

TEST_F(PrintFlowTest, PageIsLaidOutOnTheChosenSheetThenPrinted)
{
    request(3);
    // Of the ranges, {0, 0} gives one sheet and {2, 5} only sheet 2 of the three, hence the 2
    // pages told at the end. The page gets both measures with two decimals.
    fake().printDialogs[0].completion(platform::PrintChoice {.printableWidth = 1000.5, .printableHeight = 700,
                                                             .ranges = {{0, 0}, {2, 5}}});
    ASSERT_EQ(fake().asyncCalls.size(), 1u);
    EXPECT_THAT(fake().asyncCalls[0].body, HasSubstr(R"(handleNativePrintLayout('{"width":1000.50,"height":700.00}'))"));
    EXPECT_TRUE(fake().prints.empty()) << "nothing is printed before the page is laid out";
    fake().asyncCalls[0].completion({true, "ready"});
    ASSERT_EQ(fake().prints.size(), 1u);
    // An empty optional means the print went through; a text would be its error.
    fake().prints[0](std::nullopt);
    EXPECT_EQ(desktop.log.lines.back(), "✅ Printed 2 pages");
    EXPECT_THAT(lastPageCall(), HasSubstr(R"({"status":"printed","sheets":2})"));
}

TEST_F(PrintFlowTest, APreviewIsToldAsOne)
{
    request(2);
    fake().printDialogs[0].completion(
        platform::PrintChoice {.printableWidth = 500, .printableHeight = 700, .ranges = {}, .preview = true});
    fake().asyncCalls[0].completion({true, "ready"});
    fake().prints[0](std::nullopt);
    EXPECT_EQ(desktop.log.lines.back(), "✅ Print preview shown: 2 pages");
    EXPECT_THAT(lastPageCall(), HasSubstr(R"({"status":"previewed","sheets":2})"));
}

TEST_F(PrintFlowTest, FailuresAreToldToThePageAndNothingPrintsWithoutALayout)
{
    request(1);
    fake().printDialogs[0].completion(platform::PrintChoice {.printableWidth = 500, .printableHeight = 700, .ranges = {}});
    // The outcome carries the same true as a good layout; the answer being other than “ready” is
    // what stops the print.
    fake().asyncCalls[0].completion({true, "absent"});
    EXPECT_TRUE(fake().prints.empty());
    EXPECT_EQ(desktop.log.lines.back(), "❌ The page could not lay out its print: it answered “absent”");
    EXPECT_THAT(lastPageCall(), HasSubstr(R"("status":"failed")"));

    // A failed layout leaves the coordinator ready for another request. The dialog and the layout
    // are now at index 1, but the print is at 0, as the first request never reached one.
    request(1);
    fake().printDialogs[1].completion(platform::PrintChoice {.printableWidth = 500, .printableHeight = 700, .ranges = {}});
    fake().asyncCalls[1].completion({true, "ready"});
    fake().prints[0](std::string("Error printing: the printer is gone"));
    EXPECT_EQ(desktop.log.lines.back(), "❌ Printing failed: Error printing: the printer is gone");
    EXPECT_THAT(lastPageCall(), HasSubstr(R"({"status":"failed","error":"Error printing: the printer is gone"})"));
}

} // namespace
