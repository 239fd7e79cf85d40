// The shortcut through the global-shortcuts portal: how each answer of the
// portal ends, presses, and a portal or session that goes away.
#include "fakes/FakeLog.h"
#include "fakes/FakeShortcutsPortal.h"
#include "platform/PortalKeyGrab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using fakes::PortalAnswer;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using platform::TrustBarrier;
namespace mod = platform::modifier;

// AD03 is the XKB name of the key that types E on a US layout. The id is what the portal's lists
// and signals are matched against.
const platform::Shortcut kShortcut {"AD03", mod::super | mod::shift, "show-main-window", "Bring the window forward"};
// Two answers to "list": one names the shortcut's id and so proves it bound, the other holds only
// a foreign id and so counts as a refusal.
const std::vector<platform::PortalShortcut> kBound {{"show-main-window", "Shift+Super+E"}};
const std::vector<platform::PortalShortcut> kOthers {{"something-else", "Ctrl+K"}};

// A call the grab is expected to have made, by name, and what the portal replies to it.
struct Step {
    std::string call;
    PortalAnswer answer;
};

// One conversation with the portal and the state it must end in. The steps are answered in order,
// and a call that is neither a step nor the one in waiting fails the test.
struct AnswerCase {
    std::string label;
    std::vector<Step> steps;
    // Whether the setup hears an answer at all, and which.
    bool answered;
    bool trusted;
    // Compared only when trusted is false; in the granted cases its value has no effect.
    TrustBarrier barrier;
    bool canAskAgain;
    // The call left waiting for an answer, if any.
    std::string waiting = {};
    // Lets GoogleTest print a failing case by its label instead of dumping the struct's bytes.
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.label; }
};

// The test and the portal inside the grab share one FakePortalState, through which the test
// answers calls and raises signals. Member order matters: the grab is built from portal and log,
// and held and source, declared after it, are destroyed before it.
class PortalKeyGrabTest : public ::testing::Test {
protected:
    // The first callback reports that the portal's verdict is in, the second that trust has
    // changed since then. Counting them apart shows that a first answer is not also reported as a
    // change.
    void watch()
    {
        grab.watchTrust(
            kShortcut, [this] { ++answered; }, [this] { ++changed; });
    }

    // Through a granted bind, with the grab held and watched.
    void bindAndHold()
    {
        // Each answer lets the grab make its next call, so the order is fixed. The six calls made
        // here are the baseline of later checks that calls.size() is still 6.
        watch();
        portal->answer("connect", {});
        portal->answer("register", {});
        portal->answer("version", {});
        portal->answer("create", {});
        portal->answer("bind", PortalAnswer::response(0, kBound));
        portal->answer("list", PortalAnswer::response(0, kBound));
        ASSERT_TRUE(grab.isTrusted(kShortcut));
        held = grab.grabShortcut(kShortcut, [this](const platform::KeyEvent& event) {
            events.push_back({event.kind, std::string(event.keyName), event.modifiers});
        });
        ASSERT_TRUE(held);
        // Holding the grab is not enough to receive events: they arrive only while this source
        // lives.
        source = held->watchKeyEvents();
        ASSERT_TRUE(source);
    }

    struct Seen {
        platform::KeyEvent::Kind kind;
        std::string keyName;
        platform::ModifierMask modifiers;
    };

    std::shared_ptr<fakes::FakePortalState> portal = std::make_shared<fakes::FakePortalState>();
    fakes::FakeLog log;
    platform::PortalKeyGrab grab {std::make_unique<fakes::FakeShortcutsPortal>(portal), "com.tarnwick.Tarnwick", log};
    int answered = 0;
    int changed = 0;
    std::unique_ptr<platform::ShortcutGrab> held;
    std::unique_ptr<platform::KeyEventSource> source;
    std::vector<Seen> events;
};

