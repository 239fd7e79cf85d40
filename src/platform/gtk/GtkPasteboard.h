// The display's clipboard.
#pragma once

#include "platform/Pasteboard.h"

namespace platform::gtk {

// Declares the Pasteboard interface's GTK implementation, whose reads hand an optional result to a
// completion instead of returning it.
class GtkPasteboard final : public Pasteboard {
public:
    void writeText(std::string text, std::vector<std::string> mimeTypes) override;
    void readText(std::string mimeType, std::function<void(std::optional<std::string>)> completion) override;
    void readImageAsPng(std::function<void(std::optional<Bytes>)> completion) override;
};

} // namespace platform::gtk
