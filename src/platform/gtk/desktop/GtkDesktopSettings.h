// The desktop's appearance settings as GTK and GNOME's settings hold them:
// GTK's animations setting, GNOME's high contrast and text scaling factor,
// and the settings portal's contrast for other desktops.
#pragma once

#include "platform/DesktopSettings.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/portals/GtkAppearancePortal.h"

#include <gio/gio.h>

#include <memory>
#include <vector>

namespace platform::gtk {

class GtkDesktopSettings final : public DesktopSettings {
public:
    GtkDesktopSettings() = default;
    ~GtkDesktopSettings() override;
    GtkDesktopSettings(const GtkDesktopSettings&) = delete;
    GtkDesktopSettings& operator=(const GtkDesktopSettings&) = delete;

    Appearance appearance() override;
    void watchAppearance(std::function<void(const Appearance&)> onChange) override;
    std::vector<std::string> languages() override;

private:
    // GTK's settings need the display: they are read from the first request on.
    void start();
    void changed();
    static void onSettingsChanged(gpointer data);

    bool started_ = false;
    GObjectPtr<GSettings> a11yInterface_;
    GObjectPtr<GSettings> interface_;
    std::unique_ptr<GtkAppearancePortal> portal_;
    std::vector<std::pair<GObject*, gulong>> handlers_;
    std::function<void(const Appearance&)> onChange_;
    Appearance last_;
};

} // namespace platform::gtk
