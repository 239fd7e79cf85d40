// Where log lines go: one plain line each, no levels, no timestamps.
#pragma once

#include <string_view>

namespace platform {

class Log {
public:
    virtual ~Log() = default;
    // Writes one line; the sink adds the line end and flushes at once.
    virtual void line(std::string_view text) = 0;
};

} // namespace platform
