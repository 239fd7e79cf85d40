// The shortcut's states from launch to termination, the status block, and the
// permission alert and poll when the session does not allow the grab.
#include "fakes/FakeServices.h"
#include "hotkey/HotkeyManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These tests drive the hotkey manager through a fake desktop and compare what it logs, grabs,
// schedules and shows. A test first chooses how the desktop will behave, such as whether the
// session is trusted or the grab succeeds, and then calls setup. Nothing runs by itself after
// that: queued tasks, timer ticks and alert answers are set off by hand, so a test fixes their
// order. Log lines are compared in full and in sequence, which makes their wording and order part
// of what is checked. Trust leads straight to the grab; without it an alert is queued and a timer
// polls until trust arrives.
const char* const kRegistered = "Global hotkey Cmd+Shift+E registered";
const char* const kRequired = "Accessibility permissions required for global hotkey.";
const char* const kFailed = "Failed to create event tap - accessibility permissions may be required";
const char* const kGranted = "Accessibility permission granted - hotkey now active";
const char* const kCheckedFalse = "Checking accessibility permission: false";
const char* const kCheckedTrue = "Checking accessibility permission: true";

class HotkeyManagerTest : public ::testing::Test {
protected:
    // Attaching grabs nothing. A test body starts with a manager that has its services but has not
    // been set up, so a test can still change the desktop's behaviour first.
    void SetUp() override { manager->attach(desktop.services, [this] { ++broughtToFront; }); }

    // The lines that the next call writes.
    template <typename F>
    std::vector<std::string> linesOf(F&& call)
    {
        // The log is never cleared, so the new lines are those past the old count: with 3 lines
        // before the call and 5 after it, the last 2 are returned. A count stays usable while the
        // log grows, where an iterator taken before the call might not.
        const std::size_t before = desktop.log.lines.size();
        call();
        return {desktop.log.lines.begin() + static_cast<std::ptrdiff_t>(before), desktop.log.lines.end()};
    }

    std::vector<std::string> status()
    {
        return linesOf([&] { manager->printHotkeyStatus(); });
    }

    void launchUntrusted()
    {
        // Trust has to be withdrawn before setup, which looks at it to choose between grabbing and
        // waiting. Afterwards the poll timer runs and the alert is queued but not yet shown.
        desktop.keyGrab.trusted = false;
        manager->setupGlobalHotkey();
    }

    // Declared before the manager so that it is destroyed after it: the manager's services come
    // from here.
    fakes::FakeDesktop desktop;
    // Shared ownership matters here, because a scheduled alert holds the manager too; dropping
    // this pointer need not destroy it.
    std::shared_ptr<hotkey::HotkeyManager> manager = hotkey::HotkeyManager::create();
    int broughtToFront = 0;
};

TEST_F(HotkeyManagerTest, TrustedLaunchIsActiveUntilTeardownStopsIt)
{
    // Before setup the session is trusted but there is no grab. The block then has no "Event tap
    // enabled" line, which appears once a grab exists.
    EXPECT_THAT(status(), ElementsAre("=== HotkeyManager Status ===", "Accessibility trusted: true",
                                      "Event tap exists: false", "RunLoop source exists: false",
                                      "============================"));

    EXPECT_THAT(linesOf([&] { manager->setupGlobalHotkey(); }), ElementsAre(kRegistered));
    EXPECT_TRUE(desktop.keyGrab.state->held);
    EXPECT_TRUE(desktop.keyGrab.state->watched);
    // A trusted launch needs neither the poll nor the alert, so no timer runs and the queue stays
    // empty.
    EXPECT_EQ(desktop.mainQueue.runningTimers(), 0u);
    EXPECT_TRUE(desktop.mainQueue.tasks.empty());
    EXPECT_THAT(status(), ElementsAre("=== HotkeyManager Status ===", "Accessibility trusted: true",
                                      "Event tap exists: true", "RunLoop source exists: true",
                                      "Event tap enabled: true", "============================"));

    // A second install while the grab is held does nothing at all.
    EXPECT_THAT(linesOf([&] { manager->installEventTap(); }), IsEmpty());
    EXPECT_EQ(desktop.keyGrab.grabs.size(), 1u);
    // Still one enable call, the one from setup, so the second install did not touch the grab it
    // found.
    EXPECT_EQ(desktop.keyGrab.state->enableCalls, 1);

    EXPECT_THAT(linesOf([&] { manager->teardownGlobalHotkey(); }), IsEmpty());
    // Teardown gives up both the grab and the watching of its events, and writes no line about it.
    EXPECT_FALSE(desktop.keyGrab.state->held);
    EXPECT_FALSE(desktop.keyGrab.state->watched);
    EXPECT_THAT(status(), ElementsAre("=== HotkeyManager Status ===", "Accessibility trusted: true",
                                      "Event tap exists: false", "RunLoop source exists: false",
                                      "============================"));
    // Teardown may be repeated: with nothing left to release it is silent again.
    EXPECT_THAT(linesOf([&] { manager->teardownGlobalHotkey(); }), IsEmpty());
}

