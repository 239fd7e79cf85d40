// The org.freedesktop.portal.GlobalShortcuts client on GDBus: requests answered
// through org.freedesktop.portal.Request's Response signal, the session's
// signals, and the portal's presence on the bus.
#include "platform/gtk/shortcut/GtkShortcutsPortal.h"

#include "platform/KeyboardSettings.h"
#include "platform/gtk/windows/UserTime.h"

#include <algorithm>
#include <random>

namespace platform::gtk {

namespace {

// Runs the portal conversation as asynchronous calls whose callbacks return to this object on the
// main loop. connect() has to succeed first, since the portal calls use its connection;
// createSession() then provides the handle that binding and listing need. A plain call ends with
// its reply, while a portal request stays in requests_ under its token until the Response signal,
// or an error, finishes it. When the session closes or the portal leaves the bus, handle and
// requests are dropped and the owner hears of it through signals_. Callbacks hold a bare pointer
// to the object, so the destructor cancels and unsubscribes before anything else goes.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kRegistryInterface = "org.freedesktop.host.portal.Registry";
// The approval dialog waits for the user: no timeout on the calls themselves.
constexpr int kNoTimeout = G_MAXINT;

// errorName stays empty for an error that carries no D-Bus name, such as one raised on our side of
// the connection.
PortalCallResult failure(const GError* error)
{
    PortalCallResult result;
    g_autofree char* name = g_dbus_error_get_remote_error(error);
    result.errorName = name ? name : "";
    result.error = describeError(error);
    return result;
}

// Gives an answer of the wrong shape the form of a D-Bus error, so callers handle both alike. The
// argument ends the sentence: "version" gives "the portal answered with an unexpected version".
PortalCallResult malformed(const char* what)
{
    PortalCallResult result;
    result.errorName = "org.freedesktop.DBus.Error.InvalidSignature";
    result.error = std::string("the portal answered with an unexpected ") + what;
    return result;
}

// The shortcuts of a results or signal dictionary: a(sa{sv}), each with an
// optional trigger_description. Anything of another shape is not a list.
std::optional<std::vector<PortalShortcut>> readShortcuts(GVariant* list)
{
    // A null list is a dictionary without the entry. The result then is nullopt, which differs
    // from the empty vector of a portal that lists no shortcuts.
    if (!list || !g_variant_is_of_type(list, G_VARIANT_TYPE("a(sa{sv})")))
        return std::nullopt;
    std::vector<PortalShortcut> shortcuts;
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const char* id = nullptr;
    GVariant* properties = nullptr;
    // "&s" borrows the id from the list, so it is copied below; "@a{sv}" hands over a new
    // reference on each pass, which owned releases.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        g_autoptr(GVariant) owned = properties;
        PortalShortcut shortcut;
        shortcut.id = id;
        const char* trigger = nullptr;
        // The lookup also fails on a value that is not a string, which leaves the description
        // empty.
        if (g_variant_lookup(owned, "trigger_description", "&s", &trigger))
            shortcut.triggerDescription = trigger;
        shortcuts.push_back(std::move(shortcut));
    }
    return shortcuts;
}

// Whether XDG_CURRENT_DESKTOP names the desktop.
bool isSessionOf(const char* desktop)
{
    const char* desktops = g_getenv("XDG_CURRENT_DESKTOP");
    return isCurrentDesktop(desktops ? desktops : "", desktop);
}

} // namespace

// One method call in flight; its answer is dropped once the portal is gone.
struct GtkShortcutsPortal::Call {
    // On success error is null; on failure reply is null. Test error before reading reply.
    std::function<void(GVariant* reply, const GError* error)> done;

    static void finished(GObject* source, GAsyncResult* result, gpointer data)
    {
        // Takes back the ownership given up by release() at the call, so the Call is freed on
        // every way out, the cancelled one included.
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // Cancelled only by the portal's destructor: nothing of it is left to call.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return;
        call->done(reply, error);
    }
};

// A request waiting for its Response. The subscription belongs to the path: if one changes, the
// other has to change with it.
struct GtkShortcutsPortal::Request {
    std::string path;
    guint subscription = 0;
    std::function<void(PortalResponse)> done;
};

