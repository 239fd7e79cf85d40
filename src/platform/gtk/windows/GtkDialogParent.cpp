// The window every dialog belongs to, and bringing an open dialog forward.
#include "platform/gtk/windows/GtkDialogParent.h"

#include "platform/gtk/GtkVersions.h"

namespace platform::gtk {

// Finds the application's main window and uses it to locate dialogs. The search takes the first
// GtkApplicationWindow, passing over plain windows such as dialogs, and gives null without a GTK
// application. Bringing a dialog forward starts from that window, and a repeated alert goes the
// same way once its message is found among the open ones.
GtkWindow* dialogParent()
{
    GApplication* application = g_application_get_default();
    if (!application || !GTK_IS_APPLICATION(application))
        return nullptr;
    for (GList* window = gtk_application_get_windows(GTK_APPLICATION(application)); window; window = window->next) {
        if (GTK_IS_APPLICATION_WINDOW(window->data))
            return GTK_WINDOW(window->data);
    }
    return nullptr;
}

void bringOpenDialogForward()
{
    GtkWindow* parent = dialogParent();
    if (!parent)
        return;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        // The list returns a new reference for each item, which the autoptr drops at the end of
        // each pass.
        g_autoptr(GtkWindow) window = GTK_WINDOW(g_list_model_get_item(toplevels, index));
        if (window != parent && gtk_window_get_transient_for(window) == parent && gtk_window_get_modal(window)
            && gtk_widget_get_visible(GTK_WIDGET(window))) {
            gtk_window_present(window);
            return;
        }
    }
    presentWindow(parent, 0, {});
}

bool OpenAlerts::bringForwardIfOpen(const std::string& message, Log& log) const
{
    // Alerts are matched by their exact message text alone.
    if (std::find(messages_.begin(), messages_.end(), message) == messages_.end())
        return false;
    log.line("💬 The same alert is already open; it is brought forward");
    bringOpenDialogForward();
    return true;
}

} // namespace platform::gtk
