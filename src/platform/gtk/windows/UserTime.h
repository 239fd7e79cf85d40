// The time of the latest input that asked for a window to come forward.
#pragma once

#include <glib.h>

#include <string>

namespace platform::gtk {

// A window manager that prevents focus stealing raises a window only for a
// request stamped with the user's input: the shortcut's key press notes its X
// time here, and the next presented window takes it.
void noteUserTime(guint32 time);
// The noted time, once; 0 when there is none.
guint32 takeUserTime();

// On Wayland the compositor raises a window for a request that carries the
// activation token of the user's input: the portal's shortcut notes it here,
// and the next presented window takes it.
void noteActivationToken(std::string token);
// The noted token, once; empty when there is none.
std::string takeActivationToken();

} // namespace platform::gtk