TEST_F(HotkeyManagerTest, EventsThatCannotBeWatchedLeaveTheGrabStoredAndUnannounced)
{
    // The grab itself succeeds here and only the watching of its events fails. Setup stops between
    // the two steps, so the "registered" line is not written.
    desktop.keyGrab.watchSucceeds = false;
    EXPECT_THAT(linesOf([&] { manager->setupGlobalHotkey(); }), IsEmpty());
    EXPECT_THAT(status(), ElementsAre("=== HotkeyManager Status ===", "Accessibility trusted: true",
                                      "Event tap exists: true", "RunLoop source exists: false",
                                      "Event tap enabled: true", "============================"));
    // The status above reads "enabled: true" although the manager made no enable call. That line
    // reflects the grab's own state, not whether setup got to its end.
    EXPECT_EQ(desktop.keyGrab.state->enableCalls, 0);
    // The stored grab counts as installed, so a further install does not ask the desktop for a
    // second one.
    manager->installEventTap();
    EXPECT_EQ(desktop.keyGrab.grabs.size(), 1u);
}

TEST_F(HotkeyManagerTest, TrustedButRefusedGrabIsLoggedAndNotRetried)
{
    // The session is trusted, so a refusal is not taken as a missing permission: one line is
    // logged, and neither poll nor alert follows.
    desktop.keyGrab.grabSucceeds = false;
    EXPECT_THAT(linesOf([&] { manager->setupGlobalHotkey(); }), ElementsAre(kFailed));
    EXPECT_EQ(desktop.mainQueue.runningTimers(), 0u);
    EXPECT_TRUE(desktop.mainQueue.tasks.empty());
    EXPECT_THAT(status(), ElementsAre("=== HotkeyManager Status ===", "Accessibility trusted: true",
                                      "Event tap exists: false", "RunLoop source exists: false",
                                      "============================"));
}

