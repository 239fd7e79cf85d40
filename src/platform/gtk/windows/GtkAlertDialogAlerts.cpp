// Modal alerts as GtkAlertDialog modal to the main window, shown
// without a nested main loop: the choice arrives when the dialog's task ends.
// GtkAlertDialog shows no icon, so the alert's style changes nothing here.
#include "platform/gtk/windows/GtkAlertDialogAlerts.h"

#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/windows/GtkDialogParent.h"
#include "platform/gtk/GtkGuard.h"

#include <gtk/gtk.h>

#include <vector>

namespace platform::gtk {

namespace {

struct PendingAlert {
    std::function<void(int)> completion;
    std::shared_ptr<OpenAlerts> openAlerts;
    std::string message;
};

void onChosen(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingAlert> pending(static_cast<PendingAlert*>(data));
    pending->openAlerts->closed(pending->message);
    // Buttons answer with their index; closing the dialog otherwise (Escape,
    // the window manager, the application quitting) answers with an error.
    g_autoptr(GError) error = nullptr;
    const int button = gtk_alert_dialog_choose_finish(GTK_ALERT_DIALOG(source), result, &error);
    if (pending->completion)
        pending->completion(error || button < 0 ? -1 : button);
}

} // namespace

void GtkAlertDialogAlerts::runModal(AlertContent content, std::function<void(int)> completion)
{
    // The same alert asked again ends as a dismissal would, at once, so its
    // caller does not wait while the open one stays.
    if (openAlerts_->bringForwardIfOpen(content.messageText, log_)) {
        if (completion)
            guarded("an alert's completion", [&] { completion(-1); });
        return;
    }
    GObjectPtr<GtkAlertDialog> dialog = adopt(gtk_alert_dialog_new("%s", content.messageText.c_str()));
    if (!content.informativeText.empty())
        gtk_alert_dialog_set_detail(dialog.get(), content.informativeText.c_str());
    std::vector<const char*> labels;
    for (const std::string& button : content.buttons)
        labels.push_back(button.c_str());
    labels.push_back(nullptr);
    gtk_alert_dialog_set_buttons(dialog.get(), labels.data());
    if (!content.buttons.empty())
        gtk_alert_dialog_set_default_button(dialog.get(), 0);
    gtk_alert_dialog_set_cancel_button(dialog.get(), -1);
    gtk_alert_dialog_set_modal(dialog.get(), TRUE);

    openAlerts_->opened(content.messageText);
    auto pending = std::make_unique<PendingAlert>(PendingAlert {std::move(completion), openAlerts_, content.messageText});
    // The dialog's task holds it until the answer.
    gtk_alert_dialog_choose(dialog.get(), dialogParent(), nullptr, onChosen, pending.release());
}

} // namespace platform::gtk
