// UTF-8 checks of text that may hold NUL characters.
#pragma once

#include <glib.h>

#include <string>

namespace platform::gtk {

// The first byte of the text that is not valid UTF-8, or nothing. U+0000 is
// valid UTF-8, though g_utf8_validate stops at it.
inline const char* firstInvalidUtf8(const std::string& text)
{
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        const char* stop = nullptr;
        if (g_utf8_validate_len(at, static_cast<gsize>(end - at), &stop))
            return nullptr;
        if (*stop != '\0')
            return stop;
        at = stop + 1;
    }
    return nullptr;
}

} // namespace platform::gtk
