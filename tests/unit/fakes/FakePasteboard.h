// A clipboard held in memory, answering reads at once.
#pragma once

#include "platform/Pasteboard.h"

#include <map>

namespace fakes {

class FakePasteboard final : public platform::Pasteboard {
public:
    void writeText(std::string text, std::vector<std::string> mimeTypes) override
    {
        texts.clear();
        image.reset();
        for (auto& type : mimeTypes)
            texts[type] = text;
        ++writeCount;
    }
    void readText(std::string mimeType, std::function<void(std::optional<std::string>)> completion) override
    {
        auto found = texts.find(mimeType);
        completion(found == texts.end() ? std::nullopt : std::optional<std::string>(found->second));
    }
    void readImageAsPng(std::function<void(std::optional<platform::Bytes>)> completion) override { completion(image); }

    std::map<std::string, std::string> texts;
    std::optional<platform::Bytes> image;
    int writeCount = 0;
};

} // namespace fakes
