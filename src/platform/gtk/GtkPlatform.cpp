// The GtkApplication run that drives the delegate, and the services behind it.
#include "platform/gtk/GtkPlatform.h"

#include "platform/KeyboardSettings.h"
#include "platform/Translate.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/windows/GtkAboutWindow.h"
#include "platform/gtk/desktop/GtkAutostart.h"
#include "platform/gtk/desktop/GtkDesktopSettings.h"
#include "platform/gtk/files/GtkRecentFiles.h"
#include "platform/gtk/files/GtkKeptFiles.h"
#include "platform/gtk/desktop/GtkBackends.h"
#include "platform/gtk/files/GtkBundle.h"
#include "platform/gtk/files/GtkFileDrop.h"
#include "platform/gtk/files/GtkFiles.h"
#include "platform/gtk/GtkGuard.h"
#include "platform/gtk/shortcut/GtkKeyLabel.h"
#include "platform/gtk/files/GtkLaunchFiles.h"
#include "platform/gtk/GtkLog.h"
#include "platform/gtk/GtkMainQueue.h"
#include "platform/gtk/windows/GtkMainWindow.h"
#include "platform/gtk/clipboard/GtkPasteboard.h"
#include "platform/gtk/webview/GtkWebView.h"
#include "platform/gtk/desktop/GtkWorkspace.h"
#ifdef GDK_WINDOWING_X11
#include "platform/gtk/desktop/GtkX11Instance.h"
#endif
#include "platform/gtk/shortcut/KeyGrabChooser.h"
#include "platform/gtk/desktop/RendererChoice.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace platform::gtk {

namespace {

class GtkApplicationPlatform final : public Application {
public:
    GtkApplicationPlatform(GtkApplication* application, Log& log) : application_(application), log_(log) {}

    void terminate() override
    {
        terminating_ = true;
        g_application_quit(G_APPLICATION(application_));
    }

    void terminateUnreachedSecondInstance() override
    {
        const bool shown = showRunningInstance();
        std::string message = "tarnwick: Tarnwick is already running, but this launch cannot reach it (no session bus): ";
        message += shown ? "its window was brought forward" : "its window was not brought forward";
        message += launchedWithFiles_ ? " and the files named here were not opened.\n"
                                      : (shown ? ".\n" : ". Super+Shift+E brings it forward.\n");
        std::fputs(message.c_str(), stderr);
        // The launch did what it was asked only when the window came forward
        // and it had no files to hand over.
        if (launchedWithFiles_ || !shown)
            exitStatus_ = 1;
        terminate();
    }

    // GTK raises windows, not applications: presenting the window does it.
    void activate() override {}

    std::shared_ptr<WebView> createWebView(WebViewConfiguration configuration) override
    {
        return std::make_shared<GtkWebView>(log_, std::move(configuration));
    }

    std::unique_ptr<Window> createMainWindow(MainWindowSettings settings, WebView& content) override
    {
        return std::make_unique<GtkMainWindow>(application_, std::move(settings), static_cast<GtkWebView&>(content).widget());
    }

    // KDE names keys otherwise than GTK; elsewhere GTK's label is the desktop's.
    std::string shortcutLabel(const Shortcut& shortcut) const override
    {
        const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
        std::string label = desktopShortcutLabel(desktop ? desktop : "", shortcut);
        return label.empty() ? acceleratorLabel(shortcut) : label;
    }

    std::unique_ptr<Window> createAboutWindow(AboutContent content, Window* owner) override
    {
        auto* mainWindow = dynamic_cast<GtkMainWindow*>(owner);
        return std::make_unique<GtkAboutWindow>(application_, content, mainWindow ? mainWindow->window() : nullptr, log_);
    }

    bool isTerminating() const { return terminating_; }
    // Under X11 the running instance can be asked to show its window without
    // the session bus (see GtkX11Instance).
    bool showRunningInstance()
    {
#ifdef GDK_WINDOWING_X11
        return askX11InstanceToShow(gdk_display_get_default());
#else
        return false;
#endif
    }
    void setLaunchedWithFiles(bool withFiles) { launchedWithFiles_ = withFiles; }
    int exitStatus() const { return exitStatus_; }
    bool hasVisibleWindows() const
    {
        for (GList* w = gtk_application_get_windows(application_); w; w = w->next) {
            if (gtk_widget_get_visible(GTK_WIDGET(w->data)))
                return true;
        }
        return false;
    }

private:
    GtkApplication* application_;
    Log& log_;
    bool terminating_ = false;
    bool launchedWithFiles_ = false;
    int exitStatus_ = 0;
};

struct Run {
    GtkApplication* application;
    StdoutLog log;
    GtkMainQueue mainQueue;
    GtkApplicationPlatform platform;
    std::unique_ptr<Screens> screens = makeScreens();
    GtkBundle bundle;
    GtkFiles files;
    std::unique_ptr<Panels> panels = makePanels(log);
    GtkPasteboard pasteboard;
    std::unique_ptr<Alerts> alerts = makeAlerts(log);
    GtkWorkspace workspace;
    std::unique_ptr<KeyGrab> keyGrab;
    GtkAutostart autostart {TARNWICK_APPLICATION_ID};
    GtkRecentFiles recentFiles;
    GtkKeptFiles keptFiles;
    GtkDesktopSettings desktopSettings;
    Services services;
    const DelegateFactory& makeDelegate;
    std::unique_ptr<ApplicationDelegate> delegate;
#ifdef GDK_WINDOWING_X11
    std::unique_ptr<X11InstanceBeacon> beacon;
#endif
    bool launched = false;
    // A termination signal's quit, waiting for the input already received.
    guint signalQuitIdle = 0;
    guint signalQuitTimeout = 0;

