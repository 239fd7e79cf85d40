// Log lines on standard output, one per call, flushed as written.
#pragma once

#include "platform/Log.h"

#include <string>
#include <string_view>

namespace platform::gtk {

// The text as it may reach a terminal: line breaks and tabs as \n, \r and \t,
// every other control character (C0, DEL, C1) and every byte that is not
// UTF-8 as \xNN (C1 characters as \u0080 to \u009f); all else unchanged.
std::string escapeLogText(std::string_view text);

class StdoutLog final : public Log {
public:
    void line(std::string_view text) override;
};

} // namespace platform::gtk
