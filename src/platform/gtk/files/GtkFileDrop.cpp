// Files dropped onto a window from another application open as if named on the command line.
#include "platform/gtk/files/GtkFileDrop.h"

#include <vector>

namespace platform::gtk {

namespace {

// A drag that starts in this process is the page's own (a page reordered in
// its list): that one stays the web view's.
gboolean onAccept(GtkDropTarget* target, GdkDrop* drop, gpointer)
{
    if (gdk_drop_get_drag(drop))
        return FALSE;
    // Another process offers MIME types (text/uri-list): those that GDK can
    // read as a file list count.
    g_autoptr(GdkContentFormats) readable
        = gdk_content_formats_union_deserialize_mime_types(gdk_content_formats_ref(gtk_drop_target_get_formats(target)));
    return gdk_content_formats_match(readable, gdk_drop_get_formats(drop));
}

// The web view would take a dropped file for a link and try to navigate to it,
// which its policy refuses. The files go the command line's way instead:
// through the application's open request, which opens local files of the
// known kinds and logs a line for anything else.
gboolean onDrop(GtkDropTarget*, const GValue* value, double, double, gpointer data)
{
    if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST))
        return FALSE;
    GApplication* application = G_APPLICATION(gtk_window_get_application(GTK_WINDOW(data)));
    if (!application)
        return FALSE;
    GSList* list = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(value)));
    std::vector<GFile*> files;
    for (GSList* item = list; item; item = item->next)
        files.push_back(G_FILE(item->data));
    // The list is ours, its files the value's.
    g_slist_free(list);
    if (files.empty())
        return FALSE;
    g_application_open(application, files.data(), static_cast<gint>(files.size()), kDropHint);
    return TRUE;
}

} // namespace

void openDroppedFiles(GtkWindow* window)
{
    GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
    g_signal_connect(target, "accept", G_CALLBACK(onAccept), nullptr);
    g_signal_connect(target, "drop", G_CALLBACK(onDrop), window);
    // The window owns its controllers.
    gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(target));
}

} // namespace platform::gtk
