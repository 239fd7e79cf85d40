// The first monitor's geometry: Wayland tells clients nothing about panels.
#include "platform/gtk/GtkScreens.h"

#include "platform/gtk/GObjectPtr.h"

#include <gdk/gdk.h>

namespace platform::gtk {

// Reports the size of the first monitor in GDK's list, or nothing without a display or monitors.
std::optional<Size> GtkScreens::mainScreenVisibleSize()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return std::nullopt;
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0)
        return std::nullopt;
    // g_list_model_get_item returns a reference the caller owns, so it is adopted, not retained;
    // the list itself is only borrowed.
    GObjectPtr<GdkMonitor> first = adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
    GdkRectangle area;
    gdk_monitor_get_geometry(first.get(), &area);
    return Size {static_cast<double>(area.width), static_cast<double>(area.height)};
}

} // namespace platform::gtk
