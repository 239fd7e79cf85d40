// The application's main window, hosting the web view.
#include "platform/gtk/windows/GtkMainWindow.h"

#include "platform/Translate.h"

#include "platform/gtk/files/GtkFileDrop.h"
#include "platform/gtk/shortcut/GtkKWinActivation.h"
#include "platform/gtk/GtkVersions.h"
#include "platform/gtk/desktop/GtkWayland.h"
#include "platform/gtk/windows/UserTime.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::gtk {

GtkMainWindow::GtkMainWindow(GtkApplication* application, MainWindowSettings settings, GtkWidget* content)
    : window_(retain(GTK_WINDOW(gtk_application_window_new(application))))
    , content_(content)
    , shouldClose_(std::move(settings.shouldClose))
    , minimum_(settings.contentMinimumSize)
    , wanted_(settings.contentSize)
    , workArea_(settings.workArea)
{
    gtk_window_set_title(window_.get(), settings.title.c_str());
    gtk_window_set_resizable(window_.get(), TRUE);
    gtk_window_set_hide_on_close(window_.get(), FALSE);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_.get()), FALSE);

    GtkWidget* header = gtk_header_bar_new();
    GtkWidget* menuButton = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(menuButton), "open-menu-symbolic");
    gtk_menu_button_set_primary(GTK_MENU_BUTTON(menuButton), TRUE);
    gtk_widget_set_tooltip_text(menuButton, tr("Main Menu"));
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menuButton), gtk_application_get_menubar(application));
    gtk_header_bar_pack_end(GTK_HEADER_BAR(header), menuButton);
    gtk_window_set_titlebar(window_.get(), header);

    // The minimum is the content's, so the user cannot make the page smaller.
    gtk_widget_set_hexpand(content, TRUE);
    gtk_widget_set_vexpand(content, TRUE);
    gtk_window_set_child(window_.get(), content);
    // GTK sizes the whole window, title bar and frame included; once the
    // content has its first size, the window grows by what they took, and
    // where the work area is too small for both, the content gives way.
    applyMinimum(0, 0);
    contentWidth_ = static_cast<int>(std::lround(settings.contentSize.width));
    contentHeight_ = static_cast<int>(std::lround(settings.contentSize.height));
    gtk_window_set_default_size(window_.get(), contentWidth_, contentHeight_);
    gtk_widget_add_tick_callback(content, onFirstFrames, this, nullptr);
    closeHandler_ = g_signal_connect(window_.get(), "close-request", G_CALLBACK(onCloseRequest), this);
    addKeys();
    openDroppedFiles(window_.get());
}

GtkMainWindow::~GtkMainWindow()
{
    if (remapSource_)
        g_source_remove(remapSource_);
    if (activationTimeout_)
        g_source_remove(activationTimeout_);
    if (activeHandler_)
        g_signal_handler_disconnect(window_.get(), activeHandler_);
    g_signal_handler_disconnect(window_.get(), closeHandler_);
}

bool GtkMainWindow::isVisible() const { return gtk_widget_get_visible(GTK_WIDGET(window_.get())); }

bool GtkMainWindow::isMinimized() const
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
    return surface && GDK_IS_TOPLEVEL(surface)
        && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

void GtkMainWindow::deminiaturize() { gtk_window_unminimize(window_.get()); }

namespace {

bool hasModalDialog(GtkWindow* window)
{
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        g_autoptr(GtkWindow) other = GTK_WINDOW(g_list_model_get_item(toplevels, index));
        if (gtk_window_get_transient_for(other) == window && gtk_window_get_modal(other)
            && gtk_widget_get_visible(GTK_WIDGET(other)))
            return true;
    }
    return false;
}

} // namespace

