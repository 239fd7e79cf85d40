// Whole-file reads and writes through GIO.
#include "platform/gtk/GtkFiles.h"

#include "platform/gtk/GObjectPtr.h"

#include <gio/gio.h>

namespace platform::gtk {

namespace {

// Reads the whole file straight into the container, sized once from the
// file's reported size and grown only if the file grows while it is read.
template <typename Container>
Result<Container> readWhole(const std::filesystem::path& path)
{
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autoptr(GError) error = nullptr;
    g_autoptr(GFileInputStream) stream = g_file_read(file, nullptr, &error);
    if (!stream)
        return Error {describeError(error)};
    g_autoptr(GFileInfo) info = g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, &error);
    if (!info)
        return Error {describeError(error)};

    Container contents;
    contents.resize(static_cast<std::size_t>(std::max<goffset>(g_file_info_get_size(info), 0)) + 1);
    std::size_t filled = 0;
    for (;;) {
        gsize got = 0;
        if (!g_input_stream_read_all(G_INPUT_STREAM(stream), contents.data() + filled, contents.size() - filled,
                                     &got, nullptr, &error))
            return Error {describeError(error)};
        filled += got;
        if (filled < contents.size())
            break;
        contents.resize(contents.size() * 2);
    }
    contents.resize(filled);
    return contents;
}

// UTF-8 validation that lets U+0000 through: it is valid UTF-8, while
// g_utf8_validate stops at it.
const char* firstInvalidUtf8(const std::string& text)
{
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        const char* stop = nullptr;
        if (g_utf8_validate_len(at, static_cast<gsize>(end - at), &stop))
            return nullptr;
        if (*stop != '\0')
            return stop;
        at = stop + 1;
    }
    return nullptr;
}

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

Result<Bytes> GtkFiles::readFile(const std::filesystem::path& path) { return readWhole<Bytes>(path); }

// The file is one the user chose; its text is only checked to be UTF-8.
Result<std::string> GtkFiles::readTextFile(const std::filesystem::path& path)
{
    Result<std::string> read = readWhole<std::string>(path);
    const std::string* text = std::get_if<std::string>(&read);
    if (!text)
        return read;
    if (const char* bad = firstInvalidUtf8(*text)) {
        g_autofree char* name = g_filename_display_basename(path.c_str());
        g_autoptr(GError) error = g_error_new(G_CONVERT_ERROR, G_CONVERT_ERROR_ILLEGAL_SEQUENCE,
                                              "“%s” is not valid UTF-8 text (byte %zu)", name,
                                              static_cast<std::size_t>(bad - text->data()));
        return Error {describeError(error)};
    }
    return read;
}

// A temporary file beside the target, renamed over it: a failure part-way
// (full disk, crash) leaves the earlier file whole, and a symlink at the target
// is replaced rather than written through.
std::optional<Error> GtkFiles::writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    g_autoptr(GError) error = nullptr;
    if (!g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error))
        return Error {describeError(error), reasonWithoutPath(error)};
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
