// The editor's WebKitWebView, its message handlers and the app's URI scheme.
#include "platform/gtk/webview/GtkWebView.h"

#include "platform/gtk/webview/ContentFolder.h"
#include "platform/gtk/GtkGuard.h"
#include "platform/gtk/GtkUtf8.h"
#include "platform/gtk/webview/JscValueConversion.h"
#include "platform/gtk/desktop/RendererChoice.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <string_view>

namespace platform::gtk {

namespace {

constexpr const char* kScheme = "tarnwick";
constexpr std::string_view kOrigin = "tarnwick://app/";

// No remote script, frame or connection: the page is the app's own, and its
// messages reach native code.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' data: blob:; "
    "worker-src 'self' blob:; frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

// The folder the scheme serves; set by the first loadPage of the process.
std::filesystem::path& servedFolder()
{
    static std::filesystem::path folder;
    return folder;
}

void finishNotFound(WebKitURISchemeRequest* request)
{
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
}

// Requests come from the page, which is untrusted: only files inside the
// content folder are served, and only for the host "app".
void serveSchemeRequest(WebKitURISchemeRequest* request, gpointer)
{
    g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri || g_strcmp0(g_uri_get_host(uri), "app") != 0 || servedFolder().empty()) {
        finishNotFound(request);
        return;
    }
    std::optional<std::filesystem::path> file = resolveInContentFolder(servedFolder(), g_uri_get_path(uri));
    g_autofree char* contents = nullptr;
    gsize length = 0;
    if (!file || !g_file_test(file->c_str(), G_FILE_TEST_IS_REGULAR)
        || !g_file_get_contents(file->c_str(), &contents, &length, nullptr)) {
        finishNotFound(request);
        return;
    }
    g_autoptr(GBytes) bytes = g_bytes_new_take(g_steal_pointer(&contents), length);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    const std::string contentType(contentTypeForName(file->filename().string()));
    webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
    // The headers replace the response's own, so they carry the type as well.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", contentType.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

void registerSchemeOnce()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, kScheme, serveSchemeRequest, nullptr, nullptr);
    // One local page, loaded once: WebKit's browser caches (of resources and
    // of pages gone back from) would only hold memory.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), kScheme);
}

bool isOwnPage(std::string_view uri) { return uri.substr(0, kOrigin.size()) == kOrigin; }

bool isHandedToDesktop(std::string_view uri)
{
    return uri.starts_with("http://") || uri.starts_with("https://") || uri.starts_with("mailto:");
}

} // namespace

GtkWebView::GtkWebView(Log& log, WebViewConfiguration configuration)
    : log_(log)
    , onMessage_(std::move(configuration.onScriptMessage))
    , onPageLoaded_(std::move(configuration.onPageLoaded))
    , onTitleChanged_(std::move(configuration.onTitleChanged))
{
    registerSchemeOnce();
    view_ = adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new())));

    WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // WebKit's accelerated compositing on a CPU rasterizer (Mesa's llvmpipe)
    // holds ~100 MB more in the web process and draws the editor's canvas
    // slower than WebKit's own CPU path. With a GPU, WebKit's default stands.
    if (onlySoftwareGL())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Page console lines on standard output, for diagnosing the page.
    if (const char* console = std::getenv("TARNWICK_PAGE_CONSOLE"); console && console[0] == '1')
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_.get());
    for (const std::string& name : configuration.messageNames) {
        routes_.push_back(std::make_unique<Route>(Route {this, name}));
        const std::string signal = "script-message-received::" + name;
        handlerIds_.push_back(g_signal_connect(manager, signal.c_str(), G_CALLBACK(onScriptMessage), routes_.back().get()));
        webkit_user_content_manager_register_script_message_handler(manager, name.c_str(), nullptr);
    }
    setStartScript(std::move(configuration.startScript));
    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_.get(), "notify::title", G_CALLBACK(onTitleChanged), this);

    // Counts the key presses that reach the view, before WebKit queues them
    // for the page: the window's shortcuts (Ctrl+Q) run earlier, in the same
    // phase, and are not counted, as the page never sees them. The view owns
    // the controller.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKeyPressed), this);
    gtk_widget_add_controller(GTK_WIDGET(view_.get()), keys);
}

// A key the page leaves unhandled comes back: WebKit puts the same event to
// the display again for the window's shortcuts, and it passes this
// controller a second time. Each event is counted once.
gboolean GtkWebView::onKeyPressed(GtkEventControllerKey* controller, guint, guint, GdkModifierType, gpointer data)
{
    auto* self = static_cast<GtkWebView*>(data);
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
    if (event && event == self->lastKeyPress_.get())
        return FALSE;
    self->lastKeyPress_.reset(event ? gdk_event_ref(event) : nullptr);
    self->keyPresses_++;
    return FALSE;
}

void GtkWebView::onTitleChanged(WebKitWebView* view, GParamSpec*, gpointer data)
{
    auto* self = static_cast<GtkWebView*>(data);
    const char* title = webkit_web_view_get_title(view);
    if (self->onTitleChanged_)
        self->onTitleChanged_(title ? title : "");
}

void GtkWebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto* self = static_cast<GtkWebView*>(data);
    if (event == WEBKIT_LOAD_COMMITTED)
        self->keyPresses_ = 0;
    if (event == WEBKIT_LOAD_FINISHED && self->onPageLoaded_)
        self->onPageLoaded_();
}

GtkWebView::~GtkWebView()
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_.get());
    for (gulong id : handlerIds_)
        g_signal_handler_disconnect(manager, id);
}

