// The desktop's global-shortcuts portal, reduced to its calls and signals with
// their answers already unpacked; the GIO implementation does the D-Bus work.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How one D-Bus call ended before any portal request was answered.
struct PortalCallResult {
    bool ok = false;
    // The D-Bus error's name ("org.freedesktop.DBus.Error.UnknownMethod") and
    // its whole description, when the call failed.
    std::string errorName;
    std::string error;
};

// One shortcut as the portal lists it.
struct PortalShortcut {
    std::string id;
    std::string triggerDescription;
};

// The answer of a portal request: the code of its Response signal (0 success,
// 1 cancelled by the user, 2 anything else) and what the results carried, or
// the call's failure when there was no Response at all.
struct PortalResponse {
    PortalCallResult call;
    std::uint32_t code = 2;
    std::optional<std::vector<PortalShortcut>> shortcuts;
};

struct PortalShortcutRequest {
    std::string id;
    std::string description;
    // In the shortcut syntax of the portal ("LOGO+SHIFT+e").
    std::string preferredTrigger;
};

// What the portal tells without being asked. Every handler runs on the main loop.
struct PortalSignals {
    std::function<void(const std::string& shortcutId)> activated;
    std::function<void(const std::string& shortcutId)> deactivated;
    std::function<void()> shortcutsChanged;
    // The session ended on the portal's side.
    std::function<void()> sessionClosed;
    // The portal's service left the bus, or came back.
    std::function<void(bool present)> presenceChanged;
};

// One connection of this process to the portal: the application is registered
// on it, it holds at most one session, and every call answers asynchronously
// on the main loop. Destroying it closes the session and cancels what is
// pending; no handler runs after. A session that closes or a portal that leaves
// the bus drops its pending requests: they never answer.
class ShortcutsPortal {
public:
    virtual ~ShortcutsPortal() = default;
    // Opens the connection and delivers the signals from then on; must come
    // before every other call.
    virtual void connect(PortalSignals signals, std::function<void(PortalCallResult)> done) = 0;
    // Tells the portal which application this connection is; the first call
    // on the connection.
    virtual void registerApplication(const std::string& applicationId, std::function<void(PortalCallResult)> done) = 0;
    // The version of the portal's global-shortcuts interface; absent when the
    // portal has none (the call's failure says why).
    virtual void readVersion(std::function<void(std::optional<std::uint32_t>, PortalCallResult)> done) = 0;
    virtual void createSession(std::function<void(PortalResponse)> done) = 0;
    // May show the desktop's own approval dialog, and answer whenever the user
    // has chosen.
    virtual void bindShortcuts(const std::vector<PortalShortcutRequest>& shortcuts,
                               std::function<void(PortalResponse)> done) = 0;
    virtual void listShortcuts(std::function<void(PortalResponse)> done) = 0;
    // Ends the session, if there is one; its pending requests never answer.
    virtual void closeSession() = 0;
    // Asks the desktop's own shortcut service whether the application's
    // shortcut really has a key: KDE's portal lists the key it was asked
    // for even when another program holds it and kglobalaccel gave the
    // application none. Nothing where the desktop has no such service.
    virtual void confirmKey(const std::string& applicationId, const std::string& shortcutId,
                            std::function<void(std::optional<bool> hasKey)> done) = 0;
    // Whether this desktop's own portal backend is known to outlive the
    // portal and to go on sending presses to the sessions of the portal that
    // left, none to the new one: GNOME 48's does, so there a shortcut bound
    // again after the portal came back does not fire.
    virtual bool dropsPressesAfterPortalRestart() const = 0;
};

} // namespace platform
