// File chooser dialogs: GtkFileChooserNative, shown without a nested main loop,
// kept alive by its pending request until it answers.
#include "platform/gtk/GtkPanels.h"

#include "platform/gtk/GObjectPtr.h"

#include <gtk/gtk.h>

namespace platform::gtk {

namespace {

struct PendingPanel {
    GObjectPtr<GtkFileChooserNative> chooser;
    PanelCompletion completion;
    // Set for an open panel limited to some types.
    GObjectPtr<GtkFileFilter> filter;
};

// GTK's own dialog accepts any path typed into its location field, whatever
// its filter shows; a file the filter would not list is no choice, as in a
// panel that never offers it. Names match by extension, contents by the type
// GIO finds for the file.
bool filterAccepts(GtkFileFilter* filter, GFile* file)
{
    g_autoptr(GFileInfo) info = g_file_query_info(
        file, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
        G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (!info) {
        // A file gone (or unreadable) since it was chosen is judged by its
        // name, so the read that follows reports the error instead of silence.
        g_autofree char* name = g_file_get_basename(file);
        g_autofree char* type = g_content_type_guess(name, nullptr, 0, nullptr);
        info = g_file_info_new();
        g_file_info_set_display_name(info, name);
        g_file_info_set_content_type(info, type);
    }
    return gtk_filter_match(GTK_FILTER(filter), info);
}

void freePending(gpointer data, GClosure*) { std::unique_ptr<PendingPanel> owned(static_cast<PendingPanel*>(data)); }

void onResponse(GtkNativeDialog* dialog, int response, gpointer data)
{
    auto* pending = static_cast<PendingPanel*>(data);
    // Our reference keeps the chooser alive through the completion; the
    // pending request is freed once its handler is disconnected.
    GObjectPtr<GtkFileChooserNative> chooser = std::move(pending->chooser);
    PanelCompletion completion = std::move(pending->completion);
    GObjectPtr<GtkFileFilter> filter = std::move(pending->filter);
    g_signal_handlers_disconnect_by_data(dialog, data);

    const PanelResponse answer = response == GTK_RESPONSE_ACCEPT ? PanelResponse::OK : PanelResponse::Cancel;
    std::optional<std::filesystem::path> chosen;
    if (answer == PanelResponse::OK) {
        g_autoptr(GFile) file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
        g_autofree char* path = file ? g_file_get_path(file) : nullptr;
        // A location with no local path (a remote mount without FUSE) is no file we can use.
        if (path && (!filter || filterAccepts(filter.get(), file)))
            chosen = std::filesystem::path(path);
    }
    if (completion)
        completion(answer, std::move(chosen));
}

// One filter holding every allowed type, by MIME type and by extension, so a
// portal's dialog (which may match names only) filters the same way.
GObjectPtr<GtkFileFilter> addFilter(GtkFileChooser* chooser, const std::vector<FileType>& types)
{
    if (types.empty())
        return nullptr;
    GObjectPtr<GtkFileFilter> filter = adopt(gtk_file_filter_new());
    std::string name;
    for (const FileType& type : types) {
        gtk_file_filter_add_mime_type(filter.get(), type.mimeType.c_str());
        for (const std::string& extension : type.extensions) {
            gtk_file_filter_add_suffix(filter.get(), extension.c_str());
            name += (name.empty() ? "*." : ", *.") + extension;
        }
    }
    gtk_file_filter_set_name(filter.get(), name.c_str());
    gtk_file_chooser_add_filter(chooser, filter.get());
    gtk_file_chooser_set_filter(chooser, filter.get());
    return filter;
}

void show(GObjectPtr<GtkFileChooserNative> chooser, PanelCompletion completion, GObjectPtr<GtkFileFilter> filter)
{
    GtkFileChooserNative* native = chooser.get();
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), FALSE);
    auto pending = std::make_unique<PendingPanel>(
        PendingPanel {std::move(chooser), std::move(completion), std::move(filter)});
    g_signal_connect_data(native, "response", G_CALLBACK(onResponse), pending.release(), freePending, GConnectFlags {});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

const char* orNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

} // namespace

void GtkPanels::beginSavePanel(SavePanelOptions options, PanelCompletion completion)
{
    GObjectPtr<GtkFileChooserNative> chooser = adopt(
        gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
    auto* fileChooser = GTK_FILE_CHOOSER(chooser.get());
    gtk_file_chooser_set_current_name(fileChooser, options.suggestedName.c_str());
    gtk_file_chooser_set_create_folders(fileChooser, options.canCreateDirectories);
    // A save panel's filter only narrows the listing: any name may be typed.
    addFilter(fileChooser, options.allowedTypes);
    show(std::move(chooser), std::move(completion), nullptr);
}

void GtkPanels::beginOpenPanel(OpenPanelOptions options, PanelCompletion completion)
{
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
    show(std::move(chooser), std::move(completion), std::move(filter));
}

} // namespace platform::gtk