GtkShortcutsPortal::GtkShortcutsPortal() : cancellable_(adopt(g_cancellable_new())) {}

GtkShortcutsPortal::~GtkShortcutsPortal()
{
    // Comes first, so that calls in flight end without touching the object.
    g_cancellable_cancel(cancellable_.get());
    // Needed besides closeSession(), which returns early without a session, while a CreateSession
    // request may still be waiting.
    dropRequests();
    if (nameWatch_)
        g_bus_unwatch_name(nameWatch_);
    if (!connection_)
        return;
    if (shortcutSignals_)
        g_dbus_connection_signal_unsubscribe(connection_.get(), shortcutSignals_);
    closeSession();
}

void GtkShortcutsPortal::closeSession()
{
    if (sessionHandle_.empty())
        return;
    // The callbacks of these requests are discarded, not called with a failure.
    dropRequests();
    // Unsubscribed before Close is sent, so our own closing is not reported as sessionClosed.
    if (sessionSignals_)
        g_dbus_connection_signal_unsubscribe(connection_.get(), sessionSignals_);
    sessionSignals_ = 0;
    // Takes no cancellable: the destructor has already cancelled cancellable_ when it comes here,
    // and a call made with it would fail unsent.
    g_dbus_connection_call(connection_.get(), kPortalName, sessionHandle_.c_str(), kSessionInterface, "Close",
                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    sessionHandle_.clear();
}

void GtkShortcutsPortal::connect(PortalSignals signals, std::function<void(PortalCallResult)> done)
{
    signals_ = std::move(signals);
    g_autoptr(GError) error = nullptr;
    // Only the address lookup is synchronous. Its failure runs done before connect() returns,
    // whereas later results arrive from the main loop.
    g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable_.get(), &error);
    if (!address) {
        done(failure(error));
        return;
    }
    struct Connecting {
        GtkShortcutsPortal* self;
        std::function<void(PortalCallResult)> done;
    };
    auto connecting = std::make_unique<Connecting>(Connecting {this, std::move(done)});
    // With these two flags GDBus authenticates and says Hello to the bus, which gives the
    // connection the unique name that objectPath() builds on.
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                          | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable_.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Connecting> connecting(static_cast<Connecting*>(data));
            g_autoptr(GError) error = nullptr;
            GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
            // Has to precede any use of self: cancellation means the destructor has run.
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                return;
            if (!connection) {
                connecting->done(failure(error));
                return;
            }
            GtkShortcutsPortal* self = connecting->self;
            self->connection_ = adopt(connection);
            // If the bus goes away, this connection closes but the process keeps running.
            g_dbus_connection_set_exit_on_close(connection, FALSE);
            // Every signal of the interface from the portal; onSignal keeps
            // those of our own session.
            self->shortcutSignals_ = g_dbus_connection_signal_subscribe(
                connection, kPortalName, kShortcutsInterface, nullptr, kPortalPath, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, onSignal, self, nullptr);
            // Called last, so that done can start portal calls at once on a connection that
            // already listens for signals.
            connecting->done(PortalCallResult {true, {}, {}});
        },
        connecting.release());
}

void GtkShortcutsPortal::registerApplication(const std::string& applicationId, std::function<void(PortalCallResult)> done)
{
    auto call = std::make_unique<Call>(Call {[done = std::move(done)](GVariant*, const GError* error) {
        done(error ? failure(error) : PortalCallResult {true, {}, {}});
    }});
    // Belongs before every other portal call on this connection, because the first one fixes the
    // application id. The nullptr stands for an empty options dictionary.
    g_dbus_connection_call(connection_.get(), kPortalName, kPortalPath, kRegistryInterface, "Register",
                           g_variant_new("(sa{sv})", applicationId.c_str(), nullptr), G_VARIANT_TYPE("()"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), Call::finished, call.release());
}

