// File panels as GtkFileDialog, shown without a nested main loop, modal to the
// main window. The dialog's task keeps it alive until it answers; the pending
// request travels with the task.
#include "platform/gtk/windows/GtkFileDialogPanels.h"

#include "platform/gtk/windows/GtkDialogParent.h"
#include "platform/gtk/windows/GtkFileFilters.h"
#include "platform/gtk/GtkGuard.h"

namespace platform::gtk {

namespace {

struct PendingPanel {
    PanelCompletion completion;
    // Set for an open panel limited to some types.
    GObjectPtr<GtkFileFilter> filter;
    OpenDialog open;
};

using Finish = GFile* (*)(GtkFileDialog*, GAsyncResult*, GError**);

template <Finish finish>
void onFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingPanel> pending(static_cast<PendingPanel*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GFile) file = finish(GTK_FILE_DIALOG(source), result, &error);
    // Closed: the completion may open the next panel.
    pending->open.release();
    // Dismissed or cancelled, the dialog answers with no file; a dialog that
    // failed to show is a cancel too, as the user could choose nothing.
    if (!file) {
        if (pending->completion)
            guarded("a file panel's completion", [&] { pending->completion(PanelResponse::Cancel, std::nullopt); });
        return;
    }
    std::optional<std::filesystem::path> chosen = chosenPath(file, pending->filter.get());
    if (pending->completion)
        guarded("a file panel's completion", [&] { pending->completion(PanelResponse::OK, std::move(chosen)); });
}

// The dialog lists only the allowed types; the filter is returned for the
// check of the answer.
GObjectPtr<GtkFileFilter> setFilter(GtkFileDialog* dialog, const std::vector<FileType>& types)
{
    GObjectPtr<GtkFileFilter> filter = makeFileFilter(types);
    if (filter) {
        GObjectPtr<GListStore> filters = adopt(g_list_store_new(GTK_TYPE_FILE_FILTER));
        g_list_store_append(filters.get(), filter.get());
        gtk_file_dialog_set_filters(dialog, G_LIST_MODEL(filters.get()));
        gtk_file_dialog_set_default_filter(dialog, filter.get());
    }
    return filter;
}

GObjectPtr<GtkFileDialog> newDialog(const std::string& title, const std::string& acceptLabel)
{
    GObjectPtr<GtkFileDialog> dialog = adopt(gtk_file_dialog_new());
    gtk_file_dialog_set_modal(dialog.get(), TRUE);
    if (!title.empty())
        gtk_file_dialog_set_title(dialog.get(), title.c_str());
    if (!acceptLabel.empty())
        gtk_file_dialog_set_accept_label(dialog.get(), acceptLabel.c_str());
    return dialog;
}

} // namespace

// GtkFileDialog's save and folder dialogs always let the user make folders:
// canCreateDirectories has no switch there.
bool GtkFileDialogPanels::turnAway(PanelCompletion& completion)
{
    if (*openPanels_ == 0)
        return false;
    log_.line("📂 A file dialog is already open; it is brought forward");
    bringOpenDialogForward();
    if (completion)
        guarded("a file panel's completion", [&] { completion(PanelResponse::Cancel, std::nullopt); });
    return true;
}

void GtkFileDialogPanels::beginSavePanel(SavePanelOptions options, PanelCompletion completion)
{
    if (turnAway(completion))
        return;
    GObjectPtr<GtkFileDialog> dialog = newDialog({}, {});
    gtk_file_dialog_set_initial_name(dialog.get(), options.suggestedName.c_str());
    if (GObjectPtr<GFile> folder = saveStartFolder(options.initialFolder))
        gtk_file_dialog_set_initial_folder(dialog.get(), folder.get());
    // A save panel's filter only narrows the listing: any name may be typed.
    setFilter(dialog.get(), options.allowedTypes);
    auto pending = std::make_unique<PendingPanel>(std::move(completion), nullptr, OpenDialog(openPanels_));
    gtk_file_dialog_save(dialog.get(), dialogParent(), nullptr, onFinished<gtk_file_dialog_save_finish>, pending.release());
}

void GtkFileDialogPanels::beginOpenPanel(OpenPanelOptions options, PanelCompletion completion)
{
    if (turnAway(completion))
        return;
    GObjectPtr<GtkFileDialog> dialog = newDialog(options.message, options.prompt);
    GObjectPtr<GtkFileFilter> filter = setFilter(dialog.get(), options.allowedTypes);
    auto pending = std::make_unique<PendingPanel>(std::move(completion), std::move(filter), OpenDialog(openPanels_));
    if (options.selects == OpenPanelSelects::Folders)
        gtk_file_dialog_select_folder(dialog.get(), dialogParent(), nullptr, onFinished<gtk_file_dialog_select_folder_finish>,
                                      pending.release());
    else
        gtk_file_dialog_open(dialog.get(), dialogParent(), nullptr, onFinished<gtk_file_dialog_open_finish>, pending.release());
}

} // namespace platform::gtk
