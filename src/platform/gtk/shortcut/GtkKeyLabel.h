// A shortcut as GTK names keys on screen.
#pragma once

#include "platform/KeyGrab.h"

#include <string>

namespace platform::gtk {

// GTK's accelerator label: the desktop's own names and order of the keys
// ("Shift+Super+E"); the key's XKB name where GTK has none for it.
std::string acceleratorLabel(const Shortcut& shortcut);

} // namespace platform::gtk
