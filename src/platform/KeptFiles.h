// Files of the app's own that keep the page's document between runs: each is
// replaced whole and atomically, written off the main loop.
#pragma once

#include "platform/Files.h"

#include <cstdint>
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

// A piece of a kept file read as text: whole characters only, so the next
// piece starts at next.
struct KeptPart {
    std::string text;
    std::uint64_t next = 0;
    bool last = false;
};

class KeptFiles {
public:
    virtual ~KeptFiles() = default;
    // Starts replacing the kept file of that plain name (no folder in it).
    virtual Result<std::unique_ptr<KeptWrite>> beginWrite(std::string_view name) = 0;
    // Reads up to maxBytes of the kept file from offset, after the writes
    // already asked, off the main loop: only a regular file of at most limit
    // bytes, and only UTF-8 text. The completion runs later on the main loop
    // with the part, nothing when there is no such file, or the failure.
    virtual void readPart(std::string_view name, std::uint64_t offset, std::size_t maxBytes, std::uint64_t limit,
                          std::function<void(Result<std::optional<KeptPart>>)> completion) = 0;
};

} // namespace platform
