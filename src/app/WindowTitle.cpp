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
    // C0 controls, DEL and the C1 controls (U+0080 to U+009F, two bytes in
    // UTF-8, among them the one-character escape sequence introducer) would
    // reach terminals and window lists that read the title as they are.
    std::string title;
    for (std::size_t i = 0; i < pageTitle.size(); ++i) {
        const auto byte = static_cast<unsigned char>(pageTitle[i]);
        if (byte == 0xC2 && i + 1 < pageTitle.size() && static_cast<unsigned char>(pageTitle[i + 1]) <= 0x9F
            && static_cast<unsigned char>(pageTitle[i + 1]) >= 0x80) {
            title += ' ';
            ++i;
            continue;
        }
        title += byte < 0x20 || byte == 0x7f ? ' ' : pageTitle[i];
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