// Joins the fixture to the table of cases, so each case starts with a fresh portal, log and grab.
class PortalAnswerTest : public PortalKeyGrabTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(PortalAnswerTest, EndsInTheStateThePortalsAnswersMean)
{
    const AnswerCase& c = GetParam();
    watch();
    std::vector<std::string> calls;
    for (const Step& step : c.steps) {
        portal->answer(step.call, step.answer);
        calls.push_back(step.call);
    }
    // The unanswered call belongs in the expected list too. NeverAnswered has four steps and waits
    // on "bind", so five calls are expected with one of them pending.
    if (!c.waiting.empty())
        calls.push_back(c.waiting);
    EXPECT_EQ(portal->pending.size(), c.waiting.empty() ? 0u : 1u);
    EXPECT_THAT(portal->calls, ElementsAreArray(calls)) << "no call beyond the answered ones";
    EXPECT_EQ(answered, c.answered ? 1 : 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(grab.isTrusted(kShortcut), c.trusted);
    // An untrusted shortcut gives a null grab, so a caller cannot hold one that would never fire.
    EXPECT_EQ(grab.grabShortcut(kShortcut, [](const platform::KeyEvent&) {}) != nullptr, c.trusted);
    if (!c.trusted) {
        EXPECT_EQ(grab.trustBarrier(), c.barrier);
    }

    // Asking whether it is trusted, as the poll does, never asks the desktop
    // again; only askAgain does, and only where somebody can answer.
    const std::size_t before = portal->calls.size();
    for (int tick = 0; tick < 5; ++tick)
        grab.isTrusted(kShortcut);
    EXPECT_EQ(portal->calls.size(), before);
    EXPECT_EQ(grab.askAgain(), c.canAskAgain);
    // While the bind is still unanswered askAgain also returns true, but that case is left out of
    // the checks for a new session.
    if (c.canAskAgain && c.answered) {
        // A session binds once: asking again ends it and makes a new one.
        ASSERT_GT(portal->calls.size(), before);
        EXPECT_EQ(portal->calls.back(), "create");
        // More than four steps means the case got beyond "create", so there is a session to close.
        // Refused has six steps and expects 1; SessionRefused stops at its fourth, with no session
        // made, and expects 0.
        EXPECT_EQ(portal->sessionsClosed, c.steps.size() > 4 && c.steps[3].answer.code == 0 ? 1 : 0);
    }
}

// An empty answer is a plain success; these four steps lead up to the bind in most cases.
const Step kConnect {"connect", {}};
const Step kRegister {"register", {}};
const Step kVersion {"version", {}};
const Step kCreate {"create", {}};

// The list decides, not the bind's code: code 2 with the shortcut listed is trusted, code 0
// without it is not. For "register" the kind of error matters: an unknown method is passed over,
// an unknown service means no global shortcuts, and another failure means the application is
// unknown. Asking again is possible only where the barrier is approvalRefused. The labels become
// test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Answers, PortalAnswerTest, ::testing::Values(
    AnswerCase {"Granted", {kConnect, kRegister, kVersion, kCreate, {"bind", PortalAnswer::response(0, kBound)},
                            {"list", PortalAnswer::response(0, kBound)}},
                true, true, TrustBarrier::approvalRefused, false},
    // GNOME's portal 48.0 answers a granted bind with code 2.
    AnswerCase {"GrantedWithAFailureCode", {kConnect, kRegister, kVersion, kCreate,
                                            {"bind", PortalAnswer::response(2, kBound)},
                                            {"list", PortalAnswer::response(0, kBound)}},
                true, true, TrustBarrier::approvalRefused, false},
    AnswerCase {"Refused", {kConnect, kRegister, kVersion, kCreate, {"bind", PortalAnswer::response(2)},
                            {"list", PortalAnswer::response(0, std::vector<platform::PortalShortcut> {})}},
                true, false, TrustBarrier::approvalRefused, true},
    AnswerCase {"Cancelled", {kConnect, kRegister, kVersion, kCreate, {"bind", PortalAnswer::response(1)},
                              {"list", PortalAnswer::response(0, kOthers)}},
                true, false, TrustBarrier::approvalRefused, true},
    // A bind code of success is not believed without the shortcut in the list.
    AnswerCase {"SuccessCodeButNotListed", {kConnect, kRegister, kVersion, kCreate,
                                            {"bind", PortalAnswer::response(0, kBound)},
                                            {"list", PortalAnswer::response(2)}},
                true, false, TrustBarrier::approvalRefused, true},
    AnswerCase {"BindCallFails", {kConnect, kRegister, kVersion, kCreate,
                                  {"bind", PortalAnswer::failure("org.freedesktop.DBus.Error.AccessDenied")}},
                true, false, TrustBarrier::approvalRefused, true},
    // The user leaves the desktop's dialog open: no answer, no alert yet.
    AnswerCase {"NeverAnswered", {kConnect, kRegister, kVersion, kCreate}, false, false,
                TrustBarrier::approvalRefused, true, "bind"},
    AnswerCase {"OlderPortalWithoutRegistry",
                {kConnect, {"register", PortalAnswer::failure("org.freedesktop.DBus.Error.UnknownMethod")}, kVersion,
                 kCreate, {"bind", PortalAnswer::response(0, kBound)}, {"list", PortalAnswer::response(0, kBound)}},
                true, true, TrustBarrier::approvalRefused, false},
    AnswerCase {"NoGlobalShortcutsInterface",
                {kConnect, kRegister, {"version", PortalAnswer::failure("org.freedesktop.DBus.Error.InvalidArgs")}},
                true, false, TrustBarrier::noGlobalShortcuts, false},
    AnswerCase {"NoPortalService",
                {kConnect, {"register", PortalAnswer::failure("org.freedesktop.DBus.Error.ServiceUnknown")}},
                true, false, TrustBarrier::noGlobalShortcuts, false},
    AnswerCase {"DesktopEntryNotFound",
                {kConnect, {"register", PortalAnswer::failure("org.freedesktop.portal.Error.Failed")}},
                true, false, TrustBarrier::applicationUnknown, false},
    AnswerCase {"NoSessionBus", {{"connect", PortalAnswer::failure("org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code0")}},
                true, false, TrustBarrier::noGlobalShortcuts, false},
    AnswerCase {"SessionRefused", {kConnect, kRegister, kVersion, {"create", PortalAnswer::response(2)}},
                true, false, TrustBarrier::approvalRefused, true}),
    [](const auto& info) { return info.param.label; });

