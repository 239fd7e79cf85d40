// The page's Open Recent list: the desktop's recent projects that Tarnwick
// used, each named to the page by its base name and a token (never a path),
// with the small preview the project carries when it has one.
#include "files/DataUrl.h"
#include "files/FileServices.h"
#include "files/OpenFile.h"
#include "files/ProjectPreview.h"
#include "files/SaveOutcome.h"

#include <algorithm>
#include <string>

namespace files {

namespace {

constexpr std::size_t kRecentCount = 12;
// A preview larger than this is left out of the list rather than sent.
constexpr std::size_t kMaxListedPreview = 512 * 1024;

} // namespace

// The body comes from the page: only a string "open" or "remove" is read, and
// only a token the app handed out reaches a file.
void FileServices::handleNativeRecent(const platform::Value& body)
{
    const platform::ValueDict* dict = body.dict();
    const auto tokenOf = [&](const char* key) -> const std::string* {
        if (!dict)
            return nullptr;
        const auto found = dict->find(key);
        return found != dict->end() ? found->second.string() : nullptr;
    };
    if (const std::string* token = tokenOf("open")) {
        std::optional<DocumentFiles::Entry> known = documents_->find(*token);
        if (!known) {
            services_.log.line("❌ Unknown recent file");
            return;
        }
        services_.log.line("📂 Opening a recent project");
        openForPage(services_, page_, known->path, OpenKind::Project, documents_);
        return;
    }
    if (const std::string* token = tokenOf("remove")) {
        if (std::optional<DocumentFiles::Entry> known = documents_->find(*token))
            services_.recentFiles.removeProject(known->path);
    }
    sendRecentFiles();
}

void FileServices::sendRecentFiles()
{
    std::weak_ptr<webhost::PageCallbacks> page = page_;
    std::shared_ptr<DocumentFiles> documents = documents_;
    platform::Log& log = services_.log;
    services_.recentFiles.recentProjects(kRecentCount, kHeadLimit,
        [page, documents, &log](std::vector<platform::RecentFile> files) {
            std::shared_ptr<webhost::PageCallbacks> callbacks = page.lock();
            if (!callbacks)
                return;
            const auto gone = std::count_if(files.begin(), files.end(), [](const auto& f) { return !f.exists; });
            log.line("📂 Recent projects listed: " + std::to_string(files.size())
                     + (gone ? ", " + std::to_string(gone) + " no longer there" : std::string()));
            std::string json = R"({"files":[)";
            for (std::size_t i = 0; i < files.size(); ++i) {
                const platform::RecentFile& file = files[i];
                const Preview preview = file.head.empty() ? Preview {} : findPreview(file.head);
                const bool shown = preview.outcome == Preview::Outcome::Found && preview.png.size() <= kMaxListedPreview;
                json += (i ? "," : "") + std::string(R"({"name":)") + jsonString(file.name)
                        + R"(,"token":)" + jsonString(documents->tokenFor(file.path))
                        + R"(,"exists":)" + (file.exists ? "true" : "false") + R"(,"preview":)"
                        + (shown ? jsonString(makeDataURL("image/png", preview.png)) : "null") + "}";
            }
            json += "]}";
            callbacks->sendRecentFilesToJavaScript(std::move(json));
        });
}

} // namespace files
