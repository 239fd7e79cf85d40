// The filter of a file panel and the check of what was chosen against it.
#include "platform/gtk/windows/GtkFileFilters.h"

#include <string>

namespace platform::gtk {

namespace {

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

} // namespace

GObjectPtr<GtkFileFilter> makeFileFilter(const std::vector<FileType>& types)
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
    return filter;
}

std::optional<std::filesystem::path> chosenPath(GFile* file, GtkFileFilter* filter)
{
    g_autofree char* path = file ? g_file_get_path(file) : nullptr;
    // A location with no local path (a remote mount without FUSE) is no file we can use.
    if (!path || (filter && !filterAccepts(filter, file)))
        return std::nullopt;
    return std::filesystem::path(path);
}

GObjectPtr<GFile> saveStartFolder(const std::optional<std::filesystem::path>& asked)
{
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    for (const char* folder : {asked ? asked->c_str() : nullptr, documents, g_get_home_dir()}) {
        if (folder && *folder && g_file_test(folder, G_FILE_TEST_IS_DIR))
            return adopt(g_file_new_for_path(folder));
    }
    return {};
}

} // namespace platform::gtk
