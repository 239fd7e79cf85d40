// Quitting and closing the window have the page keep its document first,
// within a bounded wait; the session's end asks without waiting.
#include "TempFolder.h"
#include "app/AppDelegate.h"
#include "fakes/FakeServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class AppQuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chmod(runtime.path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        desktop.mainQueue.delayed.clear();
    }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

    fakes::FakeWebView& view() { return *desktop.application.webView; }
    void answer(std::size_t call, bool succeeded, std::string text)
    {
        view().asyncCalls.at(call).completion(platform::ScriptOutcome {succeeded, std::move(text)});
    }
    // Runs the delayed task that ends the wait for the page.
    void runOutOfPatience()
    {
        ASSERT_EQ(desktop.mainQueue.delayed.size(), 1u);
        EXPECT_EQ(desktop.mainQueue.delayed[0].first, std::chrono::milliseconds(2000));
        desktop.mainQueue.delayed[0].second();
    }

    TempFolder runtime;
    fakes::FakeDesktop desktop;
    app::AppDelegate delegate {desktop.services};
};

TEST_F(AppQuitTest, QuitAsksThePageToKeepAndTerminatesOnceItHasAnswered)
{
    // The page hears how many key presses it was handed, to wait for them.
    view().keyPresses = 14;
    delegate.applicationShouldTerminate();
    ASSERT_EQ(view().asyncCalls.size(), 1u);
    EXPECT_THAT(view().asyncCalls[0].body, HasSubstr("window.handleNativeKeepRequest('quit', 14)"));
    EXPECT_EQ(desktop.application.terminateCount, 0) << "nothing ends before the page has kept its document";

    // Ctrl+Q again, or a SIGTERM, while the page is asked: still one question.
    delegate.applicationShouldTerminate();
    EXPECT_EQ(view().asyncCalls.size(), 1u);

    answer(0, true, "kept");
    EXPECT_EQ(desktop.application.terminateCount, 1);
    EXPECT_THAT(desktop.log.lines, Contains("✅ Document kept"));
    // The end of patience after the answer changes nothing.
    runOutOfPatience();
    EXPECT_EQ(desktop.application.terminateCount, 1);
    EXPECT_THAT(desktop.log.lines, Not(Contains(HasSubstr("within"))));
}

TEST_F(AppQuitTest, APageThatDoesNotAnswerHoldsTheQuitUpForTwoSecondsAtMost)
{
    delegate.applicationShouldTerminate();
    runOutOfPatience();
    EXPECT_EQ(desktop.application.terminateCount, 1);
    EXPECT_THAT(desktop.log.lines,
                Contains("❌ The page did not keep its document within 2000 ms; quitting without waiting for it"));
    // A late answer quits nothing twice.
    answer(0, true, "kept");
    EXPECT_EQ(desktop.application.terminateCount, 1);
}

struct AnswerCase {
    const char* name;
    bool succeeded;
    const char* text;
    std::vector<std::string> lines;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class AppQuitAnswerTest : public AppQuitTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AppQuitAnswerTest, EveryAnswerQuitsWithItsLine)
{
    const std::size_t before = desktop.log.lines.size();
    delegate.applicationShouldTerminate();
    answer(0, GetParam().succeeded, GetParam().text);
    EXPECT_EQ(desktop.application.terminateCount, 1);
    EXPECT_EQ(std::vector<std::string>(desktop.log.lines.begin() + static_cast<long>(before), desktop.log.lines.end()),
              GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Answers, AppQuitAnswerTest, ::testing::Values(
    AnswerCase {"kept", true, "kept", {"✅ Document kept"}},
    // A page without the function (an older one, or one still loading).
    AnswerCase {"absent", true, "absent", {}},
    AnswerCase {"refused", true, "too large to keep", {"❌ The page could not keep its document: too large to keep"}},
    AnswerCase {"threw", false, "TypeError: x is undefined", {"❌ JavaScript keep error: TypeError: x is undefined"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The window stays until the page has kept its document (keys typed just
// before the close still reach the edit they belong to), or until the wait
// ends; a second close meanwhile asks nothing more, and a window shown again
// meanwhile stays shown.
TEST_F(AppQuitTest, ClosingHidesTheWindowOnceThePageHasKeptItsDocumentOrTheWaitEnds)
{
    fakes::FakeWindow& window = *desktop.application.mainWindow;
    view().keyPresses = 3;
    EXPECT_FALSE(delegate.windowShouldClose());
    EXPECT_FALSE(delegate.windowShouldClose());
    ASSERT_EQ(view().asyncCalls.size(), 1u);
    EXPECT_THAT(view().asyncCalls[0].body, HasSubstr("('hide', 3)"));
    EXPECT_TRUE(window.visible);
    answer(0, true, "kept");
    EXPECT_FALSE(window.visible);

    delegate.applicationShouldHandleReopen(false);
    EXPECT_FALSE(delegate.windowShouldClose());
    ASSERT_EQ(desktop.mainQueue.delayed.size(), 2u);
    EXPECT_EQ(desktop.mainQueue.delayed[1].first, std::chrono::milliseconds(1000));
    desktop.mainQueue.delayed[1].second();
    EXPECT_FALSE(window.visible);
    EXPECT_THAT(desktop.log.lines, Contains(HasSubstr("within 1000 ms; hiding the window without waiting for it")));

    EXPECT_FALSE(delegate.windowShouldClose());
    delegate.applicationShouldHandleReopen(false);
    answer(2, true, "kept");
    EXPECT_TRUE(window.visible) << "shown again while the page kept its document";
    EXPECT_EQ(desktop.application.terminateCount, 0);
}

// The shortcut pressed within the wait brings the window back: it stays, and
// the line says so rather than that it hid.
TEST_F(AppQuitTest, AWindowShownAgainWhileThePageIsAskedStaysAndTheLineSaysSo)
{
    fakes::FakeWindow& window = *desktop.application.mainWindow;
    EXPECT_FALSE(delegate.windowShouldClose());
    delegate.applicationShouldHandleReopen(false);
    ASSERT_EQ(desktop.mainQueue.delayed.size(), 1u);
    desktop.mainQueue.delayed[0].second();
    EXPECT_TRUE(window.visible);
    EXPECT_THAT(desktop.log.lines, Contains("❌ The page did not keep its document within 1000 ms; "
                                            "the window was shown again meanwhile, so it stays shown"));
    EXPECT_THAT(desktop.log.lines, Not(Contains(HasSubstr("hiding the window"))));
}

TEST_F(AppQuitTest, TheSessionsEndAsksWithoutWaiting)
{
    delegate.applicationWillEndSession();
    ASSERT_EQ(view().asyncCalls.size(), 1u);
    EXPECT_THAT(view().asyncCalls[0].body, HasSubstr("('session-end', 0)"));
    EXPECT_THAT(desktop.mainQueue.delayed, IsEmpty());
    answer(0, true, "kept");
    EXPECT_EQ(desktop.application.terminateCount, 0);
}

TEST(AppQuitWithoutWindowTest, QuitBeforeTheWindowExistsTerminatesAtOnce)
{
    fakes::FakeDesktop desktop;
    app::AppDelegate delegate(desktop.services);
    delegate.applicationShouldTerminate();
    EXPECT_EQ(desktop.application.terminateCount, 1);
}

} // namespace