void GtkMainWindow::present()
{
    std::string token = takeActivationToken();
    const guint32 time = takeUserTime();
    GtkWindow* window = window_.get();
    // A Wayland compositor raises an open window only for a request that
    // carries the activation token of the user's input; without one (GNOME's
    // portal sends none with a shortcut, a launch from a terminal has none)
    // GNOME only posts "is ready" for a covered window. A window mapped anew
    // is raised and focused, so one that is open but not in front is hidden
    // and shown again. The short pause lets the compositor see it unmapped.
    // A window with a modal dialog of its own open keeps its map, so the
    // dialog stays attached to it.
    if (token.empty() && isWaylandDisplay(gtk_widget_get_display(GTK_WIDGET(window)))
        && gtk_widget_get_visible(GTK_WIDGET(window)) && !gtk_window_is_active(window) && !hasModalDialog(window)) {
        // The desktop's own activation keeps the window where the user left
        // it; mapping it anew is the last resort.
        if (!activateThroughDesktop())
            remap();
        return;
    }
    if (remapSource_ || activating_) {
        // Shown again shortly in any case.
        return;
    }
    showAsLeft(time, token);
}

void GtkMainWindow::remap()
{
    if (remapSource_)
        return;
    hide();
    constexpr guint kRemapDelayMs = 50;
    remapSource_ = g_timeout_add(kRemapDelayMs, [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkMainWindow*>(data);
        self->remapSource_ = 0;
        self->showAsLeft(0, {});
        return G_SOURCE_REMOVE;
    }, this);
}

bool GtkMainWindow::activateThroughDesktop()
{
    if (!desktopActivationChecked_) {
        desktopActivationChecked_ = true;
        kwinActivation_ = KWinActivation::forThisSession(gtk_widget_get_display(GTK_WIDGET(window_.get())));
    }
    if (!kwinActivation_)
        return false;
    if (activating_)
        return true;
    activating_ = true;
    kwinActivation_->activate([this](bool asked) {
        if (!asked) {
            activating_ = false;
            remap();
            return;
        }
        awaitActivation();
    });
    return true;
}

// KWin has run the request; the window turns active with its next configure.
// One that has not turned active in time (KWin refused) is mapped anew.
void GtkMainWindow::awaitActivation()
{
    GtkWindow* window = window_.get();
    if (gtk_window_is_active(window)) {
        activating_ = false;
        return;
    }
    activeHandler_ = g_signal_connect_swapped(window, "notify::is-active", G_CALLBACK(+[](gpointer data) {
        auto* self = static_cast<GtkMainWindow*>(data);
        if (gtk_window_is_active(self->window_.get()))
            self->endActivation(true);
    }), this);
    constexpr guint kActivationPatienceMs = 500;
    activationTimeout_ = g_timeout_add(kActivationPatienceMs, [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkMainWindow*>(data);
        self->activationTimeout_ = 0;
        self->endActivation(false);
        return G_SOURCE_REMOVE;
    }, this);
}

void GtkMainWindow::endActivation(bool active)
{
    if (activeHandler_)
        g_signal_handler_disconnect(window_.get(), std::exchange(activeHandler_, 0));
    if (activationTimeout_)
        g_source_remove(std::exchange(activationTimeout_, 0));
    activating_ = false;
    if (!active)
        remap();
}

// A Wayland window that is mapped anew is placed anew: GTK keeps its size but
// not whether it was maximised or full screen, so that is noted here and
// asked for again before the window is shown.
void GtkMainWindow::hide()
{
    GtkWindow* window = window_.get();
    if (gtk_widget_get_visible(GTK_WIDGET(window)))
        leftAs_ = LeftAs {gtk_window_is_maximized(window) != FALSE, gtk_window_is_fullscreen(window) != FALSE};
    gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
}

void GtkMainWindow::showAsLeft(guint32 time, const std::string& token)
{
    GtkWindow* window = window_.get();
    if (leftAs_ && !gtk_widget_get_visible(GTK_WIDGET(window))) {
        if (leftAs_->maximized)
            gtk_window_maximize(window);
        if (leftAs_->fullscreen)
            gtk_window_fullscreen(window);
    }
    leftAs_.reset();
    presentWindow(window, time, token);
}

void GtkMainWindow::setTitle(const std::string& title) { gtk_window_set_title(window_.get(), title.c_str()); }

namespace {

// One dimension: the wanted value, or what the work area leaves beside the
// frame when that is less (but never nothing).
int fit(double value, std::optional<double> area, int frame)
{
    if (area)
        value = std::min(value, std::max(*area - frame, 1.0));
    return static_cast<int>(std::lround(value));
}

} // namespace

