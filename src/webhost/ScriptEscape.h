// Builds the one-line scripts that call the page's window functions.
#pragma once

#include <string>
#include <string_view>

namespace webhost {

// The text of a single-quoted script string literal whose value is exactly
// `text`: backslash, single quote, line feed and carriage return become
// two-character escapes, everything else is copied.
std::string escapeForSingleQuotedScript(std::string_view text);

// "window.<function>('<escaped text>');".
std::string makePageCallScript(std::string_view function, std::string_view text);

// The same call for an argument that holds none of the four characters (a
// base64 data URL), written as it is and built in the argument's own buffer: with kPageCallRoom to spare, a large data URL is moved, not copied.
std::string wrapInPageCall(std::string_view function, std::string argument);

} // namespace webhost
