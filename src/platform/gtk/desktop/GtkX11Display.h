// Whether GDK's display is an X11 one, for code that must not see GDK's X11 API.
#pragma once

#include <gdk/gdk.h>

namespace platform::gtk {

bool isX11Display(GdkDisplay* display);

} // namespace platform::gtk
