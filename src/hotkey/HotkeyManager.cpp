// The global shortcut and its permission monitor.
#include "hotkey/HotkeyManager.h"

namespace hotkey {

HotkeyManager& HotkeyManager::shared()
{
    static HotkeyManager instance;
    return instance;
}

void HotkeyManager::attach(platform::Services& services) { services_ = &services; }

// Not built yet: the shortcut is never grabbed.
void HotkeyManager::setupGlobalHotkey() {}
void HotkeyManager::printHotkeyStatus() {}
void HotkeyManager::teardownGlobalHotkey() {}

} // namespace hotkey
