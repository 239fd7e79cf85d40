// KWin's scripting interface over GDBus: a small script of our own, loaded and
// run for each activation.
#include "platform/gtk/shortcut/GtkKWinActivation.h"

#include "platform/KeyboardSettings.h"
#include "platform/gtk/desktop/GtkWayland.h"

#include <glib/gstdio.h>

#include <fcntl.h>
#include <unistd.h>

namespace platform::gtk {

namespace {

// Brings the process's own window to the front by having KWin run a short script from a file. The
// factory writes that file once; each activation then chains three asynchronous D-Bus calls,
// unloadScript, loadScript and run, every one started from the reply to the one before. A failed
// step ends the chain with done(false). All steps share one cancellable, and the destructor
// cancels it, so an unfinished chain stops without calling back.
constexpr const char* kKWinName = "org.kde.KWin";
constexpr const char* kScriptingPath = "/Scripting";
constexpr const char* kScriptingInterface = "org.kde.kwin.Scripting";

// Only this process's windows are touched; its own pid is the one value put
// into the script.
std::string activationScript(pid_t pid)
{
    // The pid goes in as a bare number, so nothing needs quoting. The desktop is set before the
    // window is activated, and only where the window is not already on the current one. With
    // several matching windows, the last in KWin's list ends up active.
    return "(function () {\n"
           "    const mine = workspace.windowList().filter(w => w.pid === " + std::to_string(pid)
        + " && w.normalWindow && !w.transient);\n"
           "    for (const w of mine) {\n"
           "        const here = workspace.currentDesktop;\n"
           "        if (!w.onAllDesktops && !w.desktops.some(d => d.id === here.id))\n"
           "            w.desktops = [here];\n"
           "        w.minimized = false;\n"
           "        workspace.activeWindow = w;\n"
           "    }\n"
           "})();\n";
}

} // namespace

// One link of the chain, owned by the pending D-Bus call. It holds its own reference to the
// cancellable because it can outlive the KWinActivation.
struct KWinActivation::Step {
    GObjectPtr<GCancellable> cancellable;
    std::function<void(GVariant*)> next;
    std::function<void(bool)> done;

    static void finished(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Step> step(static_cast<Step*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // Tested before either callback runs: next captures the KWinActivation, which is gone once
        // the cancellable is cancelled.
        if (g_cancellable_is_cancelled(step->cancellable.get()))
            return;
        // Also taken on a timeout and on a reply that is not of the requested type, so next can
        // unpack its argument unchecked.
        if (!reply) {
            step->done(false);
            return;
        }
        step->next(reply);
    }
};

std::unique_ptr<KWinActivation> KWinActivation::forThisSession(GdkDisplay* display)
{
    const char* desktops = g_getenv("XDG_CURRENT_DESKTOP");
    if (!isWaylandDisplay(display) || !isCurrentDesktop(desktops ? desktops : "", "KDE"))
        return nullptr;
    g_autoptr(GError) error = nullptr;
    GObjectPtr<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus)
        return nullptr;
    // A private file (0600, a fresh name) that KWin reads when it runs it,
    // in the user's runtime folder, which the session clears at its end.
    g_autofree char* path = g_build_filename(g_get_user_runtime_dir(), "tarnwick-kwin-XXXXXX.js", nullptr);
    // Replaces the XXXXXX in path itself, so path names the real file from here on. The descriptor
    // is not needed, as the script is written by name below.
    const int fd = g_mkstemp_full(path, O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    close(fd);
    const std::string script = activationScript(getpid());
    if (!g_file_set_contents(path, script.c_str(), static_cast<gssize>(script.size()), &error)) {
        // No object exists yet whose destructor would remove the file.
        g_unlink(path);
        return nullptr;
    }
    return std::unique_ptr<KWinActivation>(new KWinActivation(std::move(bus), path));
}

KWinActivation::KWinActivation(GObjectPtr<GDBusConnection> bus, std::string scriptPath)
    : bus_(std::move(bus))
    , cancellable_(adopt(g_cancellable_new()))
    , scriptPath_(std::move(scriptPath))
    , pluginName_("tarnwick-activate-" + std::to_string(getpid()))
{
}

KWinActivation::~KWinActivation()
{
    // Cancelled first, so pending steps fall silent. The unload that follows takes no cancellable
    // and no callback, and so still goes out.
    g_cancellable_cancel(cancellable_.get());
    g_dbus_connection_call(bus_.get(), kKWinName, kScriptingPath, kScriptingInterface, "unloadScript",
                           g_variant_new("(s)", pluginName_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           nullptr, nullptr, nullptr);
    // The call above is only queued; this waits until it is written to the bus, in case the
    // process is about to exit.
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
    g_unlink(scriptPath_.c_str());
}

void KWinActivation::call(const char* path, const char* interface, const char* method, GVariant* parameters,
                          const GVariantType* replyType, std::function<void(GVariant*)> next,
                          std::function<void(bool)> done)
{
    auto step = std::make_unique<Step>(Step {retain(cancellable_.get()), std::move(next), std::move(done)});
    // Each step has two seconds. GIO calls finished exactly once, also on failure or cancellation,
    // and that frees the released step.
    g_dbus_connection_call(bus_.get(), kKWinName, path, interface, method, parameters, replyType,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, cancellable_.get(), Step::finished, step.release());
}

// The script of the last activation stays loaded until the next one, which
// unloads it first: KWin loads no second script under the same name.
void KWinActivation::activate(std::function<void(bool)> done)
{
    // The boolean reply is ignored, since on a first activation there is nothing to unload. done
    // is copied into every step, but at most one copy runs.
    call(kScriptingPath, kScriptingInterface, "unloadScript", g_variant_new("(s)", pluginName_.c_str()),
         G_VARIANT_TYPE("(b)"), [this, done](GVariant*) {
             call(kScriptingPath, kScriptingInterface, "loadScript",
                  g_variant_new("(ss)", scriptPath_.c_str(), pluginName_.c_str()), G_VARIANT_TYPE("(i)"),
                  [this, done](GVariant* reply) {
                      gint32 id = -1;
                      g_variant_get(reply, "(i)", &id);
                      if (id < 0) {
                          done(false);
                          return;
                      }
                      // KWin gives each loaded script an object of its own: id 3 is run at
                      // "/Scripting/Script3".
                      const std::string script = std::string(kScriptingPath) + "/Script" + std::to_string(id);
                      call(script.c_str(), "org.kde.kwin.Script", "run", nullptr, nullptr,
                           [done](GVariant*) { done(true); }, done);
                  },
                  done);
         }, done);
}

} // namespace platform::gtk
