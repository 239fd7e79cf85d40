// The About window: a fixed-size GTK window built from the About content.
#pragma once

#include "platform/AboutContent.h"
#include "platform/Log.h"
#include "platform/Window.h"
#include "platform/gtk/GObjectPtr.h"

#include <gtk/gtk.h>

namespace platform::gtk {

// Shows the About content in a GTK window that is built once and then only shown and hidden. The
// constructor passes each element to build(), and link clicks return through onActivateLink with
// the object as data. The log is borrowed and must outlive the window.
class GtkAboutWindow final : public Window {
public:
    GtkAboutWindow(GtkApplication* application, const AboutContent& content, GtkWindow* owner, Log& log);
    ~GtkAboutWindow() override;

    bool isVisible() const override;
    bool isMinimized() const override;
    void deminiaturize() override;
    void present() override;
    void hide() override;
    void setTitle(const std::string& title) override;

private:
    GtkWidget* build(const AboutElement& element);
    static gboolean onActivateLink(GtkLabel*, const char* address, gpointer data);

    GObjectPtr<GtkWindow> window_;
    GObjectPtr<GtkCssProvider> style_;
    Log& log_;
};

} // namespace platform::gtk
