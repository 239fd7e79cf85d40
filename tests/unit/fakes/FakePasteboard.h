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

    bool writeTextAndPng(std::string text, const std::vector<std::string>& mimeTypes, platform::Bytes png) override
    {
        if (!writeText(std::move(text), mimeTypes))
            return false;
        image = std::move(png);
        return true;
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

    void readImageAsPng(std::function<void(std::optional<platform::Bytes>)> completion) override
    {
        reads.push_back("image");
        pending.push_back([completion = std::move(completion), png = image] { completion(png); });
    }

    // Completes reads, including those that completions start, until none is left.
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
    bool claims = true;
    int writeCount = 0;
    // Each read asked for, in order: "text:<types>" or "image".
    std::vector<std::string> reads;
    std::deque<std::function<void()>> pending;
};

} // namespace fakes
