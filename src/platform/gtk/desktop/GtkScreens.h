// The main screen's size from GDK, for displays that tell nothing more.
#pragma once

#include "platform/Screens.h"

namespace platform::gtk {

class GtkScreens final : public Screens {
public:
    std::optional<Size> mainScreenVisibleSize() override;
    // The monitor less room for panels that the desktop does not report.
    std::optional<Size> mainScreenWorkArea() override;
};

} // namespace platform::gtk
