// The primary monitor's work area (the screen less the desktop's panels), or
// the first monitor's when none is primary.
#include "platform/gtk/desktop/GtkX11Screens.h"

#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/desktop/GtkX11.h"

namespace platform::gtk {

std::optional<Size> GtkX11Screens::mainScreenVisibleSize()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!x11::isX11(display))
        return std::nullopt;
    GObjectPtr<GdkMonitor> monitor = retain(x11::primaryMonitor(display));
    if (!monitor) {
        GListModel* monitors = gdk_display_get_monitors(display);
        if (g_list_model_get_n_items(monitors) == 0)
            return std::nullopt;
        monitor = adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
    }
    GdkRectangle area;
    if (x11::isX11(monitor.get()))
        area = x11::workArea(monitor.get());
    else
        gdk_monitor_get_geometry(monitor.get(), &area);
    return Size {static_cast<double>(area.width), static_cast<double>(area.height)};
}

} // namespace platform::gtk
