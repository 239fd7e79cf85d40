// The application's main window, hosting the web view.
#pragma once

#include "platform/Window.h"
#include "platform/gtk/GObjectPtr.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace platform::gtk {

class KWinActivation;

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
    // Shows the window in the state it had when it was hidden.
    void showAsLeft(guint32 time, const std::string& token);
    // Raises a shown window without an activation token: hidden and shown
    // again shortly, which the compositor takes as a new window.
    void remap();
    // Asks the desktop itself to activate the window, where it offers that;
    // false where it does not.
    bool activateThroughDesktop();
    void awaitActivation();
    void endActivation(bool active);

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
    // What the window was when it was last hidden.
    struct LeftAs {
        bool maximized = false;
        bool fullscreen = false;
    };
    std::optional<LeftAs> leftAs_;
    std::unique_ptr<KWinActivation> kwinActivation_;
    bool desktopActivationChecked_ = false;
    // An activation asked of the desktop, waiting for the window to turn active.
    bool activating_ = false;
    gulong activeHandler_ = 0;
    guint activationTimeout_ = 0;
    int sizeCorrections_ = 0;
    int correctedFromWidth_ = 0;
    int correctedFromHeight_ = 0;
    int framesWaited_ = 0;
};

} // namespace platform::gtk
