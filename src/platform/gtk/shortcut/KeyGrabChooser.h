// The one place that picks how the global shortcut is held in this session.
#pragma once

#include "platform/KeyGrab.h"
#include "platform/Log.h"

#include <memory>

namespace platform::gtk {

// An X11 session: the passive grab on the root window. Any other (Wayland):
// the desktop's global-shortcuts portal, which tells by itself when the
// desktop has none.
std::unique_ptr<KeyGrab> makeKeyGrab(Log& log);

} // namespace platform::gtk
