// The first monitor's geometry: Wayland tells clients nothing about panels.
#include "platform/gtk/desktop/GtkScreens.h"

#include "platform/gtk/GObjectPtr.h"

#include <gdk/gdk.h>

#include <algorithm>

namespace platform::gtk {

std::optional<Size> GtkScreens::mainScreenVisibleSize()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return std::nullopt;
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0)
        return std::nullopt;
    GObjectPtr<GdkMonitor> first = adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
    GdkRectangle area;
    gdk_monitor_get_geometry(first.get(), &area);
    return Size {static_cast<double>(area.width), static_cast<double>(area.height)};
}

// Wayland tells a client nothing of the desktop's panels, so a window that
// takes the whole monitor's height may not fit: GNOME's top bar takes 32
// pixels, a KDE panel 44 and its floating margins. A window never taller
// than the monitor less this fits under either.
std::optional<Size> GtkScreens::mainScreenWorkArea()
{
    constexpr double kPanelAllowance = 64;
    std::optional<Size> monitor = mainScreenVisibleSize();
    if (monitor)
        monitor->height = std::max(monitor->height - kPanelAllowance, 0.0);
    return monitor;
}

} // namespace platform::gtk
