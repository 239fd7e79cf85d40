// Files of the app's own that keep the page's document between runs: each is
// replaced whole and atomically, written off the main loop.
#pragma once

#include "platform/Files.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One replacement of a kept file: its bytes are appended in order, then
// finish puts them in place at once. Destroyed before it finishes, it is
// abandoned: the kept file stays as it was and no temporary file is left.
class KeptWrite {
public:
    virtual ~KeptWrite() = default;
    // Queued for the writer; returns at once.
    virtual void append(std::string bytes) = 0;
    // Once every byte is on disk, the kept file is replaced by them; the
    // completion runs later on the main loop with nothing, or the failure
    // (the kept file then unchanged).
    virtual void finish(std::function<void(std::optional<Error>)> completion) = 0;
};

class KeptFiles {
public:
    virtual ~KeptFiles() = default;
    // The folder that holds the kept files, made if need be; nothing if it
    // cannot be made.
    virtual std::optional<std::filesystem::path> folder() = 0;
    // Starts replacing the kept file of that plain name (no folder in it).
    virtual Result<std::unique_ptr<KeptWrite>> beginWrite(std::string_view name) = 0;
};

} // namespace platform
