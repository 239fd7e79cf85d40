// The installed tree the program runs from: its resources and info dictionary.
#pragma once

#include "platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class Bundle {
public:
    virtual ~Bundle() = default;
    // The reverse-DNS application id, or nothing when the build has none.
    virtual std::optional<std::string> bundleIdentifier() = 0;
    // <prefix>/share/tarnwick beside <prefix>/bin/tarnwick, or nothing.
    virtual std::optional<std::filesystem::path> resourcesDirectory() = 0;
    // The info dictionary read from the resources folder, or nothing when it is
    // missing or does not parse as a JSON object.
    virtual std::optional<Value> infoDictionary() = 0;
};

} // namespace platform
