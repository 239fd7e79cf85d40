// The main window's size, taken from the screen it opens on.
#pragma once

#include "platform/Screens.h"

#include <optional>

namespace app {

inline constexpr platform::Size kMainWindowMinimumSize {800, 800};
inline constexpr platform::Size kMainWindowSizeWithoutScreen {1400, 900};

// 90 % of the visible frame in each dimension, never below the minimum; the
// fixed size when there is no screen. Width and height are read from separate
// queries of the screen, as a screen can change between them.
platform::Size mainWindowContentSize(std::optional<platform::Size> screenForWidth,
                                     std::optional<platform::Size> screenForHeight);

} // namespace app
