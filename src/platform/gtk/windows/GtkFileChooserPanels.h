// File panels as GtkFileChooserNative, for GTK before 4.10.
#pragma once

#include "platform/Log.h"
#include "platform/Panels.h"

#include <memory>

namespace platform::gtk {

class GtkFileChooserPanels final : public Panels {
public:
    explicit GtkFileChooserPanels(Log& log) : log_(log) {}

    void beginSavePanel(SavePanelOptions options, PanelCompletion completion) override;
    void beginOpenPanel(OpenPanelOptions options, PanelCompletion completion) override;

private:
    // True when a panel is open: that panel is brought forward and the new
    // request is answered as cancelled, so its caller does not wait on it.
    bool turnAway(PanelCompletion& completion);

    Log& log_;
    // Shared with each panel's pending answer, which may outlive this.
    std::shared_ptr<int> openPanels_ = std::make_shared<int>(0);
};

} // namespace platform::gtk
