// A system-wide shortcut held by this process.
#pragma once

#include <functional>

namespace platform {

class KeyGrab {
public:
    virtual ~KeyGrab() = default;
    // Whether this session lets the process hold the shortcut.
    virtual bool isTrusted() = 0;
    // Grabs Super+Shift and the key in the position of E; onPress runs on the
    // main loop for every press. False if the grab could not be made.
    virtual bool grab(std::function<void()> onPress) = 0;
    virtual bool isGrabbed() const = 0;
    virtual void ungrab() = 0;
};

} // namespace platform
