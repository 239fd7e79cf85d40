// File panels as GtkFileChooserNative, for GTK before 4.10.
#pragma once

#include "platform/Panels.h"

namespace platform::gtk {

class GtkFileChooserPanels final : public Panels {
public:
    void beginSavePanel(SavePanelOptions options, PanelCompletion completion) override;
    void beginOpenPanel(OpenPanelOptions options, PanelCompletion completion) override;
};

} // namespace platform::gtk
