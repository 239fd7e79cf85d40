// Launch, the single instance, the main window's close and reopen, termination.
#include "TempFolder.h"
#include "app/AppDelegate.h"
#include "fakes/FakeServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using ::testing::Contains;

// Drives an AppDelegate against fake services and reads the effects from what the fakes recorded:
// windows, scripts, log lines and termination counts. Each test has its own runtime folder in
// XDG_RUNTIME_DIR, so the instance lock is a real file that no other test shares. The tests call
// the launch steps in the application's order, lock first and window second. Nothing runs by
// itself: page answers and delayed tasks happen when a test calls the stored completion.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lock is kept only in a folder private to the user, so the mode is set explicitly.
        chmod(runtime.path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

    void launch(app::AppDelegate& delegate)
    {
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
    }

    TempFolder runtime;
    fakes::FakeDesktop desktop;
};

TEST_F(AppDelegateTest, LaunchTakesTheLockAndOpensTheSizedMainWindow)
{
    app::AppDelegate delegate(desktop.services);
    EXPECT_EQ(app::AppDelegate::shared(), &delegate);
    launch(delegate);
    EXPECT_TRUE(delegate.holdsInstanceLock());
    EXPECT_EQ(desktop.application.terminateCount, 0);
    ASSERT_NE(desktop.application.mainWindow, nullptr);
    const auto& settings = desktop.application.mainWindow->settings;
    EXPECT_EQ(settings.title, "Tarnwick");
    // Nine tenths of the fake screen's 1920 by 1080: 1728 by 972.
    EXPECT_EQ(settings.contentSize, (platform::Size {1728, 972}));
    EXPECT_EQ(settings.contentMinimumSize, (platform::Size {800, 800}));
    // The minimum gives way to the work area on a small screen.
    EXPECT_EQ(settings.workArea, (platform::Size {1920, 1080}));
    EXPECT_TRUE(desktop.application.mainWindow->visible);
    EXPECT_THAT(desktop.log.lines, Contains("Main window created"));
    // Closing the window only hides it, so the last window closing must not end the application.
    EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, HiddenLaunchMakesTheWindowAndItsPageAndShowsThemOnReopen)
{
    app::AppDelegate delegate(desktop.services, platform::LaunchMode::Hidden);
    launch(delegate);
    ASSERT_NE(desktop.application.mainWindow, nullptr);
    fakes::FakeWindow* window = desktop.application.mainWindow;
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(window->presentCount, 0);
    EXPECT_TRUE(desktop.application.webViewConfiguration) << "the page's view is made";
    EXPECT_THAT(desktop.log.lines, Contains("Main window created hidden"));

    // Still one window created afterwards: showing reuses the one made hidden at launch.
    delegate.showMainWindow();
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(desktop.application.windowsCreated, 1);
}

// A lock folder with no private place for the lock ends the launch with a
// line saying why; it never claims an instance runs that cannot be reached.
TEST_F(AppDelegateTest, ALaunchWithNoPrivatePlaceForTheLockSaysSoAndEnds)
{
    unsetenv("XDG_RUNTIME_DIR");
    TempFolder tmp;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    // The fallback folder's name ends in the effective user id, so the test has to build the same
    // name to plant it.
    const auto folder = tmp.path() / ("tarnwick-" + std::to_string(geteuid()));
    mkdir(folder.c_str(), 0700);
    // mkdir's mode is filtered by the umask, so chmod sets the exact 0775 that the log line
    // quotes.
    chmod(folder.c_str(), 0775);
    // With no state folder either, there is no private alternative left for the lock.
    desktop.files.state = std::nullopt;
    app::AppDelegate delegate(desktop.services);
    delegate.applicationWillFinishLaunching();
    unsetenv("TMPDIR");
    EXPECT_FALSE(delegate.holdsInstanceLock());
    EXPECT_EQ(desktop.application.terminateCount, 1);
    // Zero here tells this ending apart from the one where another instance holds the lock, which
    // counts 1 in the next test.
    EXPECT_EQ(desktop.application.unreachedCount, 0);
    EXPECT_THAT(desktop.log.lines, Contains("❌ Not keeping the instance lock in " + folder.string()
                                            + ": other users may use it (mode 0775, not 0700); there is no other "
                                              "private folder for it, so Tarnwick does not start"));
}

TEST_F(AppDelegateTest, SecondInstanceTerminatesAndLeavesTheFirstItsLock)
{
    app::AppDelegate first(desktop.services);
    launch(first);
    // The second delegate has its own fakes but reads the same XDG_RUNTIME_DIR, so both compete
    // for one lock file.
    fakes::FakeDesktop secondDesktop;
    app::AppDelegate second(secondDesktop.services);
    // The launch stops at this first step, so the second one is not called.
    second.applicationWillFinishLaunching();
    EXPECT_EQ(secondDesktop.application.terminateCount, 1);
    EXPECT_EQ(secondDesktop.application.unreachedCount, 1);
    EXPECT_FALSE(second.holdsInstanceLock());
    EXPECT_TRUE(first.holdsInstanceLock());
}

