// The system-wide shortcut that brings the main window forward, and the wait for
// the session to allow it.
#pragma once

#include "platform/Services.h"

#include <functional>
#include <memory>

namespace hotkey {

// Super+Shift and the key in the position of E, Control and Alt clear.
const platform::Shortcut& globalShortcut();

// Whether a key event of the grab is the shortcut's press.
bool matchesShortcut(const platform::KeyEvent& event);

class HotkeyManager final : public std::enable_shared_from_this<HotkeyManager> {
public:
    // The one instance of the run, alive until the process ends.
    static HotkeyManager& shared();
    // A manager of its own; shared() is made by this, tests make theirs.
    static std::shared_ptr<HotkeyManager> create();

    // Hands over the desktop facilities and what a press of the shortcut
    // runs (on the main queue); called once before setup.
    void attach(platform::Services& services, std::function<void()> bringToFront);

    void setupGlobalHotkey();
    // Takes the shortcut if it is not held yet.
    void installEventTap();
    void showPermissionAlertOnce();
    void presentPermissionAlert();
    void startPermissionPolling();
    void printHotkeyStatus();
    void teardownGlobalHotkey();

private:
    struct Private {};

public:
    explicit HotkeyManager(Private) {}

private:
    friend void hotkeyEventCallback(const platform::KeyEvent& event, HotkeyManager& manager);

    // The rest of setupGlobalHotkey, once the session has answered.
    void continueGlobalHotkeySetup();

    // The poll's tick: holds the manager weakly, and the services it logs to
    // and asks for trust, so it still reports when the manager is gone.
    static void pollAccessibilityPermission(platform::Services& services,
                                            const std::weak_ptr<HotkeyManager>& weakManager);

    std::unique_ptr<platform::ShortcutGrab> eventTap;
    std::unique_ptr<platform::KeyEventSource> runLoopSource;
    std::unique_ptr<platform::RepeatingTimer> permissionCheckTimer;
    bool hasShownPermissionAlert = false;
    bool hasPrintedStatus_ = false;

    platform::Services* services_ = nullptr;
    std::function<void()> bringToFront_;
};

// Runs for every key event of the held grab: a press of the shortcut schedules
// the bring-to-front on the main queue, anything else is left alone.
void hotkeyEventCallback(const platform::KeyEvent& event, HotkeyManager& manager);

} // namespace hotkey