    Run(GtkApplication* app, const DelegateFactory& factory)
        : application(app)
        , platform(app, log)
        , keyGrab(makeKeyGrab(log))
        , services {log, mainQueue, platform, *screens, bundle, files, *panels, pasteboard, *alerts, workspace, *keyGrab, autostart, recentFiles, keptFiles, desktopSettings}
        , makeDelegate(factory)
    {
    }
};

void installMenu(Run& run)
{
    GtkApplication* application = run.application;
    static const GActionEntry kActions[] = {
        {"about", [](GSimpleAction*, GVariant*, gpointer data) { static_cast<Run*>(data)->delegate->showAboutWindow(); },
         nullptr, nullptr, nullptr, {}},
        {"quit", [](GSimpleAction*, GVariant*, gpointer data) { static_cast<Run*>(data)->delegate->applicationShouldTerminate(); },
         nullptr, nullptr, nullptr, {}},
    };
    g_action_map_add_action_entries(G_ACTION_MAP(application), kActions, G_N_ELEMENTS(kActions), &run);
    static const char* const kQuitAccelerators[] = {"<Control>q", nullptr};
    gtk_application_set_accels_for_action(application, "app.quit", kQuitAccelerators);

    GObjectPtr<GMenu> menu = adopt(g_menu_new());
    g_menu_append(menu.get(), tr("About Tarnwick"), "app.about");
    g_menu_append(menu.get(), tr("Quit"), "app.quit");
    gtk_application_set_menubar(application, G_MENU_MODEL(menu.get()));
}

void onStartup(GApplication*, gpointer data)
{
    auto& run = *static_cast<Run*>(data);
    // Runs on with no window visible: closing the main window only hides it.
    g_application_hold(G_APPLICATION(run.application));
    run.delegate = run.makeDelegate(run.services);
    installMenu(run);
    run.delegate->applicationWillFinishLaunching();
#ifdef GDK_WINDOWING_X11
    // The instance that holds the lock answers second launches that have no
    // session bus to hand over through.
    if (!run.platform.isTerminating()) {
        run.beacon = advertiseX11Instance(gdk_display_get_default(), [&run] {
            if (run.delegate && !run.platform.isTerminating())
                run.delegate->applicationShouldHandleReopen(run.platform.hasVisibleWindows());
        });
    }
#endif
}

void onActivate(GApplication*, gpointer data)
{
    auto& run = *static_cast<Run*>(data);
    if (!run.delegate || run.platform.isTerminating())
        return;
    if (!run.launched) {
        run.launched = true;
        run.delegate->applicationDidFinishLaunching();
        return;
    }
    run.delegate->applicationShouldHandleReopen(run.platform.hasVisibleWindows());
}

// Files from the command line, of this process or handed over by a second
// launch through the application's D-Bus activation. Only local files are
// opened; what they are is checked by the delegate.
void onOpen(GApplication*, GFile** files, gint count, const gchar* hint, gpointer data)
{
    auto& run = *static_cast<Run*>(data);
    if (!run.delegate || run.platform.isTerminating())
        return;
    std::vector<std::filesystem::path> paths;
    for (gint i = 0; i < count; ++i) {
        g_autofree char* path = g_file_get_path(files[i]);
        if (path) {
            paths.emplace_back(path);
        } else {
            g_autofree char* uri = g_file_get_uri(files[i]);
            run.log.line(std::string("❌ Cannot open ") + uri + ": not a local file");
        }
    }
    if (!run.launched) {
        run.launched = true;
        run.delegate->applicationDidFinishLaunching();
    } else {
        run.delegate->applicationShouldHandleReopen(run.platform.hasVisibleWindows());
    }
    if (!paths.empty())
        guarded("opening files", [&] {
            run.delegate->applicationOpenFiles(paths, g_strcmp0(hint, kDropHint) == 0 ? FilesFrom::Drop : FilesFrom::Desktop);
        });
}

void onShutdown(GApplication*, gpointer data)
{
    auto& run = *static_cast<Run*>(data);
#ifdef GDK_WINDOWING_X11
    run.beacon.reset();
#endif
    if (run.delegate)
        run.delegate->applicationWillTerminate();
}

void cancelSignalQuit(Run& run)
{
    for (guint* id : {&run.signalQuitIdle, &run.signalQuitTimeout}) {
        if (*id)
            g_source_remove(std::exchange(*id, 0));
    }
}

gboolean quitForSignal(gpointer data)
{
    auto& run = *static_cast<Run*>(data);
    // The source that called goes by its return value, the other one here.
    const guint current = g_source_get_id(g_main_current_source());
    (run.signalQuitIdle == current ? run.signalQuitIdle : run.signalQuitTimeout) = 0;
    cancelSignalQuit(run);
    guarded("quitting", [&] { run.delegate->applicationShouldTerminate(); });
    return G_SOURCE_REMOVE;
}

// A signal can arrive while input the display has already sent (the last
// keys typed) waits to be handled; handled first, it reaches the page before
// the page is asked to keep its document. So the quit waits until the main
// loop has nothing more urgent to do, or 200 ms at the most.
gboolean onTerminationSignal(gpointer data)
{
    auto& run = *static_cast<Run*>(data);
    if (!run.delegate) {
        run.platform.terminate();
        return G_SOURCE_CONTINUE;
    }
    if (!run.signalQuitIdle) {
        run.signalQuitIdle = g_idle_add_full(G_PRIORITY_LOW, quitForSignal, &run, nullptr);
        run.signalQuitTimeout = g_timeout_add(200, quitForSignal, &run);
    }
    return G_SOURCE_CONTINUE;
}

// The session manager asks before it ends the session; GTK answers for the
// application at once and quits it when the session ends.
void onQueryEnd(GtkApplication*, gpointer data)
{
    auto& run = *static_cast<Run*>(data);
    if (run.delegate)
        run.delegate->applicationWillEndSession();
}

} // namespace

