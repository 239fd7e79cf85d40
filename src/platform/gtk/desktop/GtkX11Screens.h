// The main screen's usable area on an X11 display: the primary monitor's work area.
#pragma once

#include "platform/Screens.h"

namespace platform::gtk {

class GtkX11Screens final : public Screens {
public:
    std::optional<Size> mainScreenVisibleSize() override;
};

} // namespace platform::gtk
