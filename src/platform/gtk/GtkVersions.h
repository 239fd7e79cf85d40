// The few calls whose current form depends on the GTK version built against:
// each picks its form here, at compile time, so the callers read the same on
// every GTK this builds with.
#pragma once

#include "platform/gtk/desktop/GtkWayland.h"

#include <gtk/gtk.h>

#include <string>

namespace platform::gtk {

inline void loadStyleSheet(GtkCssProvider* provider, const char* styleSheet)
{
#if GTK_CHECK_VERSION(4, 12, 0)
    gtk_css_provider_load_from_string(provider, styleSheet);
#else
    gtk_css_provider_load_from_data(provider, styleSheet, -1);
#endif
}

// Brings the window forward. A window manager that prevents focus stealing
// raises it only for a request stamped with the time of the user's input (0:
// none known); a Wayland compositor, for one that carries the activation token
// of that input (empty: none). GTK takes a token as the window's startup id;
// from 4.14 it takes the time that way too, in the startup id's "_TIME" form,
// and hands either to the desktop with the next present.
inline void presentWindow(GtkWindow* window, guint32 userTime, const std::string& activationToken)
{
    if (!activationToken.empty()
        && !handActivationTokenToDisplay(gtk_widget_get_display(GTK_WIDGET(window)), activationToken))
        gtk_window_set_startup_id(window, activationToken.c_str());
#if GTK_CHECK_VERSION(4, 14, 0)
    else if (userTime != 0)
        gtk_window_set_startup_id(window, ("_TIME" + std::to_string(userTime)).c_str());
    gtk_window_present(window);
#else
    if (userTime != 0)
        gtk_window_present_with_time(window, userTime);
    else
        gtk_window_present(window);
#endif
}

} // namespace platform::gtk