TEST_F(HotkeyManagerTest, UntrustedLaunchWaitsPollsEveryTwoSecondsAndInstallsOnceAllowed)
{
    EXPECT_THAT(linesOf([&] { launchUntrusted(); }), ElementsAre(kRequired));
    // Without trust, setup does not even try to grab.
    EXPECT_TRUE(desktop.keyGrab.grabs.empty());
    // An assertion rather than an expectation, since the next line indexes the list.
    ASSERT_EQ(desktop.mainQueue.timers.size(), 1u);
    EXPECT_EQ(desktop.mainQueue.timers[0]->interval, std::chrono::milliseconds(2000));
    // The alert is only scheduled: the poll already runs when it appears.
    EXPECT_TRUE(desktop.alerts.shown.empty());
    EXPECT_THAT(status(), ElementsAre("=== HotkeyManager Status ===", "Accessibility trusted: false",
                                      "Event tap exists: false", "RunLoop source exists: false",
                                      "============================"));

    // Running the queue is what makes the scheduled alert appear.
    desktop.mainQueue.runAll();
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    const platform::AlertContent& alert = desktop.alerts.shown[0].content;
    // The fake's default barrier gives the wording of the grabRefused case further down. "Desktop
    // label of AD03" stands where the desktop's own name for the keys goes.
    EXPECT_EQ(alert.messageText, "Global Shortcut in Use");
    EXPECT_EQ(alert.informativeText,
              "Another application holds Desktop label of AD03, the global shortcut that brings the Tarnwick "
              "window forward from any application.\n\n"
              "Free it in the desktop's keyboard settings: Tarnwick takes it as soon as it is free.");
    EXPECT_EQ(alert.style, platform::AlertStyle::informational);
    EXPECT_THAT(alert.buttons, ElementsAre("Open Keyboard Settings", "Later"));

    // No tick runs while the alert is open, even once the session allows it.
    desktop.keyGrab.trusted = true;
    EXPECT_THAT(linesOf([&] { desktop.mainQueue.tickTimers(); }), IsEmpty());
    // Trust is withdrawn again before the alert closes, so that the next ticks show the poll
    // resuming instead of installing at once.
    desktop.keyGrab.trusted = false;
    // The first argument is the alert's index and the second the button's: 1 is "Later".
    desktop.alerts.respond(0, 1);
    EXPECT_THAT(linesOf([&] { desktop.mainQueue.tickTimers(); }), ElementsAre(kCheckedFalse));
    EXPECT_THAT(linesOf([&] { desktop.mainQueue.tickTimers(); }), ElementsAre(kCheckedFalse));

    desktop.keyGrab.trusted = true;
    // One tick does all of it in this order: it checks, installs the grab, which logs its own
    // line, and then announces the permission.
    EXPECT_THAT(linesOf([&] { desktop.mainQueue.tickTimers(); }), ElementsAre(kCheckedTrue, kRegistered, kGranted));
    EXPECT_EQ(desktop.mainQueue.runningTimers(), 0u);
    EXPECT_TRUE(desktop.keyGrab.state->held);
    // The poll has ended, so later ticks write nothing, and no second alert follows.
    EXPECT_THAT(linesOf([&] { desktop.mainQueue.tickTimers(); }), IsEmpty());
    EXPECT_EQ(desktop.alerts.shown.size(), 1u);
}

TEST_F(HotkeyManagerTest, AllowedWhileTheGrabIsRefusedStillSaysGrantedAndStopsPolling)
{
    launchUntrusted();
    desktop.mainQueue.runAll();
    desktop.alerts.respond(0, 1);
    // Trust arrives but the grab is refused. The poll waits for trust alone, so this tick is its
    // last whatever the install returns.
    desktop.keyGrab.trusted = true;
    desktop.keyGrab.grabSucceeds = false;
    EXPECT_THAT(linesOf([&] { desktop.mainQueue.tickTimers(); }), ElementsAre(kCheckedTrue, kFailed, kGranted));
    EXPECT_EQ(desktop.mainQueue.runningTimers(), 0u);
    EXPECT_THAT(linesOf([&] { desktop.mainQueue.tickTimers(); }), IsEmpty());
}

