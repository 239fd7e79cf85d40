// The running application: its life-cycle hooks and the windows it creates.
#pragma once

#include "platform/AboutContent.h"
#include "platform/KeyGrab.h"
#include "platform/WebView.h"
#include "platform/Window.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Whether a launch shows its window at once, or starts with it hidden (at
// login) so that the global shortcut finds the editor ready.
enum class LaunchMode { Shown, Hidden };

// Where files to open come from: named on the command line or by the file
// manager, or dropped onto the window from another application.
enum class FilesFrom { Desktop, Drop };

// Implemented by the application's delegate; the platform calls it at the
// fixed points of the application's life, on the main loop.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() = 0;
    virtual void applicationDidFinishLaunching() = 0;
    // Every later activation, for example a second launch handing over.
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) = 0;
    // Files named on the command line, of this launch or of a second one that
    // handed them over, or dropped onto the window; after
    // applicationDidFinishLaunching.
    virtual void applicationOpenFiles(const std::vector<std::filesystem::path>& paths, FilesFrom from) = 0;
    virtual void applicationWillTerminate() = 0;
    // The user or the system asked the application to quit (the Quit command,
    // its shortcut, SIGTERM or SIGINT). The delegate ends the run through
    // Application::terminate once it is ready.
    virtual void applicationShouldTerminate() = 0;
    // The session is ending (logout): the desktop quits the application right
    // after, without waiting for it.
    virtual void applicationWillEndSession() = 0;
    // The application menu's "About Tarnwick" command.
    virtual void showAboutWindow() = 0;
};

class Application {
public:
    virtual ~Application() = default;
    // Ends the run after the current callback: applicationWillTerminate follows.
    virtual void terminate() = 0;
    // Ends a launch that found another instance holding the lock and could not
    // reach it (no session bus): says so on standard error, and the exit
    // status fails when the launch named files, since they were not handed
    // over, or when the running instance's window could not be brought forward.
    virtual void terminateUnreachedSecondInstance() = 0;
    // Brings the application in front of the others.
    virtual void activate() = 0;
    virtual std::shared_ptr<WebView> createWebView(WebViewConfiguration configuration) = 0;
    virtual std::unique_ptr<Window> createMainWindow(MainWindowSettings settings, WebView& content) = 0;
    // The shortcut as this desktop names keys on screen ("Shift+Super+E").
    virtual std::string shortcutLabel(const Shortcut& shortcut) const = 0;
    // A fixed-size window showing the content, kept above the owner (if any);
    // it can be closed but not resized or minimised, and closing only hides it.
    virtual std::unique_ptr<Window> createAboutWindow(AboutContent content, Window* owner) = 0;
};

} // namespace platform
