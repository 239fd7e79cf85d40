// Confinement of the page's requests to its content folder.
#include "platform/gtk/webview/ContentFolder.h"

#include <glib.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace platform::gtk {

namespace {

// Turns a percent-encoded request path into a real file below a folder, and picks a MIME type from
// a file name. The path is decoded once, rebuilt segment by segment, then resolved on disk
// together with the folder, and the two resolved paths are compared as text. That comparison
// relies on both having gone through realpath, which follows symlinks and fails for a path that
// does not exist.
std::optional<std::filesystem::path> realPath(const std::filesystem::path& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::filesystem::path(resolved.get());
}

// The "/" check after the prefix keeps siblings out: with root "/srv/app", "/srv/app-old/x" shares
// all 8 characters but has "-" at index 8. The root itself is refused too, being no longer than
// rootText.
bool isInside(const std::filesystem::path& root, const std::filesystem::path& candidate)
{
    const std::string rootText = root.string();
    const std::string text = candidate.string();
    return text.size() > rootText.size() && text.compare(0, rootText.size(), rootText) == 0
        && text[rootText.size()] == '/';
}

} // namespace

std::optional<std::filesystem::path> resolveInContentFolder(const std::filesystem::path& folder,
                                                            std::string_view encodedRequestPath)
{
    const std::string encoded(encodedRequestPath);
    // An escaped "/" is refused; g_uri_unescape_string also refuses %00.
    g_autofree char* decoded = g_uri_unescape_string(encoded.c_str(), "/");
    if (!decoded)
        return std::nullopt;
    std::filesystem::path relative;
    // Splitting after decoding means "%2e%2e" is caught as "..". Empty and "." segments are
    // dropped, so "/a//./b.js" becomes "a/b.js" and stays relative when joined to the folder.
    for (const char* segment = decoded; *segment;) {
        const char* end = segment;
        while (*end && *end != '/')
            ++end;
        std::string_view name(segment, static_cast<std::size_t>(end - segment));
        if (name == "..")
            return std::nullopt;
        if (!name.empty() && name != ".")
            relative /= std::string(name);
        segment = *end ? end + 1 : end;
    }
    // A path such as "/" names no file, and no index page is substituted.
    if (relative.empty())
        return std::nullopt;
    std::optional<std::filesystem::path> root = realPath(folder);
    std::optional<std::filesystem::path> target = realPath(folder / relative);
    if (!root || !target || !isInside(*root, *target))
        return std::nullopt;
    return target;
}

// Matches the suffix case-sensitively, dot included, so "a.mjs" does not match ".js" and "A.PNG"
// gets the fallback type. The returned view points at a string literal and outlives fileName.
std::string_view contentTypeForName(std::string_view fileName)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
    }};
    for (const auto& [extension, type] : kTypes) {
        if (fileName.size() >= extension.size()
            && fileName.compare(fileName.size() - extension.size(), extension.size(), extension) == 0)
            return type;
    }
    return "application/octet-stream";
}

} // namespace platform::gtk
