// Starting Tarnwick hidden at login. GNOME and KDE both start what the user's
// autostart folder lists; an application outside a sandbox registers itself
// there (the Background portal, for sandboxed ones, writes the same entry).
#include "platform/gtk/desktop/GtkAutostart.h"

#include "platform/AutostartEntry.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/files/GtkOwnFiles.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>

namespace platform::gtk {

namespace {
constexpr std::size_t kMaxEntry = 64 * 1024;
} // namespace

GtkAutostart::GtkAutostart(std::string applicationId) : applicationId_(std::move(applicationId)) {}

std::filesystem::path GtkAutostart::entryPath() const
{
    return std::filesystem::path(g_get_user_config_dir()) / "autostart" / (applicationId_ + ".desktop");
}

// An entry the desktop's own settings turned off (Hidden, or GNOME's
// X-GNOME-Autostart-enabled) does not start the application.
bool GtkAutostart::isEnabled()
{
    const std::optional<std::string> text = readOwnFile(entryPath(), kMaxEntry);
    if (!text)
        return false;
    g_autoptr(GKeyFile) entry = g_key_file_new();
    if (!g_key_file_load_from_data(entry, text->data(), text->size(), G_KEY_FILE_NONE, nullptr))
        return false;
    const auto flag = [&](const char* key, bool fallback) {
        g_autoptr(GError) error = nullptr;
        const gboolean value = g_key_file_get_boolean(entry, G_KEY_FILE_DESKTOP_GROUP, key, &error);
        return error ? fallback : value != FALSE;
    };
    return !flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) && flag("X-GNOME-Autostart-enabled", true);
}

std::optional<Error> GtkAutostart::setEnabled(bool enabled)
{
    const std::filesystem::path path = entryPath();
    if (!enabled) {
        if (g_unlink(path.c_str()) != 0 && errno != ENOENT) {
            const int code = errno;
            return Error {std::string("Error removing “") + path.filename().string() + "”: " + g_strerror(code),
                          g_strerror(code)};
        }
        return std::nullopt;
    }
    g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr);
    const std::string text = autostartEntry(program ? program : "tarnwick", applicationId_);
    g_mkdir_with_parents(path.parent_path().c_str(), 0700);
    g_autoptr(GError) error = nullptr;
    if (!g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error))
        return Error {describeError(error), error ? error->message : ""};
    return std::nullopt;
}

} // namespace platform::gtk
