// Whole-file reads and writes through GIO.
#pragma once

#include "platform/Files.h"

namespace platform::gtk {

// Implements the Files interface without data members of its own, so calls share no state through
// the object. Two of the reads hand their FileRead to a completion, while readOwnFile returns it
// straight to the caller. Lookups that may have no answer return an optional, and so does
// writeFile, where an empty result means there is no error to report.
class GtkFiles final : public Files {
public:
    bool exists(const std::filesystem::path& path) override;
    void readFile(const std::filesystem::path& path, std::uint64_t limit, ReadAs as,
                  std::function<void(FileRead)> completion) override;
    void readFileAndExamine(const std::filesystem::path& path, std::uint64_t limit, ReadAs as,
                            std::function<void(const std::string& contents)> examine,
                            std::function<void(FileRead)> completion) override;
    bool decodesPicture(std::string_view mediaType) override;
    FileRead readOwnFile(const std::filesystem::path& path, std::uint64_t limit) override;
    std::string displayName(const std::filesystem::path& path) override;
    std::optional<Error> writeFile(const std::filesystem::path& path, std::string_view bytes,
                                   SymlinkAtPath symlink) override;
    std::optional<FileStamp> fileStamp(const std::filesystem::path& path) override;
    std::string fileUri(const std::filesystem::path& path) override;
    std::optional<std::filesystem::path> pathFromUri(std::string_view uri) override;
    std::optional<std::filesystem::path> stateDirectory() override;
};

} // namespace platform::gtk
