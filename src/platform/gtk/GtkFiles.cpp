// Whole-file reads and writes through GLib.
#include "platform/gtk/GtkFiles.h"

#include "platform/gtk/GObjectPtr.h"

#include <glib.h>

namespace platform::gtk {

bool GtkFiles::exists(const std::filesystem::path& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

Result<Bytes> GtkFiles::readFile(const std::filesystem::path& path)
{
    g_autofree char* contents = nullptr;
    gsize length = 0;
    g_autoptr(GError) error = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error))
        return Error {describeError(error)};
    auto* begin = reinterpret_cast<const std::uint8_t*>(contents);
    return Bytes(begin, begin + length);
}

// A temporary file beside the target, renamed over it: a failure part-way
// (full disk, crash) leaves the earlier file whole, and a symlink at the target
// is replaced rather than written through.
std::optional<Error> GtkFiles::writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    g_autoptr(GError) error = nullptr;
    if (!g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error))
        return Error {describeError(error)};
    return std::nullopt;
}

} // namespace platform::gtk
