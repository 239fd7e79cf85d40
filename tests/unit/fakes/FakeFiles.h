// Files kept in memory, with failures the test plants.
#pragma once

#include "platform/Files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fakes {

// Keeps a file tree in maps keyed by path and answers each call before it returns, so nothing
// touches a disk. A test fills the public maps; reads consult the planted outcomes before the
// contents, and what writeFile stores is what later reads find. Contents and versions move
// together: writeFile and changeBehindTheAppsBack replace the text and raise the count, which
// fileStamp turns into a modification time. Paths are compared as given, so /a/./b and /a/b are
// two entries.
class FakeFiles final : public platform::Files {
public:
    bool exists(const std::filesystem::path& path) override { return contents.contains(path); }
    // Completes at once; what the real platform checks is planted by the test:
    // a failure, a refusal of what is not a regular file, or a reported size.
    void readFile(const std::filesystem::path& path, std::uint64_t limit, platform::ReadAs as,
                  std::function<void(platform::FileRead)> completion) override
    {
        // Recorded before the outcome is chosen, so failed and refused reads count too.
        // readOwnFile adds to reads but not to readsAs, so the two lists share indexes only while
        // readFile alone is used.
        reads.push_back(path);
        readsAs.push_back(as);
        using Outcome = platform::FileRead::Outcome;
        // The order decides when several outcomes are planted for one path: failure, then refusal,
        // then reported size. None of them needs the path to be in contents.
        if (auto failure = readFailures.find(path); failure != readFailures.end())
            return completion({.outcome = Outcome::Failed, .error = {failure->second}});
        if (auto refusal = refusals.find(path); refusal != refusals.end())
            return completion({.outcome = refusal->second});
        // With a limit of 100, a planted 101 ends here as TooLarge, while a planted 100 falls
        // through and the real length of the contents is checked instead.
        if (auto size = reportedSizes.find(path); size != reportedSizes.end() && size->second > limit)
            return completion({.outcome = Outcome::TooLarge, .size = size->second});
        auto found = contents.find(path);
        if (found == contents.end())
            return completion({.outcome = Outcome::Failed, .error = {"No such file or directory", "No such file or directory"}});
        if (found->second.size() > limit)
            return completion({.outcome = Outcome::TooLarge, .size = found->second.size()});
        // The limit above was applied to the stored bytes, not to the PNG. A picture therefore
        // needs an entry in contents as well as in pngOf, and its result carries no stamp.
        if (as == platform::ReadAs::PictureAsPng) {
            auto png = pngOf.find(path);
            if (png == pngOf.end())
                return completion({.outcome = Outcome::Failed,
                                   .error = {"“" + path.filename().string() + "” is not a picture that can be read",
                                             "it is not a picture that can be read"}});
            return completion({.outcome = Outcome::Read, .contents = png->second});
        }
        // fileStamp is empty only for a path that contents lacks, and found has just shown that it
        // is there.
        completion({.outcome = Outcome::Read, .contents = found->second, .stamp = *fileStamp(path)});
    }
    bool decodesPicture(std::string_view mediaType) override { return !undecodableTypes.contains(std::string(mediaType)); }
    // Takes the same steps as readFile but returns the result directly. Sizes planted in
    // reportedSizes have no effect here; only the real length is held against the limit.
    platform::FileRead readOwnFile(const std::filesystem::path& path, std::uint64_t limit) override
    {
        reads.push_back(path);
        using Outcome = platform::FileRead::Outcome;
        if (auto failure = readFailures.find(path); failure != readFailures.end())
            return {.outcome = Outcome::Failed, .error = {failure->second}};
        if (auto refusal = refusals.find(path); refusal != refusals.end())
            return {.outcome = refusal->second};
        auto found = contents.find(path);
        if (found == contents.end())
            return {.outcome = Outcome::Failed, .error = {"No such file or directory"}};
        if (found->second.size() > limit)
            return {.outcome = Outcome::TooLarge, .size = found->second.size()};
        return {.outcome = Outcome::Read, .contents = found->second, .stamp = *fileStamp(path)};
    }
    std::string displayName(const std::filesystem::path& path) override
    {
        auto planted = displayNames.find(path);
        return planted != displayNames.end() ? planted->second : path.filename().string();
    }
    std::optional<platform::Error> writeFile(const std::filesystem::path& path, std::string_view bytes,
                                             platform::SymlinkAtPath) override
    {
        // A planted failure leaves contents, versions and writes untouched, so writes lists
        // successful writes only. The failure stays until the test removes it.
        if (auto failure = writeFailures.find(path); failure != writeFailures.end())
            return failure->second;
        contents[path] = std::string(bytes);
        // A missing entry starts at 0, so the first write makes version 1. Text a test puts
        // straight into contents stays at version 0 until it is written.
        ++versions[path];
        writes.push_back(path);
        return std::nullopt;
    }
    // Each version of a file is told by its modification time alone.
    std::optional<platform::FileStamp> fileStamp(const std::filesystem::path& path) override
    {
        // Checked first because contents[path] below would create an empty file just by being
        // asked about it.
        if (!contents.contains(path))
            return std::nullopt;
        // Version 2 gives a modified value of 2'000'000'000, so two texts of equal length still
        // get different stamps.
        return platform::FileStamp {.device = 1, .inode = 2, .size = contents[path].size(),
                                    .modified = versions[path] * 1'000'000'000LL, .changed = 0};
    }
    // Every byte but letters, digits and "/._-" escaped as %XX.
    std::string fileUri(const std::filesystem::path& path) override
    {
        std::string uri = "file://";
        // Unsigned, because isalnum needs a non-negative value and %02X would print a negative
        // char with extra digits. A UTF-8 é becomes %C3%A9.
        for (unsigned char c : path.string()) {
            if (std::isalnum(c) || std::strchr("/._-", c)) {
                uri += static_cast<char>(c);
            } else {
                // Room for the percent sign, two hex digits and the terminating null.
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                uri += escaped;
            }
        }
        return uri;
    }
    std::optional<std::filesystem::path> pathFromUri(std::string_view uri) override
    {
        // The third slash is required, so a URI that names a host is refused. The scan starts at
        // index 7 to keep that slash as the start of the path.
        if (!uri.starts_with("file:///"))
            return std::nullopt;
        std::string path;
        for (std::size_t i = 7; i < uri.size(); ++i) {
            if (uri[i] != '%') {
                path += uri[i];
                continue;
            }
            // Both digits must exist and be hex before stoi sees them, since it throws on text it
            // cannot convert. A URI ending in "%4" is refused here.
            if (i + 2 >= uri.size() || !std::isxdigit(static_cast<unsigned char>(uri[i + 1]))
                || !std::isxdigit(static_cast<unsigned char>(uri[i + 2])))
                return std::nullopt;
            path += static_cast<char>(std::stoi(std::string(uri.substr(i + 1, 2)), nullptr, 16));
            // Skips the two digits; the loop's own step then passes the last of them.
            i += 2;
        }
        return path;
    }
    std::optional<std::filesystem::path> stateDirectory() override { return state; }

    // Another program's write: a new version of the file.
    void changeBehindTheAppsBack(const std::filesystem::path& path, std::string text)
    {
        // Bypasses writeFile, so nothing is added to writes and a planted write failure does not
        // apply.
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
    // Reset by a test to make stateDirectory report that there is none.
    std::optional<std::filesystem::path> state = std::filesystem::path("/state/tarnwick");
};

} // namespace fakes
