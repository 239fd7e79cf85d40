// File panels as GtkFileDialog (GTK 4.10 and later): the desktop's file-chooser
// portal where one runs, GTK's own dialog otherwise.
#pragma once

#include "platform/Panels.h"

namespace platform::gtk {

class GtkFileDialogPanels final : public Panels {
public:
    void beginSavePanel(SavePanelOptions options, PanelCompletion completion) override;
    void beginOpenPanel(OpenPanelOptions options, PanelCompletion completion) override;
};

} // namespace platform::gtk
