// Saving and opening files for the page.
#include "files/FileServices.h"

#include "files/DataUrl.h"
#include "files/FileTypes.h"
#include "files/OpenFile.h"
#include "files/SaveOutcome.h"
#include "platform/Translate.h"

#include <set>
#include <string_view>
#include <utility>

namespace files {

namespace {

std::string_view asText(const platform::Bytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A batch entry's name must name a file directly inside the chosen folder.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

// The page hears how a save ended only in words that name no folder: a
// platform reason without paths, else a plain one of our own.
std::string reasonForPage(const platform::Error& error)
{
    return error.reason.empty() ? std::string("the file could not be written") : error.reason;
}

void tellPage(const std::shared_ptr<webhost::PageCallbacks>& page, const SaveOutcome& outcome)
{
    if (page)
        page->sendSaveResultToJavaScript(saveOutcomeJson(outcome));
}

SaveOutcome writeSavedFile(platform::Services& services, const std::filesystem::path& path, std::string_view contents)
{
    // The page gets names as a person reads them: valid UTF-8 whatever their bytes.
    SaveOutcome outcome {.kind = SaveKind::File, .status = SaveStatus::Saved, .name = services.files.displayName(path)};
    if (auto error = services.files.writeFile(path, contents, platform::SymlinkAtPath::WriteThrough)) {
        services.log.line("❌ Error saving file: " + error->description);
        outcome.status = SaveStatus::Failed;
        outcome.error = reasonForPage(*error);
    } else {
        services.log.line("✅ File saved to: " + path.string());
    }
    return outcome;
}

// As a person reads it: valid UTF-8 whatever the bytes of the name.
std::string folderName(platform::Services& services, const std::filesystem::path& folder)
{
    return services.files.displayName(folder.filename().empty() ? folder.parent_path() : folder);
}

// The names of entries that would replace a file already in the folder.
std::set<std::string> existingNames(platform::Services& services, const std::filesystem::path& folder,
                                    const std::vector<platform::StringDict>& entries)
{
    std::set<std::string> names;
    for (const platform::StringDict& entry : entries) {
        auto name = entry.find("filename");
        if (name != entry.end() && entry.contains("data") && isPlainFileName(name->second)
            && services.files.exists(folder / name->second))
            names.insert(name->second);
    }
    return names;
}

platform::AlertContent replaceQuestion(int existing, const std::string& folder)
{
    const auto count = static_cast<unsigned long>(existing);
    return platform::AlertContent {
        .messageText = platform::fillIn(platform::trn("Replace {count} existing file in “{folder}”?",
                                                      "Replace {count} existing files in “{folder}”?", count),
                                        {{"count", std::to_string(existing)}, {"folder", folder}}),
        .informativeText = platform::trn("A file of the same name is already there; replacing it overwrites it.",
                                         "Files of the same names are already there; replacing them overwrites them.",
                                         count),
        .style = platform::AlertStyle::warning,
        .buttons = {platform::tr("Replace"), platform::tr("Cancel")},
    };
}

// existing: the names of files that were in the folder when the user was
// asked; those written count as replaced, each once.
SaveOutcome writeBatchFiles(platform::Services& services, platform::PanelResponse response,
                            const std::optional<std::filesystem::path>& folder,
                            const std::vector<platform::StringDict>& entries,
                            const std::set<std::string>& existing = {})
{
    SaveOutcome outcome {.kind = SaveKind::Batch, .status = SaveStatus::Cancelled};
    if (response != platform::PanelResponse::OK || !folder)
        return outcome;
    int saved = 0;
    std::set<std::string> replaced;
    for (const platform::StringDict& entry : entries) {
        auto name = entry.find("filename");
        auto data = entry.find("data");
        if (name == entry.end() || data == entry.end())
            continue;
        // "." and "" name the folder itself, not a file in it: they cannot be
        // written, and are told like any other name that cannot be.
        if (name->second.empty() || name->second == ".") {
            services.log.line("❌ Error saving “" + name->second + "”: it names the folder, not a file in it");
            if (outcome.error.empty())
                outcome.error = "a file had no name";
            continue;
        }
        if (!isPlainFileName(name->second))
            continue;
        // Decoded only now, and released after its write: one file's bytes at a time.
        std::optional<platform::Bytes> bytes = decodeDataURL(data->second);
        if (!bytes)
            continue;
        // A name the page chose must not reach out of the folder: a symlink
        // of that name is replaced, not written through.
        if (auto error = services.files.writeFile(*folder / name->second, asText(*bytes),
                                                  platform::SymlinkAtPath::Replace)) {
            services.log.line("❌ Error saving " + name->second + ": " + error->description);
            if (outcome.error.empty())
                outcome.error = reasonForPage(*error);
            continue;
        }
        ++saved;
        if (existing.contains(name->second))
            replaced.insert(name->second);
    }
    services.log.line("✅ Saved " + std::to_string(saved) + "/" + std::to_string(entries.size()) + " files to: "
                      + folder->string());
    outcome.saved = saved;
    outcome.total = static_cast<int>(entries.size());
    outcome.folder = folderName(services, *folder);
    outcome.replaced = static_cast<int>(replaced.size());
    // Nothing written of something asked for is a failure, whatever the cause.
    outcome.status = saved == 0 && outcome.total > 0 ? SaveStatus::Failed : SaveStatus::Saved;
    if (outcome.status == SaveStatus::Failed && outcome.error.empty())
        outcome.error = "none of the files could be written";
    return outcome;
}

bool isOneOf(const std::vector<platform::FileType>& types, const std::filesystem::path& path)
{
    std::string extension = pathExtension(path.filename().string());
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const platform::FileType& type : types) {
        for (const std::string& known : type.extensions) {
            if (known == extension)
                return true;
        }
    }
    return false;
}

} // namespace

FileServices::FileServices(platform::Services& services, std::weak_ptr<webhost::PageCallbacks> page)
    : services_(services)
    , page_(std::move(page))
    , documents_(std::make_shared<DocumentFiles>(services))
{
}

template <typename Task>
void FileServices::schedule(Task task)
{
    std::shared_ptr<webhost::PageCallbacks> owner = page_.lock();
    if (!owner)
        return;
    services_.mainQueue.async([owner = std::move(owner), task = std::move(task)]() mutable { task(owner); });
}

// The body comes from the page: it must be a dictionary of strings only, and
// the data must be strict base64 after its first comma; the name is shown to
// the user in the save panel as it is.
void FileServices::handleNativeDownload(platform::Value body)
{
    // Viewed, not copied: the data URL can be tens of megabytes.
    std::optional<platform::StringDictView> request = body.asStringDictView();
    if (!request || !request->contains("filename") || !request->contains("data")) {
        services_.log.line("❌ Invalid download message");
        return;
    }
    // "document" names one of the two saves of the document; any other value
    // is ignored as unknown keys are, and the bytes are saved as an export.
    DocumentSave mode = DocumentSave::None;
    if (request->contains("document")) {
        const std::string_view asked = request->at("document");
        mode = asked == "save" ? DocumentSave::Save : asked == "saveAs" ? DocumentSave::SaveAs : DocumentSave::None;
    }
    std::string token(request->contains("file") ? request->at("file") : std::string_view {});
    std::string fileName(request->at("filename"));
    services_.log.line("📥 Native download requested: " + fileName);

    // The views end here: the data URL is taken out of the body and becomes
    // the bytes in its own buffer.
    request.reset();
    std::string contents = std::move(*body.dict()->at("data").string());
    if (!decodeDataURLInPlace(contents)) {
        services_.log.line("❌ Failed to decode data URL");
        return;
    }
    services_.log.line("✅ Decoded " + std::to_string(contents.size()) + " bytes");

    if (mode != DocumentSave::None) {
        schedule([this, mode, token = std::move(token), fileName = std::move(fileName),
                  contents = std::move(contents)](auto&) mutable {
            saveDocument(mode, std::move(token), std::move(fileName), std::move(contents));
        });
        return;
    }
    schedule([this, fileName = std::move(fileName), contents = std::move(contents)](auto&) mutable {
        showSavePanel(std::move(fileName), std::move(contents));
    });
}

void FileServices::showSavePanel(std::string fileName, std::string contents)
{
    platform::SavePanelOptions options;
    // The name comes from the page: only its last part goes into the panel, so
    // the folder the panel shows is the one it writes to. The user may still
    // type any path.
    fileName = suggestedSaveName(fileName);
    options.allowedTypes = savePanelTypes(fileName);
    options.suggestedName = std::move(fileName);
    options.canCreateDirectories = true;
    platform::Services& services = services_;
    services_.panels.beginSavePanel(std::move(options),
        [&services, page = page_, contents = std::move(contents)](platform::PanelResponse response,
                                                                  std::optional<std::filesystem::path> path) {
            SaveOutcome outcome {.kind = SaveKind::File, .status = SaveStatus::Cancelled};
            if (response == platform::PanelResponse::OK && path)
                outcome = writeSavedFile(services, *path, contents);
            tellPage(page.lock(), outcome);
        });
}

// The document goes to its own file without a dialog while that file is as
// the app last read or wrote it; a document with no file yet, a Save As, or a
// token the app does not know (forgotten, or made up by the page) goes
// through the save dialog.
void FileServices::saveDocument(DocumentSave mode, std::string token, std::string fileName, std::string contents)
{
    std::optional<DocumentFiles::Entry> known = token.empty() ? std::nullopt : documents_->find(token);
    auto shared = std::make_shared<const std::string>(std::move(contents));
    if (!known) {
        showDocumentSavePanel(std::move(fileName), std::move(shared));
        return;
    }
    // Save As starts beside the document's file.
    if (mode == DocumentSave::SaveAs) {
        showDocumentSavePanel(known->path.filename().string(), std::move(shared), known->path.parent_path());
        return;
    }
    const std::optional<platform::FileStamp> now = services_.files.fileStamp(known->path);
    if (now && stampMatches(known->stamp, *now)) {
        SaveOutcome outcome = writeSavedFile(services_, known->path, *shared);
        if (outcome.status == SaveStatus::Saved) {
            outcome.file = documents_->remember(known->path, services_.files.fileStamp(known->path));
            services_.recentFiles.addProject(known->path);
        }
        tellPage(page_.lock(), outcome);
        return;
    }
    // Another program changed or removed the file since: overwriting it
    // would lose its work, so the user says where the document goes.
    const std::string name = known->path.filename().string();
    services_.log.line("❌ Not saved over " + known->path.string() + ": "
                       + (now ? "another program changed it" : "it is no longer there"));
    platform::AlertContent question {
        .messageText = platform::fillIn(now ? platform::tr("“{name}” was changed by another program")
                                            : platform::tr("“{name}” is no longer there"),
                                        {{"name", name}}),
        .informativeText = now ? platform::tr("It changed after Tarnwick last opened or saved it. Save the document "
                                              "under a name of your choice; choosing the same file replaces the "
                                              "other program's changes.")
                               : platform::tr("It was moved or deleted after Tarnwick last opened or saved it. Save "
                                              "the document under a name of your choice."),
        .style = platform::AlertStyle::warning,
        .buttons = {platform::tr("Save As…"), platform::tr("Cancel")},
    };
    std::weak_ptr<webhost::PageCallbacks> page = page_;
    std::shared_ptr<webhost::PageCallbacks> owner = page_.lock();
    services_.alerts.runModal(std::move(question), [this, owner, page, name, shared,
                                                    folder = known->path.parent_path()](int button) {
        if (button == 0)
            showDocumentSavePanel(name, shared, folder);
        else
            tellPage(page.lock(), SaveOutcome {.kind = SaveKind::File, .status = SaveStatus::Cancelled});
    });
}

// A file chosen here becomes the document's: the page hears its token.
void FileServices::showDocumentSavePanel(std::string fileName, std::shared_ptr<const std::string> contents,
                                         std::optional<std::filesystem::path> folder)
{
    platform::SavePanelOptions options;
    options.initialFolder = std::move(folder);
    fileName = suggestedSaveName(fileName);
    options.allowedTypes = savePanelTypes(fileName);
    options.suggestedName = std::move(fileName);
    options.canCreateDirectories = true;
    platform::Services& services = services_;
    services_.panels.beginSavePanel(std::move(options),
        [&services, page = page_, documents = documents_, contents = std::move(contents)](
            platform::PanelResponse response, std::optional<std::filesystem::path> path) {
            SaveOutcome outcome {.kind = SaveKind::File, .status = SaveStatus::Cancelled};
            if (response == platform::PanelResponse::OK && path) {
                outcome = writeSavedFile(services, *path, *contents);
                if (outcome.status == SaveStatus::Saved) {
                    outcome.file = documents->remember(*path, services.files.fileStamp(*path));
                    services.recentFiles.addProject(*path);
                }
            }
            tellPage(page.lock(), outcome);
        });
}

// Only the shape is checked here; each entry's name and data are checked when
// its turn to be written comes.
void FileServices::handleNativeBatchDownload(const platform::Value& body)
{
    const platform::ValueDict* request = body.dict();
    auto found = request ? request->find("files") : platform::ValueDict::const_iterator {};
    std::optional<std::vector<platform::StringDict>> entries;
    if (request && found != request->end())
        entries = found->second.asStringDictList();
    if (!entries) {
        services_.log.line("❌ Invalid batch download message");
        return;
    }
    services_.log.line("📥 Batch download requested: " + std::to_string(entries->size()) + " files");
    schedule([this, entries = std::move(*entries)](std::shared_ptr<webhost::PageCallbacks>& owner) mutable {
        showFolderPanel(std::move(entries), owner);
    });
}

void FileServices::showFolderPanel(std::vector<platform::StringDict> entries,
                                   std::shared_ptr<webhost::PageCallbacks> owner)
{
    platform::OpenPanelOptions options;
    options.selects = platform::OpenPanelSelects::Folders;
    options.canCreateDirectories = true;
    // The English title reads "files" for any count; languages with plural
    // forms have them.
    options.message = platform::fillIn(platform::trn("Choose a folder to save {count} files",
                                                     "Choose a folder to save {count} files", entries.size()),
                                       {{"count", std::to_string(entries.size())}});
    options.prompt = platform::tr("Save Here");
    platform::Services& services = services_;
    auto shared = std::make_shared<const std::vector<platform::StringDict>>(std::move(entries));
    services_.panels.beginOpenPanel(std::move(options),
        [&services, entries = std::move(shared), owner = std::move(owner)](
            platform::PanelResponse response, std::optional<std::filesystem::path> folder) {
            // The page's owner stays alive until the whole batch is written.
            std::set<std::string> existing = response == platform::PanelResponse::OK && folder
                ? existingNames(services, *folder, *entries) : std::set<std::string> {};
            if (existing.empty()) {
                tellPage(owner, writeBatchFiles(services, response, folder, *entries));
                return;
            }
            platform::AlertContent question = replaceQuestion(static_cast<int>(existing.size()),
                                                              folderName(services, *folder));
            services.alerts.runModal(std::move(question),
                [&services, entries, owner, folder, existing = std::move(existing)](int button) {
                    if (button != 0) {
                        tellPage(owner, SaveOutcome {.kind = SaveKind::Batch, .status = SaveStatus::Cancelled});
                        return;
                    }
                    tellPage(owner, writeBatchFiles(services, platform::PanelResponse::OK, folder, *entries, existing));
                });
        });
}

void FileServices::handleNativeFilePicker()
{
    services_.log.line("📂 Native file picker requested");
    schedule([this](auto&) { showProjectFilePanel(); });
}

void FileServices::showProjectFilePanel()
{
    platform::OpenPanelOptions options;
    options.selects = platform::OpenPanelSelects::Files;
    options.allowedTypes = projectFileTypes();
    for (platform::FileType& type : diagramFileTypes())
        options.allowedTypes.push_back(std::move(type));
    // An exported PNG or SVG opens as the document it carries.
    for (platform::FileType& type : documentPictureTypes())
        options.allowedTypes.push_back(std::move(type));
    options.message = platform::tr("Select a Tarnwick project file");
    platform::Services& services = services_;
    services_.panels.beginOpenPanel(std::move(options),
        [&services, page = page_, documents = documents_](platform::PanelResponse response,
                                                          std::optional<std::filesystem::path> path) {
            if (response != platform::PanelResponse::OK || !path)
                return;
            if (isOneOf(documentPictureTypes(), *path))
                openPictureForPage(services, page, *path, PictureDocumentOpen::AsDocument);
            else
                openForPage(services, page, *path, isDiagramFile(*path) ? OpenKind::Diagram : OpenKind::Project,
                            documents);
        });
}

void FileServices::handleNativeImagePicker()
{
    services_.log.line("🖼️ Native image picker requested");
    schedule([this](auto&) { showImagePanel(); });
}

void FileServices::showImagePanel()
{
    platform::OpenPanelOptions options;
    options.selects = platform::OpenPanelSelects::Files;
    // A type the page cannot show is converted natively; one that cannot be
    // decoded here either (HEIC without its gdk-pixbuf loader) is not offered.
    for (platform::FileType& type : imageFileTypes()) {
        if (services_.files.decodesPicture(type.mimeType) || (type.mimeType != "image/heic" && type.mimeType != "image/tiff"))
            options.allowedTypes.push_back(std::move(type));
    }
    options.message = platform::tr("Select an image to add to canvas");
    platform::Services& services = services_;
    services_.panels.beginOpenPanel(std::move(options),
        [&services, page = page_](platform::PanelResponse response, std::optional<std::filesystem::path> path) {
            if (response == platform::PanelResponse::OK && path)
                openForPage(services, page, *path, OpenKind::Picture);
        });
}

// A file the user named on the command line or in the file manager: the same
// reads, checks and lines as a file chosen in the pickers, picked by the
// extension the pickers accept; anything else is left alone. Files are read
// one after another, so the page gets them in the order they were named.
void FileServices::openFile(const std::filesystem::path& path, platform::FilesFrom from)
{
    desktopOpens_.emplace_back(path, from);
    if (desktopOpens_.size() == 1)
        openNextFromDesktop();
}

void FileServices::openNextFromDesktop()
{
    while (!desktopOpens_.empty()) {
        const auto [path, from] = desktopOpens_.front();
        services_.log.line("📂 Opening from the desktop: " + path.string());
        // This object lives as long as the page's owner, and the read's
        // completion runs only while the run does; the alive flag covers an
        // owner that went in between.
        auto next = [this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired())
                return;
            desktopOpens_.pop_front();
            openNextFromDesktop();
        };
        // A PNG or SVG may carry its document: named, it opens as that
        // document; dropped, the page asks which of the two is meant.
        if (isOneOf(documentPictureTypes(), path)) {
            openPictureForPage(services_, page_, path,
                               from == platform::FilesFrom::Drop ? PictureDocumentOpen::AskPage
                                                                 : PictureDocumentOpen::AsDocument,
                               std::move(next));
            return;
        }
        std::optional<OpenKind> kind;
        if (isOneOf(projectFileTypes(), path))
            kind = OpenKind::Project;
        else if (isDiagramFile(path))
            kind = OpenKind::Diagram;
        else if (isOneOf(imageFileTypes(), path))
            kind = OpenKind::Picture;
        if (kind) {
            openForPage(services_, page_, path, *kind, documents_, std::move(next));
            return;
        }
        services_.log.line("❌ Cannot open " + path.filename().string()
                           + ": not a project (.json), a diagram (.excalidraw, .drawio, .xml, .mmd) or a picture "
                             "(PNG, JPEG, GIF, WebP, HEIC, BMP, TIFF, SVG)");
        desktopOpens_.pop_front();
    }
}

} // namespace files
