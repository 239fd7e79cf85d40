// Asking the page to keep its document before the app quits or hides.
#include "webhost/Coordinator.h"

#include <memory>
#include <string>
#include <utility>

namespace webhost {

namespace {

const char* keepReasonWord(KeepReason reason)
{
    switch (reason) {
    case KeepReason::Quit: return "quit";
    case KeepReason::Hide: return "hide";
    case KeepReason::SessionEnd: return "session-end";
    }
    return "quit";
}

// The page answers "kept" once its document is kept; a page without the
// function (an older page, or one still loading) answers "absent". It first
// waits for the key presses handed to it before the request, so that letters
// typed just before a quit are in the document rather than lost, or taken as
// shortcuts once the edit has ended.
std::string keepScript(KeepReason reason, unsigned keyPresses)
{
    const std::string word = keepReasonWord(reason);
    return "if (typeof window.handleNativeKeepRequest !== 'function') return 'absent';\n"
           "return String(await window.handleNativeKeepRequest('" + word + "', " + std::to_string(keyPresses) + "));";
}

} // namespace

void Coordinator::keepDocument(KeepReason reason, std::optional<std::chrono::milliseconds> patience,
                               std::function<void()> done)
{
    // Whichever comes first, the answer or the end of patience, runs done.
    auto pending = std::make_shared<std::function<void()>>(std::move(done));
    auto finish = [pending] {
        if (std::function<void()> run = std::exchange(*pending, nullptr))
            run();
    };
    std::shared_ptr<platform::WebView> view = webView.lock();
    if (!view) {
        finish();
        return;
    }
    platform::Log& log = services_.log;
    if (patience) {
        services_.mainQueue.after(*patience, [pending, finish, &log, reason, ms = patience->count()] {
            if (!*pending)
                return;
            log.line("❌ The page did not keep its document within " + std::to_string(ms) + " ms; "
                     + (reason == KeepReason::Quit   ? "quitting without waiting for it"
                        : reason == KeepReason::Hide ? "hiding the window without waiting for it"
                                                     : "going on without it"));
            finish();
        });
    }
    // The answer is the page's, so it is only compared, never shown as it is
    // beyond the one line.
    view->callAsyncJavaScript(keepScript(reason, view->keyPressesSent()), [finish, &log](platform::ScriptOutcome outcome) {
        if (!outcome.succeeded)
            log.line("❌ JavaScript keep error: " + outcome.text);
        else if (outcome.text == "kept")
            log.line("✅ Document kept");
        else if (outcome.text != "absent")
            log.line("❌ The page could not keep its document: " + outcome.text.substr(0, 200));
        finish();
    });
}

} // namespace webhost
