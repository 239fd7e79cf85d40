// The settings portal's contrast, read and followed on the session bus.
#include "platform/gtk/portals/GtkAppearancePortal.h"

#include "platform/gtk/GtkGuard.h"

#include <cstring>

namespace platform::gtk {

namespace {
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "contrast";
} // namespace

// Without a session bus or a portal the contrast stays normal. The portal is
// never started for this: a desktop that runs one has it running already.
GtkAppearancePortal::GtkAppearancePortal(std::function<void()> onChange)
    : onChange_(std::move(onChange)), cancellable_(adopt(g_cancellable_new()))
{
    bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus_)
        return;
    subscription_ = g_dbus_connection_signal_subscribe(bus_.get(), kPortal, kSettings, "SettingChanged", kPath,
                                                       kNamespace, G_DBUS_SIGNAL_FLAGS_NONE, onSettingChanged, this,
                                                       nullptr);
    g_dbus_connection_call(bus_.get(), kPortal, kPath, kSettings, "ReadOne", g_variant_new("(ss)", kNamespace, kKey),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(), onRead,
                           this);
}

GtkAppearancePortal::~GtkAppearancePortal()
{
    g_cancellable_cancel(cancellable_.get());
    if (subscription_)
        g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

// The portal's answer is outside input: only an unsigned 1 ("higher
// contrast") counts, anything else is normal contrast.
void GtkAppearancePortal::update(GVariant* value)
{
    const bool high = value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(value) == 1;
    if (high == highContrast_)
        return;
    highContrast_ = high;
    if (onChange_)
        guarded("the portal's contrast watcher", [&] { onChange_(); });
}

void GtkAppearancePortal::onRead(GObject* source, GAsyncResult* result, gpointer data)
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    if (!reply)
        return;
    g_autoptr(GVariant) value = nullptr;
    g_variant_get(reply, "(v)", &value);
    static_cast<GtkAppearancePortal*>(data)->update(value);
}

void GtkAppearancePortal::onSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                           GVariant* parameters, gpointer data)
{
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
        return;
    const char* space = nullptr;
    const char* key = nullptr;
    g_autoptr(GVariant) value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (std::strcmp(space, kNamespace) == 0 && std::strcmp(key, kKey) == 0)
        static_cast<GtkAppearancePortal*>(data)->update(value);
}

} // namespace platform::gtk
