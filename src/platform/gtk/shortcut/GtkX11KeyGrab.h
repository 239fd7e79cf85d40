// The global shortcut as a passive key grab on the X11 root window.
#pragma once

#include "platform/KeyGrab.h"

#include <memory>

namespace platform::gtk {

class GtkX11KeyGrab final : public KeyGrab {
public:
    bool isTrusted(const Shortcut& shortcut) override;
    std::unique_ptr<ShortcutGrab> grabShortcut(const Shortcut& shortcut, KeyHandler onKey) override;
    // The X server answers at once and asks nobody.
    void watchTrust(const Shortcut&, std::function<void()> answered, std::function<void()>) override { answered(); }
    TrustBarrier trustBarrier() const override { return TrustBarrier::grabRefused; }
    bool askAgain() override { return false; }

private:
    // How many grabs of this process are in place, shared with each grab: a
    // trial grab while one is held would let the held one go.
    std::shared_ptr<int> heldGrabs_ = std::make_shared<int>(0);
};

} // namespace platform::gtk
