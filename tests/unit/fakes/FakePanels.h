// Panels that wait until the test answers them.
#pragma once

#include "platform/Panels.h"

#include <vector>

namespace fakes {

// Records each save or open request with its options and completion and returns without calling
// back, so the test picks the moment and the result by invoking a stored completion itself.
class FakePanels final : public platform::Panels {
public:
    struct SaveRequest {
        platform::SavePanelOptions options;
        platform::PanelCompletion completion;
    };
    struct OpenRequest {
        platform::OpenPanelOptions options;
        platform::PanelCompletion completion;
    };

    void beginSavePanel(platform::SavePanelOptions options, platform::PanelCompletion completion) override
    {
        saves.push_back({std::move(options), std::move(completion)});
    }
    void beginOpenPanel(platform::OpenPanelOptions options, platform::PanelCompletion completion) override
    {
        opens.push_back({std::move(options), std::move(completion)});
    }

    // Requests stay in the order they were made and are not removed here, so an answered one keeps
    // its index.
    std::vector<SaveRequest> saves;
    std::vector<OpenRequest> opens;
};

} // namespace fakes
