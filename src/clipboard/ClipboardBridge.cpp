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

// What a paste has met on its way down the chain: plain text kept for last,
// and why nothing could be used, for the page when nothing is pasted.
struct PasteState {
    std::optional<std::string> plainText;
    std::optional<std::string> problem;
};

void noteProblem(PasteState& state, const char* problem)
{
    if (!state.problem)
        state.problem = problem;
}

// Text that arrived but is not UTF-8 is named in the log and then treated as
// absent, so the later steps still get their turn; if none of them pastes
// anything, the page says why.
std::optional<std::string> takeText(platform::Services& services, platform::TextRead read, PasteState& state)
{
    if (read.unreadable) {
        services.log.line("❌ Pasteboard text is not UTF-8: " + read.unreadable->description);
        noteProblem(state, "the text on the clipboard is not valid UTF-8");
    }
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

void deliverSvg(platform::Services& services, PageCallbacks& callbacks, std::string svg)
{
    // The page makes shapes and text of the markup; it reaches it through the
    // escaping paste call, like any text.
    callbacks.sendPasteContentToJavaScript(std::move(svg));
    services.log.line("📥 Pasted SVG text from pasteboard");
}

void pasteImage(platform::Services& services, std::weak_ptr<PageCallbacks> page, PasteState state)
{
    // The PNG comes from whatever image another application offered, decoded
    // and re-encoded by the platform; it reaches the page only as base64.
    // Without one, plain text goes to the page, which makes a text object of
    // it; it is escaped on the way in like any paste.
    services.pasteboard.readImageAsPng([&services, page, state = std::move(state)](platform::ImageRead read) mutable {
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
        if (read.undecodable) {
            services.log.line("❌ Pasteboard image could not be decoded: " + read.undecodable->description);
            noteProblem(state, "the picture on the clipboard could not be read");
        }
        if (!state.plainText) {
            if (state.problem)
                callbacks->sendPasteResultToJavaScript(R"({"kind":"paste","status":"failed","error":")" + *state.problem
                                                       + "\"}");
            return;
        }
        callbacks->sendPasteContentToJavaScript(std::move(*state.plainText));
        services.log.line("📥 Pasted text from pasteboard");
    });
}

void pasteSvg(platform::Services& services, std::weak_ptr<PageCallbacks> page, PasteState state)
{
    // An SVG document offered as such is markup too: read as text, never
    // drawn into a picture.
    static const std::vector<std::string> kSvgTypes = {std::string(kSvgType)};
    services.pasteboard.readText(kSvgTypes, [&services, page, state = std::move(state)](platform::TextRead read) mutable {
        std::shared_ptr<PageCallbacks> callbacks = page.lock();
        if (!callbacks)
            return;
        std::optional<std::string> svg = takeText(services, std::move(read), state);
        if (svg && looksLikeSvg(*svg)) {
            deliverSvg(services, *callbacks, std::move(*svg));
            return;
        }
        pasteImage(services, page, std::move(state));
    });
}

void pastePlainText(platform::Services& services, std::weak_ptr<PageCallbacks> page, PasteState state)
{
    // Plain text is anybody's; it is delivered as editor JSON only if it
    // passes the probe test, as SVG markup if it is an SVG document, as plain
    // text only if it does not start as JSON (and no SVG or image comes
    // first), and then only through the escaping paste call.
    services.pasteboard.readText(kPlainTextTypes, [&services, page, state = std::move(state)](platform::TextRead read) mutable {
        std::shared_ptr<PageCallbacks> callbacks = page.lock();
        if (!callbacks)
            return;
        std::optional<std::string> text = takeText(services, std::move(read), state);
        if (text && looksLikeEditorJson(*text)) {
            callbacks->sendPasteContentToJavaScript(std::move(*text));
            services.log.line("📥 Pasted JSON object from pasteboard");
            return;
        }
        if (text && looksLikeSvg(*text)) {
            deliverSvg(services, *callbacks, std::move(*text));
            return;
        }
        if (text && isPlainText(*text))
            state.plainText = std::move(text);
        pasteSvg(services, page, std::move(state));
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
        PasteState state;
        if (std::optional<std::string> text = takeText(services, std::move(read), state)) {
            callbacks->sendPasteContentToJavaScript(std::move(*text));
            services.log.line("📥 Pasted Tarnwick object from pasteboard");
            return;
        }
        pastePlainText(services, page, std::move(state));
    });
}

