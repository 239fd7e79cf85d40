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

// The character a US layout gives the key in this XKB position ("e" for
// "AD03"), for the letter and digit keys; empty for any other.
std::string_view usLayoutKey(std::string_view keyName);

struct Shortcut {
    // The XKB name of the key's position ("AD03" is where E sits on a US
    // layout), whatever character the active layout gives that key.
    std::string keyName;
    // Held exactly; Caps Lock and Num Lock do not matter.
    ModifierMask modifiers = 0;
    // A name of the application's own and what the shortcut does, for a
    // desktop that lists shortcuts to the user.
    std::string id;
    std::string description;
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

// What keeps the shortcut from the process while the session does not allow it,
// so the user can be told what would help.
enum class TrustBarrier {
    // The session could grant it, but another client holds the keys or the
    // session refuses the grab.
    grabRefused,
    // The desktop asks the user, who declined (or has not been asked again).
    approvalRefused,
    // The desktop offers applications no global shortcut at all.
    noGlobalShortcuts,
    // The desktop bound the shortcut but gave its key to another program, so
    // it has none: the user can give it one in the desktop's settings.
    keyTaken,
    // The desktop cannot tell which application this is: its desktop entry
    // is not installed.
    applicationUnknown,
};

class KeyGrab {
public:
    virtual ~KeyGrab() = default;
    // Runs `answered` on the main loop once the session has said whether the
    // process may hold the shortcut: at once where nobody has to be asked,
    // later where the desktop asks the user. Afterwards runs `changed` each
    // time the session withdraws or gives back the shortcut on its own.
    virtual void watchTrust(const Shortcut& shortcut, std::function<void()> answered, std::function<void()> changed) = 0;
    // Why isTrusted is false.
    virtual TrustBarrier trustBarrier() const = 0;
    // Asks the desktop again where the user decides; false where nobody can
    // be asked.
    virtual bool askAgain() = 0;
    // Whether this session would let the process hold the shortcut now. Asks
    // the user nothing.
    virtual bool isTrusted(const Shortcut& shortcut) = 0;
    // Takes the shortcut for this process alone; null when the session refuses
    // it (no X11 display, or another client holds the same keys).
    virtual std::unique_ptr<ShortcutGrab> grabShortcut(const Shortcut& shortcut, KeyHandler onKey) = 0;
};

} // namespace platform
