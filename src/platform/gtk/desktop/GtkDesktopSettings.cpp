// The desktop's appearance settings from GtkSettings and GNOME's GSettings.
#include "platform/gtk/desktop/GtkDesktopSettings.h"

#include "platform/gtk/GtkGuard.h"

#include <gtk/gtk.h>

namespace platform::gtk {

namespace {

// A schema that is not installed (a desktop without GNOME's settings) is no
// error: its settings keep their defaults.
GObjectPtr<GSettings> settingsWithKey(const char* schemaId, const char* key)
{
    // Null when no compiled schemas are found at all, which the lookup below would not accept.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    g_autoptr(GSettingsSchema) schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    // GSettings ends the process when asked for a schema or key that does not exist, so both are
    // checked before the object is made.
    if (!schema || !g_settings_schema_has_key(schema, key))
        return nullptr;
    return adopt(g_settings_new_full(schema, nullptr, nullptr));
}

} // namespace

GtkDesktopSettings::~GtkDesktopSettings()
{
    // The handlers carry a raw pointer to this object, and GtkSettings outlives it. The GSettings
    // objects are still held here, because members are destroyed only after this body.
    for (auto [object, handler] : handlers_)
        g_signal_handler_disconnect(object, handler);
}

void GtkDesktopSettings::start()
{
    if (started_)
        return;
    // Set before the work, because the appearance() call at the end comes back into start() and
    // would otherwise recurse without end.
    started_ = true;
    auto connect = [this](gpointer object, const char* signal) {
        handlers_.emplace_back(G_OBJECT(object),
                               g_signal_connect_swapped(object, signal, G_CALLBACK(onSettingsChanged), this));
    };
    if (GtkSettings* settings = gtk_settings_get_default())
        connect(settings, "notify::gtk-enable-animations");
    a11yInterface_ = settingsWithKey("org.gnome.desktop.a11y.interface", "high-contrast");
    if (a11yInterface_)
        connect(a11yInterface_.get(), "changed::high-contrast");
    interface_ = settingsWithKey("org.gnome.desktop.interface", "text-scaling-factor");
    if (interface_)
        connect(interface_.get(), "changed::text-scaling-factor");
    portal_ = std::make_unique<GtkAppearancePortal>([this] { changed(); });
    // Read last, for two reasons: it is the baseline changed() compares with, and GSettings
    // promises a key's changed signal only once the key has been read with a handler connected.
    last_ = appearance();
}

Appearance GtkDesktopSettings::appearance()
{
    start();
    Appearance appearance;
    if (GtkSettings* settings = gtk_settings_get_default()) {
        gboolean animations = TRUE;
        g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
        appearance.reducedMotion = !animations;
    }
    // Either source is enough. The portal is tested for null because it stays unset until its
    // constructor has returned.
    appearance.highContrast = (a11yInterface_ && g_settings_get_boolean(a11yInterface_.get(), "high-contrast"))
        || (portal_ && portal_->highContrast());
    if (interface_)
        appearance.textScale = g_settings_get_double(interface_.get(), "text-scaling-factor");
    return appearance;
}

void GtkDesktopSettings::watchAppearance(std::function<void(const Appearance&)> onChange)
{
    // Takes the baseline before the watcher is stored, so the watcher is not called with the
    // present values, only with later differences. A second call replaces the first watcher.
    start();
    onChange_ = std::move(onChange);
}

std::vector<std::string> GtkDesktopSettings::languages()
{
    std::vector<std::string> names;
    // GLib owns this null-terminated list, ordered by preference, so the names are copied:
    // LANGUAGE=de:en_US gives de, en_US, en, C.
    for (const char* const* name = g_get_language_names(); *name; ++name)
        names.emplace_back(*name);
    return names;
}

void GtkDesktopSettings::onSettingsChanged(gpointer data) { static_cast<GtkDesktopSettings*>(data)->changed(); }

// Several signals can tell of one change (a theme switch notifies GTK's
// settings more than once): the watcher hears only real changes.
void GtkDesktopSettings::changed()
{
    Appearance now = appearance();
    if (now == last_)
        return;
    // Stored before the watcher runs, so a change signalled from inside it is compared with the
    // new values, and kept up to date even when nobody watches.
    last_ = now;
    if (onChange_)
        guarded("the desktop settings' watcher", [&] { onChange_(now); });
}

} // namespace platform::gtk
