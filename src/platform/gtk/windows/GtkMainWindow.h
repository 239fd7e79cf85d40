// The application's main window, hosting the web view.
#pragma once

#include "platform/Window.h"
#include "platform/gtk/GObjectPtr.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>

namespace platform::gtk {

class GtkMainWindow final : public Window {
public:
    GtkMainWindow(GtkApplication* application, MainWindowSettings settings, GtkWidget* content);
    ~GtkMainWindow() override;

    bool isVisible() const override;
    bool isMinimized() const override;
    void deminiaturize() override;
    void present() override;
    void hide() override;
    void setTitle(const std::string& title) override;

    GtkWindow* window() const { return window_.get(); }

private:
    // Fits the content's minimum and its wanted size to the work area less
    // a frame (title bar and border) of this size.
    void applyMinimum(int frameWidth, int frameHeight);

    void addKeys();

    static gboolean onCloseRequest(GtkWindow*, gpointer data);
    static gboolean onFirstFrames(GtkWidget* content, GdkFrameClock*, gpointer data);

    GObjectPtr<GtkWindow> window_;
    GtkWidget* content_;
    std::function<bool()> shouldClose_;
    Size minimum_;
    Size wanted_;
    std::optional<Size> workArea_;
    gulong closeHandler_ = 0;
    int contentWidth_ = 0;
    int contentHeight_ = 0;
    // The pending present of a window hidden to be mapped anew.
    guint remapSource_ = 0;
    int sizeCorrections_ = 0;
    int correctedFromWidth_ = 0;
    int correctedFromHeight_ = 0;
    int framesWaited_ = 0;
};

} // namespace platform::gtk
