// The installed tree, found beside the executable.
#pragma once

#include "platform/Bundle.h"

namespace platform::gtk {

class GtkBundle final : public Bundle {
public:
    std::optional<std::string> bundleIdentifier() override;
    std::optional<std::filesystem::path> resourcesDirectory() override;
    std::optional<Value> infoDictionary() override;
};

// Converts parsed JSON text into a Value; nothing if it does not parse.
std::optional<Value> parseJsonValue(const std::string& text);

} // namespace platform::gtk
