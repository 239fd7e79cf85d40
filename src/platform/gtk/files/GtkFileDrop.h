// Files dropped onto a window from another application open as if named on the command line.
#pragma once

#include <gtk/gtk.h>

namespace platform::gtk {

// The hint of the application's open request for dropped files, so that the
// page can ask what a dropped file is meant as.
inline constexpr const char* kDropHint = "drop";

// Takes drops of files from other applications (a file manager, for one) on
// the window, before the web view inside it sees them, and hands them to the
// window's application as an open request.
void openDroppedFiles(GtkWindow* window);

} // namespace platform::gtk