void GtkWebView::setStartScript(std::string script)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_.get());
    webkit_user_content_manager_remove_all_scripts(manager);
    if (script.empty())
        return;
    g_autoptr(WebKitUserScript) start = webkit_user_script_new(
        script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, start);
}

void GtkWebView::loadPage(const std::filesystem::path& contentFolder, const std::string& page)
{
    if (servedFolder().empty())
        servedFolder() = contentFolder;
    g_autofree char* escaped = g_uri_escape_string(page.c_str(), "/", FALSE);
    const std::string uri = std::string(kOrigin) + escaped;
    webkit_web_view_load_uri(view_.get(), uri.c_str());
}

void GtkWebView::evaluateJavaScript(std::string script, std::function<void(std::optional<std::string>)> completion)
{
    using Completion = std::function<void(std::optional<std::string>)>;
    // WebKit drops a script that is not UTF-8 without a word to anyone; every
    // string the app builds for the page should be, and one that is not is a
    // failure its caller logs.
    if (const char* bad = firstInvalidUtf8(script)) {
        const std::string why = "the script is not valid UTF-8 (byte " + std::to_string(bad - script.data()) + ")";
        g_idle_add_once([](gpointer data) {
            std::unique_ptr<std::pair<Completion, std::string>> failed(static_cast<std::pair<Completion, std::string>*>(data));
            guarded("a page call's completion", [&] { failed->first(failed->second); });
        }, std::make_unique<std::pair<Completion, std::string>>(std::move(completion), why).release());
        return;
    }
    auto pending = std::make_unique<Completion>(std::move(completion));
    webkit_web_view_evaluate_javascript(
        view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Completion> done(static_cast<Completion*>(data));
            g_autoptr(GError) error = nullptr;
            // The value is not wanted, only whether the script threw.
            GObjectPtr<JSCValue> value = adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
            guarded("a page call's completion", [&] { (*done)(error ? std::optional(describeError(error)) : std::nullopt); });
        },
        pending.release());
}

void GtkWebView::evaluateCondition(std::string expression, std::function<void(bool)> completion)
{
    using Completion = std::function<void(bool)>;
    auto pending = std::make_unique<Completion>(std::move(completion));
    webkit_web_view_evaluate_javascript(
        view_.get(), expression.data(), static_cast<gssize>(expression.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Completion> done(static_cast<Completion*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            const bool answer = !error && value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
            guarded("a page question's completion", [&] { (*done)(answer); });
        },
        pending.release());
}

// WebKit settles the promise that the body returns before it calls back; a
// body that never settles it never calls back.
void GtkWebView::callAsyncJavaScript(std::string functionBody, std::function<void(ScriptOutcome)> completion)
{
    using Completion = std::function<void(ScriptOutcome)>;
    auto pending = std::make_unique<Completion>(std::move(completion));
    webkit_web_view_call_async_javascript_function(
        view_.get(), functionBody.data(), static_cast<gssize>(functionBody.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Completion> done(static_cast<Completion*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value
                = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error || !value) {
                (*done)(ScriptOutcome {false, error ? describeError(error) : std::string("no value")});
                return;
            }
            g_autofree char* text = jsc_value_to_string(value);
            (*done)(ScriptOutcome {true, text ? text : ""});
        },
        pending.release());
}

void GtkWebView::onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data)
{
    auto* route = static_cast<Route*>(data);
    guarded("the page's message " + route->name, [&] {
        ScriptMessage message {route->name, valueFromJSC(value)};
        route->owner->onMessage_(std::move(message));
    });
}

// Any page shown in the view could post the app's messages, so the view shows
// only the app's own page: every other navigation and every new window is
// refused, and a link the user clicked goes to the desktop's handler instead.
gboolean GtkWebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isOwnPage(target)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (isHandedToDesktop(target) && webkit_navigation_action_is_user_gesture(action))
        g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    static_cast<GtkWebView*>(data)->log_.line("❌ Refused navigation to " + std::string(target));
    return TRUE;
}

// A page whose web process died would stay blank until a restart and lose the
// user's work; reloading it lets the page restore its autosaved document. A
// page that keeps crashing is reloaded a few times a minute at most.
void GtkWebView::onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto* self = static_cast<GtkWebView*>(data);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
        : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "was ended";
    constexpr gint64 kWindow = 60 * G_USEC_PER_SEC;
    constexpr int kReloadsPerWindow = 3;
    const gint64 now = g_get_monotonic_time();
    if (now - self->reloadWindowStart_ > kWindow) {
        self->reloadWindowStart_ = now;
        self->reloadsInWindow_ = 0;
    }
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || self->reloadsInWindow_ >= kReloadsPerWindow) {
        self->log_.line(std::string("❌ The page's web process ") + why);
        return;
    }
    ++self->reloadsInWindow_;
    self->log_.line(std::string("❌ The page's web process ") + why + "; reloading the page");
    webkit_web_view_reload(view);
}

void GtkWebView::choosePrint(const PrintJob& job, std::function<void(std::optional<PrintChoice>)> completion)
{
    if (!printing_)
        printing_ = std::make_unique<GtkPrinting>(log_);
    printing_->choose(job, std::move(completion));
}

void GtkWebView::printChosen(std::function<void(std::optional<std::string> error)> completion)
{
    if (!printing_)
        printing_ = std::make_unique<GtkPrinting>(log_);
    printing_->print(view_.get(), std::move(completion));
}

} // namespace platform::gtk
