// The main window's title.
#include "app/WindowTitle.h"

namespace app {

namespace {

// Long enough for any document name a person would give; a window manager
// shows far less.
constexpr std::size_t kMaxTitleBytes = 200;

} // namespace

// The title comes from the page; only its characters are changed here, never
// its meaning.
std::string mainWindowTitle(std::string_view pageTitle)
{
    std::string title;
    for (char c : pageTitle) {
        const auto byte = static_cast<unsigned char>(c);
        title += byte < 0x20 || byte == 0x7f ? ' ' : c;
    }
    const std::size_t first = title.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string(kApplicationTitle);
    title = title.substr(first, title.find_last_not_of(' ') - first + 1);
    if (title.size() > kMaxTitleBytes) {
        std::size_t cut = kMaxTitleBytes;
        // Never in the middle of a character: back to the start of one.
        while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80)
            --cut;
        title = title.substr(0, cut) + "…";
    }
    if (!title.ends_with(kApplicationTitle))
        title += " — " + std::string(kApplicationTitle);
    return title;
}

} // namespace app
