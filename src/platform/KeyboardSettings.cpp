// Which program opens the keyboard-shortcut settings of the running desktop.
#include "platform/KeyboardSettings.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// One row of the table: several spellings of a desktop that share one settings command.
struct DesktopSettings {
    // The names XDG_CURRENT_DESKTOP gives the desktop.
    std::vector<std::string_view> desktops;
    SettingsCommand command;
};

// The order of the rows is also the order of the fallbacks in keyboardSettingsCommands. The
// array's size is part of its type, so a new desktop needs the number changed in both places.
const std::array<DesktopSettings, 5>& knownDesktops()
{
    static const std::array<DesktopSettings, 5> desktops {{
        {{"GNOME", "Unity", "GNOME-Flashback"}, {"gnome-control-center", "gnome-control-center keyboard"}},
        {{"KDE"}, {"systemsettings", "systemsettings kcm_keys"}},
        {{"XFCE"}, {"xfce4-keyboard-settings", "xfce4-keyboard-settings"}},
        {{"X-Cinnamon", "Cinnamon"}, {"cinnamon-settings", "cinnamon-settings keyboard"}},
        {{"MATE"}, {"mate-keybinding-properties", "mate-keybinding-properties"}},
    }};
    return desktops;
}

// Desktop names are compared without regard to case: sessions do not all
// spell them alike ("KDE", "kde").
bool sameDesktop(std::string_view a, std::string_view b)
{
    // Giving both ends makes a difference in length a mismatch, so "KDE" does not match "KDE5".
    // Only a to z are folded, whatever the locale.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return (x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x) == (y >= 'a' && y <= 'z' ? y - 'a' + 'A' : y);
    });
}

// Each entry of XDG_CURRENT_DESKTOP's colon-separated list, most specific first.
template <typename Visit>
void forEachDesktop(std::string_view currentDesktop, Visit visit)
{
    // "ubuntu:GNOME" visits "ubuntu", then "GNOME". Without a colon the whole rest is visited and
    // the loop ends. An empty entry between two colons is visited too, but matches no row.
    while (!currentDesktop.empty()) {
        const std::size_t colon = currentDesktop.find(':');
        visit(currentDesktop.substr(0, colon));
        currentDesktop = colon == std::string_view::npos ? std::string_view() : currentDesktop.substr(colon + 1);
    }
}

} // namespace

// "MATE" gives MATE's command first, then GNOME, KDE, XFCE and Cinnamon in table order. An empty
// or unknown value gives the plain table order, so the result is never empty.
std::vector<SettingsCommand> keyboardSettingsCommands(std::string_view currentDesktop)
{
    std::vector<SettingsCommand> commands;
    auto add = [&commands](const SettingsCommand& command) {
        // The second pass offers every row again, so a command already placed must keep its
        // earlier position.
        if (std::find(commands.begin(), commands.end(), command) == commands.end())
            commands.push_back(command);
    };
    forEachDesktop(currentDesktop, [&](std::string_view name) {
        for (const DesktopSettings& known : knownDesktops()) {
            if (std::any_of(known.desktops.begin(), known.desktops.end(),
                            [&](std::string_view desktop) { return sameDesktop(desktop, name); }))
                add(known.command);
        }
    });
    for (const DesktopSettings& known : knownDesktops())
        add(known.command);
    return commands;
}

bool isCurrentDesktop(std::string_view currentDesktop, std::string_view desktop)
{
    bool found = false;
    forEachDesktop(currentDesktop, [&](std::string_view name) { found = found || sameDesktop(name, desktop); });
    return found;
}

std::string desktopShortcutLabel(std::string_view currentDesktop, const Shortcut& shortcut)
{
    const std::string_view key = usLayoutKey(shortcut.keyName);
    // The empty result tells the caller to use GTK's label instead.
    if (key.empty() || !isCurrentDesktop(currentDesktop, "KDE"))
        return {};
    // KDE's settings name the modifiers in this order, and letters in capitals.
    std::string label;
    // Control and alt with "AE01" give "Ctrl+Alt+1"; the Caps Lock and Num Lock bits add nothing.
    if (shortcut.modifiers & modifier::super)
        label += "Meta+";
    if (shortcut.modifiers & modifier::control)
        label += "Ctrl+";
    if (shortcut.modifiers & modifier::alt)
        label += "Alt+";
    if (shortcut.modifiers & modifier::shift)
        label += "Shift+";
    for (char c : key)
        label += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return label;
}

} // namespace platform
