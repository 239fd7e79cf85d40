// Stands in for <gdk/x11/gdkx.h> where GDK's X11 API must not be used.
#error "GDK's X11 API and Xlib belong in the GtkX11 files of src/platform/gtk only"
