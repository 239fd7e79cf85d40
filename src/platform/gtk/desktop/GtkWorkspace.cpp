// The desktop's default handlers for addresses, and its settings.
#include "platform/gtk/desktop/GtkWorkspace.h"

#include "platform/KeyboardSettings.h"
#include "platform/gtk/GObjectPtr.h"

#include <gio/gio.h>

namespace platform::gtk {

bool GtkWorkspace::openURL(const std::string& address)
{
    // True means only that a handler was launched, not that the address opened; the reason for a
    // failure is dropped.
    return g_app_info_launch_default_for_uri(address.c_str(), nullptr, nullptr);
}

bool GtkWorkspace::openKeyboardShortcutSettings()
{
    const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
    // Tried in the order given: a program not on the PATH or a launch that fails moves on to the
    // next, and the first launch that succeeds ends the search.
    for (const SettingsCommand& command : keyboardSettingsCommands(desktop ? desktop : "")) {
        g_autofree char* path = g_find_program_in_path(command.program.c_str());
        if (!path)
            continue;
        GObjectPtr<GAppInfo> info = adopt(g_app_info_create_from_commandline(
            command.commandLine.c_str(), nullptr, G_APP_INFO_CREATE_NONE, nullptr));
        if (info && g_app_info_launch(info.get(), nullptr, nullptr, nullptr))
            return true;
    }
    return false;
}

} // namespace platform::gtk
