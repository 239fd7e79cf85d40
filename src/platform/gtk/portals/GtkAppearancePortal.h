// The settings portal's contrast (org.freedesktop.appearance), which desktops
// other than GNOME's settings offer too; read once and followed over D-Bus.
#pragma once

#include "platform/gtk/GObjectPtr.h"

#include <gio/gio.h>

#include <functional>

namespace platform::gtk {

class GtkAppearancePortal {
public:
    // onChange runs on the main loop when the portal's contrast changes.
    explicit GtkAppearancePortal(std::function<void()> onChange);
    ~GtkAppearancePortal();
    GtkAppearancePortal(const GtkAppearancePortal&) = delete;
    GtkAppearancePortal& operator=(const GtkAppearancePortal&) = delete;

    bool highContrast() const { return highContrast_; }

private:
    void update(GVariant* value);
    static void onRead(GObject* source, GAsyncResult* result, gpointer data);
    static void onSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                 GVariant* parameters, gpointer data);

    std::function<void()> onChange_;
    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancellable_;
    guint subscription_ = 0;
    bool highContrast_ = false;
};

} // namespace platform::gtk
