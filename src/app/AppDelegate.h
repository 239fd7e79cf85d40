// The application's delegate: single instance, the main window, and termination.
#pragma once

#include "app/InstanceLock.h"
#include "platform/Services.h"
#include "webhost/Coordinator.h"

#include <memory>
#include <optional>
#include <string>

namespace app {

class AppDelegate final : public platform::ApplicationDelegate {
public:
    explicit AppDelegate(platform::Services& services,
                         platform::LaunchMode launchMode = platform::LaunchMode::Shown);
    ~AppDelegate() override;

    // The delegate of this run, for code that holds no reference to it (the
    // global shortcut); nothing before construction and after destruction.
    static AppDelegate* shared();

    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    void applicationOpenFiles(const std::vector<std::filesystem::path>& paths, platform::FilesFrom from) override;
    // The main window is hidden, never closed: the page stays loaded.
    bool windowShouldClose();
    void applicationWillTerminate() override;
    // Quitting first has the page keep its document, waiting a bounded time
    // for its answer; the session's end only asks, since it does not wait.
    void applicationShouldTerminate() override;
    void applicationWillEndSession() override;

    void showMainWindow();
    void showAboutWindow() override;

    bool holdsInstanceLock() const { return lockFileHandle && lockFileHandle->isHeld(); }

private:
    bool acquireInstanceLock();
    void createMainWindow(platform::LaunchMode mode = platform::LaunchMode::Shown);

    platform::Services& services_;
    platform::LaunchMode launchMode_;
    std::optional<InstanceLock> lockFileHandle;
    // Whether the lock had a folder to go in, whether or not it was taken.
    bool lockPlaced_ = true;
    std::unique_ptr<platform::Window> mainWindow;
    // Created on the first About request and kept: closing only hides it.
    std::unique_ptr<platform::Window> aboutWindow;
    std::shared_ptr<webhost::Coordinator> coordinator_;
    std::shared_ptr<platform::WebView> webView_;
    bool quitting_ = false;
    // A close is waiting for the page to keep its document before the window
    // hides; showWindows_ tells whether the window was shown again meanwhile.
    bool closing_ = false;
    unsigned showWindows_ = 0;
    // The page's latest title, which the main window's title follows.
    std::string pageTitle_;
};

} // namespace app
