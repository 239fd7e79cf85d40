// Builds the one-line scripts that call the page's window functions.
#pragma once

#include <string>
#include <string_view>

namespace webhost {

// The text of a single-quoted script string literal whose value is exactly
// `text`: backslash, single quote, line feed and carriage return become
// two-character escapes, everything else is copied.
std::string escapeForSingleQuotedScript(std::string_view text);

enum class Escaping { Escape, Verbatim };

// "window.<function>('<argument>');" with the argument escaped or, for a text
// that can hold none of the four characters (a base64 data URL), as it is.
std::string makePageCallScript(std::string_view function, std::string_view argument, Escaping escaping);

} // namespace webhost
