// The About window: a fixed-size GTK window built from the About content.
#include "platform/gtk/windows/GtkAboutWindow.h"

#include "platform/gtk/GtkVersions.h"

#include <gio/gio.h>

#include <cmath>
#include <string>
#include <type_traits>

namespace platform::gtk {

namespace {

// The theme's own classes give the text styles; these rules add only what the
// theme has no class for.
constexpr const char* kStyleSheet = R"css(
.tarnwick-about .about-name { font-size: 24px; font-weight: bold; }
.tarnwick-about .about-shortcut { background-color: alpha(gray, 0.1); border-radius: 4px; padding: 4px 8px; }
)css";

// Rounds to the nearest whole pixel, halves away from zero: 12.5 gives 13, where a plain cast
// would give 12.
int pixels(double points) { return static_cast<int>(std::lround(points)); }

// Several styles share a class, so Subheadline looks like Body and Footnote like Caption. The
// return after the switch covers a value outside the enumerators.
const char* styleClass(TextStyle style)
{
    switch (style) {
    case TextStyle::Title:
        return "title-1";
    case TextStyle::Headline:
        return "heading";
    case TextStyle::Subheadline:
    case TextStyle::Body:
        return "body";
    case TextStyle::Caption:
    case TextStyle::Footnote:
        return "caption";
    }
    return "body";
}

// Texts wrap, every line centred: a long metadata text breaks into lines
// instead of widening the window. A wrapping label asks for at most the width
// of kLineChars characters; the disclaimer fills the column instead.
constexpr int kLineChars = 40;

// Sets up a label for wrapping and returns the same widget, so callers can return the call
// directly. With GTK_ALIGN_FILL the label asks for only about 10 characters and gets its real
// width from the column, so a long text cannot push the column wider.
GtkWidget* wrapping(GtkWidget* label, GtkAlign align)
{
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    // Breaks between words where it can, and inside a word that is too long for a line by itself.
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), align == GTK_ALIGN_FILL ? 10 : kLineChars);
    // Justification centres the lines against each other and xalign centres the block within the
    // label; a label wider than its text needs both.
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_xalign(GTK_LABEL(label), 0.5F);
    gtk_widget_set_halign(label, align);
    return label;
}

GtkWidget* label(const AboutText& text)
{
    GtkWidget* widget = gtk_label_new(text.text.c_str());
    gtk_widget_add_css_class(widget, styleClass(text.style));
    if (text.style == TextStyle::Title)
        gtk_widget_add_css_class(widget, "about-name");
    if (text.colour == TextColour::Secondary)
        gtk_widget_add_css_class(widget, "dim-label");
    if (text.face == TextFace::MonospacedOnTint) {
        // The tint hugs the text, so this one keeps its natural width.
        gtk_widget_add_css_class(widget, "monospace");
        gtk_widget_add_css_class(widget, "about-shortcut");
        gtk_widget_set_halign(widget, GTK_ALIGN_CENTER);
        return widget;
    }
    // Without a margin the text is centred and limited by kLineChars. With one it fills what the
    // margins leave: a margin of 20 in a column 300 wide leaves 260.
    if (text.horizontalMargin <= 0)
        return wrapping(widget, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(widget, pixels(text.horizontalMargin));
    gtk_widget_set_margin_end(widget, pixels(text.horizontalMargin));
    return wrapping(widget, GTK_ALIGN_FILL);
}

} // namespace

// Builds the whole window once, without showing it; present() does that. GTK owns the first
// reference to a new toplevel, so window_ retains one of its own, while the new style provider
// already belongs to the caller and is adopted.
GtkAboutWindow::GtkAboutWindow(GtkApplication* application, const AboutContent& content, GtkWindow* owner, Log& log)
    : window_(retain(GTK_WINDOW(gtk_window_new())))
    , style_(adopt(gtk_css_provider_new()))
    , log_(log)
{
    loadStyleSheet(style_.get(), kStyleSheet);
    // The provider applies to the whole display, not just this window. The rules are therefore
    // scoped under the class added to the window below, and the destructor has to remove the
    // provider again.
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_.get())),
                                               GTK_STYLE_PROVIDER(style_.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    gtk_window_set_application(window_.get(), application);
    gtk_window_set_title(window_.get(), content.title.c_str());
    gtk_window_set_resizable(window_.get(), FALSE);
    // A window with an owner gets no minimise button from GTK's own title bar,
    // and window managers treat it as a dialog over the owner.
    if (owner)
        gtk_window_set_transient_for(window_.get(), owner);
    // Closing only hides the window, so the same object can be presented again with its contents
    // intact.
    gtk_window_set_hide_on_close(window_.get(), TRUE);
    gtk_widget_add_css_class(GTK_WIDGET(window_.get()), "tarnwick-about");
    // Escape and Ctrl+W close it, as they close a dialog on these desktops.
    GtkEventController* keys = gtk_shortcut_controller_new();
    // The bar in the trigger string separates alternatives, so either key runs the window's
    // built-in close action and ends in the same hiding as the title bar's button. The controller
    // takes over the shortcut, and the window takes over the controller.
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
                                         gtk_shortcut_new(gtk_shortcut_trigger_parse_string("Escape|<Control>w"),
                                                          gtk_named_action_new("window.close")));
    gtk_widget_add_controller(GTK_WIDGET(window_.get()), keys);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, pixels(content.spacing));
    const int width = pixels(content.contentSize.width);
    const int padding = pixels(content.verticalPadding);
    // Margins come on top of a size request, so both paddings are taken off first: a height of 400
    // with a padding of 20 requests 360, and the margins bring it back to 400. The request is a
    // minimum, so taller contents still make the column grow.
    gtk_widget_set_size_request(column, width, pixels(content.contentSize.height) - 2 * padding);
    gtk_widget_set_margin_top(column, padding);
    gtk_widget_set_margin_bottom(column, padding);
    for (const AboutElement& element : content.elements) {
        // build() gives null for an icon that could not be read; that element is skipped.
        if (GtkWidget* child = build(element))
            gtk_box_append(GTK_BOX(column), child);
    }
    gtk_window_set_child(window_.get(), column);
    gtk_window_set_default_size(window_.get(), width, pixels(content.contentSize.height));
}

