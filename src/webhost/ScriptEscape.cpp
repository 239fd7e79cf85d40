// Escaping of text into single-quoted script literals.
#include "webhost/ScriptEscape.h"

namespace webhost {

namespace {

constexpr std::string_view kCallPrefix = "window.";
constexpr std::string_view kArgumentOpen = "('";
constexpr std::string_view kCallSuffix = "');";

void appendEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

} // namespace

std::string escapeForSingleQuotedScript(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    appendEscaped(out, text);
    return out;
}

std::string makePageCallScript(std::string_view function, std::string_view argument, Escaping escaping)
{
    std::string script;
    // Reserved once: an image's data URL can be tens of megabytes.
    script.reserve(kCallPrefix.size() + function.size() + kArgumentOpen.size() + argument.size()
                   + (escaping == Escaping::Escape ? argument.size() / 8 : 0) + kCallSuffix.size());
    script += kCallPrefix;
    script += function;
    script += kArgumentOpen;
    if (escaping == Escaping::Escape)
        appendEscaped(script, argument);
    else
        script += argument;
    script += kCallSuffix;
    return script;
}

} // namespace webhost
