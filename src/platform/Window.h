// A top-level window of the application.
#pragma once

#include "platform/Screens.h"

#include <functional>
#include <optional>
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
    virtual void setTitle(const std::string& title) = 0;
};

struct MainWindowSettings {
    std::string title;
    Size contentSize;
    Size contentMinimumSize;
    // The whole window, title bar included, stays within this where it is
    // given: the minimum and the first size of the content give way to it.
    std::optional<Size> workArea;
    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> shouldClose;
};

} // namespace platform
