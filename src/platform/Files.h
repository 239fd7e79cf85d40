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

// What tells one version of a file from another: besides its size and
// modification time, which any program can set back, the change time, the
// inode and the device, which it cannot.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    // Nanoseconds since the epoch.
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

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
        // Could not be opened or read, or (for text) is not UTF-8, or kept
        // changing while it was read.
        Failed,
    };
    Outcome outcome = Outcome::Failed;
    // The whole file, for Read.
    std::string contents = {};
    // For Read: the version the contents are of, taken from the open file
    // before and after reading it.
    FileStamp stamp = {};
    std::uint64_t size = 0;
    Error error = {};
};

// How a write treats a symlink at the path: written through to its target
// (a file the user chose), or replaced by the file (a name the page chose in
// a folder the user chose, which must not reach out of it).
enum class SymlinkAtPath { WriteThrough, Replace };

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
    // failure like any other. A file that changes while it is read is read
    // again, a few times at most. The completion runs later on the main loop.
    virtual void readFile(const std::filesystem::path& path, std::uint64_t limit, ReadAs as,
                          std::function<void(FileRead)> completion) = 0;
    // The same read; then, when the file was read, examine runs with its
    // contents off the main loop too (the read's own thread), before the
    // completion runs on the main loop: for work on large contents (inflating
    // what a file carries) that must not stall it. examine shares nothing with
    // the main loop but what it captures for the completion.
    virtual void readFileAndExamine(const std::filesystem::path& path, std::uint64_t limit, ReadAs as,
                                    std::function<void(const std::string& contents)> examine,
                                    std::function<void(FileRead)> completion)
    {
        readFile(path, limit, as, [examine = std::move(examine), completion = std::move(completion)](FileRead read) {
            if (read.outcome == FileRead::Outcome::Read)
                examine(read.contents);
            completion(std::move(read));
        });
    }
    // Whether a picture of the media type decodes here for PictureAsPng.
    virtual bool decodesPicture(std::string_view mediaType) = 0;
    // Reads a small file of the app's own (its state) at once, as it is: like
    // readFile, only a regular file of at most limit bytes, and never through
    // a symlink at the path, so nothing there can block or fill the memory.
    virtual FileRead readOwnFile(const std::filesystem::path& path, std::uint64_t limit) = 0;
    // The file's name as a person reads it: valid UTF-8 whatever the bytes of
    // the name, for text shown to the user or handed to the page.
    virtual std::string displayName(const std::filesystem::path& path) = 0;
    // Writes the bytes as the file's whole contents, keeping what the file is
    // besides them: its mode and owner carry over, a file with several hard
    // links is written in place, and a symlink is written through or replaced
    // as asked. Otherwise through a temporary file renamed over it, so that a
    // failure leaves any earlier file intact. A failure leaves no temporary
    // file and no new file behind; nothing on success. A new file gets the
    // mode the umask allows.
    virtual std::optional<Error> writeFile(const std::filesystem::path& path, std::string_view bytes,
                                           SymlinkAtPath symlink = SymlinkAtPath::WriteThrough) = 0;
    // The stamp of the file at the path (a symlink followed), or nothing when
    // there is none.
    virtual std::optional<FileStamp> fileStamp(const std::filesystem::path& path) = 0;
    // The path as a file URI and back, so that any file name, whatever its
    // bytes, can be kept as text; nothing for text that is no local file URI.
    virtual std::string fileUri(const std::filesystem::path& path) = 0;
    virtual std::optional<std::filesystem::path> pathFromUri(std::string_view uri) = 0;
    // The folder, made if need be, where the application keeps what it must
    // remember between runs; nothing if it cannot be made.
    virtual std::optional<std::filesystem::path> stateDirectory() = 0;
};

} // namespace platform