void GtkShortcutsPortal::readVersion(std::function<void(std::optional<std::uint32_t>, PortalCallResult)> done)
{
    auto call = std::make_unique<Call>(Call {[this, done = std::move(done)](GVariant* reply, const GError* error) {
        if (error) {
            done(std::nullopt, failure(error));
            return;
        }
        g_autoptr(GVariant) value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // The reply type "(v)" only promises some variant, so the type inside is checked here.
        if (!g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
            done(std::nullopt, malformed("version"));
            return;
        }
        // Started only after the portal has answered, because watchPortal() takes it to be
        // present.
        watchPortal();
        done(g_variant_get_uint32(value), PortalCallResult {true, {}, {}});
    }});
    g_dbus_connection_call(connection_.get(), kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), Call::finished, call.release());
}

void GtkShortcutsPortal::createSession(std::function<void(PortalResponse)> done)
{
    // Two tokens, as two objects get a path: one names this request, the other the session it
    // creates.
    std::string token = newToken();
    std::string sessionToken = newToken();
    std::string expectedSession = objectPath("session", sessionToken);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(sessionToken.c_str()));
    // g_variant_new ends the builder it is given and takes over its contents, so the builders here
    // and in the methods below need no clearing.
    request("CreateSession", g_variant_new("(a{sv})", &options), std::move(token),
            [this, expectedSession, done = std::move(done)](PortalResponse response) {
                // Both tests are needed: call.ok says that the portal answered, code 0 that it
                // granted the request. The handle is the path worked out from our own token. It is
                // stored before done runs, so done can bind shortcuts straight away.
                if (response.call.ok && response.code == 0) {
                    sessionHandle_ = expectedSession;
                    subscribeSession();
                }
                done(std::move(response));
            });
}

void GtkShortcutsPortal::bindShortcuts(const std::vector<PortalShortcutRequest>& shortcuts,
                                       std::function<void(PortalResponse)> done)
{
    std::string token = newToken();
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const PortalShortcutRequest& shortcut : shortcuts) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
        // Without a preferred trigger the entry is left out altogether, not sent as an empty
        // string.
        if (!shortcut.preferredTrigger.empty())
            g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                                  g_variant_new_string(shortcut.preferredTrigger.c_str()));
        g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &properties);
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", sessionHandle_.c_str(), &list, "", &options),
            std::move(token), std::move(done));
}

// Goes the same way as bindShortcuts(), with the session handle and a token only; the list arrives
// in the response's shortcuts.
void GtkShortcutsPortal::listShortcuts(std::function<void(PortalResponse)> done)
{
    std::string token = newToken();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request("ListShortcuts", g_variant_new("(oa{sv})", sessionHandle_.c_str(), &options), std::move(token),
            std::move(done));
}

void GtkShortcutsPortal::request(const char* method, GVariant* parameters, std::string token,
                                 std::function<void(PortalResponse)> done)
{
    // Sinks the floating reference so that the parameters are released on each way out; the bus
    // call keeps a reference of its own.
    g_autoptr(GVariant) owned = g_variant_ref_sink(parameters);
    if (std::string(method) != "CreateSession" && sessionHandle_.empty()) {
        done(PortalResponse {malformed("state: no session"), 2, std::nullopt});
        return;
    }
    auto pending = std::make_unique<Request>();
    pending->path = objectPath("request", token);
    pending->done = std::move(done);
    // Subscribed before the call, so an answer that comes at once is not missed.
    pending->subscription = g_dbus_connection_signal_subscribe(
        connection_.get(), kPortalName, kRequestInterface, "Response", pending->path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onResponse, this,
        nullptr);
    // Stored before the call too. The callbacks capture the token and look the request up again,
    // since it may have been finished or dropped by then.
    requests_[token] = std::move(pending);
    auto call = std::make_unique<Call>(Call {[this, token](GVariant* reply, const GError* error) {
        // No Response follows a failed call, so the request ends here. A successful reply brings
        // just the request's path; the outcome comes with the signal.
        if (error) {
            finishRequest(token, PortalResponse {failure(error), 2, std::nullopt});
            return;
        }
        const char* handle = nullptr;
        g_variant_get(reply, "(&o)", &handle);
        // The Response can overtake this reply, and then the entry is already gone.
        auto found = requests_.find(token);
        // A portal older than the predictable request paths answers elsewhere.
        if (found != requests_.end() && found->second->path != handle) {
            g_dbus_connection_signal_unsubscribe(connection_.get(), found->second->subscription);
            // Updated together with the subscription, because onResponse() finds the request by
            // its path.
            found->second->path = handle;
            found->second->subscription = g_dbus_connection_signal_subscribe(
                connection_.get(), kPortalName, kRequestInterface, "Response", handle, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, onResponse, this, nullptr);
        }
    }});
    g_dbus_connection_call(connection_.get(), kPortalName, kPortalPath, kShortcutsInterface, method, owned,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kNoTimeout, cancellable_.get(),
                           Call::finished, call.release());
}

