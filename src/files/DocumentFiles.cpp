// The files the document came from or went to, remembered between runs.
#include "files/DocumentFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace files {

namespace {

constexpr const char* kStateFileName = "document-files";
// Enough for every document a person keeps coming back to; older ones are
// forgotten (their documents then save through a dialog again).
constexpr std::size_t kRemembered = 64;

// 128 random bits: the page cannot guess another file's token, so it can only
// name files the user chose.
std::string newToken()
{
    std::random_device random;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        token += part;
    }
    return token;
}

// The most the state file may hold: 64 entries of the longest paths, every
// byte of them escaped, take less than a megabyte.
constexpr std::uint64_t kStateFileLimit = std::uint64_t {1} << 20;

// One entry a line: token, stamp and file, tab-separated. The file is a file
// URI, which keeps any name whatever its bytes in plain ASCII. Earlier
// versions wrote the path's own bytes instead, with backslash, tab and line
// feed as two-character escapes; such lines are still read.
std::string unescapePath(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return out;
}

bool isDecimal(std::string_view text)
{
    return !text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::uint64_t> decimal(std::string_view text)
{
    if (!isDecimal(text))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The text split at each separator.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

} // namespace

DocumentFiles::DocumentFiles(platform::Services& services)
    : services_(services)
{
}

std::string stampText(const platform::FileStamp& stamp)
{
    return std::to_string(stamp.device) + ":" + std::to_string(stamp.inode) + ":" + std::to_string(stamp.size) + ":"
        + std::to_string(stamp.modified) + ":" + std::to_string(stamp.changed);
}

bool stampMatches(std::string_view kept, const platform::FileStamp& now)
{
    if (kept.find('/') != std::string_view::npos) {
        // The earlier form: GIO's entity tag of the modification time, then the size.
        const std::vector<std::string_view> tagAndSize = split(kept, '/');
        const std::vector<std::string_view> times = split(tagAndSize[0], ':');
        if (tagAndSize.size() != 2 || times.size() != 2)
            return false;
        const auto seconds = decimal(times[0]);
        const auto microseconds = decimal(times[1]);
        const auto size = decimal(tagAndSize[1]);
        return seconds && microseconds && size && now.modified >= 0
            && *seconds == static_cast<std::uint64_t>(now.modified / 1'000'000'000)
            && *microseconds == static_cast<std::uint64_t>(now.modified % 1'000'000'000 / 1000) && *size == now.size;
    }
    return !kept.empty() && kept == stampText(now);
}

std::string DocumentFiles::remember(const std::filesystem::path& path, const std::optional<platform::FileStamp>& version)
{
    load();
    const std::string stamp = version ? stampText(*version) : std::string();
    auto known = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
    Entry entry = known != entries_.end() ? *known : Entry {newToken(), path, {}};
    if (known != entries_.end())
        entries_.erase(known);
    entry.stamp = stamp;
    entries_.push_back(entry);
    if (entries_.size() > kRemembered)
        entries_.erase(entries_.begin(), entries_.end() - static_cast<long>(kRemembered));
    store();
    return entry.token;
}

std::string DocumentFiles::tokenFor(const std::filesystem::path& path)
{
    load();
    auto known = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
    if (known != entries_.end())
        return known->token;
    return remember(path, std::nullopt);
}

std::optional<DocumentFiles::Entry> DocumentFiles::find(std::string_view token)
{
    load();
    for (const Entry& entry : entries_) {
        if (entry.token == token)
            return entry;
    }
    return std::nullopt;
}

// The state file is the app's own, but it is on disk and anything may be
// there: it is read only as a regular file of a bounded size, and a line that
// does not read as an entry is left out, with the others kept.
void DocumentFiles::load()
{
    if (loaded_)
        return;
    loaded_ = true;
    std::optional<std::filesystem::path> folder = services_.files.stateDirectory();
    if (!folder || !services_.files.exists(*folder / kStateFileName))
        return;
    platform::FileRead read = services_.files.readOwnFile(*folder / kStateFileName, kStateFileLimit);
    using Outcome = platform::FileRead::Outcome;
    if (read.outcome != Outcome::Read) {
        const std::string why = read.outcome == Outcome::Folder ? "“document-files” is a folder, not a file"
            : read.outcome == Outcome::NotRegularFile            ? "“document-files” is not a regular file"
            : read.outcome == Outcome::TooLarge ? "“document-files” is larger than the 1 MiB it may be"
                                                : read.error.description;
        services_.log.line("❌ Error reading the document files: " + why);
        return;
    }
    std::size_t lineNumber = 0;
    std::vector<std::size_t> badLines;
    for (std::string_view line : split(read.contents, '\n')) {
        ++lineNumber;
        if (line.empty())
            continue;
        const std::vector<std::string_view> fields = split(line, '\t');
        std::optional<std::filesystem::path> path;
        if (fields.size() >= 3 && !fields[0].empty()) {
            // A path of the earlier form may hold tabs of its own, escaped or not.
            const std::string_view location = line.substr(fields[0].size() + fields[1].size() + 2);
            if (location.starts_with("file:"))
                path = services_.files.pathFromUri(location);
            else if (location.starts_with("/"))
                path = unescapePath(location);
        }
        if (!path) {
            badLines.push_back(lineNumber);
            continue;
        }
        entries_.push_back(Entry {std::string(fields[0]), std::move(*path), std::string(fields[1])});
    }
    if (!badLines.empty())
        services_.log.line("❌ Error reading the document files: left out " + std::to_string(badLines.size())
                           + (badLines.size() == 1 ? " line" : " lines") + " that " + (badLines.size() == 1 ? "is" : "are")
                           + " not an entry (the first is line " + std::to_string(badLines.front()) + "); kept "
                           + std::to_string(entries_.size()) + (entries_.size() == 1 ? " entry" : " entries"));
}

void DocumentFiles::store()
{
    std::optional<std::filesystem::path> folder = services_.files.stateDirectory();
    if (!folder)
        return;
    std::string text;
    for (const Entry& entry : entries_) {
        const std::string uri = services_.files.fileUri(entry.path);
        if (!uri.empty())
            text += entry.token + "\t" + entry.stamp + "\t" + uri + "\n";
    }
    // Read never through a symlink, so written never through one either.
    if (auto error = services_.files.writeFile(*folder / kStateFileName, text, platform::SymlinkAtPath::Replace))
        services_.log.line("❌ Error saving the document files: " + error->description);
}

} // namespace files
