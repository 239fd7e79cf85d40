// The main screen's usable area from GDK.
#pragma once

#include "platform/Screens.h"

namespace platform::gtk {

class GtkScreens final : public Screens {
public:
    std::optional<Size> mainScreenVisibleSize() override;
};

} // namespace platform::gtk
