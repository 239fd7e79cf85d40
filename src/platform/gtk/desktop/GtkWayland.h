// The GDK Wayland calls, and nothing else includes GDK's Wayland header.
#pragma once

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif

#include <string>

namespace platform::gtk {

// GTK before 4.10 keeps the startup id of a hidden window to itself and asks
// the compositor for a token of its own when the window comes back; its
// Wayland display hands the next activation the token given here instead.
// False where that does not apply (another display, a later GTK).
inline bool handActivationTokenToDisplay(GdkDisplay* display, const std::string& token)
{
#if defined(GDK_WINDOWING_WAYLAND) && !GTK_CHECK_VERSION(4, 10, 0)
    if (display && GDK_IS_WAYLAND_DISPLAY(display)) {
        gdk_wayland_display_set_startup_notification_id(display, token.c_str());
        return true;
    }
#else
    (void)display;
    (void)token;
#endif
    return false;
}

// Whether GDK's display is a Wayland one.
inline bool isWaylandDisplay(GdkDisplay* display)
{
#ifdef GDK_WINDOWING_WAYLAND
    return display && GDK_IS_WAYLAND_DISPLAY(display);
#else
    (void)display;
    return false;
#endif
}

} // namespace platform::gtk
