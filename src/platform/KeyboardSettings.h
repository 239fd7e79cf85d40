// Which program opens the keyboard-shortcut settings of the running desktop.
#pragma once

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

} // namespace platform
