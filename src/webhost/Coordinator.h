// The one native object that receives the page's messages and answers the page.
#pragma once

#include "platform/Application.h"
#include "platform/Services.h"
#include "platform/WebView.h"
#include "webhost/PageCallbacks.h"

#include <array>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>
#include <memory>
#include <string_view>
#include <utility>

namespace files { class FileServices; }
namespace clipboard { class ClipboardBridge; }

namespace webhost {

class Coordinator;
class Keeping;

// Why the page is asked to keep its document; the page hears it as a word.
enum class KeepReason { Quit, Hide, SessionEnd };

// One row of the dispatch table: a message name and the operation it reaches.
struct MessageRoute {
    std::string_view name;
    void (*invoke)(Coordinator&, platform::ScriptMessage&);
};

// The names the page may post under, in the order they are registered and
// compared.
extern const std::array<MessageRoute, 10> kMessageRoutes;

class Coordinator final : public PageCallbacks, public std::enable_shared_from_this<Coordinator> {
public:
    static std::shared_ptr<Coordinator> create(platform::Services& services);
    ~Coordinator() override;

    // Every message from the page arrives here; it is dispatched by exact name.
    // The message is the dispatcher's own: a handler may take its body apart.
    void didReceiveScriptMessage(platform::ScriptMessage message);

    void handleNativeDownload(platform::ScriptMessage& message);
    void handleNativeBatchDownload(const platform::ScriptMessage& message);
    void handleNativeFilePicker();
    void handleNativeImagePicker();
    void handleNativeCopy(const platform::ScriptMessage& message);
    void handleNativePaste();
    void handleNativePrint(const platform::ScriptMessage& message);
    void handleNativeAutostart(const platform::ScriptMessage& message);
    void handleNativeRecent(const platform::ScriptMessage& message);
    void handleNativeKeep(platform::ScriptMessage& message);

    void sendFileContentToJavaScript(std::string content) override;
    void sendImageToJavaScript(std::string dataURL) override;
    void sendPasteContentToJavaScript(std::string content) override;
    void sendSaveResultToJavaScript(std::string resultJson) override;
    void sendDocumentFileToJavaScript(std::string fileJson) override;
    void sendOpenResultToJavaScript(std::string resultJson) override;
    void sendPasteResultToJavaScript(std::string resultJson) override;
    // How a print ended, as JSON, for window.handleNativePrintResult when the
    // page defines it.
    void sendPrintResultToJavaScript(std::string resultJson);
    void sendRecentFilesToJavaScript(std::string listJson) override;
    void sendDroppedPictureToJavaScript(std::string pictureJson) override;

    // Files to open from the desktop. They wait until the page has loaded,
    // since the page cannot take them before.
    void openFiles(const std::vector<std::filesystem::path>& paths, platform::FilesFrom from = platform::FilesFrom::Desktop);
    void pageDidLoad();

    // Asks the page to end any edit in progress and keep its document. done
    // (may be empty) runs once: when the page has answered, or when patience
    // has run out while no part of the document is on its way (a line says
    // so, ending with what done returns: what it did without the answer);
    // without patience it waits for the answer.
    void keepDocument(KeepReason reason, std::optional<std::chrono::milliseconds> patience,
                      std::function<std::string()> done);

    // Set once the web view exists; never keeps it alive.
    std::weak_ptr<platform::WebView> webView;

private:
    explicit Coordinator(platform::Services& services);
    void evaluate(std::string script, std::string_view successLine, std::string_view failurePrefix);
    void layOutAndPrint(const platform::PrintChoice& choice, int sheetCount);
    void waitForKeep(KeepReason reason, std::shared_ptr<std::function<std::string()>> pending,
                     std::chrono::milliseconds patience, std::uint64_t progress, std::function<std::string()> finish,
                     std::chrono::milliseconds waited, std::chrono::milliseconds stalled);

    platform::Services& services_;
    std::unique_ptr<files::FileServices> files_;
    std::unique_ptr<clipboard::ClipboardBridge> clipboard_;
    std::unique_ptr<Keeping> keeping_;
    void probeForPageFunctions(int attempt);

    // The load has finished, and the page's functions have been seen.
    bool pageLoadFinished_ = false;
    bool pageLoaded_ = false;
    bool probing_ = false;
    std::vector<std::pair<std::filesystem::path, platform::FilesFrom>> waitingFiles_;
};

} // namespace webhost
