// The global shortcut as a passive key grab on X11.
#pragma once

#include "platform/KeyGrab.h"

namespace platform::gtk {

class GtkKeyGrab final : public KeyGrab {
public:
    bool isTrusted() override;
    bool grab(std::function<void()> onPress) override;
    bool isGrabbed() const override;
    void ungrab() override;
};

} // namespace platform::gtk
