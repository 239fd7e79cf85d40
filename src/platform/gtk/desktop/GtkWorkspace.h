// The desktop's default handlers for addresses, and its settings.
#pragma once

#include "platform/Workspace.h"

namespace platform::gtk {

class GtkWorkspace final : public Workspace {
public:
    bool openURL(const std::string& address) override;
    bool openKeyboardShortcutSettings() override;
};

} // namespace platform::gtk
