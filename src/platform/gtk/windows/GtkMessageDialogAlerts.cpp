// Modal alerts as GtkMessageDialog modal to the main window, shown
// without a nested main loop: the choice arrives through the dialog's "response".
#include "platform/gtk/windows/GtkMessageDialogAlerts.h"

#include "platform/gtk/windows/GtkDialogParent.h"
#include "platform/gtk/GtkGuard.h"

#include <gtk/gtk.h>

namespace platform::gtk {

namespace {

struct PendingAlert {
    std::function<void(int)> completion;
    std::shared_ptr<OpenAlerts> openAlerts;
    std::string message;
    bool answered = false;
};

GtkMessageType messageType(AlertStyle style)
{
    switch (style) {
    case AlertStyle::warning:
        return GTK_MESSAGE_WARNING;
    case AlertStyle::critical:
        return GTK_MESSAGE_ERROR;
    case AlertStyle::informational:
        break;
    }
    return GTK_MESSAGE_INFO;
}

void onResponse(GtkDialog* dialog, int response, gpointer data)
{
    auto* pending = static_cast<PendingAlert*>(data);
    if (pending->answered)
        return;
    pending->answered = true;
    pending->openAlerts->closed(pending->message);
    // Buttons answer with their index; closing the dialog otherwise (Escape,
    // the window manager) answers with a negative GTK response.
    auto completion = std::move(pending->completion);
    gtk_window_destroy(GTK_WINDOW(dialog));
    if (completion)
        completion(response >= 0 ? response : -1);
}

void freePending(gpointer data, GClosure*)
{
    std::unique_ptr<PendingAlert> pending(static_cast<PendingAlert*>(data));
    // A dialog destroyed unanswered (the application quitting) is no longer open.
    if (!pending->answered)
        pending->openAlerts->closed(pending->message);
}

} // namespace

void GtkMessageDialogAlerts::runModal(AlertContent content, std::function<void(int)> completion)
{
    // The same alert asked again ends as a dismissal would, at once, so its
    // caller does not wait while the open one stays.
    if (openAlerts_->bringForwardIfOpen(content.messageText, log_)) {
        if (completion)
            guarded("an alert's completion", [&] { completion(-1); });
        return;
    }
    GtkWindow* parent = dialogParent();
    // The dialog is a toplevel that GTK keeps alive until it is destroyed in
    // the response handler.
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               messageType(content.style), GTK_BUTTONS_NONE, "%s", content.messageText.c_str());
    if (!content.informativeText.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", content.informativeText.c_str());
    for (std::size_t index = 0; index < content.buttons.size(); ++index)
        gtk_dialog_add_button(GTK_DIALOG(dialog), content.buttons[index].c_str(), static_cast<int>(index));
    if (!content.buttons.empty())
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);

    openAlerts_->opened(content.messageText);
    auto pending = std::make_unique<PendingAlert>(PendingAlert {std::move(completion), openAlerts_, content.messageText});
    g_signal_connect_data(dialog, "response", G_CALLBACK(onResponse), pending.release(), freePending, GConnectFlags {});
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace platform::gtk