void GtkShortcutsPortal::finishRequest(const std::string& token, PortalResponse response)
{
    auto found = requests_.find(token);
    if (found == requests_.end())
        return;
    // Moved out and erased before done runs, because done may start or drop requests and so change
    // the map. A second finish for the same token finds nothing, so done runs at most once. token
    // may refer to the map's own key, as in onResponse(), and must not be read after the erase.
    std::unique_ptr<Request> pending = std::move(found->second);
    requests_.erase(found);
    g_dbus_connection_signal_unsubscribe(connection_.get(), pending->subscription);
    pending->done(std::move(response));
}

// Forgets all waiting requests without running their callbacks. A call still in flight later finds
// its token missing and does nothing.
void GtkShortcutsPortal::dropRequests()
{
    for (auto& [token, pending] : requests_) {
        if (connection_)
            g_dbus_connection_signal_unsubscribe(connection_.get(), pending->subscription);
    }
    requests_.clear();
}

void GtkShortcutsPortal::onResponse(GDBusConnection*, const char*, const char* path, const char*, const char*,
                                    GVariant* parameters, gpointer data)
{
    auto* self = static_cast<GtkShortcutsPortal*>(data);
    // The signal names only its object path, not the token, hence the search by value. A Response
    // for a request already finished or dropped matches nothing.
    auto found = std::find_if(self->requests_.begin(), self->requests_.end(),
                              [&](const auto& entry) { return entry.second->path == path; });
    if (found == self->requests_.end())
        return;
    // The portal is a peer like any other: its answer is checked for shape.
    PortalResponse response;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        response.call = malformed("response");
        self->finishRequest(found->first, std::move(response));
        return;
    }
    g_autoptr(GVariant) results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response.code, &results);
    // Means only that a well-formed answer came; whether the user or the portal refused is in
    // code.
    response.call.ok = true;
    // Looked up without a type, as readShortcuts() checks it. An answer without the entry, such as
    // one that only creates a session, leaves shortcuts at nullopt.
    g_autoptr(GVariant) shortcuts = g_variant_lookup_value(results, "shortcuts", nullptr);
    response.shortcuts = readShortcuts(shortcuts);
    const std::string token = found->first;
    self->finishRequest(token, std::move(response));
}

void GtkShortcutsPortal::onSignal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                                  GVariant* parameters, gpointer data)
{
    auto* self = static_cast<GtkShortcutsPortal*>(data);
    const std::string name = signal;
    if (name == "Activated" || name == "Deactivated") {
        // Session handle, shortcut id, timestamp and options, in that order. A signal of another
        // shape is dropped before anything is unpacked.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
            return;
        const char* session = nullptr;
        const char* id = nullptr;
        guint64 timestamp = 0;
        g_autoptr(GVariant) options = nullptr;
        g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
        // The subscription covers the whole interface, so signals may concern another session.
        // While we have none, the handle is empty and equals no object path.
        if (self->sessionHandle_ != session)
            return;
        if (name == "Activated") {
            // The compositor raises a window for a request that carries the
            // token of the user's activation.
            const char* token = nullptr;
            // Noted before activated runs, so that a handler which raises the window already has
            // it. An absent, empty or non-string token is passed over.
            if (g_variant_lookup(options, "activation_token", "&s", &token) && *token)
                noteActivationToken(token);
            if (self->signals_.activated)
                self->signals_.activated(id);
        } else if (self->signals_.deactivated) {
            self->signals_.deactivated(id);
        }
        return;
    }
    if (name == "ShortcutsChanged") {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))")))
            return;
        const char* session = nullptr;
        // Only the handle is read. The new list is not handed on; a receiver that wants it calls
        // listShortcuts().
        g_variant_get_child(parameters, 0, "&o", &session);
        if (self->sessionHandle_ == session && self->signals_.shortcutsChanged)
            self->signals_.shortcutsChanged();
    }
}

