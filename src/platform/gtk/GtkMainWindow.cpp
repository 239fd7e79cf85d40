// The application's main window, hosting the web view.
#include "platform/gtk/GtkMainWindow.h"

#include "platform/gtk/GtkFileDrop.h"
#include "platform/gtk/GtkVersions.h"
#include "platform/gtk/UserTime.h"

#include <cmath>

namespace platform::gtk {

// Builds the application's window around the given content widget and steers it towards a wanted
// content size. The constructor sets the default size, then a tick callback on the content
// compares the allocated size with the wanted one and adjusts the default until they agree or its
// tries run out. Close requests go through the shouldClose callback, which can veto them. Both
// callbacks receive this object as their data and work on its fields.
GtkMainWindow::GtkMainWindow(GtkApplication* application, MainWindowSettings settings, GtkWidget* content)
    : window_(retain(GTK_WINDOW(gtk_application_window_new(application))))
    , shouldClose_(std::move(settings.shouldClose))
{
    gtk_window_set_title(window_.get(), settings.title.c_str());
    gtk_window_set_resizable(window_.get(), TRUE);
    // With hide-on-close off, GTK destroys the window on a close request unless onCloseRequest
    // returns TRUE.
    gtk_window_set_hide_on_close(window_.get(), FALSE);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_.get()), FALSE);

    GtkWidget* header = gtk_header_bar_new();
    GtkWidget* menuButton = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(menuButton), "open-menu-symbolic");
    gtk_menu_button_set_primary(GTK_MENU_BUTTON(menuButton), TRUE);
    gtk_widget_set_tooltip_text(menuButton, "Main Menu");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menuButton), gtk_application_get_menubar(application));
    gtk_header_bar_pack_end(GTK_HEADER_BAR(header), menuButton);
    gtk_window_set_titlebar(window_.get(), header);

    // The minimum is the content's, so the user cannot make the page smaller.
    gtk_widget_set_size_request(content, static_cast<int>(settings.contentMinimumSize.width),
                                static_cast<int>(settings.contentMinimumSize.height));
    gtk_widget_set_hexpand(content, TRUE);
    gtk_widget_set_vexpand(content, TRUE);
    gtk_window_set_child(window_.get(), content);
    contentWidth_ = static_cast<int>(std::lround(settings.contentSize.width));
    contentHeight_ = static_cast<int>(std::lround(settings.contentSize.height));
    gtk_window_set_default_size(window_.get(), contentWidth_, contentHeight_);
    // GTK sizes the whole window, title bar and frame included; once the
    // content has its first size, the window grows by what they took.
    gtk_widget_add_tick_callback(content, onFirstFrames, this, nullptr);
    closeHandler_ = g_signal_connect(window_.get(), "close-request", G_CALLBACK(onCloseRequest), this);
    openDroppedFiles(window_.get());
}

// The handler's data is this object, while the window may live on through references held
// elsewhere, so the handler has to go first.
GtkMainWindow::~GtkMainWindow() { g_signal_handler_disconnect(window_.get(), closeHandler_); }

bool GtkMainWindow::isVisible() const { return gtk_widget_get_visible(GTK_WIDGET(window_.get())); }

bool GtkMainWindow::isMinimized() const
{
    // There is no surface until the window is realized, and such a window counts as not minimized.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
    return surface && GDK_IS_TOPLEVEL(surface)
        && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

void GtkMainWindow::deminiaturize() { gtk_window_unminimize(window_.get()); }

void GtkMainWindow::present()
{
    presentWindow(window_.get(), takeUserTime(), takeActivationToken());
}

void GtkMainWindow::hide() { gtk_widget_set_visible(GTK_WIDGET(window_.get()), FALSE); }

gboolean GtkMainWindow::onFirstFrames(GtkWidget* content, GdkFrameClock*, gpointer data)
{
    auto* self = static_cast<GtkMainWindow*>(data);
    const int width = gtk_widget_get_width(content);
    const int height = gtk_widget_get_height(content);
    // Until the first layout the content has no size, so the callback waits for another frame
    // without using up a try.
    if (width <= 0 || height <= 0)
        return G_SOURCE_CONTINUE;
    // The counter rises with each sized frame; once it reaches 2 the callback ends even if the
    // sizes differ, so it cannot fight a size the desktop imposes.
    if (self->sizeCorrections_++ < 2 && (width != self->contentWidth_ || height != self->contentHeight_)) {
        int defaultWidth = 0;
        int defaultHeight = 0;
        gtk_window_get_default_size(self->window_.get(), &defaultWidth, &defaultHeight);
        // Wanted height 600, got 553: the default becomes 600 + 600 - 553 = 647, adding the 47 the
        // title bar took.
        gtk_window_set_default_size(self->window_.get(), defaultWidth + self->contentWidth_ - width,
                                    defaultHeight + self->contentHeight_ - height);
        return G_SOURCE_CONTINUE;
    }
    return G_SOURCE_REMOVE;
}

gboolean GtkMainWindow::onCloseRequest(GtkWindow*, gpointer data)
{
    auto* self = static_cast<GtkMainWindow*>(data);
    // TRUE stops the close; the delegate has hidden the window instead.
    return self->shouldClose_ && !self->shouldClose_();
}

} // namespace platform::gtk
