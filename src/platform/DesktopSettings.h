// The desktop's settings that the editor's interface follows: contrast,
// motion and text size, and the user's languages.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct Appearance {
    bool highContrast = false;
    bool reducedMotion = false;
    // The desktop's text size against its default (1 is the default).
    double textScale = 1;
    bool operator==(const Appearance&) const = default;
};

class DesktopSettings {
public:
    virtual ~DesktopSettings() = default;
    // The settings as the desktop has them now; read once the display is open.
    virtual Appearance appearance() = 0;
    // onChange runs on the main loop each time one of them changes, with all
    // of them as they are then. A later call replaces the earlier watcher.
    virtual void watchAppearance(std::function<void(const Appearance&)> onChange) = 0;
    // The user's languages, most wanted first, as the C library's message
    // catalogues read them ("de_DE.UTF-8", "de", "C").
    virtual std::vector<std::string> languages() = 0;
};

} // namespace platform
