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

// What became of a copy with a picture.
struct PictureCopy {
    // The clipboard was taken over (the text is on it whatever the picture).
    bool claimed = false;
    // Superseded: another copy took the clipboard before the picture was ready.
    enum class Picture { Offered, Scaled, Undecodable, Superseded };
    Picture picture = Picture::Offered;
    // Scaled: the picture's size before and after, in pixels and PNG bytes,
    // and why it had to be.
    int fromWidth = 0, fromHeight = 0, toWidth = 0, toHeight = 0;
    std::size_t fromBytes = 0, toBytes = 0;
    std::string why = {};
    // Undecodable: the platform's description of why.
    std::optional<Error> error = {};
};

// What an image read found. Neither field is set when the clipboard offers no
// image at all.
struct ImageRead {
    std::optional<Bytes> png;
    // An image was offered but could not be decoded; the platform's description.
    std::optional<Error> undecodable;
};

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Replaces the clipboard's contents with the text, offered under each of
    // the MIME types; false if the clipboard could not be claimed.
    virtual bool writeText(std::string text, const std::vector<std::string>& mimeTypes) = 0;
    // The same, with a PNG picture of it offered as image/png beside the text
    // once the platform has decoded it, away from the main loop: the text is
    // on the clipboard at once, the picture joins it when it is ready. A
    // picture with more pixels or bytes than other applications can take is
    // scaled until it fits, and one that does not decode is left out. The
    // completion runs on the main loop, never inside the call, once the
    // picture is settled (or at once when the clipboard could not be claimed).
    virtual void writeTextAndPng(std::string text, const std::vector<std::string>& mimeTypes, Bytes png,
                                 std::function<void(PictureCopy)> completion) = 0;
    // The text offered under the first of the MIME types that the clipboard
    // has. The completion runs on the main loop, never inside the call.
    virtual void readText(const std::vector<std::string>& mimeTypes,
                          std::function<void(TextRead)> completion) = 0;
    // The clipboard's image as PNG (decoded first, so a PNG that does not
    // decode is not passed on), or what kept it from being read. Only image
    // types the clipboard offers are asked for; SVG is not among them, since
    // SVG markup is pasted as text.
    virtual void readImageAsPng(std::function<void(ImageRead)> completion) = 0;
};

} // namespace platform
