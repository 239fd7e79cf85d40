// Launch, the main window, reopen and termination.
#include "app/AppDelegate.h"

#include "app/AboutView.h"
#include "app/WindowSizing.h"
#include "app/WindowTitle.h"
#include "hotkey/HotkeyManager.h"
#include "webhost/WebViewHost.h"

#include <chrono>

namespace app {

namespace {
AppDelegate* sharedDelegate = nullptr;
constexpr auto kHotkeyStatusDelay = std::chrono::milliseconds(500);
// How long quitting waits for the page to keep its document: long enough for
// a document on a loaded machine, short enough that a hung page does not hold
// the quit up. A large document on its way to its file is waited for as long
// as its parts keep coming.
constexpr auto kKeepPatience = std::chrono::milliseconds(2000);
// How long closing the window waits for the page before it hides anyway.
constexpr auto kHidePatience = std::chrono::milliseconds(1000);
} // namespace

AppDelegate::AppDelegate(platform::Services& services, platform::LaunchMode launchMode)
    : services_(services), launchMode_(launchMode)
{
    hotkey::HotkeyManager::shared().attach(services, [] { if (AppDelegate* delegate = shared()) delegate->showMainWindow(); });
    sharedDelegate = this;
}

AppDelegate::~AppDelegate()
{
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

AppDelegate* AppDelegate::shared() { return sharedDelegate; }

bool AppDelegate::applicationShouldHandleReopen(bool)
{
    showMainWindow();
    return true;
}

// A second launch that reaches the running instance hands over to it through
// the desktop's single-instance activation and never gets here. One that gets
// here found the lock held by an instance it cannot reach, so it says so.
void AppDelegate::applicationWillFinishLaunching()
{
    if (acquireInstanceLock())
        return;
    // No instance holds a lock this launch could not even place.
    if (!lockPlaced_) {
        services_.application.terminate();
        return;
    }
    services_.application.terminateUnreachedSecondInstance();
}

void AppDelegate::applicationDidFinishLaunching()
{
    hotkey::HotkeyManager::shared().setupGlobalHotkey();
    services_.mainQueue.after(kHotkeyStatusDelay, [] { hotkey::HotkeyManager::shared().printHotkeyStatus(); });
    // Started hidden, the window and its page are made all the same, so that
    // the shortcut shows a ready editor.
    createMainWindow(launchMode_);
}

// The window comes forward with the files: the user asked to see them.
void AppDelegate::applicationOpenFiles(const std::vector<std::filesystem::path>& paths, platform::FilesFrom from)
{
    showMainWindow();
    if (coordinator_)
        coordinator_->openFiles(paths, from);
}

bool AppDelegate::windowShouldClose()
{
    if (!mainWindow)
        return true;
    if (!coordinator_) {
        mainWindow->hide();
        return false;
    }
    // A hidden window may be the last the user sees of the app before logging
    // out or switching it off, so the page keeps its document first. It does
    // so before the window hides: keys typed just before the close are still
    // on their way to the page, and once the window has gone they would reach
    // a page without the keyboard, the edit they belonged to lost.
    if (closing_)
        return false;
    closing_ = true;
    coordinator_->keepDocument(webhost::KeepReason::Hide, kHidePatience, [this, shown = showWindows_]() -> std::string {
        closing_ = false;
        // Shown again meanwhile (the shortcut, a second launch): the user
        // wants the window, so it stays.
        if (shown != showWindows_)
            return "the window was shown again meanwhile, so it stays shown";
        if (mainWindow)
            mainWindow->hide();
        return "hiding the window without waiting for it";
    });
    return false;
}

// A second request while the page is asked changes nothing: the first one
// quits within the patience.
void AppDelegate::applicationShouldTerminate()
{
    if (quitting_)
        return;
    quitting_ = true;
    if (!coordinator_) {
        services_.application.terminate();
        return;
    }
    platform::Application& application = services_.application;
    coordinator_->keepDocument(webhost::KeepReason::Quit, kKeepPatience, [&application]() -> std::string {
        application.terminate();
        return "quitting without waiting for it";
    });
}

void AppDelegate::applicationWillEndSession()
{
    if (coordinator_)
        coordinator_->keepDocument(webhost::KeepReason::SessionEnd, std::nullopt, {});
}

void AppDelegate::applicationWillTerminate()
{
    hotkey::HotkeyManager::shared().teardownGlobalHotkey();
    if (lockFileHandle)
        lockFileHandle->release();
}

bool AppDelegate::acquireInstanceLock()
{
    // A lock folder someone else controls could hold the lock for an instance
    // that does not exist, or let another take it: refused, and said so.
    InstanceLock::Place place = InstanceLock::choosePlace([this] { return services_.files.stateDirectory(); });
    lockPlaced_ = place.path.has_value();
    if (!place.refusal.empty()) {
        services_.log.line("❌ Not keeping the instance lock in " + place.refusedFolder.string() + ": " + place.refusal
                           + (place.path ? "; keeping it in " + place.path->parent_path().string() + " instead"
                                         : "; there is no other private folder for it, so Tarnwick does not start"));
    }
    if (!place.path)
        return false;
    std::optional<InstanceLock> lock = InstanceLock::acquire(*place.path);
    if (!lock)
        return false;
    lockFileHandle = std::move(lock);
    return true;
}

void AppDelegate::createMainWindow(platform::LaunchMode mode)
{
    const platform::Size size = mainWindowContentSize(services_.screens.mainScreenVisibleSize(),
                                                      services_.screens.mainScreenVisibleSize());
    if (!coordinator_) {
        coordinator_ = webhost::Coordinator::create(services_);
        webView_ = webhost::makeWebView(services_, coordinator_, [this](const std::string& title) {
            pageTitle_ = title;
            if (mainWindow)
                mainWindow->setTitle(mainWindowTitle(pageTitle_));
        });
    }
    platform::MainWindowSettings settings {
        .title = mainWindowTitle(pageTitle_),
        .contentSize = size,
        .contentMinimumSize = kMainWindowMinimumSize,
        // On a small screen the minimum gives way: a window taller than the
        // screen hides its bottom and cannot be maximised.
        .workArea = services_.screens.mainScreenWorkArea(),
        .shouldClose = [this] { return windowShouldClose(); },
    };
    mainWindow = services_.application.createMainWindow(std::move(settings), *webView_);
    if (mode == platform::LaunchMode::Hidden) {
        services_.log.line("Main window created hidden");
        return;
    }
    mainWindow->present();
    services_.log.line("Main window created");
}

void AppDelegate::showMainWindow()
{
    ++showWindows_;
    services_.application.activate();
    if (!mainWindow)
        createMainWindow();
    if (!mainWindow)
        return;
    if (mainWindow->isMinimized())
        mainWindow->deminiaturize();
    mainWindow->present();
    services_.application.activate();
}

void AppDelegate::showAboutWindow()
{
    if (!aboutWindow) {
        AboutView::Sources sources = AboutView::read(services_.bundle);
        sources.shortcutLabel = services_.application.shortcutLabel(hotkey::globalShortcut());
        platform::AboutContent content = AboutView::body(sources, services_.log);
        aboutWindow = services_.application.createAboutWindow(std::move(content), mainWindow.get());
    }
    if (aboutWindow)
        aboutWindow->present();
    services_.application.activate();
}

} // namespace app
