// Copying editor objects to the clipboard and pasting objects, editor JSON or images.
#pragma once

#include "platform/Services.h"
#include "webhost/PageCallbacks.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace clipboard {

// The type under which copied editor objects are offered. A MIME type, so that
// other processes (a clipboard manager, a second instance) can read it too.
inline constexpr std::string_view kObjectType = "application/x-tarnwick-object";
// The type an SVG copy ("as": "svg") is offered under beside the others.
inline constexpr std::string_view kSvgType = "image/svg+xml";

// Plain text, in the order it is asked for.
inline const std::vector<std::string> kPlainTextTypes = {"text/plain;charset=utf-8", "text/plain"};

// Whether plain text looks like editor JSON: it holds "type" (with its quotes)
// and also "left" or "objects". A case-sensitive substring test; the text is
// not parsed.
bool looksLikeEditorJson(std::string_view text);

// Whether text is an SVG document: after an optional byte-order mark, white
// space, XML declaration, comments, processing instructions and document type,
// its first element is svg (with or without a namespace prefix). Only the
// start is read; the page parses the markup itself.
bool looksLikeSvg(std::string_view text);

class ClipboardBridge {
public:
    ClipboardBridge(platform::Services& services, std::weak_ptr<webhost::PageCallbacks> page);

    // Puts the body's "data" text on the clipboard under kObjectType and as
    // plain text (and as kSvgType when the body's "as" is "svg" and the text
    // is an SVG document), replacing what was there.
    void handleNativeCopy(const platform::Value& body);

    // Delivers the first usable thing on the clipboard to the page: text under
    // kObjectType, editor JSON in plain text, SVG markup (as plain text or
    // under kSvgType), an image as a PNG data URL, or other plain text. The
    // reads are chained; each runs only if the ones before found nothing.
    // When something was offered but none of it could be used, the page is
    // told why.
    void handleNativePaste();

private:
    platform::Services& services_;
    std::weak_ptr<webhost::PageCallbacks> page_;
};

} // namespace clipboard
