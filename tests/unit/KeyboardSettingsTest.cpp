// The running desktop's own keyboard settings come first; the others are fallbacks.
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

} // namespace
