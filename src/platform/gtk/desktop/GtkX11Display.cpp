/*
 * Answers through the inline check in GtkX11.h; a null display gives false.
 */
#include "platform/gtk/desktop/GtkX11Display.h"

#include "platform/gtk/desktop/GtkX11.h"

namespace platform::gtk {

bool isX11Display(GdkDisplay* display) { return x11::isX11(display); }

} // namespace platform::gtk
