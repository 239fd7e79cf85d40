// File panels as GtkFileDialog (GTK 4.10 and later): the desktop's file-chooser
// portal where one runs, GTK's own dialog otherwise.
#pragma once

#include "platform/Log.h"
#include "platform/Panels.h"

#include <memory>

namespace platform::gtk {

class GtkFileDialogPanels final : public Panels {
public:
    explicit GtkFileDialogPanels(Log& log) : log_(log) {}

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
