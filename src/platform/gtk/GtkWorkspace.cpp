// The desktop's default handlers for addresses, and its settings.
#include "platform/gtk/GtkWorkspace.h"

#include "platform/gtk/GObjectPtr.h"

#include <gio/gio.h>

#include <string_view>

namespace platform::gtk {

namespace {

// The keyboard-shortcut pages of the desktops' own settings, tried in order;
// the first whose program is installed is started.
constexpr std::string_view kShortcutSettings[][2] = {
    {"gnome-control-center", "gnome-control-center keyboard"},
    {"systemsettings", "systemsettings kcm_keys"},
    {"xfce4-keyboard-settings", "xfce4-keyboard-settings"},
    {"cinnamon-settings", "cinnamon-settings keyboard"},
    {"mate-keybinding-properties", "mate-keybinding-properties"},
};

} // namespace

bool GtkWorkspace::openURL(const std::string& address)
{
    // No launch context and no GError are passed, so a failure reaches the caller only as false.
    return g_app_info_launch_default_for_uri(address.c_str(), nullptr, nullptr);
}

bool GtkWorkspace::openKeyboardShortcutSettings()
{
    for (const auto& [program, commandLine] : kShortcutSettings) {
        g_autofree char* path = g_find_program_in_path(std::string(program).c_str());
        if (!path)
            continue;
        GObjectPtr<GAppInfo> info = adopt(g_app_info_create_from_commandline(
            std::string(commandLine).c_str(), nullptr, G_APP_INFO_CREATE_NONE, nullptr));
        if (info && g_app_info_launch(info.get(), nullptr, nullptr, nullptr))
            return true;
    }
    return false;
}

} // namespace platform::gtk
