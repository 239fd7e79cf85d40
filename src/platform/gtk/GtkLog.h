// Log lines on standard output, one per call, flushed as written.
#pragma once

#include "platform/Log.h"

namespace platform::gtk {

class StdoutLog final : public Log {
public:
    void line(std::string_view text) override;
};

} // namespace platform::gtk
