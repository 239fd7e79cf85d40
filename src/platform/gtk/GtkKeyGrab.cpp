// The global shortcut as a passive key grab on X11.
#include "platform/gtk/GtkKeyGrab.h"

namespace platform::gtk {

// Not built yet: the session never allows the shortcut.
bool GtkKeyGrab::isTrusted() { return false; }
bool GtkKeyGrab::grab(std::function<void()>) { return false; }
bool GtkKeyGrab::isGrabbed() const { return false; }
void GtkKeyGrab::ungrab() {}

} // namespace platform::gtk
