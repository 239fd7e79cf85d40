// Dispatch of the page's messages and the calls back into the page.
#include "webhost/Coordinator.h"

#include "clipboard/ClipboardBridge.h"
#include "files/FileServices.h"
#include "webhost/Keeping.h"
#include "webhost/ScriptEscape.h"

#include <chrono>
#include <string>

namespace webhost {

namespace {
constexpr int kPageProbeAttempts = 300;
constexpr auto kPageProbeInterval = std::chrono::milliseconds(100);
} // namespace

const std::array<MessageRoute, 10> kMessageRoutes = {{
    {"nativeDownload", [](Coordinator& c, platform::ScriptMessage& m) { c.handleNativeDownload(m); }},
    {"nativeBatchDownload", [](Coordinator& c, platform::ScriptMessage& m) { c.handleNativeBatchDownload(m); }},
    {"nativeFilePicker", [](Coordinator& c, platform::ScriptMessage&) { c.handleNativeFilePicker(); }},
    {"nativeImagePicker", [](Coordinator& c, platform::ScriptMessage&) { c.handleNativeImagePicker(); }},
    {"nativeCopy", [](Coordinator& c, platform::ScriptMessage& m) { c.handleNativeCopy(m); }},
    {"nativePaste", [](Coordinator& c, platform::ScriptMessage&) { c.handleNativePaste(); }},
    {"nativePrint", [](Coordinator& c, platform::ScriptMessage& m) { c.handleNativePrint(m); }},
    {"nativeAutostart", [](Coordinator& c, platform::ScriptMessage& m) { c.handleNativeAutostart(m); }},
    {"nativeRecent", [](Coordinator& c, platform::ScriptMessage& m) { c.handleNativeRecent(m); }},
    {"nativeKeep", [](Coordinator& c, platform::ScriptMessage& m) { c.handleNativeKeep(m); }},
}};

std::shared_ptr<Coordinator> Coordinator::create(platform::Services& services)
{
    std::shared_ptr<Coordinator> coordinator(new Coordinator(services));
    std::weak_ptr<PageCallbacks> page = coordinator;
    coordinator->files_ = std::make_unique<files::FileServices>(services, page);
    coordinator->clipboard_ = std::make_unique<clipboard::ClipboardBridge>(services, page);
    // The page hears how each part of its keep went; a page without the
    // function (an older page) gets nothing.
    coordinator->keeping_ = std::make_unique<Keeping>(services, [weak = std::weak_ptr<Coordinator>(coordinator)](std::string answer) {
        if (std::shared_ptr<Coordinator> self = weak.lock())
            self->evaluate("if (typeof window.handleNativeKeepResult === 'function') "
                               + makePageCallScript("handleNativeKeepResult", answer),
                           {}, "❌ JavaScript keep result error: ");
    });
    return coordinator;
}

Coordinator::Coordinator(platform::Services& services)
    : services_(services)
{
}

Coordinator::~Coordinator() = default;

// The name comes from the page; it is compared whole, case-sensitively, and the
// body is left to the handler that reads it.
void Coordinator::didReceiveScriptMessage(platform::ScriptMessage message)
{
    for (const MessageRoute& route : kMessageRoutes) {
        if (route.name == message.name) {
            route.invoke(*this, message);
            return;
        }
    }
    services_.log.line("❌ Unknown message: " + message.name);
}

// The data URL of a download can be tens of megabytes: its body is handed on,
// not copied, and decoded in its own buffer.
void Coordinator::handleNativeDownload(platform::ScriptMessage& message)
{
    files_->handleNativeDownload(std::move(message.body));
}
void Coordinator::handleNativeBatchDownload(const platform::ScriptMessage& message) { files_->handleNativeBatchDownload(message.body); }
void Coordinator::handleNativeFilePicker() { files_->handleNativeFilePicker(); }
void Coordinator::handleNativeImagePicker() { files_->handleNativeImagePicker(); }
void Coordinator::handleNativeCopy(const platform::ScriptMessage& message) { clipboard_->handleNativeCopy(message.body); }
void Coordinator::handleNativePaste() { clipboard_->handleNativePaste(); }
void Coordinator::handleNativeRecent(const platform::ScriptMessage& message) { files_->handleNativeRecent(message.body); }
// A part of a kept document can be megabytes: its body is handed on whole.
void Coordinator::handleNativeKeep(platform::ScriptMessage& message) { keeping_->handleMessage(message.body); }

void Coordinator::openFiles(const std::vector<std::filesystem::path>& paths, platform::FilesFrom from)
{
    if (!pageLoaded_) {
        for (const std::filesystem::path& path : paths)
            waitingFiles_.emplace_back(path, from);
        if (pageLoadFinished_)
            probeForPageFunctions(0);
        return;
    }
    for (const std::filesystem::path& path : paths)
        files_->openFile(path, from);
}

// WebKit reports the load finished before the page's module script has run,
// so before files go the page is asked whether its functions are there; while
// they are not, it is asked again a little later, for a while.
void Coordinator::pageDidLoad()
{
    pageLoadFinished_ = true;
    if (!waitingFiles_.empty())
        probeForPageFunctions(0);
}

void Coordinator::probeForPageFunctions(int attempt)
{
    std::shared_ptr<platform::WebView> view = webView.lock();
    if (!view || probing_)
        return;
    probing_ = true;
    view->evaluateCondition(
        "typeof window.handleNativeFileContent === 'function' && typeof window.handleNativeImageContent === 'function'",
        [weak = weak_from_this(), attempt](bool ready) {
            std::shared_ptr<Coordinator> self = weak.lock();
            if (!self)
                return;
            self->probing_ = false;
            if (ready) {
                self->pageLoaded_ = true;
                auto waiting = std::move(self->waitingFiles_);
                self->waitingFiles_.clear();
                for (const auto& [path, from] : waiting)
                    self->openFiles({path}, from);
                return;
            }
            if (attempt + 1 >= kPageProbeAttempts) {
                self->services_.log.line("❌ The page did not start; " + std::to_string(self->waitingFiles_.size())
                                         + " files not opened");
                self->waitingFiles_.clear();
                return;
            }
            self->services_.mainQueue.after(kPageProbeInterval, [weak, next = attempt + 1] {
                if (std::shared_ptr<Coordinator> again = weak.lock())
                    again->probeForPageFunctions(next);
            });
        });
}

void Coordinator::sendFileContentToJavaScript(std::string content)
{
    keeping_->documentReplaced(content.size());
    evaluate(makePageCallScript("handleNativeFileContent", content),
             "✅ File content sent to JavaScript", "❌ JavaScript error: ");
}

void Coordinator::sendImageToJavaScript(std::string dataURL)
{
    keeping_->documentGrew(dataURL.size());
    // A base64 data URL holds no character that needs escaping.
    evaluate(wrapInPageCall("handleNativeImageContent", std::move(dataURL)),
             "✅ Image sent to JavaScript", "❌ JavaScript error: ");
}

void Coordinator::sendPasteContentToJavaScript(std::string content)
{
    evaluate(makePageCallScript("handleNativePasteContent", content),
             "✅ Paste content sent to JavaScript", "❌ JavaScript paste error: ");
}

// A page without the function (an older page, or a page still loading) gets
// nothing: the call is made only when the function is there. Success adds no
// line beside the save's own lines.
void Coordinator::sendSaveResultToJavaScript(std::string resultJson)
{
    evaluate("if (typeof window.handleNativeSaveResult === 'function') "
                 + makePageCallScript("handleNativeSaveResult", resultJson),
             {}, "❌ JavaScript save result error: ");
}

// Evaluated just before the project's text, so the page takes the two
// together; a page without the function opens the text as from anywhere.
void Coordinator::sendDocumentFileToJavaScript(std::string fileJson)
{
    evaluate("if (typeof window.handleNativeDocumentFile === 'function') "
                 + makePageCallScript("handleNativeDocumentFile", fileJson),
             {}, "❌ JavaScript document file error: ");
}

// The page shows the user why a file did not open; a page without the
// function gets nothing, as for save results.
void Coordinator::sendOpenResultToJavaScript(std::string resultJson)
{
    evaluate("if (typeof window.handleNativeOpenResult === 'function') "
                 + makePageCallScript("handleNativeOpenResult", resultJson),
             {}, "❌ JavaScript open result error: ");
}

void Coordinator::sendPasteResultToJavaScript(std::string resultJson)
{
    evaluate("if (typeof window.handleNativePasteResult === 'function') "
                 + makePageCallScript("handleNativePasteResult", resultJson),
             {}, "❌ JavaScript paste result error: ");
}

void Coordinator::sendDroppedPictureToJavaScript(std::string pictureJson)
{
    keeping_->documentReplaced(pictureJson.size());
    evaluate("if (typeof window.handleNativeDroppedPicture === 'function') "
                 + makePageCallScript("handleNativeDroppedPicture", pictureJson),
             "✅ Dropped picture sent to JavaScript", "❌ JavaScript error: ");
}

void Coordinator::sendRecentFilesToJavaScript(std::string listJson)
{
    evaluate("if (typeof window.handleNativeRecentFiles === 'function') "
                 + makePageCallScript("handleNativeRecentFiles", listJson),
             {}, "❌ JavaScript recent files error: ");
}

void Coordinator::evaluate(std::string script, std::string_view successLine, std::string_view failurePrefix)
{
    std::shared_ptr<platform::WebView> view = webView.lock();
    if (!view)
        return;
    platform::Log& log = services_.log;
    view->evaluateJavaScript(std::move(script),
        [&log, successLine, failurePrefix](std::optional<std::string> error) {
            if (error)
                log.line(std::string(failurePrefix) + *error);
            else if (!successLine.empty())
                log.line(successLine);
        });
}

} // namespace webhost
