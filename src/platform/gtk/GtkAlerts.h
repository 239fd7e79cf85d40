// Modal message dialogs.
#pragma once

#include "platform/Alerts.h"

namespace platform::gtk {

class GtkAlerts final : public Alerts {
public:
    void runModal(AlertSpec spec, std::function<void(int button)> completion) override;
};

} // namespace platform::gtk
