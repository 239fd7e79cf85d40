// The paste probes: whatever the clipboard holds, a paste delivers the first
// usable thing (text under our type, editor JSON in plain text, an image) to
// the page through the right call, unchanged, with its line; or nothing at all.
#include "FuzzCheck.h"
#include "fakes/FakeServices.h"
#include "webhost/Coordinator.h"
#include "webhost/ScriptEscape.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Layout of an input: one byte of flags, then the text offered under our type,
// the plain text and the image's PNG bytes, separated by 0x1E.
enum Flag : std::uint8_t {
    // Each flag is a bit of its own, so 37 (1 + 4 + 32) offers an object, plain text and an image
    // together. The two unreadable bits and PlainUnderCharset count only when the matching Has bit
    // is set.
    HasObject = 1,
    ObjectUnreadable = 2,
    HasPlain = 4,
    PlainUnreadable = 8,
    PlainUnderCharset = 16,
    HasImage = 32,
};

struct Clipboard {
    std::uint8_t flags = 0;
    std::string object, plain, image;
};

// Splits any input without failing: an empty one gives no flags and no parts, and a missing part
// is left empty. The bytes 0x05, 'a', 0x1E, 'b' give flags 5, object "a", plain "b" and an empty
// image.
Clipboard parse(std::string_view input)
{
    Clipboard clipboard;
    if (input.empty())
        return clipboard;
    clipboard.flags = static_cast<std::uint8_t>(input[0]);
    input.remove_prefix(1);
    std::string* parts[] = {&clipboard.object, &clipboard.plain, &clipboard.image};
    for (std::size_t i = 0; i < 3; ++i) {
        // Only the first two separators split. The image takes all that is left, because its bytes
        // may themselves contain 0x1E.
        const std::size_t end = i < 2 ? input.find('\x1e') : std::string_view::npos;
        *parts[i] = std::string(input.substr(0, end));
        // Without a separator the whole rest is dropped. npos + 1 would wrap to 0, remove nothing
        // and repeat the same text in the next part.
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    return clipboard;
}

bool contains(const std::string& text, const char* probe) { return text.find(probe) != std::string::npos; }

// Another application's text: something that does not start (after white
// space) as JSON would.
bool isOtherText(const std::string& text)
{
    // Empty or all-blank text finds no first character and so does not count as text to paste.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] != '{' && text[first] != '[';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Clipboard clipboard = parse(std::string_view(reinterpret_cast<const char*>(data), size));
    fakes::FakeDesktop desktop;
    auto& pasteboard = desktop.pasteboard;
    const bool objectText = clipboard.flags & HasObject;
    const bool plainText = clipboard.flags & HasPlain;
    if (objectText) {
        // The type is entered as unreadable or as text, never as both, so the expectations below
        // follow from the flags alone.
        if (clipboard.flags & ObjectUnreadable)
            pasteboard.unreadable["application/x-tarnwick-object"] = "not UTF-8";
        else
            pasteboard.texts["application/x-tarnwick-object"] = clipboard.object;
    }
    if (plainText) {
        // The plain text goes under one of two type names. The expectations below ignore which, so
        // both must behave alike.
        const std::string type = clipboard.flags & PlainUnderCharset ? "text/plain;charset=utf-8" : "text/plain";
        if (clipboard.flags & PlainUnreadable)
            pasteboard.unreadable[type] = "not UTF-8";
        else
            pasteboard.texts[type] = clipboard.plain;
    }
    if (clipboard.flags & HasImage)
        pasteboard.image = platform::Bytes(clipboard.image.begin(), clipboard.image.end());

    auto coordinator = webhost::Coordinator::create(desktop.services);
    auto view = std::make_shared<fakes::FakeWebView>();
    coordinator->webView = view;
    coordinator->didReceiveScriptMessage({"nativePaste", platform::Value(nullptr)});
    // The message alone must not run a script; results are looked for only after settle().
    FUZZ_CHECK(view->evaluations.empty());
    pasteboard.settle();

    // Complaints about unreadable text can accompany any outcome, so they are set aside before the
    // remaining lines are counted.
    std::vector<std::string> lines;
    for (const auto& line : desktop.log.lines)
        if (!line.starts_with("❌ Pasteboard text is not UTF-8: "))
            lines.push_back(line);

    // From here the expected outcome is worked out from the input alone. An unreadable object does
    // not end the search: the plain text and the image still get their turn.
    const bool objectUsable = objectText && !(clipboard.flags & ObjectUnreadable);
    const bool plainReadable = plainText && !(clipboard.flags & PlainUnreadable);
    // Editor JSON is recognised by substrings, not by parsing. {"type":1,"left":2} qualifies;
    // {"type":1} does not, and its opening brace also keeps it from counting as other text.
    const bool plainUsable = plainReadable && contains(clipboard.plain, "\"type\"")
        && (contains(clipboard.plain, "\"left\"") || contains(clipboard.plain, "\"objects\""));
    const bool imageUsable = (clipboard.flags & HasImage) && !clipboard.image.empty();
    const bool otherTextUsable = plainReadable && isOtherText(clipboard.plain);

    // The object wins over everything else offered, even when its text is empty.
    if (objectUsable || plainUsable) {
        const std::string& text = objectUsable ? clipboard.object : clipboard.plain;
        FUZZ_CHECK(view->evaluations.size() == 1);
        FUZZ_CHECK(view->evaluations[0].script
                   == webhost::makePageCallScript("handleNativePasteContent", text));
        FUZZ_CHECK(lines.size() == 1);
        FUZZ_CHECK(lines[0] == (objectUsable ? "📥 Pasted Tarnwick object from pasteboard" : "📥 Pasted JSON object from pasteboard"));
    } else if (imageUsable) {
        FUZZ_CHECK(view->evaluations.size() == 1);
        const std::string& script = view->evaluations[0].script;
        const std::string prefix = "window.handleNativeImageContent('data:image/png;base64,";
        FUZZ_CHECK(script.starts_with(prefix) && script.ends_with("');"));
        // The 3 is the length of the closing "');", so only the base64 text remains.
        const std::string payload = script.substr(prefix.size(), script.size() - prefix.size() - 3);
        FUZZ_CHECK(payload.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")
                   == std::string::npos);
        // Padded base64 writes four characters for every three bytes begun: 4 image bytes give (4
        // + 2) / 3 * 4 = 8 characters.
        FUZZ_CHECK(payload.size() == (clipboard.image.size() + 2) / 3 * 4);
        gsize decodedSize = 0;
        g_autofree guchar* decoded = g_base64_decode(payload.c_str(), &decodedSize);
        // Building the string with its decoded length keeps zero bytes in the comparison.
        FUZZ_CHECK(std::string(reinterpret_cast<const char*>(decoded), decodedSize) == clipboard.image);
        FUZZ_CHECK(lines.size() == 1 && lines[0] == "📥 Pasted image from pasteboard");
    } else if (otherTextUsable) {
        // Without an image, the page makes a text object of plain text.
        FUZZ_CHECK(view->evaluations.size() == 1);
        FUZZ_CHECK(view->evaluations[0].script
                   == webhost::makePageCallScript("handleNativePasteContent", clipboard.plain));
        FUZZ_CHECK(lines.size() == 1 && lines[0] == "📥 Pasted text from pasteboard");
    } else {
        // Plain text such as [1] with no image ends here: it is neither editor JSON nor other
        // text.
        FUZZ_CHECK(view->evaluations.empty());
        FUZZ_CHECK(lines.empty());
    }
    // Each completion line is written once the page has run the script.
    for (auto& evaluation : view->evaluations)
        evaluation.completion(std::nullopt);
    // The emptiness test comes first because the log may have no last line when nothing was sent.
    FUZZ_CHECK(view->evaluations.empty() || desktop.log.lines.back().ends_with("sent to JavaScript"));
    return 0;
}
