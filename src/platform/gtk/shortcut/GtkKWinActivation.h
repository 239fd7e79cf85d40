// KWin's own activation of the application's window, asked for through its
// scripting interface on the session bus.
#pragma once

#include "platform/gtk/GObjectPtr.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace platform::gtk {

// KWin gives a Wayland client no activation token for a global shortcut and
// refuses one to a client that is not in front, and mapping the window anew
// has KWin place it anew. KWin's own activation, which its task bar uses,
// brings the window forward where the user left it: un-minimised, moved to
// the current virtual desktop, focused.
class KWinActivation {
public:
    // Where the session is KDE's on Wayland; nothing elsewhere.
    static std::unique_ptr<KWinActivation> forThisSession(GdkDisplay* display);
    ~KWinActivation();
    KWinActivation(const KWinActivation&) = delete;
    KWinActivation& operator=(const KWinActivation&) = delete;

    // Asks KWin to activate this process's main window (its normal window
    // without a parent). done(true) once KWin has run the request, false when
    // it could not be asked; it never runs inside the call, nor after the
    // object is gone.
    void activate(std::function<void(bool)> done);

    struct Step;

private:
    KWinActivation(GObjectPtr<GDBusConnection> bus, std::string scriptPath);
    void call(const char* path, const char* interface, const char* method, GVariant* parameters,
              const GVariantType* replyType, std::function<void(GVariant*)> next, std::function<void(bool)> done);

    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancellable_;
    std::string scriptPath_;
    std::string pluginName_;
};

} // namespace platform::gtk
