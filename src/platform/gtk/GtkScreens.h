// The main screen's size from GDK, for displays that tell nothing more.
#pragma once

#include "platform/Screens.h"

namespace platform::gtk {

class GtkScreens final : public Screens {
public:
    std::optional<Size> mainScreenVisibleSize() override;
};

} // namespace platform::gtk
