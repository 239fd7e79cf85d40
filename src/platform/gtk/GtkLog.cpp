// Log lines on standard output.
#include "platform/gtk/GtkLog.h"

#include <glib.h>

#include <cstdio>

namespace platform::gtk {

namespace {

void appendEscape(std::string& out, const char* format, unsigned value)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, value);
    out += escaped;
}

} // namespace

// A line can carry text from the page, the clipboard or the disk (a file name,
// a message name). Its line breaks cannot forge lines of its own, and no
// escape sequence, NUL or stray byte reaches the terminal that shows it.
std::string escapeLogText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x80) {
            if (byte == '\n')
                out += "\\n";
            else if (byte == '\r')
                out += "\\r";
            else if (byte == '\t')
                out += "\\t";
            else if (byte < 0x20 || byte == 0x7f)
                appendEscape(out, "\\x%02x", byte);
            else
                out += static_cast<char>(byte);
            ++at;
            continue;
        }
        const gunichar c = g_utf8_get_char_validated(at, static_cast<gssize>(end - at));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            appendEscape(out, "\\x%02x", byte);
            ++at;
            continue;
        }
        const char* next = g_utf8_next_char(at);
        if (c >= 0x80 && c <= 0x9f)
            appendEscape(out, "\\u%04x", c);
        else
            out.append(at, next);
        at = next;
    }
    return out;
}

void StdoutLog::line(std::string_view text)
{
    std::string out = escapeLogText(text);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

} // namespace platform::gtk
