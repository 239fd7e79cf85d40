// The editor's WebKitWebView, its message handlers and the app's URI scheme.
#pragma once

#include "platform/Log.h"
#include "platform/WebView.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/windows/GtkPrint.h"

#include <webkit/webkit.h>

#include <memory>
#include <vector>

namespace platform::gtk {

// Puts one WebKitWebView behind the WebView interface. Scripts, conditions and printing hand their
// results to completion callbacks instead of returning them. Signals from GTK and WebKit enter
// through the private static functions, whose last argument is an untyped data pointer, since a C
// callback has no object of its own. The view, the routes and the printing helper are owned here,
// while the log is only borrowed and must outlive the object.
class GtkWebView final : public WebView {
public:
    GtkWebView(Log& log, WebViewConfiguration configuration);
    ~GtkWebView() override;

    void loadPage(const std::filesystem::path& contentFolder, const std::string& page) override;
    void evaluateJavaScript(std::string script,
                            std::function<void(std::optional<std::string> error)> completion) override;
    void evaluateCondition(std::string expression, std::function<void(bool)> completion) override;
    void callAsyncJavaScript(std::string functionBody, std::function<void(ScriptOutcome)> completion) override;
    unsigned keyPressesSent() const override { return keyPresses_; }
    void choosePrint(const PrintJob& job, std::function<void(std::optional<PrintChoice>)> completion) override;
    void printChosen(std::function<void(std::optional<std::string> error)> completion) override;
    void setStartScript(std::string script) override;

    // Borrowed: view_ keeps its own reference, so the caller must not release this one.
    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

    // Joins the view and a name in one object, because a signal handler gets a single data
    // pointer.
    struct Route {
        GtkWebView* owner;
        std::string name;
    };

private:
    static void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data);
    // In WebKit's decide-policy signal, TRUE means the decision was handled here and FALSE leaves
    // it to the default handler.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    static void onTitleChanged(WebKitWebView*, GParamSpec*, gpointer data);
    static gboolean onKeyPressed(GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer data);

    Log& log_;
    GObjectPtr<WebKitWebView> view_;
    std::function<void(ScriptMessage&&)> onMessage_;
    std::function<void()> onPageLoaded_;
    std::function<void(const std::string&)> onTitleChanged_;
    // Held by pointer so that a Route keeps its address while the vector grows.
    std::vector<std::unique_ptr<Route>> routes_;
    std::vector<gulong> handlerIds_;
    gint64 reloadWindowStart_ = 0;
    int reloadsInWindow_ = 0;
    unsigned keyPresses_ = 0;
    std::unique_ptr<GtkPrinting> printing_;
    // The key press counted last, held so that its address is not reused.
    struct EventUnref {
        void operator()(GdkEvent* event) const { gdk_event_unref(event); }
    };
    // Owns one reference, which is dropped when another event replaces it, so a borrowed event
    // needs a reference of its own before it is stored here.
    std::unique_ptr<GdkEvent, EventUnref> lastKeyPress_;
};

} // namespace platform::gtk
