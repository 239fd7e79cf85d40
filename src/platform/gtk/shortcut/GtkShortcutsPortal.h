// The global-shortcuts portal over D-Bus, on a connection of its own.
#pragma once

#include "platform/ShortcutsPortal.h"
#include "platform/gtk/GObjectPtr.h"

#include <gio/gio.h>

#include <map>
#include <string>

namespace platform::gtk {

// The application id is tied to the first portal call on a connection, and
// GTK talks to the portals on the shared session connection before we could,
// so the shortcut has a private connection to the session bus.
class GtkShortcutsPortal final : public ShortcutsPortal {
public:
    GtkShortcutsPortal();
    ~GtkShortcutsPortal() override;
    GtkShortcutsPortal(const GtkShortcutsPortal&) = delete;
    GtkShortcutsPortal& operator=(const GtkShortcutsPortal&) = delete;

    void connect(PortalSignals signals, std::function<void(PortalCallResult)> done) override;
    void registerApplication(const std::string& applicationId, std::function<void(PortalCallResult)> done) override;
    void readVersion(std::function<void(std::optional<std::uint32_t>, PortalCallResult)> done) override;
    void createSession(std::function<void(PortalResponse)> done) override;
    void bindShortcuts(const std::vector<PortalShortcutRequest>& shortcuts,
                       std::function<void(PortalResponse)> done) override;
    void listShortcuts(std::function<void(PortalResponse)> done) override;
    void closeSession() override;
    // KDE's kglobalaccel, where the session is KDE's.
    void confirmKey(const std::string& applicationId, const std::string& shortcutId,
                    std::function<void(std::optional<bool>)> done) override;
    // Where the session is GNOME's (xdg-desktop-portal-gnome).
    bool dropsPressesAfterPortalRestart() const override;

    struct Call;
    struct Request;

private:
    // Calls a method that answers through a Request object: subscribes to the
    // Response on the path the portal will use before making the call.
    void request(const char* method, GVariant* parameters, std::string token, std::function<void(PortalResponse)> done);
    void finishRequest(const std::string& token, PortalResponse response);
    void dropRequests();
    std::string newToken();
    std::string objectPath(const char* kind, const std::string& token) const;
    void watchPortal();
    void subscribeSession();

    static void onSignal(GDBusConnection*, const char* sender, const char* path, const char* interface,
                         const char* signal, GVariant* parameters, gpointer data);
    static void onResponse(GDBusConnection*, const char* sender, const char* path, const char* interface,
                           const char* signal, GVariant* parameters, gpointer data);
    static void onAppeared(GDBusConnection*, const char* name, const char* owner, gpointer data);
    static void onVanished(GDBusConnection*, const char* name, gpointer data);

    GObjectPtr<GCancellable> cancellable_;
    GObjectPtr<GDBusConnection> connection_;
    PortalSignals signals_;
    std::string sessionHandle_;
    std::map<std::string, std::unique_ptr<Request>> requests_;
    guint shortcutSignals_ = 0;
    guint sessionSignals_ = 0;
    guint nameWatch_ = 0;
    bool present_ = false;
    unsigned tokens_ = 0;
};

} // namespace platform::gtk
