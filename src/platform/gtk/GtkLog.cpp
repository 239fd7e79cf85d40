// Log lines on standard output.
#include "platform/gtk/GtkLog.h"

#include <cstdio>
#include <string>

namespace platform::gtk {

// A line can carry text from the page (a file name, a message name); its line
// breaks are written as escapes, so it cannot forge lines of its own.
void StdoutLog::line(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 1);
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

} // namespace platform::gtk
