// Whole-file reads and writes.
#include "platform/gtk/files/GtkFiles.h"

#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/files/GtkFileRead.h"
#include "platform/gtk/GtkUtf8.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::gtk {

namespace {

// GLib's file errors read "Failed to … “PATH”: …: <the system's message>",
// GIO's "Error opening file “PATH”: <the system's message>"; the part after
// the last ": " is the cause without the path. Other errors give no reason,
// so the page is told a plain one instead of a path.
std::string reasonWithoutPath(const GError* error)
{
    if (!error || (error->domain != G_FILE_ERROR && error->domain != G_IO_ERROR) || !error->message)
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

void GtkFiles::readFileAndExamine(const std::filesystem::path& path, std::uint64_t limit, ReadAs as,
                                  std::function<void(const std::string& contents)> examine,
                                  std::function<void(FileRead)> completion)
{
    readFileInWorker(path, limit, as, std::move(completion), std::move(examine));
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

FileRead GtkFiles::readOwnFile(const std::filesystem::path& path, std::uint64_t limit)
{
    return readOwnFileNow(path, limit);
}

std::string GtkFiles::displayName(const std::filesystem::path& path)
{
    g_autofree char* name = g_filename_display_basename(path.c_str());
    return name;
}

namespace {

// GLib's message names the path it opened; the user chose the target, and
// the line names that one with the cause alone.
Error saveError(const std::filesystem::path& path, const GError* error)
{
    std::string reason = reasonWithoutPath(error);
    if (reason.empty())
        return Error {describeError(error)};
    g_autofree char* shown = g_filename_display_name(path.c_str());
    g_autoptr(GError) named = g_error_new(error->domain, error->code, "Failed to save “%s”: %s", shown, reason.c_str());
    return Error {describeError(named), reason};
}

} // namespace

// GIO's replace keeps what the file is besides its bytes: it writes a
// temporary file beside the target with the target's mode and owner and
// renames it over the target, and where that cannot keep the file as it was
// (several hard links, a symlink, an owner the app cannot give) it writes the
// target in place. Replacing the destination makes a symlink at the path a
// file of its own.
std::optional<Error> GtkFiles::writeFile(const std::filesystem::path& path, std::string_view bytes,
                                         SymlinkAtPath symlink)
{
    struct stat before {};
    const bool existed = lstat(path.c_str(), &before) == 0;
    GFileCreateFlags flags = G_FILE_CREATE_NONE;
    if (existed && S_ISLNK(before.st_mode) && symlink == SymlinkAtPath::Replace)
        flags = G_FILE_CREATE_REPLACE_DESTINATION;
    g_autoptr(GError) error = nullptr;
    // GIO opens an existing file to write it without O_NONBLOCK, which would
    // wait for ever on a FIFO: only a regular file (or none) is written.
    struct stat target {};
    if (flags == G_FILE_CREATE_NONE && stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        g_autofree char* shown = g_filename_display_name(path.c_str());
        error = g_error_new(G_IO_ERROR, S_ISDIR(target.st_mode) ? G_IO_ERROR_IS_DIRECTORY : G_IO_ERROR_NOT_REGULAR_FILE,
                            "Error opening file “%s”: %s", shown,
                            S_ISDIR(target.st_mode) ? g_strerror(EISDIR) : "Not a regular file");
        return saveError(path, error);
    }
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autoptr(GFileOutputStream) stream = g_file_replace(file, nullptr, FALSE, flags, nullptr, &error);
    if (!stream)
        return saveError(path, error);
    GOutputStream* out = G_OUTPUT_STREAM(stream);
    gsize written = 0;
    if (g_output_stream_write_all(out, bytes.data(), bytes.size(), &written, nullptr, &error)
        && g_output_stream_close(out, nullptr, &error))
        return std::nullopt;
    Error failed = saveError(path, error);
    // A replacement closed as cancelled drops its temporary file and leaves
    // the target as it was. A file that was not there before is written
    // directly, so what part of it got written goes, if it is still ours.
    g_autoptr(GFileInfo) info = g_file_output_stream_query_info(stream, G_FILE_ATTRIBUTE_UNIX_INODE, nullptr, nullptr);
    g_autoptr(GCancellable) cancelled = g_cancellable_new();
    g_cancellable_cancel(cancelled);
    g_output_stream_close(out, cancelled, nullptr);
    struct stat after {};
    if (!existed && info && lstat(path.c_str(), &after) == 0
        && after.st_ino == g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_UNIX_INODE))
        unlink(path.c_str());
    return failed;
}

// See FileStamp: what the file is now, through a symlink at the path.
std::optional<FileStamp> GtkFiles::fileStamp(const std::filesystem::path& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return stampOf(status);
}

std::string GtkFiles::fileUri(const std::filesystem::path& path)
{
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    return uri ? uri : "";
}

std::optional<std::filesystem::path> GtkFiles::pathFromUri(std::string_view uri)
{
    const std::string text(uri);
    g_autofree char* host = nullptr;
    g_autofree char* path = g_filename_from_uri(text.c_str(), &host, nullptr);
    // A file on another host is no file here.
    if (!path || (host && !g_str_equal(host, "localhost")))
        return std::nullopt;
    return std::filesystem::path(path);
}

std::optional<std::filesystem::path> GtkFiles::stateDirectory()
{
    const std::filesystem::path folder = std::filesystem::path(g_get_user_state_dir()) / "tarnwick";
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return std::nullopt;
    return folder;
}

} // namespace platform::gtk
