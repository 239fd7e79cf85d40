// Files kept in memory, with failures the test plants.
#pragma once

#include "platform/Files.h"

#include <map>
#include <string>
#include <vector>

namespace fakes {

class FakeFiles final : public platform::Files {
public:
    bool exists(const std::filesystem::path& path) override { return contents.contains(path); }
    platform::Result<platform::Bytes> readFile(const std::filesystem::path& path) override
    {
        platform::Result<std::string> text = readTextFile(path);
        if (auto* error = std::get_if<platform::Error>(&text))
            return *error;
        const std::string& found = std::get<std::string>(text);
        return platform::Bytes(found.begin(), found.end());
    }
    // Text checks are the real platform's; a test plants a read failure instead.
    platform::Result<std::string> readTextFile(const std::filesystem::path& path) override
    {
        reads.push_back(path);
        if (auto failure = readFailures.find(path); failure != readFailures.end())
            return platform::Error {failure->second};
        auto found = contents.find(path);
        if (found == contents.end())
            return platform::Error {"No such file or directory"};
        return found->second;
    }
    std::optional<platform::Error> writeFile(const std::filesystem::path& path, std::string_view bytes) override
    {
        if (auto failure = writeFailures.find(path); failure != writeFailures.end())
            return failure->second;
        contents[path] = std::string(bytes);
        ++versions[path];
        writes.push_back(path);
        return std::nullopt;
    }
    std::optional<std::string> fileStamp(const std::filesystem::path& path) override
    {
        if (!contents.contains(path))
            return std::nullopt;
        return "v" + std::to_string(versions[path]);
    }
    std::optional<std::filesystem::path> stateDirectory() override { return state; }

    // Another program's write: a new version of the file.
    void changeBehindTheAppsBack(const std::filesystem::path& path, std::string text)
    {
        contents[path] = std::move(text);
        ++versions[path];
    }

    std::map<std::filesystem::path, std::string> contents;
    std::map<std::filesystem::path, std::string> readFailures;
    std::map<std::filesystem::path, platform::Error> writeFailures;
    std::vector<std::filesystem::path> reads;
    std::vector<std::filesystem::path> writes;
    std::map<std::filesystem::path, int> versions;
    std::optional<std::filesystem::path> state = std::filesystem::path("/state/tarnwick");
};

} // namespace fakes
