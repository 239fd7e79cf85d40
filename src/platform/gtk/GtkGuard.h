// A barrier between C callbacks and the C++ work they run.
#pragma once

#include <cstdio>
#include <exception>
#include <string_view>

namespace platform::gtk {

// Written with stdio alone, so that reporting an exception (out of memory
// among them) cannot throw again.
inline void reportEscapedException(std::string_view what, const char* why) noexcept
{
    std::fputs("❌ Failed in ", stdout);
    std::fwrite(what.data(), 1, what.size(), stdout);
    std::fputs(": ", stdout);
    std::fputs(why, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// Runs work called from GLib, GTK or WebKit. An exception must not unwind into
// their C frames (that ends the process); whatever escapes the work (out of
// memory, a library's throw) becomes a log line, and the run goes on.
template <typename Work>
void guarded(std::string_view what, Work&& work) noexcept
{
    try {
        work();
    } catch (const std::exception& error) {
        reportEscapedException(what, error.what());
    } catch (...) {
        reportEscapedException(what, "unknown error");
    }
}

} // namespace platform::gtk
