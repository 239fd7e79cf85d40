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
    // The cause alone in words ("No space left on device"), with no path in
    // it, fit to show in the page; empty when the platform gives none.
    std::string reason = {};
};

template <typename T>
using Result = std::variant<T, Error>;

class Files {
public:
    virtual ~Files() = default;
    virtual bool exists(const std::filesystem::path& path) = 0;
    // Reads the whole file.
    virtual Result<Bytes> readFile(const std::filesystem::path& path) = 0;
    // Reads the whole file as UTF-8 text, unchanged; bytes that are not valid
    // UTF-8 are a failure like any other.
    virtual Result<std::string> readTextFile(const std::filesystem::path& path) = 0;
    // Replaces the file with the bytes (mode 0644) through a temporary file
    // renamed over it, so that a failure leaves any earlier file intact and no
    // temporary file behind, and a symlink at the path is replaced, not
    // followed; nothing on success.
    virtual std::optional<Error> writeFile(const std::filesystem::path& path,
                                           std::string_view bytes) = 0;
    // What tells one version of the file from another (its modification time
    // and size), or nothing when there is no file at the path.
    virtual std::optional<std::string> fileStamp(const std::filesystem::path& path) = 0;
    // The folder, made if need be, where the application keeps what it must
    // remember between runs; nothing if it cannot be made.
    virtual std::optional<std::filesystem::path> stateDirectory() = 0;
};

} // namespace platform