TEST_F(PortalKeyGrabTest, RegistersItsIdAndAsksForTheShortcutInThePortalsSyntax)
{
    watch();
    // Nothing else is sent until the connection is there, and the id is registered before any
    // other portal call.
    EXPECT_THAT(portal->calls, ElementsAre("connect"));
    portal->answer("connect", {});
    EXPECT_EQ(portal->registeredId, "com.tarnwick.Tarnwick");
    portal->answer("register", {});
    portal->answer("version", {});
    portal->answer("create", {});
    ASSERT_EQ(portal->lastBind.size(), 1u);
    EXPECT_EQ(portal->lastBind[0].id, "show-main-window");
    EXPECT_EQ(portal->lastBind[0].description, "Bring the window forward");
    EXPECT_EQ(portal->lastBind[0].preferredTrigger, "LOGO+SHIFT+e");

    // A second setup in the same run starts nothing new and hears the answer
    // once it has come.
    watch();
    // The five are connect, register, version, create and bind; the second watch has added none.
    EXPECT_EQ(portal->calls.size(), 5u);
    portal->answer("bind", PortalAnswer::response(0, kBound));
    portal->answer("list", PortalAnswer::response(0, kBound));
    // Both watches count into the same counter, so 1 means that only one of the two callbacks ran.
    // A watch set after the verdict is answered at once, which makes it 2.
    EXPECT_EQ(answered, 1);
    watch();
    EXPECT_EQ(answered, 2);
    EXPECT_THAT(log.lines, Contains("Global shortcuts portal: bound to Shift+Super+E"));
}

// AD03 is the third key of the upper letter row, hence e, and AE10 the tenth of the digit row,
// hence 0. The mask has no order of its own, so the function fixes one. FK01 is outside those rows
// and gives an empty trigger, without even its modifier.
TEST(PortalTrigger, NamesTheKeyByItsUsLetterAndTheModifiersInOrder)
{
    EXPECT_EQ(platform::portalTrigger({"AD03", mod::super | mod::shift, "", ""}), "LOGO+SHIFT+e");
    EXPECT_EQ(platform::portalTrigger({"AC01", mod::control | mod::alt, "", ""}), "CTRL+ALT+a");
    EXPECT_EQ(platform::portalTrigger({"AE10", 0, "", ""}), "0");
    EXPECT_EQ(platform::portalTrigger({"FK01", mod::super, "", ""}), "");
}

// The signal carries only an id, so the key name and modifiers in the event come from the shortcut
// that was grabbed. Foreign ids are dropped.
TEST_F(PortalKeyGrabTest, ActivationOfItsOwnShortcutIsAPressOfTheShortcut)
{
    bindAndHold();
    portal->signals.activated("something-else");
    EXPECT_TRUE(events.empty());
    portal->signals.activated("show-main-window");
    portal->signals.deactivated("show-main-window");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, platform::KeyEvent::Kind::press);
    EXPECT_EQ(events[0].keyName, "AD03");
    EXPECT_EQ(events[0].modifiers, mod::super | mod::shift);
    EXPECT_EQ(events[1].kind, platform::KeyEvent::Kind::release);

    // Disabling the grab and dropping the source each stop events on their own, so the grab is
    // enabled again before the source is tested.
    held->disable();
    EXPECT_FALSE(held->isEnabled());
    portal->signals.activated("show-main-window");
    EXPECT_EQ(events.size(), 2u);
    held->enable();
    source.reset();
    portal->signals.activated("show-main-window");
    EXPECT_EQ(events.size(), 2u) << "not watched";
}

