// The desktop entry that starts Tarnwick hidden at login.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The entry's text, naming the program by its path and starting it with
// --hidden, with the application's icon.
std::string autostartEntry(std::string_view program, std::string_view icon);

// The path as one argument of a desktop entry's Exec line: quoted when it
// holds a character the Exec syntax reserves, with "%" doubled.
std::string execArgument(std::string_view argument);

} // namespace platform
