// Kept files in memory: each write is recorded, and finishes when the test
// says so.
#pragma once

#include "platform/KeptFiles.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fakes {

class FakeKeptFiles final : public platform::KeptFiles {
public:
    struct Write {
        std::string name;
        std::string bytes;
        bool finished = false;
        bool abandoned = false;
        std::function<void(std::optional<platform::Error>)> completion;
    };

    std::optional<std::filesystem::path> folder() override { return std::filesystem::path("/data/tarnwick/kept"); }

    platform::Result<std::unique_ptr<platform::KeptWrite>> beginWrite(std::string_view name) override
    {
        if (beginFailure)
            return *beginFailure;
        auto write = std::make_shared<Write>();
        write->name = std::string(name);
        writes.push_back(write);
        return std::unique_ptr<platform::KeptWrite>(std::make_unique<Handle>(writes.back()));
    }

    // Ends the write's finish as the disk would: in place, or failed.
    void complete(std::size_t index, std::optional<platform::Error> error = std::nullopt)
    {
        Write& write = *writes.at(index);
        if (!error)
            kept[write.name] = write.bytes;
        auto completion = std::move(write.completion);
        write.completion = nullptr;
        completion(std::move(error));
    }

    std::map<std::string, std::string> kept;
    std::vector<std::shared_ptr<Write>> writes;
    std::optional<platform::Error> beginFailure;

private:
    struct Handle final : platform::KeptWrite {
        explicit Handle(std::shared_ptr<Write> w) : write(std::move(w)) {}
        ~Handle() override
        {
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
