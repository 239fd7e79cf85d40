// The desktop's default handlers for addresses.
#pragma once

#include "platform/Workspace.h"

namespace platform::gtk {

class GtkWorkspace final : public Workspace {
public:
    bool openURL(const std::string& address) override;
};

} // namespace platform::gtk
