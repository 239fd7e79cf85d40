// The running desktop's own keyboard settings come first; the others are
// fallbacks. Keys on screen as the running desktop names them.
#include "platform/KeyboardSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyboardSettings, TheRunningDesktopsOwnSettingsLead)
{
    const struct {
        const char* desktop;
        const char* first;
    } cases[] = {
        {"GNOME", "gnome-control-center keyboard"},
        {"ubuntu:GNOME", "gnome-control-center keyboard"},
        {"KDE", "systemsettings kcm_keys"},
        {"kde", "systemsettings kcm_keys"},
        {"XFCE", "xfce4-keyboard-settings"},
        {"X-Cinnamon", "cinnamon-settings keyboard"},
        {"MATE", "mate-keybinding-properties"},
        // Unknown or none: the fixed order.
        {"Hyprland", "gnome-control-center keyboard"},
        {"", "gnome-control-center keyboard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        const std::vector<platform::SettingsCommand> commands = platform::keyboardSettingsCommands(c.desktop);
        ASSERT_EQ(commands.size(), 5u);
        EXPECT_EQ(commands.front().commandLine, c.first);
    }
    // Every desktop's settings stay as fallbacks, each once, the others in order.
    const std::vector<platform::SettingsCommand> kde = platform::keyboardSettingsCommands("KDE:GNOME");
    ASSERT_EQ(kde.size(), 5u);
    EXPECT_EQ(kde[0].program, "systemsettings");
    EXPECT_EQ(kde[1].program, "gnome-control-center");
    EXPECT_EQ(kde[2].program, "xfce4-keyboard-settings");
}

TEST(KeyboardSettings, KdeNamesTheKeysItsOwnWayAndOtherDesktopsLeaveThemToGtk)
{
    namespace modifier = platform::modifier;
    const struct {
        const char* desktop;
        const char* keyName;
        platform::ModifierMask modifiers;
        const char* label;
    } cases[] = {
        {"KDE", "AD03", modifier::shift | modifier::super, "Meta+Shift+E"},
        {"kde", "AD03", modifier::shift | modifier::super, "Meta+Shift+E"},
        {"X-Custom:KDE", "AE01", modifier::control | modifier::alt | modifier::shift | modifier::super,
         "Meta+Ctrl+Alt+Shift+1"},
        // GTK's accelerator label is the desktop's own there.
        {"GNOME", "AD03", modifier::shift | modifier::super, ""},
        {"ubuntu:GNOME", "AD03", modifier::shift | modifier::super, ""},
        {"KDEish", "AD03", modifier::shift | modifier::super, ""},
        {"", "AD03", modifier::shift | modifier::super, ""},
        // A key KDE's name is not known for here: GTK's label.
        {"KDE", "FK01", modifier::super, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + c.keyName);
        EXPECT_EQ(platform::desktopShortcutLabel(c.desktop, {c.keyName, c.modifiers, "id", "what"}), c.label);
    }
}

} // namespace
