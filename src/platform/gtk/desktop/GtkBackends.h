// Which desktop technology serves each service, picked once per run: by the
// GTK version built against and by the kind of display GDK opened. The global
// shortcut's is picked in KeyGrabChooser.
#pragma once

#include "platform/Alerts.h"
#include "platform/Log.h"
#include "platform/Panels.h"
#include "platform/Screens.h"

#include <memory>

namespace platform::gtk {

std::unique_ptr<Screens> makeScreens();
std::unique_ptr<Panels> makePanels(Log& log);
std::unique_ptr<Alerts> makeAlerts(Log& log);

} // namespace platform::gtk