int runApplication(const std::string& program, const std::vector<std::string>& files, LaunchMode mode,
                   const DelegateFactory& makeDelegate)
{
    prepareRenderer();
    if (!gtk_init_check()) {
        std::fprintf(stderr, "tarnwick: cannot open a display. Start it inside a desktop session "
                             "(DISPLAY or WAYLAND_DISPLAY must name a running display).\n");
        return 1;
    }
    chooseRenderer();
    GObjectPtr<GtkApplication> application = adopt(gtk_application_new(TARNWICK_APPLICATION_ID, G_APPLICATION_HANDLES_OPEN));
    Run run(application.get(), makeDelegate);
    const LaunchFiles launchFiles = checkLaunchFiles(files);
    run.platform.setLaunchedWithFiles(!files.empty());
    std::vector<char*> argv {const_cast<char*>(program.c_str())};
    for (const std::string& uri : launchFiles.uris)
        argv.push_back(const_cast<char*>(uri.c_str()));
    argv.push_back(nullptr);
    g_signal_connect(application.get(), "startup", G_CALLBACK(onStartup), &run);
    g_signal_connect(application.get(), "activate", G_CALLBACK(onActivate), &run);
    g_signal_connect(application.get(), "open", G_CALLBACK(onOpen), &run);
    g_signal_connect(application.get(), "shutdown", G_CALLBACK(onShutdown), &run);
    // Registered with the desktop's session manager, the application hears
    // that the session is about to end (query-end).
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(application.get()), "register-session")) {
        g_object_set(application.get(), "register-session", TRUE, nullptr);
        g_signal_connect(application.get(), "query-end", G_CALLBACK(onQueryEnd), &run);
    }
    // A hidden start at login that finds Tarnwick running already has nothing
    // to do: activating the running instance would show its window.
    if (mode == LaunchMode::Hidden && files.empty()
        && g_application_register(G_APPLICATION(application.get()), nullptr, nullptr)
        && g_application_get_is_remote(G_APPLICATION(application.get()))) {
        std::fputs(tr("Tarnwick is already running; its window is left as it is.\n"), stderr);
        return 0;
    }
    guint interrupt = g_unix_signal_add(SIGINT, onTerminationSignal, &run);
    guint terminate = g_unix_signal_add(SIGTERM, onTerminationSignal, &run);
    // The terminal the app was started from has closed: the app ends as on
    // SIGTERM, keeping the document first.
    guint hangUp = g_unix_signal_add(SIGHUP, onTerminationSignal, &run);
    int status = g_application_run(G_APPLICATION(application.get()), static_cast<int>(argv.size() - 1), argv.data());
    // A launch that handed its files to the running instance tells its caller
    // when one of them could not be opened; that instance shows it as well.
    // (Only a primary instance starts up.)
    if (status == 0 && !run.delegate && !launchFiles.allOpenable)
        status = 1;
    if (status == 0)
        status = run.platform.exitStatus();
    g_source_remove(interrupt);
    g_source_remove(terminate);
    g_source_remove(hangUp);
    cancelSignalQuit(run);
    run.delegate.reset();
    return status;
}

} // namespace platform::gtk
