// The desktop's clipboard, read asynchronously.
#pragma once

#include "platform/Files.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Replaces the clipboard's contents with the text, offered under each of
    // the MIME types.
    virtual void writeText(std::string text, std::vector<std::string> mimeTypes) = 0;
    // The text offered under the MIME type, as UTF-8, or nothing.
    virtual void readText(std::string mimeType,
                          std::function<void(std::optional<std::string>)> completion) = 0;
    // The clipboard's image re-encoded as PNG, or nothing.
    virtual void readImageAsPng(std::function<void(std::optional<Bytes>)> completion) = 0;
};

} // namespace platform
