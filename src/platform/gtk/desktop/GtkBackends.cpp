// The services' implementations, chosen by toolkit version and display. The
// GtkX11* ones exist where GDK has its X11 backend (GDK_WINDOWING_X11).
#include "platform/gtk/desktop/GtkBackends.h"

#include "platform/gtk/windows/GtkAlertDialogAlerts.h"
#include "platform/gtk/windows/GtkFileChooserPanels.h"
#include "platform/gtk/windows/GtkFileDialogPanels.h"
#include "platform/gtk/windows/GtkMessageDialogAlerts.h"
#include "platform/gtk/desktop/GtkScreens.h"
#include "platform/gtk/desktop/GtkX11Display.h"
#include "platform/gtk/desktop/GtkX11Screens.h"

#include <gtk/gtk.h>

namespace platform::gtk {

std::unique_ptr<Screens> makeScreens()
{
#ifdef GDK_WINDOWING_X11
    // Asked at run time, since one build can hold both backends and GDK picks one when it opens
    // the display. A null display counts as not X11 and gets GtkScreens, which then reports no
    // size.
    if (isX11Display(gdk_display_get_default()))
        return std::make_unique<GtkX11Screens>();
#endif
    return std::make_unique<GtkScreens>();
}

std::unique_ptr<Panels> makePanels(Log& log)
{
#if GTK_CHECK_VERSION(4, 10, 0)
    // The preprocessor decides by the headers built against, not the library loaded: a build
    // against 4.8 keeps the file chooser even when run on 4.12.
    return std::make_unique<GtkFileDialogPanels>(log);
#else
    return std::make_unique<GtkFileChooserPanels>(log);
#endif
}

std::unique_ptr<Alerts> makeAlerts(Log& log)
{
#if GTK_CHECK_VERSION(4, 10, 0)
    return std::make_unique<GtkAlertDialogAlerts>(log);
#else
    return std::make_unique<GtkMessageDialogAlerts>(log);
#endif
}

} // namespace platform::gtk
