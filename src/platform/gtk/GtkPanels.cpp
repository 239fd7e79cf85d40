// File chooser dialogs.
#include "platform/gtk/GtkPanels.h"

namespace platform::gtk {

// Not built yet: every panel ends as if cancelled.
void GtkPanels::beginSavePanel(SavePanelOptions, PanelCompletion completion) { completion(PanelResponse::Cancel, std::nullopt); }
void GtkPanels::beginOpenPanel(OpenPanelOptions, PanelCompletion completion) { completion(PanelResponse::Cancel, std::nullopt); }

} // namespace platform::gtk