void GtkShortcutsPortal::subscribeSession()
{
    // Drops the subscription of an earlier session, so that one handler at most is registered.
    if (sessionSignals_)
        g_dbus_connection_signal_unsubscribe(connection_.get(), sessionSignals_);
    sessionSignals_ = g_dbus_connection_signal_subscribe(
        connection_.get(), kPortalName, kSessionInterface, "Closed", sessionHandle_.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection* connection, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
            auto* self = static_cast<GtkShortcutsPortal*>(data);
            // Everything held for the session is cleared before sessionClosed runs, so its handler
            // can create a new session at once. No Close is sent for this one, since it has
            // already ended.
            self->sessionHandle_.clear();
            g_dbus_connection_signal_unsubscribe(connection, self->sessionSignals_);
            self->sessionSignals_ = 0;
            self->dropRequests();
            if (self->signals_.sessionClosed)
                self->signals_.sessionClosed();
        },
        this, nullptr);
}

void GtkShortcutsPortal::watchPortal()
{
    // readVersion() may be called again, and a second watch would report each change twice.
    if (nameWatch_)
        return;
    // Set beforehand, because GLib reports the current owner soon after the watch starts.
    // onAppeared() then sees no change and stays quiet; if the portal has left meanwhile,
    // onVanished() reports that.
    present_ = true;
    nameWatch_ = g_bus_watch_name_on_connection(connection_.get(), kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                onAppeared, onVanished, this, nullptr);
}

void GtkShortcutsPortal::onAppeared(GDBusConnection*, const char*, const char*, gpointer data)
{
    auto* self = static_cast<GtkShortcutsPortal*>(data);
    if (self->present_)
        return;
    // Only the presence is restored here. The old session is gone, so it is for the receiver of
    // presenceChanged(true) to create one and bind again.
    self->present_ = true;
    if (self->signals_.presenceChanged)
        self->signals_.presenceChanged(true);
}

void GtkShortcutsPortal::onVanished(GDBusConnection*, const char*, gpointer data)
{
    auto* self = static_cast<GtkShortcutsPortal*>(data);
    // GLib calls this as well when the connection itself closes, with a null connection argument,
    // which is why connection_ is used below.
    if (!self->present_)
        return;
    self->present_ = false;
    // What the old portal held is gone with it: its session and its requests.
    self->sessionHandle_.clear();
    if (self->sessionSignals_)
        g_dbus_connection_signal_unsubscribe(self->connection_.get(), self->sessionSignals_);
    self->sessionSignals_ = 0;
    self->dropRequests();
    // Runs after the state is cleared, so a handler that calls closeSession() here sends nothing.
    if (self->signals_.presenceChanged)
        self->signals_.presenceChanged(false);
}