void GtkMainWindow::applyMinimum(int frameWidth, int frameHeight)
{
    const std::optional<double> areaWidth = workArea_ ? std::optional(workArea_->width) : std::nullopt;
    const std::optional<double> areaHeight = workArea_ ? std::optional(workArea_->height) : std::nullopt;
    gtk_widget_set_size_request(content_, fit(minimum_.width, areaWidth, frameWidth),
                                fit(minimum_.height, areaHeight, frameHeight));
    contentWidth_ = fit(wanted_.width, areaWidth, frameWidth);
    contentHeight_ = fit(wanted_.height, areaHeight, frameHeight);
}

gboolean GtkMainWindow::onFirstFrames(GtkWidget* content, GdkFrameClock*, gpointer data)
{
    auto* self = static_cast<GtkMainWindow*>(data);
    const int width = gtk_widget_get_width(content);
    const int height = gtk_widget_get_height(content);
    if (width <= 0 || height <= 0)
        return G_SOURCE_CONTINUE;
    // After a correction, the content keeps its old size until the window
    // has been resized; a few frames are given to that.
    constexpr int kFramesToWait = 30;
    if (width == self->correctedFromWidth_ && height == self->correctedFromHeight_
        && self->framesWaited_++ < kFramesToWait)
        return G_SOURCE_CONTINUE;
    self->framesWaited_ = 0;
    // The window and its content are laid out together, so the difference is
    // what the title bar takes; the surface adds GTK's margin around the
    // window on each side (its shadow, or on an X11 screen without a
    // compositor, a resize border that is part of the window). Counting a
    // shadow too only keeps the window further inside the area.
    GtkWidget* window = GTK_WIDGET(self->window_.get());
    double marginX = 0;
    double marginY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &marginX, &marginY);
    self->applyMinimum(std::max(gtk_widget_get_width(window) - width, 0) + static_cast<int>(std::lround(2 * marginX)),
                       std::max(gtk_widget_get_height(window) - height, 0) + static_cast<int>(std::lround(2 * marginY)));
    if (self->sizeCorrections_++ < 2 && (width != self->contentWidth_ || height != self->contentHeight_)) {
        int defaultWidth = 0;
        int defaultHeight = 0;
        gtk_window_get_default_size(self->window_.get(), &defaultWidth, &defaultHeight);
        gtk_window_set_default_size(self->window_.get(), defaultWidth + self->contentWidth_ - width,
                                    defaultHeight + self->contentHeight_ - height);
        self->correctedFromWidth_ = width;
        self->correctedFromHeight_ = height;
        return G_SOURCE_CONTINUE;
    }
    return G_SOURCE_REMOVE;
}

// Ctrl+W closes the window (which hides it) and F11 toggles full screen, as
// in the desktop's own applications. They are taken ahead of the web view, so
// the page cannot keep them.
void GtkMainWindow::addKeys()
{
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    auto* controller = GTK_SHORTCUT_CONTROLLER(keys);
    gtk_shortcut_controller_add_shortcut(controller, gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Control>w"),
                                                                      gtk_named_action_new("window.close")));
    gtk_shortcut_controller_add_shortcut(
        controller, gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_F11, GdkModifierType {}),
                                     gtk_callback_action_new(
                                         [](GtkWidget* widget, GVariant*, gpointer) -> gboolean {
                                             GtkWindow* window = GTK_WINDOW(widget);
                                             if (gtk_window_is_fullscreen(window))
                                                 gtk_window_unfullscreen(window);
                                             else
                                                 gtk_window_fullscreen(window);
                                             return TRUE;
                                         },
                                         nullptr, nullptr)));
    gtk_widget_add_controller(GTK_WIDGET(window_.get()), keys);
}

gboolean GtkMainWindow::onCloseRequest(GtkWindow*, gpointer data)
{
    auto* self = static_cast<GtkMainWindow*>(data);
    // TRUE stops the close; the delegate has hidden the window instead.
    return self->shouldClose_ && !self->shouldClose_();
}

} // namespace platform::gtk
