// The display's clipboard.
#pragma once

#include "platform/Pasteboard.h"

namespace platform::gtk {

// The default display's GdkClipboard. Every read is asynchronous and so is the
// PNG encoding, so the main loop keeps serving other applications that ask for
// our own clipboard meanwhile.
class GtkPasteboard final : public Pasteboard {
public:
    bool writeText(std::string text, const std::vector<std::string>& mimeTypes) override;
    void writeTextAndPng(std::string text, const std::vector<std::string>& mimeTypes, Bytes png,
                         std::function<void(PictureCopy)> completion) override;
    void readText(const std::vector<std::string>& mimeTypes, std::function<void(TextRead)> completion) override;
    void readImageAsPng(std::function<void(ImageRead)> completion) override;
};

} // namespace platform::gtk