// kglobalaccel is a peer like the portal: its answers are checked for shape,
// and it is never started by the call (NO_AUTO_START), only asked where it runs.
void GtkShortcutsPortal::confirmKey(const std::string& applicationId, const std::string& shortcutId,
                                    std::function<void(std::optional<bool>)> done)
{
    if (!connection_ || !isSessionOf("KDE")) {
        // Carries the answer "unknown" to the main loop, so that done does not run inside
        // confirmKey(). The retained cancellable tells the idle callback whether the portal object
        // still exists.
        struct Idle {
            GObjectPtr<GCancellable> cancellable;
            std::function<void(std::optional<bool>)> done;
        };
        auto idle = std::make_unique<Idle>(Idle {retain(cancellable_.get()), std::move(done)});
        // The last argument frees the Idle when the source is removed, after the callback has run
        // or without it.
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
            auto* idle = static_cast<Idle*>(data);
            if (!g_cancellable_is_cancelled(idle->cancellable.get()))
                idle->done(std::nullopt);
            return G_SOURCE_REMOVE;
        }, idle.release(), [](gpointer data) { std::unique_ptr<Idle>(static_cast<Idle*>(data)); });
        return;
    }
    constexpr const char* kAccelName = "org.kde.kglobalaccel";
    // Three answers: nullopt where kglobalaccel could not tell, true where the shortcut has a key,
    // false where it has none or is not listed.
    auto listed = [shortcutId, done](GVariant* reply, const GError* error) {
        if (error || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(a(ssssssaiai))"))) {
            done(std::nullopt);
            return;
        }
        g_autoptr(GVariant) infos = g_variant_get_child_value(reply, 0);
        bool hasKey = false;
        GVariantIter iter;
        g_variant_iter_init(&iter, infos);
        const char* action = nullptr;
        GVariant* keys = nullptr;
        // Reads the first string and the first integer array of each entry; a nullptr skips its
        // field. The array comes as a new reference, released by owned.
        while (g_variant_iter_next(&iter, "(&ssssss@ai@ai)", &action, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &keys, nullptr)) {
            g_autoptr(GVariant) owned = keys;
            if (shortcutId != action)
                continue;
            gsize count = 0;
            const gint32* values = static_cast<const gint32*>(g_variant_get_fixed_array(owned, &count, sizeof(gint32)));
            // Zero stands for no key: {0} leaves hasKey false, {0, 65} makes it true, and an empty
            // array changes nothing.
            for (gsize index = 0; index < count; ++index)
                hasKey = hasKey || values[index] != 0;
        }
        done(hasKey);
    };
    // The first of two calls: getComponent turns the application id into an object path, and
    // allShortcutInfos is then asked of that object. An error in either, for instance because the
    // service is not running, gives nullopt.
    auto found = std::make_unique<Call>(Call {[this, listed = std::move(listed), done](GVariant* reply, const GError* error) {
        if (error || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(o)"))) {
            done(std::nullopt);
            return;
        }
        const char* component = nullptr;
        g_variant_get(reply, "(&o)", &component);
        auto call = std::make_unique<Call>(Call {listed});
        g_dbus_connection_call(connection_.get(), kAccelName, component, "org.kde.kglobalaccel.Component",
                               "allShortcutInfos", nullptr, G_VARIANT_TYPE("(a(ssssssaiai))"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(), Call::finished, call.release());
    }});
    g_dbus_connection_call(connection_.get(), kAccelName, "/kglobalaccel", "org.kde.KGlobalAccel", "getComponent",
                           g_variant_new("(s)", applicationId.c_str()), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(), Call::finished, found.release());
}

// Measured on GNOME 48: after the portal restarts, xdg-desktop-portal-gnome
// (which keeps running) sends Activated with the handle of the session made
// through the portal that left, and the new portal, which does not know it,
// passes nothing on.
bool GtkShortcutsPortal::dropsPressesAfterPortalRestart() const { return isSessionOf("GNOME"); }

std::string GtkShortcutsPortal::newToken()
{
    static std::mt19937 random {std::random_device {}()};
    // The counter keeps tokens apart within this object, and the random part makes a clash with
    // those of another object or run unlikely. The third might be "tarnwick3_48213".
    return "tarnwick" + std::to_string(++tokens_) + "_" + std::to_string(random() % 100000);
}

// The portal names requests and sessions after the caller's unique name,
// without its ':' and with '_' for each '.'.
std::string GtkShortcutsPortal::objectPath(const char* kind, const std::string& token) const
{
    // The name exists once connect() has succeeded. ":1.42" becomes "1_42", so a request with
    // token "tarnwick3_48213" gets "/org/freedesktop/portal/desktop/request/1_42/tarnwick3_48213".
    std::string sender = g_dbus_connection_get_unique_name(connection_.get());
    if (!sender.empty() && sender[0] == ':')
        sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(kPortalPath) + "/" + kind + "/" + sender + "/" + token;
}

} // namespace platform::gtk
