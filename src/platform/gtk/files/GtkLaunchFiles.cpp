// Checks of the command line's files, reported on this launch's standard error.
#include "platform/gtk/files/GtkLaunchFiles.h"

#include "platform/gtk/GtkLog.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace platform::gtk {

namespace {

// Why the file cannot be opened, or nothing when it can as far as a look at it
// tells (its contents are checked by the window that opens it).
std::optional<std::string> whyNotOpenable(GFile* file)
{
    g_autofree char* path = g_file_get_path(file);
    if (!path)
        return std::string("not a local file");
    GStatBuf status;
    if (g_stat(path, &status) != 0)
        return std::string(g_strerror(errno));
    if (S_ISDIR(status.st_mode))
        return std::string("it is a folder");
    if (!S_ISREG(status.st_mode))
        return std::string("not a regular file");
    if (g_access(path, R_OK) != 0)
        return std::string(g_strerror(errno));
    return std::nullopt;
}

} // namespace

LaunchFiles checkLaunchFiles(const std::vector<std::string>& arguments)
{
    LaunchFiles result;
    for (const std::string& argument : arguments) {
        g_autoptr(GFile) file = g_file_new_for_commandline_arg(argument.c_str());
        if (std::optional<std::string> why = whyNotOpenable(file)) {
            result.allOpenable = false;
            const std::string line = "tarnwick: cannot open " + escapeLogText(argument) + ": " + *why + "\n";
            std::fputs(line.c_str(), stderr);
        }
        g_autofree char* uri = g_file_get_uri(file);
        result.uris.emplace_back(uri);
    }
    return result;
}

} // namespace platform::gtk
