// Includes the X11 header as a file outside the GtkX11 files would: the
// confinement check must refuse it.
#include "platform/gtk/desktop/GtkX11.h"

int main() { return 0; }