// The length of the markup construct that starts text and ends with close,
// or npos when it does not end.
std::size_t through(std::string_view text, std::string_view close)
{
    const std::size_t end = text.find(close);
    return end == std::string_view::npos ? end : end + close.size();
}

} // namespace

bool looksLikeEditorJson(std::string_view text)
{
    return text.find("\"type\"") != std::string_view::npos
        && (text.find("\"left\"") != std::string_view::npos || text.find("\"objects\"") != std::string_view::npos);
}

bool looksLikeSvg(std::string_view text)
{
    // The start alone, as far as the page looks for the same: an SVG file's
    // root comes early.
    text = text.substr(0, 4096);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    for (;;) {
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos)
            return false;
        text.remove_prefix(first);
        std::size_t skip = 0;
        if (text.starts_with("<?"))
            skip = through(text, "?>");
        else if (text.starts_with("<!--"))
            skip = through(text, "-->");
        else if (text.starts_with("<!DOCTYPE")) {
            // An internal subset in brackets may hold ">" of its own.
            const std::size_t bracket = text.find('[');
            const std::size_t close = text.find('>');
            skip = bracket != std::string_view::npos && bracket < close ? through(text, "]>") : through(text, ">");
        } else
            break;
        if (skip == std::string_view::npos)
            return false;
        text.remove_prefix(skip);
    }
    if (!text.starts_with('<'))
        return false;
    const std::size_t nameEnd = text.find_first_of(" \t\r\n/>", 1);
    if (nameEnd == std::string_view::npos)
        return false;
    std::string_view name = text.substr(1, nameEnd - 1);
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return name == "svg";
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
    // is offered as image/svg+xml as well, for drawing programs and documents,
    // once it is seen to be one. Other applications take that type as a
    // picture; text that is not SVG goes as text alone.
    static const std::vector<std::string> svgTypes = [] {
        std::vector<std::string> all = copyTypes();
        all.insert(all.begin() + 1, std::string(kSvgType));
        return all;
    }();
    const auto as = request->find("as");
    bool svg = as != request->end() && as->second == "svg";
    if (svg && !looksLikeSvg(*data)) {
        services_.log.line("❌ Copy as SVG is not an SVG document; copying it as text alone");
        svg = false;
    }
    const std::vector<std::string>& offered = svg ? svgTypes : types;
    // A picture of the copied objects may come along, for other applications:
    // it must be a strict base64 PNG data URL, else the objects go alone.
    std::optional<platform::Bytes> png;
    if (auto image = request->find("image"); image != request->end()) {
        png = pngFromDataURL(image->second);
        if (!png)
            services_.log.line("❌ Invalid copy picture; copying the objects alone");
    }
    if (!png) {
        if (!services_.pasteboard.writeText(std::string(*data), offered)) {
            services_.log.line("❌ Could not take over the native pasteboard");
            return;
        }
        services_.log.line("📋 Copied to native pasteboard");
        return;
    }
    // The picture is decoded (and scaled) away from the main loop; the copy
    // is told once it is settled.
    platform::Services& services = services_;
    services_.pasteboard.writeTextAndPng(std::string(*data), offered, std::move(*png), [&services](platform::PictureCopy copy) {
        if (!copy.claimed) {
            services.log.line("❌ Could not take over the native pasteboard");
            return;
        }
        if (copy.picture == platform::PictureCopy::Picture::Undecodable)
            services.log.line("❌ Invalid copy picture; copying the objects alone");
        if (copy.picture == platform::PictureCopy::Picture::Scaled)
            services.log.line("📋 Copy picture scaled from " + std::to_string(copy.fromWidth) + "×"
                              + std::to_string(copy.fromHeight) + " (" + files::formatFileSize(copy.fromBytes) + ") to "
                              + std::to_string(copy.toWidth) + "×" + std::to_string(copy.toHeight) + " ("
                              + files::formatFileSize(copy.toBytes) + "): " + copy.why);
        services.log.line("📋 Copied to native pasteboard");
    });
}

void ClipboardBridge::handleNativePaste() { pasteObject(services_, page_); }

} // namespace clipboard
