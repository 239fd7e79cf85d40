// Hands addresses to the desktop's default handlers.
#pragma once

#include <string>

namespace platform {

class Workspace {
public:
    virtual ~Workspace() = default;
    // Opens the address in the desktop's default handler; false if none took it.
    virtual bool openURL(const std::string& address) = 0;
};

} // namespace platform