// The provider is taken off the display first, as it would otherwise go on applying there. Hiding
// on close does not affect gtk_window_destroy(), which really ends the window; window_ then drops
// its own reference.
GtkAboutWindow::~GtkAboutWindow()
{
    gtk_style_context_remove_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_.get())),
                                                  GTK_STYLE_PROVIDER(style_.get()));
    gtk_window_destroy(window_.get());
}

// Turns one element into a widget, choosing the branch by the type the variant holds. Groups call
// back into this method for their children, so they can nest to any depth. The result is not yet
// owned by anyone; the box it is appended to takes it over.
GtkWidget* GtkAboutWindow::build(const AboutElement& element)
{
    return std::visit(
        [this](const auto& value) -> GtkWidget* {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, AboutImage>) {
                // The icon is read from the installed tree; one that does not
                // load is left out, and nothing takes its place.
                g_autoptr(GError) error = nullptr;
                g_autoptr(GdkTexture) texture = gdk_texture_new_from_filename(value.file.c_str(), &error);
                if (!texture) {
                    log_.line("❌ About window: could not read the icon " + value.file.string() + ": "
                              + describeError(error));
                    return nullptr;
                }
                GtkWidget* picture = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture));
                // The icon is stretched to exactly the requested size, whatever its proportions.
                // Being allowed to shrink lets a 512-pixel texture appear at 128, as its own size
                // would otherwise be the minimum.
                gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_FILL);
                gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
                gtk_widget_set_size_request(picture, pixels(value.size.width), pixels(value.size.height));
                gtk_widget_set_halign(picture, GTK_ALIGN_CENTER);
                return picture;
            } else if constexpr (std::is_same_v<Kind, AboutText>) {
                return label(value);
            } else if constexpr (std::is_same_v<Kind, AboutLink>) {
                // Both parts are escaped, since an ampersand in an address or a label would
                // otherwise make the markup invalid.
                g_autofree char* markup = g_markup_printf_escaped("<a href=\"%s\">%s</a>", value.target.c_str(),
                                                                  value.label.c_str());
                GtkWidget* link = gtk_label_new(nullptr);
                gtk_label_set_markup(GTK_LABEL(link), markup);
                gtk_widget_add_css_class(link, styleClass(value.style));
                // Passes this as a plain pointer, so the label must not outlive the object; the
                // destructor destroys the window that holds it.
                g_signal_connect(link, "activate-link", G_CALLBACK(onActivateLink), this);
                return wrapping(link, GTK_ALIGN_CENTER);
            } else if constexpr (std::is_same_v<Kind, AboutDivider>) {
                GtkWidget* separator = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
                gtk_widget_set_margin_start(separator, pixels(value.horizontalMargin));
                gtk_widget_set_margin_end(separator, pixels(value.horizontalMargin));
                return separator;
            } else if constexpr (std::is_same_v<Kind, AboutGroup>) {
                GtkWidget* group = gtk_box_new(GTK_ORIENTATION_VERTICAL, pixels(value.spacing));
                for (const AboutElement& child : value.children) {
                    if (GtkWidget* widget = build(child))
                        gtk_box_append(GTK_BOX(group), widget);
                }
                return group;
            } else {
                // The remaining kind is an empty box that takes up spare height. Several of them
                // share that height equally, and one inside a group makes the group expand too.
                GtkWidget* spacer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
                gtk_widget_set_vexpand(spacer, TRUE);
                return spacer;
            }
        },
        element.value);
}

// The address is the one the content gave the label; it is checked again here
// so that nothing but https reaches the desktop's handlers.
gboolean GtkAboutWindow::onActivateLink(GtkLabel* link, const char* address, gpointer data)
{
    auto* self = static_cast<GtkAboutWindow*>(data);
    // GLib gives the scheme in lower case, so HTTPS passes as well. An address without a scheme
    // gives null, which g_strcmp0 accepts and finds unequal.
    if (g_strcmp0(g_uri_peek_scheme(address), "https") != 0) {
        self->log_.line(std::string("❌ About window: refused to open ") + address);
        // TRUE tells GTK the link was handled; FALSE would let the label's default handler open
        // the address after all. The same holds when launching fails below.
        return TRUE;
    }
    g_autoptr(GdkAppLaunchContext) context = gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(link)));
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri(address, G_APP_LAUNCH_CONTEXT(context), &error))
        self->log_.line(std::string("❌ About window: could not open ") + address + ": " + describeError(error));
    return TRUE;
}

// Stays true while the window is minimised; isMinimized() tells the two apart.
bool GtkAboutWindow::isVisible() const { return gtk_widget_get_visible(GTK_WIDGET(window_.get())); }

bool GtkAboutWindow::isMinimized() const
{
    // There is no surface until the window is first realised, and a window without one counts as
    // not minimised.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
    return surface && GDK_IS_TOPLEVEL(surface)
        && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

void GtkAboutWindow::deminiaturize() { gtk_window_unminimize(window_.get()); }

void GtkAboutWindow::present() { gtk_window_present(window_.get()); }

void GtkAboutWindow::hide() { gtk_widget_set_visible(GTK_WIDGET(window_.get()), FALSE); }

void GtkAboutWindow::setTitle(const std::string& title) { gtk_window_set_title(window_.get(), title.c_str()); }

} // namespace platform::gtk
