// Modal alerts as GtkAlertDialog (GTK 4.10 and later) modal to the main
// window.
#pragma once

#include "platform/Alerts.h"

#include <memory>

namespace platform::gtk {

class GtkAlertDialogAlerts final : public Alerts {
public:
    void runModal(AlertContent content, std::function<void(int button)> completion) override;
    bool hasModalAlert() const override { return *openAlerts_ > 0; }

private:
    // Shared with each dialog's pending answer, which may outlive this.
    std::shared_ptr<int> openAlerts_ = std::make_shared<int>(0);
};

} // namespace platform::gtk
