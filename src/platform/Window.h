// A top-level window of the application.
#pragma once

#include "platform/Screens.h"

#include <functional>
#include <string>

namespace platform {

class WebView;

class Window {
public:
    virtual ~Window() = default;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual void deminiaturize() = 0;
    // Shows the window and raises it above the others, giving it focus.
    virtual void present() = 0;
    virtual void hide() = 0;
};

struct MainWindowSettings {
    std::string title;
    Size contentSize;
    Size contentMinimumSize;
    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> shouldClose;
};

} // namespace platform
