// What the page hears of the desktop: its appearance settings and the user's
// languages, at the start of every load and again when a setting changes.
#pragma once

#include "platform/DesktopSettings.h"
#include "platform/Services.h"
#include "platform/WebView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace webhost {

// A C library locale name ("de_DE.UTF-8", "sr_RS@latin") as the page's
// language tag ("de-DE", "sr-RS"); nothing for "C", "POSIX" and for names
// that are not made of letters, digits and the locale's own separators.
std::optional<std::string> pageLanguageTag(const std::string& locale);

// {"highContrast":true,"reducedMotion":false,"textScale":1.25}; the text scale
// kept within what desktops offer (0.5 to 3), 1 when it is not a number.
std::string appearanceJson(const platform::Appearance& appearance);

// "window.tarnwickDesktop = {...};": the appearance and the languages (tags,
// without repeats) for the page to read before its modules start.
std::string desktopStartScript(const platform::Appearance& appearance, const std::vector<std::string>& locales);

// Keeps the page up to date with the desktop: each change of the appearance
// is logged, becomes the start script of later loads and reaches the loaded
// page through window.handleNativeAppearance.
void followDesktopSettings(platform::Services& services, const std::shared_ptr<platform::WebView>& view);

} // namespace webhost
