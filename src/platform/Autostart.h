// Starting the application, hidden, when the user logs in.
#pragma once

#include "platform/Files.h"

#include <optional>

namespace platform {

class Autostart {
public:
    virtual ~Autostart() = default;
    // Whether the desktop starts the application at login.
    virtual bool isEnabled() = 0;
    // Registers the start at login (the application started hidden), or
    // removes it; nothing on success.
    virtual std::optional<Error> setEnabled(bool enabled) = 0;
};

} // namespace platform
