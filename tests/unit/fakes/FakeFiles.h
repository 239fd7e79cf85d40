// Files kept in memory, with failures the test plants.
#pragma once

#include "platform/Files.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace fakes {

// Keeps files as strings in a map and answers reads and writes from it at once, on the caller's
// stack. Planted failures, refusals and sizes are looked up before the stored contents, so a test
// can force an outcome for a path whether or not a file is there. Successful writes raise a
// per-path version, from which the file stamp is made, and so a change can be noticed without
// comparing contents.
class FakeFiles final : public platform::Files {
public:
    bool exists(const std::filesystem::path& path) override { return contents.contains(path); }
    // Completes at once; what the real platform checks is planted by the test:
    // a failure, a refusal of what is not a regular file, or a reported size.
    void readFile(const std::filesystem::path& path, std::uint64_t limit, platform::ReadAs as,
                  std::function<void(platform::FileRead)> completion) override
    {
        // Logged ahead of the checks, so reads that fail or are refused are counted too.
        reads.push_back(path);
        readsAs.push_back(as);
        using Outcome = platform::FileRead::Outcome;
        // The order of these checks decides which outcome wins when several are planted for one
        // path: failure, then refusal, then size.
        if (auto failure = readFailures.find(path); failure != readFailures.end())
            return completion({.outcome = Outcome::Failed, .error = {failure->second}});
        if (auto refusal = refusals.find(path); refusal != refusals.end())
            return completion({.outcome = refusal->second});
        // A planted size matters only above the limit. With a limit of 10, a size of 11 is
        // answered as too large, while 10 falls through to the real contents.
        if (auto size = reportedSizes.find(path); size != reportedSizes.end() && size->second > limit)
            return completion({.outcome = Outcome::TooLarge, .size = size->second});
        auto found = contents.find(path);
        if (found == contents.end())
            return completion({.outcome = Outcome::Failed, .error = {"No such file or directory", "No such file or directory"}});
        if (found->second.size() > limit)
            return completion({.outcome = Outcome::TooLarge, .size = found->second.size()});
        // The limit has already been applied to the stored file, not to the PNG bytes returned
        // here. A picture therefore needs an entry in both contents and pngOf.
        if (as == platform::ReadAs::PictureAsPng) {
            auto png = pngOf.find(path);
            if (png == pngOf.end())
                return completion({.outcome = Outcome::Failed,
                                   .error = {"“" + path.filename().string() + "” is not a picture that can be read",
                                             "it is not a picture that can be read"}});
            return completion({.outcome = Outcome::Read, .contents = png->second});
        }
        completion({.outcome = Outcome::Read, .contents = found->second});
    }
    bool decodesPicture(std::string_view mediaType) override { return !undecodableTypes.contains(std::string(mediaType)); }
    platform::Result<std::string> readTextFile(const std::filesystem::path& path) override
    {
        // Adds to reads but not to readsAs, so the two lists stop matching by index once both
        // kinds of read are used.
        reads.push_back(path);
        if (auto failure = readFailures.find(path); failure != readFailures.end())
            return platform::Error {failure->second};
        auto found = contents.find(path);
        if (found == contents.end())
            return platform::Error {"No such file or directory"};
        return found->second;
    }
    std::string displayName(const std::filesystem::path& path) override
    {
        auto planted = displayNames.find(path);
        return planted != displayNames.end() ? planted->second : path.filename().string();
    }
    std::optional<platform::Error> writeFile(const std::filesystem::path& path, std::string_view bytes) override
    {
        // A planted failure returns before anything changes: the old contents, the version and the
        // list of writes all stay as they were.
        if (auto failure = writeFailures.find(path); failure != writeFailures.end())
            return failure->second;
        contents[path] = std::string(bytes);
        // A path without a version starts at 0, so its first write makes it 1.
        ++versions[path];
        writes.push_back(path);
        return std::nullopt;
    }
    std::optional<std::string> fileStamp(const std::filesystem::path& path) override
    {
        if (!contents.contains(path))
            return std::nullopt;
        // A file planted directly in contents has no version yet and is stamped v0; after one
        // write the stamp is v1.
        return "v" + std::to_string(versions[path]);
    }
    std::optional<std::filesystem::path> stateDirectory() override { return state; }

    // Another program's write: a new version of the file.
    void changeBehindTheAppsBack(const std::filesystem::path& path, std::string text)
    {
        // Left out of writes, so a test can tell the app's own saves from this change.
        contents[path] = std::move(text);
        ++versions[path];
    }

    std::map<std::filesystem::path, std::string> contents;
    std::map<std::filesystem::path, std::string> readFailures;
    std::map<std::filesystem::path, platform::FileRead::Outcome> refusals;
    std::map<std::filesystem::path, std::uint64_t> reportedSizes;
    std::map<std::filesystem::path, std::string> displayNames;
    // What the platform decodes a picture file to, as PNG bytes.
    std::map<std::filesystem::path, std::string> pngOf;
    // Media types the platform has no decoder for.
    std::set<std::string> undecodableTypes;
    std::map<std::filesystem::path, platform::Error> writeFailures;
    std::vector<std::filesystem::path> reads;
    std::vector<platform::ReadAs> readsAs;
    std::vector<std::filesystem::path> writes;
    std::map<std::filesystem::path, int> versions;
    // Reset this to act as a platform that offers no state directory.
    std::optional<std::filesystem::path> state = std::filesystem::path("/state/tarnwick");
};

} // namespace fakes
