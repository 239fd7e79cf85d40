// A system-wide shortcut held by this process alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

using ModifierMask = std::uint32_t;

namespace modifier {
constexpr ModifierMask shift = 1u << 0;
constexpr ModifierMask control = 1u << 1;
constexpr ModifierMask alt = 1u << 2;
constexpr ModifierMask super = 1u << 3;
constexpr ModifierMask capsLock = 1u << 4;
constexpr ModifierMask numLock = 1u << 5;
} // namespace modifier

struct Shortcut {
    // The XKB name of the key's position ("AD03" is where E sits on a US
    // layout), whatever character the active layout gives that key.
    std::string keyName;
    // Held exactly; Caps Lock and Num Lock do not matter.
    ModifierMask modifiers = 0;
};

// One key event of a held shortcut, delivered on the main loop.
struct KeyEvent {
    enum class Kind { press, release };
    Kind kind = Kind::press;
    // The XKB name of the key's position; empty when the keyboard has none.
    std::string_view keyName;
    ModifierMask modifiers = 0;
};

using KeyHandler = std::function<void(const KeyEvent&)>;

// Delivers the grab's key events while it exists.
class KeyEventSource {
public:
    virtual ~KeyEventSource() = default;
};

// The held shortcut; destroying it lets the keys go.
class ShortcutGrab {
public:
    virtual ~ShortcutGrab() = default;
    // Starts handing the grab's key events to its handler; destroying the
    // result stops that. Null when the events cannot be watched.
    virtual std::unique_ptr<KeyEventSource> watchKeyEvents() = 0;
    // Puts the grab back in place or lets the keys go for a while.
    virtual void enable() = 0;
    virtual void disable() = 0;
    // Whether the grab is in place now.
    virtual bool isEnabled() const = 0;
};

class KeyGrab {
public:
    virtual ~KeyGrab() = default;
    // Whether this session would let the process hold the shortcut now. Asks
    // the user nothing.
    virtual bool isTrusted(const Shortcut& shortcut) = 0;
    // Takes the shortcut for this process alone; null when the session refuses
    // it (no X11 display, or another client holds the same keys).
    virtual std::unique_ptr<ShortcutGrab> grabShortcut(const Shortcut& shortcut, KeyHandler onKey) = 0;
};

} // namespace platform
