// Sizing of the main window from the main screen's visible frame.
#include "app/WindowSizing.h"

#include <algorithm>

namespace app {

platform::Size mainWindowContentSize(std::optional<platform::Size> screenForWidth,
                                     std::optional<platform::Size> screenForHeight)
{
    constexpr double kScreenShare = 0.9;
    return {
        screenForWidth ? std::max(screenForWidth->width * kScreenShare, kMainWindowMinimumSize.width)
                       : kMainWindowSizeWithoutScreen.width,
        screenForHeight ? std::max(screenForHeight->height * kScreenShare, kMainWindowMinimumSize.height)
                        : kMainWindowSizeWithoutScreen.height,
    };
}

} // namespace app
