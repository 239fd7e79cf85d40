// Whole-file reads and writes, with the platform's description of a failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// What a bounded read of a whole file found.
struct FileRead {
    enum class Outcome {
        Read,
        // Refused before a byte was read: only regular files are read.
        Folder,
        NotRegularFile,
        // Larger than the limit: size is what the file reports, or 0 when it
        // grew past the limit while it was read.
        TooLarge,
        // Could not be opened or read, or (for text) is not UTF-8.
        Failed,
    };
    Outcome outcome = Outcome::Failed;
    // The whole file, for Read.
    std::string contents = {};
    std::uint64_t size = 0;
    Error error = {};
};

// PictureAsPng decodes the file as a picture and gives its pixels as PNG bytes
// (a picture that does not decode is a failure).
enum class ReadAs { Bytes, Utf8Text, PictureAsPng };

class Files {
public:
    virtual ~Files() = default;
    virtual bool exists(const std::filesystem::path& path) = 0;
    // Reads the whole file off the main loop, so that nothing the disk or a
    // device does can stall it. Only a regular file is read (a symlink is
    // followed), and only when it holds at most limit bytes, checked before
    // and while reading. As Utf8Text, bytes that are not valid UTF-8 are a
    // failure like any other. The completion runs later on the main loop.
    virtual void readFile(const std::filesystem::path& path, std::uint64_t limit, ReadAs as,
                          std::function<void(FileRead)> completion) = 0;
    // Whether a picture of the media type decodes here for PictureAsPng.
    virtual bool decodesPicture(std::string_view mediaType) = 0;
    // Reads a small file of the app's own (its state) at once, as UTF-8 text.
    virtual Result<std::string> readTextFile(const std::filesystem::path& path) = 0;
    // The file's name as a person reads it: valid UTF-8 whatever the bytes of
    // the name, for text shown to the user or handed to the page.
    virtual std::string displayName(const std::filesystem::path& path) = 0;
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
