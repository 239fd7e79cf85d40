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
        // The file's stamp when the app last read or wrote it.
        std::string stamp;
    };

    explicit DocumentFiles(platform::Services& services);

    // Remembers the file with its stamp as it is now (a file remembered before
    // keeps its token) and returns the token the page may name it by.
    std::string remember(const std::filesystem::path& path);
    std::optional<Entry> find(std::string_view token);

private:
    void load();
    void store();

    platform::Services& services_;
    // Oldest first; remembered between runs, so that a document the page
    // restores at the next start still knows its file.
    std::vector<Entry> entries_;
    bool loaded_ = false;
};

} // namespace files
