// The system-wide shortcut that brings the main window forward, and the wait for
// the session to allow it.
#pragma once

#include "platform/Services.h"

namespace hotkey {

class HotkeyManager {
public:
    // The one instance, alive for the whole run.
    static HotkeyManager& shared();

    // Hands over the desktop facilities; called once before setup.
    void attach(platform::Services& services);

    void setupGlobalHotkey();
    void printHotkeyStatus();
    void teardownGlobalHotkey();

private:
    HotkeyManager() = default;
    platform::Services* services_ = nullptr;
};

} // namespace hotkey
