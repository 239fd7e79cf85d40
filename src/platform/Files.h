// Whole-file reads and writes, with the platform's description of a failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

// A platform failure described as the platform renders it.
struct Error {
    std::string description;
};

template <typename T>
using Result = std::variant<T, Error>;

class Files {
public:
    virtual ~Files() = default;
    virtual bool exists(const std::filesystem::path& path) = 0;
    // Reads the whole file.
    virtual Result<Bytes> readFile(const std::filesystem::path& path) = 0;
    // Replaces the file with the bytes so that a failure leaves any earlier file
    // intact; nothing on success.
    virtual std::optional<Error> writeFile(const std::filesystem::path& path,
                                           std::string_view bytes) = 0;
};

} // namespace platform
