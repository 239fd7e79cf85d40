// File chooser dialogs.
#pragma once

#include "platform/Panels.h"

namespace platform::gtk {

// Both calls return before the user answers; the completion runs later, and its OK may carry no
// path.
class GtkPanels final : public Panels {
public:
    void beginSavePanel(SavePanelOptions options, PanelCompletion completion) override;
    void beginOpenPanel(OpenPanelOptions options, PanelCompletion completion) override;
};

} // namespace platform::gtk
