// The letter and digit keys by their XKB position.
#include "platform/KeyGrab.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {

namespace {

// As a US layout names them, which is what the portal's trigger syntax and
// the desktop's key labels mean by a key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kKeyNames {{
    {"AE01", "1"}, {"AE02", "2"}, {"AE03", "3"}, {"AE04", "4"}, {"AE05", "5"}, {"AE06", "6"},
    {"AE07", "7"}, {"AE08", "8"}, {"AE09", "9"}, {"AE10", "0"}, {"AD01", "q"}, {"AD02", "w"},
    {"AD03", "e"}, {"AD04", "r"}, {"AD05", "t"}, {"AD06", "y"}, {"AD07", "u"}, {"AD08", "i"},
    {"AD09", "o"}, {"AD10", "p"}, {"AC01", "a"}, {"AC02", "s"}, {"AC03", "d"}, {"AC04", "f"},
    {"AC05", "g"}, {"AC06", "h"}, {"AC07", "j"}, {"AC08", "k"}, {"AC09", "l"}, {"AB01", "z"},
    {"AB02", "x"}, {"AB03", "c"}, {"AB04", "v"}, {"AB05", "b"}, {"AB06", "n"}, {"AB07", "m"},
}};

} // namespace

std::string_view usLayoutKey(std::string_view keyName)
{
    const auto key = std::find_if(kKeyNames.begin(), kKeyNames.end(),
                                  [&](const auto& entry) { return entry.first == keyName; });
    return key == kKeyNames.end() ? std::string_view() : key->second;
}

} // namespace platform
