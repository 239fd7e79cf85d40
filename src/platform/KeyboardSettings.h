// Which program opens the keyboard-shortcut settings of the running desktop,
// and how that desktop names keys.
#pragma once

#include "platform/KeyGrab.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SettingsCommand {
    // The program looked for on PATH, and the command line that opens its
    // keyboard-shortcut page.
    std::string program;
    std::string commandLine;
    bool operator==(const SettingsCommand&) const = default;
};

// The commands to try in order, for XDG_CURRENT_DESKTOP's value (a
// colon-separated list, most specific first): the settings of the desktop
// that runs come first, the others follow only as fallbacks. A desktop's
// settings started on another desktop may refuse to run there and still
// count as started, so the running desktop's own must lead.
std::vector<SettingsCommand> keyboardSettingsCommands(std::string_view currentDesktop);

// Whether XDG_CURRENT_DESKTOP's value names this desktop among its entries.
bool isCurrentDesktop(std::string_view currentDesktop, std::string_view desktop);

// The shortcut as the running desktop names it where that is not GTK's
// accelerator label: on KDE as its own settings show it ("Meta+Shift+E").
// Empty on any other desktop, and for a key outside the letters and digits:
// GTK's label is shown then.
std::string desktopShortcutLabel(std::string_view currentDesktop, const Shortcut& shortcut);

} // namespace platform
