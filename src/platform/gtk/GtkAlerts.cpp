// Modal message dialogs.
#include "platform/gtk/GtkAlerts.h"

namespace platform::gtk {

// Not built yet: the alert ends at once as dismissed.
void GtkAlerts::runModal(AlertSpec, std::function<void(int)> completion) { completion(-1); }

} // namespace platform::gtk
