// The global shortcut held through the desktop's global-shortcuts portal, as
// on Wayland: the portal binds it for this application once the user allows
// it, and reports its presses.
#pragma once

#include "platform/KeyGrab.h"
#include "platform/Log.h"
#include "platform/ShortcutsPortal.h"

#include <memory>
#include <string>

namespace platform {

// The shortcut in the portal's trigger syntax ("LOGO+SHIFT+e"); empty when
// its key has no name there, so the desktop lets the user choose.
std::string portalTrigger(const Shortcut& shortcut);

class PortalKeyGrab final : public KeyGrab {
public:
    PortalKeyGrab(std::unique_ptr<ShortcutsPortal> portal, std::string applicationId, Log& log);
    ~PortalKeyGrab() override;

    // Trusted once the session exists and the portal lists the shortcut as
    // bound to it.
    // Where the desktop gave the key to another program, each call also
    // looks again whether it has one now.
    bool isTrusted(const Shortcut& shortcut) override;
    std::unique_ptr<ShortcutGrab> grabShortcut(const Shortcut& shortcut, KeyHandler onKey) override;
    void watchTrust(const Shortcut& shortcut, std::function<void()> answered, std::function<void()> changed) override;
    TrustBarrier trustBarrier() const override;
    bool askAgain() override;

    struct Delivery;

private:
    enum class Stage {
        idle,
        connecting,
        registering,
        readingVersion,
        creatingSession,
        binding,
        confirming,
        bound,
        refused,
        taken,
        unavailable,
        unknownApplication,
        lost,
    };

    // Each run of the requests from registration on; an answer of an earlier
    // run is stale and ignored.
    template <typename F>
    auto current(F&& handler);

    void start();
    void registerApplication();
    void readVersion();
    void createSession();
    void bind();
    // A session binds once: asking again takes a new one.
    void rebind();
    void confirm(std::uint32_t bindCode);
    void confirmKey(const std::string& trigger);
    void settle(Stage stage);
    bool isAnswer(Stage stage) const;

    void onActivated(const std::string& id, KeyEvent::Kind kind);
    void onShortcutsChanged();
    void onSessionClosed();
    void onPresenceChanged(bool present);

    std::unique_ptr<ShortcutsPortal> portal_;
    std::string applicationId_;
    Log& log_;
    Shortcut shortcut_;
    Stage stage_ = Stage::idle;
    bool hasSession_ = false;
    bool hasAnswered_ = false;
    std::function<void()> answered_;
    std::function<void()> changed_;
    std::weak_ptr<Delivery> delivery_;
    unsigned attempt_ = 0;
    // While taken, a look whether the shortcut has a key now is under way
    // (for this attempt).
    bool keyCheckPending_ = false;
    unsigned keyCheckAttempt_ = 0;
    // Bound again after the portal came back.
    bool rebindingAfterReturn_ = false;
};

} // namespace platform
