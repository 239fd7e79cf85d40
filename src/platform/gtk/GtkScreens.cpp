// The primary monitor's work area (X11) or geometry (elsewhere).
#include "platform/gtk/GtkScreens.h"

#include "platform/gtk/GObjectPtr.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace platform::gtk {

std::optional<Size> GtkScreens::mainScreenVisibleSize()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return std::nullopt;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        GdkMonitor* monitor = gdk_x11_display_get_primary_monitor(display);
        if (monitor) {
            GdkRectangle area;
            gdk_x11_monitor_get_workarea(monitor, &area);
            return Size {static_cast<double>(area.width), static_cast<double>(area.height)};
        }
    }
#endif
    // Wayland tells clients nothing about panels: the whole monitor it is.
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0)
        return std::nullopt;
    GObjectPtr<GdkMonitor> first = adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
    GdkRectangle area;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(first.get())) {
        gdk_x11_monitor_get_workarea(first.get(), &area);
        return Size {static_cast<double>(area.width), static_cast<double>(area.height)};
    }
#endif
    gdk_monitor_get_geometry(first.get(), &area);
    return Size {static_cast<double>(area.width), static_cast<double>(area.height)};
}

} // namespace platform::gtk
