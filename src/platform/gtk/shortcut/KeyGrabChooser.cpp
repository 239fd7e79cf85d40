// The one place that picks how the global shortcut is held in this session.
#include "platform/gtk/shortcut/KeyGrabChooser.h"

#include "platform/PortalKeyGrab.h"
#include "platform/gtk/shortcut/GtkShortcutsPortal.h"
#include "platform/gtk/desktop/GtkX11Display.h"
#include "platform/gtk/shortcut/GtkX11KeyGrab.h"

#include <gdk/gdk.h>

namespace platform::gtk {

std::unique_ptr<KeyGrab> makeKeyGrab(Log& log)
{
#ifdef GDK_WINDOWING_X11
    if (isX11Display(gdk_display_get_default()))
        return std::make_unique<GtkX11KeyGrab>();
#endif
    return std::make_unique<PortalKeyGrab>(std::make_unique<GtkShortcutsPortal>(), TARNWICK_APPLICATION_ID, log);
}

} // namespace platform::gtk
