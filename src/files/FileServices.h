// Saving and opening files for the page: one file, many files, a project, an image.
#pragma once

#include "files/DocumentFiles.h"
#include "platform/Application.h"
#include "platform/Services.h"
#include "webhost/PageCallbacks.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace files {

// How a save request relates to the document: a plain download (an export),
// the document saved to its own file, or saved under a name the user chooses.
enum class DocumentSave { None, Save, SaveAs };

class FileServices {
public:
    FileServices(platform::Services& services, std::weak_ptr<webhost::PageCallbacks> page);

    // The page's requests. Each checks what it needs of the body, logs, and
    // queues its panel on the main queue; none answers the page.
    // The download's body is this handler's own: its data URL is decoded in
    // its own buffer.
    void handleNativeDownload(platform::Value body);
    void handleNativeBatchDownload(const platform::Value& body);
    void handleNativeFilePicker();
    void handleNativeImagePicker();
    // The page's Open Recent list: {} asks for it, {"open": token} opens one of
    // its projects, {"remove": token} takes one off it.
    void handleNativeRecent(const platform::Value& body);

    // A project or a picture named from the desktop (command line, file
    // manager) or dropped onto the window, handed to the page as if it had
    // been picked.
    void openFile(const std::filesystem::path& path, platform::FilesFrom from = platform::FilesFrom::Desktop);

private:
    // A download's contents: the bytes decoded where its data URL was.
    void showSavePanel(std::string fileName, std::string contents);
    void saveDocument(DocumentSave mode, std::string token, std::string fileName, std::string contents);
    void showDocumentSavePanel(std::string fileName, std::shared_ptr<const std::string> contents,
                               std::optional<std::filesystem::path> folder = {});
    void showFolderPanel(std::vector<platform::StringDict> entries, std::shared_ptr<webhost::PageCallbacks> page);
    void showProjectFilePanel();
    void showImagePanel();
    void openNextFromDesktop();
    void sendRecentFiles();

    // Queues work that keeps the page's owner alive until it has run; nothing
    // is queued once that owner is gone, since this object goes with it.
    template <typename Task>
    void schedule(Task task);

    platform::Services& services_;
    std::weak_ptr<webhost::PageCallbacks> page_;
    // Shared with the completions of panels and alerts, which may run after
    // other saves have remembered files.
    std::shared_ptr<DocumentFiles> documents_;
    // Files named from the desktop, the first being read.
    std::deque<std::pair<std::filesystem::path, platform::FilesFrom>> desktopOpens_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace files
