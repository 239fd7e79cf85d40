// Escaping of text into single-quoted script literals.
#include "webhost/ScriptEscape.h"

namespace webhost {

namespace {

// Both builders yield the same call, but makePageCallScript copies the text through appendEscaped,
// while wrapInPageCall builds around the argument's own buffer and escapes nothing, so its caller
// must rule out the four escaped characters.
constexpr std::string_view kCallPrefix = "window.";
constexpr std::string_view kArgumentOpen = "('";
constexpr std::string_view kCallSuffix = "');";

void appendEscaped(std::string& out, std::string_view text)
{
    // Bytes of multi-byte UTF-8 characters never equal these four, so they pass through unchanged.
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
    // For 800 bytes this reserves 900; more escapes than that only cost a regrowth.
    out.reserve(text.size() + text.size() / 8);
    appendEscaped(out, text);
    return out;
}

std::string makePageCallScript(std::string_view function, std::string_view text)
{
    std::string script;
    script.reserve(kCallPrefix.size() + function.size() + kArgumentOpen.size() + text.size() + text.size() / 8
                   + kCallSuffix.size());
    script += kCallPrefix;
    script += function;
    script += kArgumentOpen;
    appendEscaped(script, text);
    script += kCallSuffix;
    return script;
}

std::string wrapInPageCall(std::string_view function, std::string argument)
{
    std::string prefix;
    prefix.reserve(kCallPrefix.size() + function.size() + kArgumentOpen.size());
    prefix += kCallPrefix;
    prefix += function;
    prefix += kArgumentOpen;
    // With handleNativeImageContent the prefix takes 7 + 24 + 2 = 33 characters and the suffix 3,
    // within kPageCallRoom's 64.
    argument.insert(0, prefix);
    argument += kCallSuffix;
    return argument;
}

} // namespace webhost
