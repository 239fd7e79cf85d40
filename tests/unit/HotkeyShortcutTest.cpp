// Which key events of the grab are the shortcut, and what a press does.
#include "fakes/FakeServices.h"
#include "hotkey/HotkeyManager.h"

#include <gtest/gtest.h>

namespace {

using platform::KeyEvent;
namespace mod = platform::modifier;

// Checks which key events count as the shortcut and what follows from one. Each case goes through
// the bare matching function and through a manager with a live grab, so the two must agree. A
// matching press queues a task, and only serving the queue calls the callback that was attached;
// any other event queues nothing. The last test looks at the grab request itself, at repeated
// presses and at delivery after teardown.
struct KeyCase {
    std::string label;
    KeyEvent event;
    bool matches;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.label; }
};

class ShortcutMatchTest : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override
    {
        // Attach comes first because setup works through these services. The fake session is
        // trusted by default, so the grab is held afterwards and the queue is empty.
        manager->attach(desktop.services, [this] { ++broughtToFront; });
        manager->setupGlobalHotkey();
    }

    fakes::FakeDesktop desktop;
    std::shared_ptr<hotkey::HotkeyManager> manager = hotkey::HotkeyManager::create();
    int broughtToFront = 0;
};

TEST_P(ShortcutMatchTest, OnlyThePressWithExactlySuperAndShiftBringsTheWindowForward)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(hotkey::matchesShortcut(c.event), c.matches);
    // The grab takes events that do not match as well; telling them apart is left to the manager.
    ASSERT_TRUE(desktop.keyGrab.deliver(c.event));
    // The press only schedules the work; the window comes forward on the queue.
    EXPECT_EQ(broughtToFront, 0);
    // Setup left the queue empty, so the count comes from this event alone.
    EXPECT_EQ(desktop.mainQueue.tasks.size(), c.matches ? 1u : 0u);
    desktop.mainQueue.runAll();
    EXPECT_EQ(broughtToFront, c.matches ? 1 : 0);
}

// Caps Lock and Num Lock are ignored, as they may be on at any time, while an added Alt or Control
// makes it another shortcut. Releases do not match, so a press and its release act once.
INSTANTIATE_TEST_SUITE_P(Keys, ShortcutMatchTest, ::testing::Values(
    KeyCase {"SuperShiftE", {KeyEvent::Kind::press, "AD03", mod::shift | mod::super}, true},
    KeyCase {"WithCapsLock", {KeyEvent::Kind::press, "AD03", mod::shift | mod::super | mod::capsLock}, true},
    KeyCase {"WithNumLock", {KeyEvent::Kind::press, "AD03", mod::shift | mod::super | mod::numLock}, true},
    KeyCase {"WithBothLocks", {KeyEvent::Kind::press, "AD03", mod::shift | mod::super | mod::capsLock | mod::numLock}, true},
    KeyCase {"AltAdded", {KeyEvent::Kind::press, "AD03", mod::shift | mod::super | mod::alt}, false},
    KeyCase {"ControlAdded", {KeyEvent::Kind::press, "AD03", mod::shift | mod::super | mod::control}, false},
    KeyCase {"ShiftAlone", {KeyEvent::Kind::press, "AD03", mod::shift}, false},
    KeyCase {"SuperAlone", {KeyEvent::Kind::press, "AD03", mod::super}, false},
    KeyCase {"NoModifiers", {KeyEvent::Kind::press, "AD03", 0}, false},
    // The key is matched by position: AD04 is where R sits, AC03 where D sits.
    KeyCase {"NeighbourAD04", {KeyEvent::Kind::press, "AD04", mod::shift | mod::super}, false},
    KeyCase {"KeyBelowAC03", {KeyEvent::Kind::press, "AC03", mod::shift | mod::super}, false},
    KeyCase {"UnnamedKey", {KeyEvent::Kind::press, "", mod::shift | mod::super}, false},
    KeyCase {"Release", {KeyEvent::Kind::release, "AD03", mod::shift | mod::super}, false}),
    [](const auto& info) { return info.param.label; });

TEST(ShortcutGrabTest, GrabsThePositionOfEWithSuperAndShiftAndEachRepeatBringsTheWindowForward)
{
    fakes::FakeDesktop desktop;
    auto manager = hotkey::HotkeyManager::create();
    int broughtToFront = 0;
    manager->attach(desktop.services, [&] { ++broughtToFront; });
    manager->setupGlobalHotkey();

    ASSERT_EQ(desktop.keyGrab.grabs.size(), 1u);
    EXPECT_EQ(desktop.keyGrab.grabs[0].keyName, "AD03");
    EXPECT_EQ(desktop.keyGrab.grabs[0].modifiers, mod::shift | mod::super);

    // Auto-repeat delivers several presses before the queue is served.
    const KeyEvent press {KeyEvent::Kind::press, "AD03", mod::shift | mod::super};
    // Presses are not merged: three deliveries queue three tasks, and the callback runs three
    // times.
    for (int i = 0; i < 3; ++i)
        desktop.keyGrab.deliver(press);
    desktop.mainQueue.runAll();
    EXPECT_EQ(broughtToFront, 3);

    manager->teardownGlobalHotkey();
    // Nothing takes the event once teardown has released the grab.
    EXPECT_FALSE(desktop.keyGrab.deliver(press));
}

} // namespace
