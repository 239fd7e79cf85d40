// Hands addresses and settings pages to the desktop.
#pragma once

#include <string>

namespace platform {

class Workspace {
public:
    virtual ~Workspace() = default;
    // Opens the address in the desktop's default handler; false if none took it.
    virtual bool openURL(const std::string& address) = 0;
    // Opens the desktop's keyboard-shortcut settings; false if none was found
    // or it did not start.
    virtual bool openKeyboardShortcutSettings() = 0;
};

} // namespace platform