// Losing the portal is one change and getting the shortcut back is another, so changed ends at 2
// while answered stays at 1. The held grab and its source survive: they work again after the new
// bind without being made anew.
TEST_F(PortalKeyGrabTest, PortalThatLeavesTurnsTheShortcutOffUntilItComesBack)
{
    bindAndHold();
    portal->signals.presenceChanged(false);
    EXPECT_FALSE(grab.isTrusted(kShortcut));
    EXPECT_FALSE(held->isEnabled());
    EXPECT_EQ(grab.trustBarrier(), TrustBarrier::noGlobalShortcuts);
    EXPECT_EQ(changed, 1);
    portal->signals.activated("show-main-window");
    EXPECT_TRUE(events.empty());
    // Nothing is retried while it is away.
    EXPECT_EQ(portal->calls.size(), 6u);
    EXPECT_FALSE(grab.askAgain());
    // Hearing of the same absence twice is not a second change.
    portal->signals.presenceChanged(false);
    EXPECT_EQ(changed, 1);

    // A new portal: registered again before anything else, then bound again.
    portal->signals.presenceChanged(true);
    // The bus connection outlives the portal, so the sequence resumes at "register" and not at
    // "connect".
    portal->answer("register", {});
    portal->answer("version", {});
    portal->answer("create", {});
    portal->answer("bind", PortalAnswer::response(2, kBound));
    portal->answer("list", PortalAnswer::response(0, kBound));
    EXPECT_TRUE(grab.isTrusted(kShortcut));
    EXPECT_TRUE(held->isEnabled());
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(answered, 1);
    portal->signals.activated("show-main-window");
    EXPECT_EQ(events.size(), 1u);
    EXPECT_THAT(log.lines, ::testing::Not(Contains(::testing::HasSubstr("bound again"))));
}

// The warning belongs to a bind that follows a lost portal, and only where the backend is known to
// drop presses. The first bind must not log it, and trust is still granted, since the list names
// the shortcut.
TEST_F(PortalKeyGrabTest, OnADesktopWhoseBackendKeepsTheLostSessionTheLogSaysWhoseFaultADeadShortcutIs)
{
    portal->dropsPressesAfterRestart = true;
    bindAndHold();
    EXPECT_THAT(log.lines, ::testing::Not(Contains(::testing::HasSubstr("bound again"))));
    portal->signals.presenceChanged(false);
    portal->signals.presenceChanged(true);
    portal->answer("register", {});
    portal->answer("version", {});
    portal->answer("create", {});
    portal->answer("bind", PortalAnswer::response(0, kBound));
    portal->answer("list", PortalAnswer::response(0, kBound));
    EXPECT_TRUE(grab.isTrusted(kShortcut));
    EXPECT_EQ(log.lines.back(), "Global shortcuts portal: bound again, but this desktop's portal backend still sends "
                                "the key to the session of the portal that left, so the shortcut may not fire until "
                                "the desktop session restarts (a fault of the desktop's portal, not of Tarnwick)");
    // Said once: a later recheck of the list says nothing more.
    portal->signals.shortcutsChanged();
    portal->answer("list", PortalAnswer::response(0, kBound));
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& line) { return line.find("bound again") != std::string::npos; }),
              1);
}

TEST_F(PortalKeyGrabTest, PortalThatLeavesMidBindDropsTheStaleAnswer)
{
    watch();
    portal->answer("connect", {});
    portal->answer("register", {});
    portal->answer("version", {});
    portal->answer("create", {});
    // Taken out of the queue so that it can be answered after the portal has gone. Clearing the
    // queue then lets the later check for an empty one prove that no "list" call followed.
    auto staleBind = std::move(portal->pending.front());
    portal->pending.clear();
    portal->signals.presenceChanged(false);
    // No verdict had been given yet, so the loss counts as the first answer and not as a change.
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(grab.trustBarrier(), TrustBarrier::noGlobalShortcuts);
    staleBind.answer(PortalAnswer::response(0, kBound));
    EXPECT_TRUE(portal->pending.empty()) << "a stale answer starts nothing";
    EXPECT_FALSE(grab.isTrusted(kShortcut));
}

