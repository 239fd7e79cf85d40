// The desktop entry that starts Tarnwick hidden at login.
#include "platform/AutostartEntry.h"

namespace platform {

std::string execArgument(std::string_view argument)
{
    // The Exec key's reserved characters; inside double quotes the four
    // characters " ` $ \ take a backslash. (The key file's own escaping
    // doubles that backslash again, below.)
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = argument.find_first_of(kReserved) != std::string_view::npos;
    std::string out = quote ? "\"" : "";
    for (char c : argument) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        out += c;
    }
    if (quote)
        out += '"';
    // A desktop entry is a key file, whose values escape the backslash.
    std::string escaped;
    for (char c : out) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

std::string autostartEntry(std::string_view program, std::string_view icon)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tarnwick\n"
           "Comment=Starts Tarnwick hidden, so that Super+Shift+E shows it at once\n"
           "Exec=" + execArgument(program) + " --hidden\n"
           "Icon=" + std::string(icon) + "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

} // namespace platform
