// Log lines on standard output.
#include "platform/gtk/GtkLog.h"

#include <cstdio>

namespace platform::gtk {

void StdoutLog::line(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace platform::gtk
