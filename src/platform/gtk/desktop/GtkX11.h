// The GDK X11 calls the X11 files make, and nothing else includes GDK's X11
// header. GTK 4.18 deprecates its X11 backend and this API with it; they still
// work there and X11 desktops still run, so this is the one place that says so.
#pragma once

#include <gdk/gdk.h>
#include <gdk/x11/gdkx.h>

namespace platform::gtk::x11 {

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

inline bool isX11(GdkDisplay* display) { return display && GDK_IS_X11_DISPLAY(display); }
inline bool isX11(GdkMonitor* monitor) { return monitor && GDK_IS_X11_MONITOR(monitor); }
inline Display* xdisplay(GdkDisplay* display) { return gdk_x11_display_get_xdisplay(display); }
inline ::Window rootWindow(GdkDisplay* display) { return gdk_x11_display_get_xrootwindow(display); }
inline GdkMonitor* primaryMonitor(GdkDisplay* display) { return gdk_x11_display_get_primary_monitor(display); }

inline GdkRectangle workArea(GdkMonitor* monitor)
{
    GdkRectangle area {};
    gdk_x11_monitor_get_workarea(monitor, &area);
    return area;
}

// X errors caused between the two are caught instead of ending the process.
inline void trapErrors(GdkDisplay* display) { gdk_x11_display_error_trap_push(display); }
// The first X error code trapped since trapErrors, or 0.
inline int untrapErrors(GdkDisplay* display) { return gdk_x11_display_error_trap_pop(display); }
inline void untrapErrorsIgnored(GdkDisplay* display) { gdk_x11_display_error_trap_pop_ignored(display); }

G_GNUC_END_IGNORE_DEPRECATIONS

} // namespace platform::gtk::x11