struct AlertChoice {
    // Also becomes the test's name through the generator below, so it must be unique and made of
    // letters, digits or underscores.
    std::string label;
    // Index of the button pressed; -1 closes the alert without a button.
    int button;
    int settingsOpened;
    // GoogleTest finds this by argument lookup and prints the label in failures instead of the raw
    // bytes of the struct.
    friend void PrintTo(const AlertChoice& c, std::ostream* os) { *os << c.label; }
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PermissionAlertTest : public HotkeyManagerTest, public ::testing::WithParamInterface<AlertChoice> {};

TEST_P(PermissionAlertTest, ShownOnceWhateverIsChosenAndThePollGoesOn)
{
    const AlertChoice& c = GetParam();
    // The request for the settings is still counted with this off, and the poll goes on all the
    // same.
    desktop.workspace.opens = false;
    launchUntrusted();
    desktop.mainQueue.runAll();
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    desktop.alerts.respond(0, c.button);
    EXPECT_EQ(desktop.workspace.shortcutSettingsOpened, c.settingsOpened);
    EXPECT_THAT(linesOf([&] { desktop.mainQueue.tickTimers(); }), ElementsAre(kCheckedFalse));

    // Asking again, or a whole new setup in the same run, shows no second alert
    // but restarts the poll.
    manager->showPermissionAlertOnce();
    // Teardown ends the poll as well as the grab. The setup after it starts a new one but
    // remembers that the alert has been shown.
    manager->teardownGlobalHotkey();
    EXPECT_EQ(desktop.mainQueue.runningTimers(), 0u);
    EXPECT_THAT(linesOf([&] { manager->setupGlobalHotkey(); }), ElementsAre(kRequired));
    // Serves the queue so that a second alert, if one had been scheduled, would show up in the
    // count.
    desktop.mainQueue.runAll();
    EXPECT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_EQ(desktop.mainQueue.runningTimers(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Choices, PermissionAlertTest, ::testing::Values(
    AlertChoice {"OpenSettings", 0, 1},
    AlertChoice {"Later", 1, 0},
    AlertChoice {"Dismissed", -1, 0}),
    [](const auto& info) { return info.param.label; });

TEST_F(HotkeyManagerTest, RestartingThePollLeavesOneTimer)
{
    launchUntrusted();
    manager->startPermissionPolling();
    manager->startPermissionPolling();
    // The list keeps stopped timers too: one from setup and two from the restarts make 3, of which
    // each restart stopped the one before.
    EXPECT_EQ(desktop.mainQueue.timers.size(), 3u);
    EXPECT_EQ(desktop.mainQueue.runningTimers(), 1u);
    desktop.mainQueue.runAll();
    desktop.alerts.respond(0, 1);
    // A single line proves that a single timer fired; three live timers would have logged three.
    EXPECT_THAT(linesOf([&] { desktop.mainQueue.tickTimers(); }), ElementsAre(kCheckedFalse));
}

TEST_F(HotkeyManagerTest, TheAlertKeepsTheManagerAliveAndTheTickDoesNot)
{
    launchUntrusted();
    std::weak_ptr<hotkey::HotkeyManager> weak = manager;
    // Copied out so that the tick can still be called once the manager is gone.
    auto tick = desktop.mainQueue.timers.at(0)->tick;
    manager.reset();
    // The scheduled alert holds the manager until the alert has closed.
    ASSERT_FALSE(weak.expired());
    desktop.mainQueue.runAll();
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    EXPECT_FALSE(weak.expired());
    desktop.alerts.respond(0, 1);
    // The copied tick still exists here, yet the manager is gone: the tick holds no owning
    // reference to it.
    EXPECT_TRUE(weak.expired());

    // A tick that outlives the manager only reports.
    desktop.keyGrab.trusted = true;
    // It can still read the trust and write to the log, but with no manager to install the grab no
    // "registered" line comes between the two.
    EXPECT_THAT(linesOf(tick), ElementsAre(kCheckedTrue, kGranted));
    EXPECT_TRUE(desktop.keyGrab.grabs.empty());
}

TEST_F(HotkeyManagerTest, SetupWaitsForADesktopThatAsksTheUser)
{
    // The desktop gives its verdict later. Setup only hands over the shortcut and returns, with no
    // line, poll or alert until the answer comes.
    desktop.keyGrab.answerLater = true;
    desktop.keyGrab.trusted = false;
    EXPECT_THAT(linesOf([&] { manager->setupGlobalHotkey(); }), IsEmpty());
    ASSERT_EQ(desktop.keyGrab.watched.size(), 1u);
    EXPECT_EQ(desktop.keyGrab.watched[0].keyName, "AD03");
    EXPECT_EQ(desktop.mainQueue.runningTimers(), 0u);
    desktop.mainQueue.runAll();
    EXPECT_TRUE(desktop.alerts.shown.empty()) << "no alert while the desktop's own dialog is up";

    // The launch's status block came before the answer: it is printed again.
    status();
    // Trust is set before the answer is delivered, because the manager acts on the state it finds
    // at that moment.
    desktop.keyGrab.trusted = true;
    EXPECT_THAT(linesOf([&] { desktop.keyGrab.answer(); }),
                ElementsAre(kRegistered, "=== HotkeyManager Status ===", "Accessibility trusted: true",
                            "Event tap exists: true", "RunLoop source exists: true", "Event tap enabled: true",
                            "============================"));
    EXPECT_TRUE(desktop.keyGrab.state->held);

    // The session withdrawing the shortcut on its own prints the status block.
    desktop.keyGrab.trusted = false;
    // The session takes the grab away without a teardown. The manager keeps its grab and event
    // source, so both still "exist" while the enabled line turns false.
    desktop.keyGrab.state->held = false;
    EXPECT_THAT(linesOf(desktop.keyGrab.changed),
                ElementsAre("=== HotkeyManager Status ===", "Accessibility trusted: false", "Event tap exists: true",
                            "RunLoop source exists: true", "Event tap enabled: false",
                            "============================"));
}

struct BarrierCase {
    std::string label;
    // The reason why the session is not trusted; it selects the alert's title, text and first
    // button.
    platform::TrustBarrier barrier;
    std::string messageText;
    // Fragments that must each occur in the text, so the rest of the wording may change freely.
    std::vector<std::string> mentions;
    std::string firstButton;
    // What the first button does: open the keyboard settings or ask the
    // desktop again.
    int settingsOpened;
    int askedAgain;
    friend void PrintTo(const BarrierCase& c, std::ostream* os) { *os << c.label; }
};

class PermissionAlertTextTest : public HotkeyManagerTest, public ::testing::WithParamInterface<BarrierCase> {};

TEST_P(PermissionAlertTextTest, TellsWhatHelpsOnThisDesktop)
{
    const BarrierCase& c = GetParam();
    // Set before the launch so that the alert is built for this barrier. The logged line is the
    // same for all of them.
    desktop.keyGrab.barrier = c.barrier;
    EXPECT_THAT(linesOf([&] { launchUntrusted(); }), ElementsAre(kRequired));
    desktop.mainQueue.runAll();
    ASSERT_EQ(desktop.alerts.shown.size(), 1u);
    const platform::AlertContent& alert = desktop.alerts.shown[0].content;
    EXPECT_EQ(alert.messageText, c.messageText);
    for (const std::string& mention : c.mentions)
        EXPECT_THAT(alert.informativeText, ::testing::HasSubstr(mention));
    // The desktop's names of the keys, and none of another platform's.
    EXPECT_THAT(alert.informativeText, ::testing::HasSubstr("Desktop label of AD03"));
    for (const char* foreign : {"Accessibility", "Cmd", "System Settings", "\u2318"})
        EXPECT_THAT(alert.informativeText, ::testing::Not(::testing::HasSubstr(foreign)));
    EXPECT_THAT(alert.buttons, ElementsAre(c.firstButton, "Later"));
    // Button 0 is the one whose effect differs: for approvalRefused it asks the desktop again (0
    // settings, 1 request), for the others it opens the settings (1 and 0).
    desktop.alerts.respond(0, 0);
    EXPECT_EQ(desktop.workspace.shortcutSettingsOpened, c.settingsOpened);
    EXPECT_EQ(desktop.keyGrab.askedAgain, c.askedAgain);
    // The poll only looks; it never asks the desktop again by itself.
    desktop.mainQueue.tickTimers();
    // Two ticks without trust leave the request count as the button left it, so the desktop's
    // dialog cannot come back by polling.
    desktop.mainQueue.tickTimers();
    EXPECT_EQ(desktop.keyGrab.askedAgain, c.askedAgain);
    EXPECT_EQ(desktop.alerts.shown.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Barriers, PermissionAlertTextTest, ::testing::Values(
    BarrierCase {"ApprovalRefused", platform::TrustBarrier::approvalRefused, "Global Shortcut Not Allowed",
                 {"\u201cAsk Again\u201d", "desktop's settings"}, "Ask Again", 0, 1},
    BarrierCase {"GrabRefused", platform::TrustBarrier::grabRefused, "Global Shortcut in Use",
                 {"Another application holds", "keyboard settings"}, "Open Keyboard Settings", 1, 0},
    BarrierCase {"KeyTaken", platform::TrustBarrier::keyTaken, "Global Shortcut in Use",
                 {"to another program", "give Tarnwick's shortcut a key"}, "Open Keyboard Settings", 1, 0},
    BarrierCase {"NoGlobalShortcuts", platform::TrustBarrier::noGlobalShortcuts, "Global Shortcut Unavailable",
                 {"offers applications no global shortcut", "custom keyboard shortcut", "\u201ctarnwick\u201d",
                  "brings its running window forward"},
                 "Open Keyboard Settings", 1, 0},
    BarrierCase {"ApplicationUnknown", platform::TrustBarrier::applicationUnknown, "Global Shortcut Unavailable",
                 {"com.tarnwick.Tarnwick.desktop", "Install Tarnwick", "\u201ctarnwick\u201d"},
                 "Open Keyboard Settings", 1, 0}),
    [](const auto& info) { return info.param.label; });

} // namespace
