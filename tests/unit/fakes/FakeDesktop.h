// Screens, bundle and workspace with values the test sets.
#pragma once

#include "platform/Autostart.h"
#include "platform/Bundle.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <string>
#include <vector>

namespace fakes {

class FakeScreens final : public platform::Screens {
public:
    std::optional<platform::Size> mainScreenVisibleSize() override { return visibleSize; }
    std::optional<platform::Size> visibleSize = platform::Size {1920, 1080};
};

class FakeBundle final : public platform::Bundle {
public:
    std::optional<std::string> bundleIdentifier() override { return identifier; }
    std::optional<std::filesystem::path> resourcesDirectory() override { return resources; }
    std::optional<platform::Value> infoDictionary() override { return info; }

    std::optional<std::string> identifier = "com.tarnwick.Tarnwick";
    std::optional<std::filesystem::path> resources = "/bundle/share/tarnwick";
    std::optional<platform::Value> info;
};

class FakeWorkspace final : public platform::Workspace {
public:
    bool openURL(const std::string& address) override
    {
        opened.push_back(address);
        return opens;
    }
    bool openKeyboardShortcutSettings() override
    {
        ++shortcutSettingsOpened;
        return opens;
    }
    std::vector<std::string> opened;
    int shortcutSettingsOpened = 0;
    bool opens = true;
};

// Whether the app starts at login, remembered; fails while failure is set.
class FakeAutostart final : public platform::Autostart {
public:
    bool isEnabled() override { return enabled; }
    std::optional<platform::Error> setEnabled(bool value) override
    {
        if (failure)
            return failure;
        enabled = value;
        return std::nullopt;
    }
    bool enabled = false;
    std::optional<platform::Error> failure;
};

} // namespace fakes
