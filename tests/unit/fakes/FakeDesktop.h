// Screens, bundle and workspace with values the test sets.
#pragma once

#include "platform/Autostart.h"
#include "platform/Bundle.h"
#include "platform/DesktopSettings.h"
#include "platform/RecentFiles.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <algorithm>
#include <string>
#include <vector>

namespace fakes {

// Answers the app's questions about the desktop from public fields that a test sets, without
// touching a real screen, browser or login setting. Requests to open, add or remove something
// change only lists, counters and flags, which the test reads back. Failures are chosen beforehand
// through opens and failure, and stay in force until the test changes them. Callbacks run inside
// the call that causes them, so their effects can be checked on the next line.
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
        // Recorded before the result is given, so an attempt that fails is listed too.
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

// The desktop's settings as the test sets them; change() tells the watcher.
class FakeDesktopSettings final : public platform::DesktopSettings {
public:
    platform::Appearance appearance() override { return current; }
    void watchAppearance(std::function<void(const platform::Appearance&)> onChange) override
    {
        // There is one watcher: a later one replaces it. It is not called on being set, only by
        // change().
        watcher = std::move(onChange);
    }
    std::vector<std::string> languages() override { return locales; }
    void change(const platform::Appearance& appearance)
    {
        // Set before the watcher is told, so a watcher that asks appearance() gets the new value.
        // With no watcher the change is simply kept.
        current = appearance;
        if (watcher)
            watcher(current);
    }
    platform::Appearance current;
    std::vector<std::string> locales {"C"};
    std::function<void(const platform::Appearance&)> watcher;
};

// Whether the app starts at login, remembered; fails while failure is set.
class FakeAutostart final : public platform::Autostart {
public:
    bool isEnabled() override { return enabled; }
    std::optional<platform::Error> setEnabled(bool value) override
    {
        // Checked first, so a failed call leaves enabled as it was.
        if (failure)
            return failure;
        enabled = value;
        return std::nullopt;
    }
    bool enabled = false;
    std::optional<platform::Error> failure;
};

// The recent files as a list, newest first; listing completes at once.
class FakeRecentFiles final : public platform::RecentFiles {
public:
    void addProject(const std::filesystem::path& path) override
    {
        // Any older entry for the path goes first, so adding a, b and a again gives a, b: each
        // added path is listed once, at its latest place.
        std::erase_if(files, [&](const platform::RecentFile& f) { return f.path == path; });
        files.insert(files.begin(), {path, path.filename().string(), true, {}});
    }
    void recentProjects(std::size_t count, std::size_t,
                        std::function<void(std::vector<platform::RecentFile>)> completion) override
    {
        // The smaller of the two keeps the end within the list: asking for 10 of 3 files gives 3.
        // The second number is ignored.
        completion({files.begin(), files.begin() + static_cast<std::ptrdiff_t>(std::min(count, files.size()))});
    }
    void removeProject(const std::filesystem::path& path) override
    {
        // A path that is not listed changes nothing.
        std::erase_if(files, [&](const platform::RecentFile& f) { return f.path == path; });
    }
    std::vector<platform::RecentFile> files;
};

} // namespace fakes
