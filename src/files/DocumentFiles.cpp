// The files the document came from or went to, remembered between runs.
#include "files/DocumentFiles.h"

#include <algorithm>
#include <cstdio>
#include <random>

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

// One entry a line: token, stamp and path, tab-separated, with backslash,
// tab and line feed in the path written as two-character escapes.
std::string escapePath(const std::string& path)
{
    std::string out;
    for (char c : path) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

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

} // namespace

DocumentFiles::DocumentFiles(platform::Services& services)
    : services_(services)
{
}

std::string DocumentFiles::remember(const std::filesystem::path& path)
{
    load();
    const std::string stamp = services_.files.fileStamp(path).value_or("");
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

std::optional<DocumentFiles::Entry> DocumentFiles::find(std::string_view token)
{
    load();
    for (const Entry& entry : entries_) {
        if (entry.token == token)
            return entry;
    }
    return std::nullopt;
}

// The state file is the app's own, but it is on disk: lines that do not read
// as entries are left out.
void DocumentFiles::load()
{
    if (loaded_)
        return;
    loaded_ = true;
    std::optional<std::filesystem::path> folder = services_.files.stateDirectory();
    if (!folder || !services_.files.exists(*folder / kStateFileName))
        return;
    platform::Result<std::string> read = services_.files.readTextFile(*folder / kStateFileName);
    if (auto* error = std::get_if<platform::Error>(&read)) {
        services_.log.line("❌ Error reading the document files: " + error->description);
        return;
    }
    std::string_view text = std::get<std::string>(read);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t first = line.find('\t');
        const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
        if (second == std::string_view::npos || first == 0 || second + 1 >= line.size())
            continue;
        entries_.push_back(Entry {std::string(line.substr(0, first)), unescapePath(line.substr(second + 1)),
                                  std::string(line.substr(first + 1, second - first - 1))});
    }
}

void DocumentFiles::store()
{
    std::optional<std::filesystem::path> folder = services_.files.stateDirectory();
    if (!folder)
        return;
    std::string text;
    for (const Entry& entry : entries_)
        text += entry.token + "\t" + entry.stamp + "\t" + escapePath(entry.path.string()) + "\n";
    if (auto error = services_.files.writeFile(*folder / kStateFileName, text))
        services_.log.line("❌ Error saving the document files: " + error->description);
}

} // namespace files
