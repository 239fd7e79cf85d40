// The files that the document has been opened from or saved to, each known to
// the page only by a token of its own.
#pragma once

#include "platform/Services.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

class DocumentFiles {
public:
    struct Entry {
        std::string token;
        std::filesystem::path path;
        // The file's stamp when the app last read or wrote it, as stampText
        // gives it (or as an earlier version of the app kept it).
        std::string stamp;
    };

    explicit DocumentFiles(platform::Services& services);

    // Remembers the file with the stamp of the version the app read or wrote
    // (a file remembered before keeps its token) and returns the token the
    // page may name it by.
    std::string remember(const std::filesystem::path& path, const std::optional<platform::FileStamp>& stamp);
    std::optional<Entry> find(std::string_view token);
    // The token of a file the page is only shown (a recent project): the one
    // it has when it is remembered already, its stamp untouched; otherwise it
    // is remembered without a stamp, so that nothing is saved over it by that
    // token before it is opened.
    std::string tokenFor(const std::filesystem::path& path);

private:
    void load();
    void store();

    platform::Services& services_;
    // Oldest first; remembered between runs, so that a document the page
    // restores at the next start still knows its file.
    std::vector<Entry> entries_;
    bool loaded_ = false;
};

// The stamp as the state file keeps it: device, inode, size, modification and
// change time, in decimal, each followed by a colon but the last.
std::string stampText(const platform::FileStamp& stamp);

// Whether the file as it is now is the version whose stamp was kept. A stamp
// of the earlier form, "seconds:microseconds/size" (the modification time and
// the size alone), is compared by what it holds; an empty or unreadable one
// matches nothing.
bool stampMatches(std::string_view kept, const platform::FileStamp& now);

} // namespace files
