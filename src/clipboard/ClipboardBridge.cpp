// Copy and paste between the page and the desktop's clipboard.
#include "clipboard/ClipboardBridge.h"

#include "files/DataUrl.h"
#include "files/OpenFile.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace clipboard {

namespace {

using webhost::PageCallbacks;

const std::vector<std::string> kObjectTypes = {std::string(kObjectType)};

std::vector<std::string> copyTypes()
{
    std::vector<std::string> types = kObjectTypes;
    types.insert(types.end(), kPlainTextTypes.begin(), kPlainTextTypes.end());
    return types;
}

// "data:image/png;base64," and strict base64 of bytes that start as a PNG.
std::optional<platform::Bytes> pngFromDataURL(std::string_view url)
{
    constexpr std::string_view kPrefix = "data:image/png;base64,";
    static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (url.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    std::optional<platform::Bytes> bytes = files::decodeBase64(url.substr(kPrefix.size()));
    if (!bytes || bytes->size() < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), bytes->begin()))
        return std::nullopt;
    return bytes;
}

// Text that arrived but is not UTF-8 is named in the log and then treated as
// absent, so the later steps still get their turn.
std::optional<std::string> takeText(platform::Services& services, platform::TextRead read)
{
    if (read.unreadable)
        services.log.line("❌ Pasteboard text is not UTF-8: " + read.unreadable->description);
    return std::move(read.text);
}

// The completions below hold the page weakly: once it is gone there is nobody
// to paste into, and the chain ends without a line. The services live for the
// whole run.

// Text that does not start as JSON does (after white space, "{" or "[") is
// another application's plain text, not an attempt at editor objects.
bool isPlainText(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] != '{' && text[first] != '[';
}

void pasteImage(platform::Services& services, std::weak_ptr<PageCallbacks> page, std::optional<std::string> plainText)
{
    // The PNG comes from whatever image another application offered, decoded
    // and re-encoded by the platform; it reaches the page only as base64.
    // Without one, plain text goes to the page, which makes a text object of
    // it; it is escaped on the way in like any paste.
    services.pasteboard.readImageAsPng([&services, page, plainText = std::move(plainText)](
                                           platform::ImageRead read) mutable {
        std::shared_ptr<PageCallbacks> callbacks = page.lock();
        if (!callbacks)
            return;
        const std::optional<platform::Bytes>& png = read.png;
        if (png && !png->empty()) {
            callbacks->sendImageToJavaScript(files::makeDataURL("image/png", *png));
            services.log.line("📥 Pasted image from pasteboard");
            return;
        }
        // An image was there but cannot be used: said, and when nothing else
        // is pasted instead, the page hears that nothing was.
        if (read.undecodable)
            services.log.line("❌ Pasteboard image could not be decoded: " + read.undecodable->description);
        if (!plainText) {
            if (read.undecodable)
                callbacks->sendPasteResultToJavaScript(
                    R"({"kind":"paste","status":"failed","error":"the picture on the clipboard could not be read"})");
            return;
        }
        callbacks->sendPasteContentToJavaScript(std::move(*plainText));
        services.log.line("📥 Pasted text from pasteboard");
    });
}

void pastePlainText(platform::Services& services, std::weak_ptr<PageCallbacks> page)
{
    // Plain text is anybody's; it is delivered as editor JSON only if it
    // passes the probe test, as plain text only if it does not start as JSON
    // (and no image comes first), and then only through the escaping paste call.
    services.pasteboard.readText(kPlainTextTypes, [&services, page](platform::TextRead read) {
        std::shared_ptr<PageCallbacks> callbacks = page.lock();
        if (!callbacks)
            return;
        std::optional<std::string> text = takeText(services, std::move(read));
        if (text && looksLikeEditorJson(*text)) {
            callbacks->sendPasteContentToJavaScript(std::move(*text));
            services.log.line("📥 Pasted JSON object from pasteboard");
            return;
        }
        if (text && !isPlainText(*text))
            text.reset();
        pasteImage(services, page, std::move(text));
    });
}

void pasteObject(platform::Services& services, std::weak_ptr<PageCallbacks> page)
{
    // Any application may offer text under our type: it is passed on unparsed,
    // and the page treats it as untrusted.
    services.pasteboard.readText(kObjectTypes, [&services, page](platform::TextRead read) {
        std::shared_ptr<PageCallbacks> callbacks = page.lock();
        if (!callbacks)
            return;
        if (std::optional<std::string> text = takeText(services, std::move(read))) {
            callbacks->sendPasteContentToJavaScript(std::move(*text));
            services.log.line("📥 Pasted Tarnwick object from pasteboard");
            return;
        }
        pastePlainText(services, page);
    });
}

} // namespace

bool looksLikeEditorJson(std::string_view text)
{
    return text.find("\"type\"") != std::string_view::npos
        && (text.find("\"left\"") != std::string_view::npos || text.find("\"objects\"") != std::string_view::npos);
}

ClipboardBridge::ClipboardBridge(platform::Services& services, std::weak_ptr<webhost::PageCallbacks> page)
    : services_(services)
    , page_(std::move(page))
{
}

void ClipboardBridge::handleNativeCopy(const platform::Value& body)
{
    // The body comes from the page: only a dictionary whose every value is a
    // string and that has "data" is taken; the text is stored as given.
    std::optional<platform::StringDictView> request = body.asStringDictView();
    const std::string_view* data = nullptr;
    if (request) {
        if (auto entry = request->find("data"); entry != request->end())
            data = &entry->second;
    }
    if (!data) {
        services_.log.line("❌ Invalid copy message");
        return;
    }
    static const std::vector<std::string> types = copyTypes();
    // "as": "svg" says the text is an SVG document of the copied objects: it
    // is offered as image/svg+xml as well, for drawing programs and documents.
    static const std::vector<std::string> svgTypes = [] {
        std::vector<std::string> all = copyTypes();
        all.insert(all.begin() + 1, std::string(kSvgType));
        return all;
    }();
    const auto as = request->find("as");
    const std::vector<std::string>& offered = as != request->end() && as->second == "svg" ? svgTypes : types;
    // A picture of the copied objects may come along, for other applications:
    // it must be a strict base64 PNG data URL, else the objects go alone.
    std::optional<platform::Bytes> png;
    if (auto image = request->find("image"); image != request->end()) {
        png = pngFromDataURL(image->second);
        if (!png)
            services_.log.line("❌ Invalid copy picture; copying the objects alone");
    }
    bool claimed = false;
    if (png) {
        const platform::PictureCopy copy = services_.pasteboard.writeTextAndPng(std::string(*data), offered, std::move(*png));
        claimed = copy.claimed;
        if (claimed && copy.picture == platform::PictureCopy::Picture::Undecodable)
            services_.log.line("❌ Invalid copy picture; copying the objects alone");
        if (claimed && copy.picture == platform::PictureCopy::Picture::Scaled)
            services_.log.line("📋 Copy picture scaled from " + std::to_string(copy.fromWidth) + "×"
                               + std::to_string(copy.fromHeight) + " (" + files::formatFileSize(copy.fromBytes) + ") to "
                               + std::to_string(copy.toWidth) + "×" + std::to_string(copy.toHeight) + " ("
                               + files::formatFileSize(copy.toBytes) + "): " + copy.why);
    } else {
        claimed = services_.pasteboard.writeText(std::string(*data), offered);
    }
    if (!claimed) {
        services_.log.line("❌ Could not take over the native pasteboard");
        return;
    }
    services_.log.line("📋 Copied to native pasteboard");
}

void ClipboardBridge::handleNativePaste() { pasteObject(services_, page_); }

} // namespace clipboard
