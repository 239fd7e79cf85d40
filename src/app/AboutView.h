// The About window's content: icon, name, version, credits, shortcut, origin, disclaimer.
#pragma once

#include "platform/AboutContent.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>

namespace app {

inline constexpr platform::Size kAboutWindowSize {400, 550};
// Translated where it is shown.
inline constexpr const char* kAboutWindowTitle = "About Tarnwick";
// The 128 px application icon, in the bundle's resources folder.
inline constexpr const char* kAboutIconFile = "tarnwick.png";

// "Version <short> (<bundle>)" when the info dictionary has both values as
// strings; nothing when either is missing or of another kind, or there is no
// dictionary.
std::optional<std::string> aboutVersionLine(const std::optional<platform::Value>& info);

// True for an absolute https address with a host and no spaces or controls.
bool isHttpsAddress(const std::string& address);

// Holds no state: each build reads the icon, the info dictionary and the
// product metadata afresh.
class AboutView {
public:
    struct Sources {
        std::optional<platform::Value> info;
        std::optional<std::filesystem::path> icon;
        // The global shortcut as the desktop names its keys.
        std::string shortcutLabel = {};
    };

    // The info dictionary, and the icon if the resources folder has it.
    static Sources read(platform::Bundle& bundle);

    // The elements top to bottom. A metadata text that is missing or not a
    // string, or a link target that is not https, leaves its element out with
    // a log line.
    static platform::AboutContent body(const Sources& sources, platform::Log& log);
};

} // namespace app
