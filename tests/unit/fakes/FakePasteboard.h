// A clipboard held in memory whose reads complete when the test settles them.
#pragma once

#include "platform/Pasteboard.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace fakes {

class FakePasteboard final : public platform::Pasteboard {
public:
    bool writeText(std::string text, const std::vector<std::string>& mimeTypes) override
    {
        ++writeCount;
        if (!claims)
            return false;
        texts.clear();
        unreadable.clear();
        image.reset();
        for (const auto& type : mimeTypes)
            texts[type] = text;
        return true;
    }

    // The text is taken at once; the picture as it is, or as the test says
    // the platform found it, when the test settles the copy.
    void writeTextAndPng(std::string text, const std::vector<std::string>& mimeTypes, platform::Bytes png,
                         std::function<void(platform::PictureCopy)> completion) override
    {
        platform::PictureCopy copy = pictureCopy;
        copy.claimed = writeText(std::move(text), mimeTypes);
        pending.push_back([this, copy, png = std::move(png), completion = std::move(completion)]() mutable {
            using Picture = platform::PictureCopy::Picture;
            if (copy.claimed && (copy.picture == Picture::Offered || copy.picture == Picture::Scaled))
                image = std::move(png);
            completion(copy);
        });
    }

    void readText(const std::vector<std::string>& mimeTypes, std::function<void(platform::TextRead)> completion) override
    {
        std::string asked;
        for (const auto& type : mimeTypes)
            asked += (asked.empty() ? "" : ",") + type;
        reads.push_back("text:" + asked);
        platform::TextRead found;
        for (const auto& type : mimeTypes) {
            if (auto text = texts.find(type); text != texts.end()) {
                found.text = text->second;
                break;
            }
            if (auto bad = unreadable.find(type); bad != unreadable.end()) {
                found.unreadable = platform::Error {bad->second};
                break;
            }
        }
        pending.push_back([completion = std::move(completion), found] { completion(found); });
    }

    void readImageAsPng(std::function<void(platform::ImageRead)> completion) override
    {
        reads.push_back("image");
        pending.push_back([completion = std::move(completion), png = image, bad = undecodableImage] {
            completion(bad ? platform::ImageRead {std::nullopt, platform::Error {*bad}} : platform::ImageRead {png, std::nullopt});
        });
    }

    // Completes reads and copies, including those that completions start, until none is left.
    void settle()
    {
        while (!pending.empty()) {
            auto next = std::move(pending.front());
            pending.pop_front();
            next();
        }
    }

    // Texts by MIME type, as another application or an earlier write left them.
    std::map<std::string, std::string> texts;
    // Types whose offer delivers bytes that are not UTF-8, with the description.
    std::map<std::string, std::string> unreadable;
    std::optional<platform::Bytes> image;
    // An image is offered that the platform cannot decode, with the description.
    std::optional<std::string> undecodableImage;
    // What writeTextAndPng reports of the picture.
    platform::PictureCopy pictureCopy;
    bool claims = true;
    int writeCount = 0;
    // Each read asked for, in order: "text:<types>" or "image".
    std::vector<std::string> reads;
    std::deque<std::function<void()>> pending;
};

} // namespace fakes
