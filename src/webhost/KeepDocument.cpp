// Asking the page to keep its document before the app quits or hides.
#include "webhost/Coordinator.h"

#include "webhost/Keeping.h"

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
                               std::function<std::string()> done)
{
    // Whichever comes first, the answer or the end of patience, runs done.
    auto pending = std::make_shared<std::function<std::string()>>(std::move(done));
    auto finish = [pending] {
        std::function<std::string()> run = std::exchange(*pending, nullptr);
        return run ? run() : std::string();
    };
    std::shared_ptr<platform::WebView> view = webView.lock();
    if (!view) {
        finish();
        return;
    }
    platform::Log& log = services_.log;
    if (patience)
        waitForKeep(reason, pending, *patience, keeping_->progress(), finish, std::chrono::milliseconds(0), std::chrono::milliseconds(0));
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

// A large document takes longer than the patience to reach its file; while
// its parts keep coming a quit waits on, and once nothing has come for long
// enough (the patience, longer for a large document, which the page takes a
// while to put into text) it ends. A close need not wait that long: once the
// parts come, the page has ended the edit and taken the last keys, so the
// window hides while the document goes on to its file.
void Coordinator::waitForKeep(KeepReason reason, std::shared_ptr<std::function<std::string()>> pending,
                              std::chrono::milliseconds patience, std::uint64_t progress,
                              std::function<std::string()> finish, std::chrono::milliseconds waited,
                              std::chrono::milliseconds stalled)
{
    services_.mainQueue.after(patience, [weak = weak_from_this(), reason, pending, patience, progress, finish,
                                         waited = waited + patience, stalled = stalled + patience]() mutable {
        if (!*pending)
            return;
        std::shared_ptr<Coordinator> self = weak.lock();
        if (self && self->keeping_->progress() != progress) {
            if (reason == KeepReason::Hide && self->keeping_->inProgress())
                finish();
            else
                self->waitForKeep(reason, pending, patience, self->keeping_->progress(), std::move(finish), waited,
                                  std::chrono::milliseconds(0));
            return;
        }
        if (self && stalled < self->keeping_->stallAllowance(patience)) {
            self->waitForKeep(reason, pending, patience, progress, std::move(finish), waited, stalled);
            return;
        }
        const std::string what = finish();
        if (self)
            self->services_.log.line("❌ The page did not keep its document within " + std::to_string(waited.count())
                                     + " ms; " + what);
    });
}

} // namespace webhost
