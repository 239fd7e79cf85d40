// Modal alerts as GtkMessageDialog (GTK before 4.10) modal to the main
// window.
#pragma once

#include "platform/Alerts.h"
#include "platform/Log.h"
#include "platform/gtk/windows/GtkDialogParent.h"

#include <memory>

namespace platform::gtk {

class GtkMessageDialogAlerts final : public Alerts {
public:
    explicit GtkMessageDialogAlerts(Log& log) : log_(log) {}
    void runModal(AlertContent content, std::function<void(int button)> completion) override;
    bool hasModalAlert() const override { return openAlerts_->any(); }

private:
    Log& log_;
    // Shared with each dialog's response handler, which may outlive this.
    std::shared_ptr<OpenAlerts> openAlerts_ = std::make_shared<OpenAlerts>();
};

} // namespace platform::gtk
