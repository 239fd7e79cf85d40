// File panels as GtkFileChooserNative (GTK before 4.10), shown without a nested
// main loop, modal to the main window, kept alive by its pending request until
// it answers.
#include "platform/gtk/windows/GtkFileChooserPanels.h"

#include "platform/gtk/windows/GtkDialogParent.h"
#include "platform/gtk/windows/GtkFileFilters.h"
#include "platform/gtk/GtkGuard.h"

namespace platform::gtk {

namespace {

struct PendingPanel {
    PendingPanel(GObjectPtr<GtkFileChooserNative> chooser, PanelCompletion completion, GObjectPtr<GtkFileFilter> filter,
                 OpenDialog open)
        : chooser(std::move(chooser)), completion(std::move(completion)), filter(std::move(filter)),
          open(std::move(open))
    {
    }

    GObjectPtr<GtkFileChooserNative> chooser;
    PanelCompletion completion;
    // Set for an open panel limited to some types.
    GObjectPtr<GtkFileFilter> filter;
    OpenDialog open;
};

void freePending(gpointer data, GClosure*) { std::unique_ptr<PendingPanel> owned(static_cast<PendingPanel*>(data)); }

void onResponse(GtkNativeDialog* dialog, int response, gpointer data)
{
    auto* pending = static_cast<PendingPanel*>(data);
    // Our reference keeps the chooser alive through the completion; the
    // pending request is freed once its handler is disconnected.
    GObjectPtr<GtkFileChooserNative> chooser = std::move(pending->chooser);
    PanelCompletion completion = std::move(pending->completion);
    GObjectPtr<GtkFileFilter> filter = std::move(pending->filter);
    // Closed: the completion may open the next panel.
    pending->open.release();
    g_signal_handlers_disconnect_by_data(dialog, data);

    const PanelResponse answer = response == GTK_RESPONSE_ACCEPT ? PanelResponse::OK : PanelResponse::Cancel;
    std::optional<std::filesystem::path> chosen;
    if (answer == PanelResponse::OK) {
        g_autoptr(GFile) file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
        chosen = chosenPath(file, filter.get());
    }
    if (completion)
        guarded("a file panel's completion", [&] { completion(answer, std::move(chosen)); });
}

// The panel lists only the allowed types; the filter is returned for the check
// of the answer.
GObjectPtr<GtkFileFilter> addFilter(GtkFileChooser* chooser, const std::vector<FileType>& types)
{
    GObjectPtr<GtkFileFilter> filter = makeFileFilter(types);
    if (filter) {
        gtk_file_chooser_add_filter(chooser, filter.get());
        gtk_file_chooser_set_filter(chooser, filter.get());
    }
    return filter;
}

void show(GObjectPtr<GtkFileChooserNative> chooser, PanelCompletion completion, GObjectPtr<GtkFileFilter> filter,
          const std::shared_ptr<int>& openPanels)
{
    GtkFileChooserNative* native = chooser.get();
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_native_dialog_set_transient_for(GTK_NATIVE_DIALOG(native), dialogParent());
    auto pending = std::make_unique<PendingPanel>(std::move(chooser), std::move(completion), std::move(filter),
                                                  OpenDialog(openPanels));
    g_signal_connect_data(native, "response", G_CALLBACK(onResponse), pending.release(), freePending, GConnectFlags {});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

const char* orNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

} // namespace

bool GtkFileChooserPanels::turnAway(PanelCompletion& completion)
{
    if (*openPanels_ == 0)
        return false;
    log_.line("📂 A file dialog is already open; it is brought forward");
    bringOpenDialogForward();
    if (completion)
        guarded("a file panel's completion", [&] { completion(PanelResponse::Cancel, std::nullopt); });
    return true;
}

void GtkFileChooserPanels::beginSavePanel(SavePanelOptions options, PanelCompletion completion)
{
    if (turnAway(completion))
        return;
    GObjectPtr<GtkFileChooserNative> chooser = adopt(
        gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
    auto* fileChooser = GTK_FILE_CHOOSER(chooser.get());
    gtk_file_chooser_set_current_name(fileChooser, options.suggestedName.c_str());
    if (GObjectPtr<GFile> folder = saveStartFolder(options.initialFolder))
        gtk_file_chooser_set_current_folder(fileChooser, folder.get(), nullptr);
    gtk_file_chooser_set_create_folders(fileChooser, options.canCreateDirectories);
    // A save panel's filter only narrows the listing: any name may be typed.
    addFilter(fileChooser, options.allowedTypes);
    show(std::move(chooser), std::move(completion), nullptr, openPanels_);
}

void GtkFileChooserPanels::beginOpenPanel(OpenPanelOptions options, PanelCompletion completion)
{
    if (turnAway(completion))
        return;
    const GtkFileChooserAction action = options.selects == OpenPanelSelects::Folders
        ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GObjectPtr<GtkFileChooserNative> chooser = adopt(gtk_file_chooser_native_new(
        orNull(options.message), nullptr, action, orNull(options.prompt), nullptr));
    auto* fileChooser = GTK_FILE_CHOOSER(chooser.get());
    gtk_file_chooser_set_select_multiple(fileChooser, FALSE);
    // Only a folder chooser can make folders.
    if (options.selects == OpenPanelSelects::Folders)
        gtk_file_chooser_set_create_folders(fileChooser, options.canCreateDirectories);
    GObjectPtr<GtkFileFilter> filter = addFilter(fileChooser, options.allowedTypes);
    show(std::move(chooser), std::move(completion), std::move(filter), openPanels_);
}

} // namespace platform::gtk
