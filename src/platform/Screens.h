// The screens the main window can appear on.
#pragma once

#include <optional>

namespace platform {

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

class Screens {
public:
    virtual ~Screens() = default;
    // The usable area of the main screen (primary monitor, else the first one,
    // less panels and docks), or nothing when there is no screen at all.
    virtual std::optional<Size> mainScreenVisibleSize() = 0;
    // The room a whole window may take on the main screen, title bar
    // included: the visible size where the desktop reports its panels.
    virtual std::optional<Size> mainScreenWorkArea() { return mainScreenVisibleSize(); }
};

} // namespace platform
