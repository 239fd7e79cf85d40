// Alerts and a key grab that the test drives.
#pragma once

#include "platform/Alerts.h"
#include "platform/KeyGrab.h"

#include <vector>

namespace fakes {

class FakeAlerts final : public platform::Alerts {
public:
    struct Shown {
        platform::AlertSpec spec;
        std::function<void(int)> completion;
    };
    void runModal(platform::AlertSpec spec, std::function<void(int)> completion) override
    {
        shown.push_back({std::move(spec), std::move(completion)});
    }
    std::vector<Shown> shown;
};

class FakeKeyGrab final : public platform::KeyGrab {
public:
    bool isTrusted() override { return trusted; }
    bool grab(std::function<void()> onPress) override
    {
        if (!grabSucceeds)
            return false;
        pressed = std::move(onPress);
        grabbed = true;
        return true;
    }
    bool isGrabbed() const override { return grabbed; }
    void ungrab() override { grabbed = false; }

    bool trusted = true;
    bool grabSucceeds = true;
    bool grabbed = false;
    std::function<void()> pressed;
};

} // namespace fakes