// Unlike a portal that leaves, a closed session keeps the registration and version, so asking
// again starts at "create". The grab does not do so by itself: the call count stays at 6 until
// askAgain.
TEST_F(PortalKeyGrabTest, ClosedSessionIsUntrustedAndOnlyAskingAgainMakesANewOne)
{
    bindAndHold();
    portal->signals.sessionClosed();
    EXPECT_FALSE(grab.isTrusted(kShortcut));
    EXPECT_FALSE(held->isEnabled());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(portal->calls.size(), 6u);
    EXPECT_EQ(grab.trustBarrier(), TrustBarrier::approvalRefused);

    EXPECT_TRUE(grab.askAgain());
    portal->answer("create", {});
    portal->answer("bind", PortalAnswer::response(0, kBound));
    portal->answer("list", PortalAnswer::response(0, kBound));
    EXPECT_TRUE(grab.isTrusted(kShortcut));
    EXPECT_EQ(changed, 2);
}

// The same signal has two effects. While the shortcut is bound it only reads the list again, in
// the same session; once it is refused, it closes that session and binds in a new one, without
// askAgain.
TEST_F(PortalKeyGrabTest, ShortcutsChangedRechecksABoundShortcutAndAsksAgainForARefusedOne)
{
    bindAndHold();
    // The user removed it in the desktop's settings.
    portal->signals.shortcutsChanged();
    EXPECT_TRUE(grab.isTrusted(kShortcut)) << "usable while the list is read again";
    portal->answer("list", PortalAnswer::response(0, kOthers));
    EXPECT_FALSE(grab.isTrusted(kShortcut));
    EXPECT_EQ(changed, 1);

    // Changed again: a refused shortcut is asked for once more, in a new session.
    portal->signals.shortcutsChanged();
    EXPECT_EQ(portal->sessionsClosed, 1);
    portal->answer("create", {});
    portal->answer("bind", PortalAnswer::response(2, kBound));
    portal->answer("list", PortalAnswer::response(0, kBound));
    EXPECT_TRUE(grab.isTrusted(kShortcut));
    EXPECT_EQ(changed, 2);
    EXPECT_TRUE(portal->pending.empty());
}

TEST_F(PortalKeyGrabTest, AKeyTheDesktopGaveAnotherProgramIsNoShortcutUntilItHasOne)
{
    // KDE's portal lists the key asked for; kglobalaccel says it has none.
    portal->desktopKey = false;
    watch();
    portal->answer("connect", {});
    portal->answer("register", {});
    portal->answer("version", {});
    portal->answer("create", {});
    portal->answer("bind", PortalAnswer::response(0, {{{"show-main-window", "Meta+Shift+E"}}}));
    portal->answer("list", PortalAnswer::response(0, {{{"show-main-window", "Meta+Shift+E"}}}));
    EXPECT_EQ(answered, 1);
    EXPECT_FALSE(grab.isTrusted(kShortcut));
    EXPECT_EQ(grab.trustBarrier(), TrustBarrier::keyTaken);
    EXPECT_FALSE(grab.grabShortcut(kShortcut, [](const platform::KeyEvent&) {}));
    EXPECT_THAT(log.lines, Contains("Global shortcuts portal: the desktop gave Meta+Shift+E to another program; "
                                    "the shortcut has no key"));
    EXPECT_THAT(log.lines, ::testing::Not(Contains(::testing::StartsWith("Global shortcuts portal: bound"))));

    // Each look (the poll's) reads the list again, one at a time; once the
    // user has given it a key in the settings, it is bound.
    EXPECT_FALSE(grab.isTrusted(kShortcut));
    // The two isTrusted calls since the last answer share this one pending read; a poll cannot
    // pile up calls.
    EXPECT_EQ(portal->pending.size(), 1u) << "one look at a time";
    portal->answer("list", PortalAnswer::response(0, kBound));
    EXPECT_EQ(changed, 0);
    portal->desktopKey = true;
    // Still false, because this look only starts the read; its answer is what brings the change.
    EXPECT_FALSE(grab.isTrusted(kShortcut));
    portal->answer("list", PortalAnswer::response(0, kBound));
    EXPECT_TRUE(grab.isTrusted(kShortcut));
    EXPECT_EQ(changed, 1);
    EXPECT_THAT(log.lines, Contains("Global shortcuts portal: bound to Shift+Super+E"));
    // One confirmation for each answered list that names the shortcut: the first, the look while
    // the key was still missing, and the look after it was given.
    EXPECT_EQ(portal->keyConfirmations, 3);
}

// With "register" still unanswered there is no session for these signals to concern. None may
// start a bind, count as the verdict or report a change; the setup simply goes on waiting.
TEST_F(PortalKeyGrabTest, SignalsBeforeAnySessionChangeNothing)
{
    watch();
    portal->answer("connect", {});
    portal->signals.activated("show-main-window");
    portal->signals.shortcutsChanged();
    portal->signals.sessionClosed();
    EXPECT_THAT(portal->calls, ElementsAre("connect", "register"));
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(changed, 0);
}

} // namespace
