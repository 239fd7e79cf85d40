// The desktop's clipboard: one text written under several types, reads that
// complete later on the main loop.
#pragma once

#include "platform/Files.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What a text read found. Neither field is set when the clipboard offers none
// of the types or the other application's offer failed on the way.
struct TextRead {
    // The text, valid UTF-8.
    std::optional<std::string> text;
    // Bytes arrived but are not UTF-8 text; the platform's description of why.
    std::optional<Error> unreadable;
};

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Replaces the clipboard's contents with the text, offered under each of
    // the MIME types; false if the clipboard could not be claimed.
    virtual bool writeText(std::string text, const std::vector<std::string>& mimeTypes) = 0;
    // The same, with a PNG picture of it offered as image/png beside the text.
    virtual bool writeTextAndPng(std::string text, const std::vector<std::string>& mimeTypes, Bytes png) = 0;
    // The text offered under the first of the MIME types that the clipboard
    // has. The completion runs on the main loop, never inside the call.
    virtual void readText(const std::vector<std::string>& mimeTypes,
                          std::function<void(TextRead)> completion) = 0;
    // The clipboard's image re-encoded as PNG, or nothing when there is no
    // image or it cannot be decoded.
    virtual void readImageAsPng(std::function<void(std::optional<Bytes>)> completion) = 0;
};

} // namespace platform