TEST_F(AppDelegateTest, ClosingHidesTheWindowAndReopenShowsTheSameOne)
{
    app::AppDelegate delegate(desktop.services);
    launch(delegate);
    fakes::FakeWindow* window = desktop.application.mainWindow;
    // False refuses the close itself; the hiding comes later, from the page's answer.
    EXPECT_FALSE(delegate.windowShouldClose());
    // The window hides once the page has kept its document.
    ASSERT_EQ(desktop.application.webView->asyncCalls.size(), 1u);
    desktop.application.webView->asyncCalls[0].completion(platform::ScriptOutcome {true, "kept"});
    EXPECT_FALSE(window->visible);

    // Minimized by hand, so that reopening has to undo both the hiding and the minimizing.
    window->minimized = true;
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    EXPECT_TRUE(window->visible);
    EXPECT_FALSE(window->minimized);
    EXPECT_EQ(desktop.application.windowsCreated, 1);
    EXPECT_EQ(desktop.application.mainWindow, window);
    // One activation from the launch and one from the reopen.
    EXPECT_EQ(desktop.application.activateCount, 2);
}

// Files from the command line show the window and wait for the page to load
// and its functions to be there (WebKit reports the load before the page's
// module has run): before that, the page has nothing to take them.
TEST_F(AppDelegateTest, OpenedFilesWaitForThePageAndShowTheWindow)
{
    // The index page has to exist among the fake files, or makeWebView would load nothing.
    desktop.files.contents["/bundle/share/tarnwick/WebContent/index.html"] = "<html>";
    desktop.files.contents["/d/a.json"] = "{}";
    desktop.files.contents["/d/b.png"] = "PNG";
    app::AppDelegate delegate(desktop.services);
    launch(delegate);
    auto* window = desktop.application.mainWindow;
    ASSERT_NE(window, nullptr);
    // Hidden first, so that the next expectation proves opening files shows the window.
    window->hide();
    delegate.applicationOpenFiles({"/d/a.json"}, platform::FilesFrom::Desktop);
    EXPECT_TRUE(window->visible);
    // A reference to the fake's live list, so later checks see scripts added after this point.
    auto& evaluations = desktop.application.webView->evaluations;
    EXPECT_TRUE(evaluations.empty()) << "nothing goes to a page that has not loaded";

    ASSERT_TRUE(desktop.application.webViewConfiguration->onPageLoaded);
    desktop.application.webViewConfiguration->onPageLoaded();
    auto& conditions = desktop.application.webView->conditions;
    ASSERT_EQ(conditions.size(), 1u);
    EXPECT_THAT(conditions[0].expression, ::testing::HasSubstr("typeof window.handleNativeFileContent === 'function'"));
    // The page has loaded but its functions are not there yet, so another probe is queued with a
    // delay.
    conditions[0].completion(false);
    EXPECT_EQ(conditions.size(), 1u) << "the page is asked again later, not at once";
    ASSERT_FALSE(desktop.mainQueue.delayed.empty());
    // The task is moved out of the queue before it runs, so it stays valid even if running it
    // queues more tasks.
    auto [delay, probeAgain] = std::move(desktop.mainQueue.delayed.back());
    EXPECT_EQ(delay, std::chrono::milliseconds(100));
    probeAgain();
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_TRUE(evaluations.empty());
    // Now the functions exist, and the waiting file is delivered.
    conditions[1].completion(true);
    // The project's file (its name and token) first, then its text.
    ASSERT_EQ(evaluations.size(), 2u);
    EXPECT_THAT(evaluations[0].script,
                ::testing::StartsWith("if (typeof window.handleNativeDocumentFile === 'function') "
                                      "window.handleNativeDocumentFile('{\"name\":\"a.json\",\"file\":\""));
    EXPECT_EQ(evaluations[1].script, "window.handleNativeFileContent('{}');");

    delegate.applicationOpenFiles({"/d/b.png"}, platform::FilesFrom::Desktop);
    ASSERT_EQ(evaluations.size(), 3u) << "once the page has started, files go at once";
    // UE5H is the base64 form of the three bytes "PNG" given as the file's contents above.
    EXPECT_EQ(evaluations[2].script, "window.handleNativeImageContent('data:image/png;base64,UE5H');");
    // A second load event finds no files waiting, so neither a script nor a new probe may follow.
    desktop.application.webViewConfiguration->onPageLoaded();
    EXPECT_EQ(evaluations.size(), 3u) << "a reload does not deliver them again";
    EXPECT_EQ(conditions.size(), 2u);
    EXPECT_THAT(desktop.log.lines, ::testing::Not(::testing::Contains(::testing::HasSubstr("❌"))));
}

// The inner scope destroys the first delegate before another one launches. The file stays on disk,
// yet the new delegate gets the lock, so it is the lock on the file that counts and not the file's
// existence.
TEST_F(AppDelegateTest, TerminationReleasesTheLockAndKeepsTheFile)
{
    {
        app::AppDelegate delegate(desktop.services);
        launch(delegate);
        delegate.applicationWillTerminate();
        EXPECT_FALSE(delegate.holdsInstanceLock());
    }
    EXPECT_TRUE(std::filesystem::exists(runtime.path() / "Tarnwick.lock"));
    fakes::FakeDesktop next;
    app::AppDelegate again(next.services);
    again.applicationWillFinishLaunching();
    EXPECT_TRUE(again.holdsInstanceLock());
}

TEST_F(AppDelegateTest, WithoutAScreenTheWindowHasTheFixedSize)
{
    // With no visible size to derive from, the window falls back to 1400 by 900.
    desktop.screens.visibleSize.reset();
    app::AppDelegate delegate(desktop.services);
    launch(delegate);
    EXPECT_EQ(desktop.application.mainWindow->settings.contentSize, (platform::Size {1400, 900}));
}

} // namespace
