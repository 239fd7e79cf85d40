// Whole-file reads and writes.
#include "platform/gtk/files/GtkFiles.h"

#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/files/GtkFileRead.h"
#include "platform/gtk/GtkUtf8.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

namespace platform::gtk {

namespace {

// GLib's file errors read "Failed to … “PATH”: …: <the system's message>";
// the part after the last ": " is the cause without the path. Other errors
// give no reason, so the page is told a plain one instead of a path.
std::string reasonWithoutPath(const GError* error)
{
    if (!error || error->domain != G_FILE_ERROR || !error->message)
        return {};
    std::string_view message(error->message);
    std::size_t at = message.rfind(": ");
    if (at == std::string_view::npos)
        return {};
    std::string_view reason = message.substr(at + 2);
    if (reason.empty() || reason.find('/') != std::string_view::npos)
        return {};
    return std::string(reason);
}

} // namespace

bool GtkFiles::exists(const std::filesystem::path& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

void GtkFiles::readFile(const std::filesystem::path& path, std::uint64_t limit, ReadAs as,
                        std::function<void(FileRead)> completion)
{
    readFileInWorker(path, limit, as, std::move(completion));
}

// GDK reads PNG, JPEG and TIFF itself; other formats need a gdk-pixbuf loader
// (HEIC one from heif-gdk-pixbuf, for example).
bool GtkFiles::decodesPicture(std::string_view mediaType)
{
    if (mediaType == "image/png" || mediaType == "image/jpeg" || mediaType == "image/tiff")
        return true;
    g_autoptr(GSList) formats = gdk_pixbuf_get_formats();
    for (GSList* format = formats; format; format = format->next) {
        g_auto(GStrv) types = gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat*>(format->data));
        for (char** type = types; type && *type; ++type) {
            if (mediaType == *type || (mediaType == "image/heic" && g_str_equal(*type, "image/heif")))
                return true;
        }
    }
    return false;
}

Result<std::string> GtkFiles::readTextFile(const std::filesystem::path& path)
{
    g_autofree char* contents = nullptr;
    gsize length = 0;
    g_autoptr(GError) error = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error))
        return Error {describeError(error), reasonWithoutPath(error)};
    std::string text(contents, length);
    if (firstInvalidUtf8(text)) {
        g_autofree char* name = g_filename_display_basename(path.c_str());
        return Error {std::string("“") + name + "” is not valid UTF-8 text"};
    }
    return text;
}

std::string GtkFiles::displayName(const std::filesystem::path& path)
{
    g_autofree char* name = g_filename_display_basename(path.c_str());
    return name;
}

// A temporary file beside the target, renamed over it: a failure part-way
// (full disk, crash) leaves the earlier file whole, and a symlink at the target
// is replaced rather than written through.
std::optional<Error> GtkFiles::writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    g_autoptr(GError) error = nullptr;
    if (!g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
        // GLib's message names the temporary file it wrote first; the user
        // chose the target, so the line names that one.
        std::string reason = reasonWithoutPath(error);
        if (reason.empty())
            return Error {describeError(error)};
        g_autofree char* shown = g_filename_display_name(path.c_str());
        g_autoptr(GError) named = g_error_new(error->domain, error->code, "Failed to save “%s”: %s", shown,
                                              reason.c_str());
        return Error {describeError(named), reason};
    }
    return std::nullopt;
}

// The file's own modification time (to the microsecond) and size: what the
// file chooser and other GIO programs compare to notice a change.
std::optional<std::string> GtkFiles::fileStamp(const std::filesystem::path& path)
{
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autoptr(GFileInfo) info = g_file_query_info(file, G_FILE_ATTRIBUTE_ETAG_VALUE "," G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                                  G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (!info)
        return std::nullopt;
    const char* etag = g_file_info_get_etag(info);
    return std::string(etag ? etag : "") + "/" + std::to_string(g_file_info_get_size(info));
}

std::optional<std::filesystem::path> GtkFiles::stateDirectory()
{
    const std::filesystem::path folder = std::filesystem::path(g_get_user_state_dir()) / "tarnwick";
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return std::nullopt;
    return folder;
}

} // namespace platform::gtk
