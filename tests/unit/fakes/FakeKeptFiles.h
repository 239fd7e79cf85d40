// Kept files in memory: each write is recorded, and finishes when the test
// says so.
#pragma once

#include "platform/KeptFiles.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fakes {

// Splits a kept write into steps: beginWrite hands out a handle that appends to a shared Write,
// finish stores the callback, and complete puts the bytes into kept and runs it. readPart looks
// only in kept, so a write still waiting cannot be read. The list and the handle share each Write,
// so its record outlives the handle. complete must follow finish, as there is no callback to run
// before that.
class FakeKeptFiles final : public platform::KeptFiles {
public:
    struct Write {
        std::string name;
        std::string bytes;
        bool finished = false;
        bool abandoned = false;
        std::function<void(std::optional<platform::Error>)> completion;
    };

    platform::Result<std::unique_ptr<platform::KeptWrite>> beginWrite(std::string_view name) override
    {
        if (beginFailure)
            return *beginFailure;
        auto write = std::make_shared<Write>();
        write->name = std::string(name);
        writes.push_back(write);
        return std::unique_ptr<platform::KeptWrite>(std::make_unique<Handle>(writes.back()));
    }

    // Reads what is kept at once; a part ends on a whole character as the
    // real one does, so tests can read in small parts.
    void readPart(std::string_view name, std::uint64_t offset, std::size_t maxBytes, std::uint64_t,
                  std::function<void(platform::Result<std::optional<platform::KeptPart>>)> completion) override
    {
        ++reads;
        if (readFailure)
            return completion(*readFailure);
        auto found = kept.find(std::string(name));
        if (found == kept.end())
            return completion(std::optional<platform::KeptPart>());
        const std::string& text = found->second;
        // The smaller of maxBytes and partBytes caps the part: at offset 3 with a cap of 4, a text
        // of 5 bytes ends at 5, not 7.
        std::size_t end = std::min<std::size_t>(text.size(), offset + std::min(maxBytes, partBytes));
        // Steps back over UTF-8 continuation bytes. For "aé" with a cap of 2, end goes from 2 to 1
        // and the next part starts at é. The cap must fit a whole character, or the part comes out
        // empty.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        completion(std::optional<platform::KeptPart>(platform::KeptPart {text.substr(offset, end - offset), end, end >= text.size()}));
    }

    // Ends the write's finish as the disk would: in place, or failed.
    void complete(std::size_t index, std::optional<platform::Error> error = std::nullopt)
    {
        Write& write = *writes.at(index);
        if (!error)
            kept[write.name] = write.bytes;
        // Taken out and cleared before the call, so the record no longer holds the callback while
        // it runs, and it can run only once.
        auto completion = std::move(write.completion);
        write.completion = nullptr;
        completion(std::move(error));
    }

    std::map<std::string, std::string> kept;
    std::vector<std::shared_ptr<Write>> writes;
    std::optional<platform::Error> beginFailure;
    std::optional<platform::Error> readFailure;
    std::size_t partBytes = 8 << 20;
    int reads = 0;

private:
    struct Handle final : platform::KeptWrite {
        explicit Handle(std::shared_ptr<Write> w) : write(std::move(w)) {}
        ~Handle() override
        {
            // Dropping the handle after finish is normal and leaves the write waiting for
            // complete.
            if (!write->finished)
                write->abandoned = true;
        }
        void append(std::string bytes) override { write->bytes += bytes; }
        void finish(std::function<void(std::optional<platform::Error>)> completion) override
        {
            write->finished = true;
            write->completion = std::move(completion);
        }
        std::shared_ptr<Write> write;
    };
};

} // namespace fakes
