// The one place that picks how the global shortcut is held in this session.
#include "platform/gtk/KeyGrabChooser.h"

#include "platform/PortalKeyGrab.h"
#include "platform/gtk/GtkKeyGrab.h"
#include "platform/gtk/GtkShortcutsPortal.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace platform::gtk {

std::unique_ptr<KeyGrab> makeKeyGrab(Log& log)
{
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display))
        return std::make_unique<GtkKeyGrab>();
#endif
    return std::make_unique<PortalKeyGrab>(std::make_unique<GtkShortcutsPortal>(), TARNWICK_APPLICATION_ID, log);
}

} // namespace platform::gtk
