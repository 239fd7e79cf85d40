// The main window's title, from the title the editor page gives its document.
#pragma once

#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kApplicationTitle = "Tarnwick";

// The page's title ("• plan — Tarnwick") made fit for a window title: control
// characters (C0, DEL and C1) become spaces, the text is trimmed and shortened, and it always
// names the application; an empty title gives "Tarnwick".
std::string mainWindowTitle(std::string_view pageTitle);

} // namespace app
