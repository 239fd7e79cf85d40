// Saving and opening files for the page.
#include "files/FileServices.h"

namespace files {

FileServices::FileServices(platform::Services& services, std::weak_ptr<webhost::PageCallbacks> page)
    : services_(services)
    , page_(std::move(page))
{
}

// Not built yet: requests are checked and announced, nothing is saved.
void FileServices::handleNativeDownload(const platform::Value& body)
{
    auto request = body.asStringDict();
    if (!request || !request->contains("filename") || !request->contains("data")) {
        services_.log.line("❌ Invalid download message");
        return;
    }
    services_.log.line("📥 Native download requested: " + request->at("filename"));
}

void FileServices::handleNativeBatchDownload(const platform::Value& body)
{
    const platform::ValueDict* request = body.dict();
    auto files = request && request->contains("files") ? request->at("files").asStringDictList() : std::nullopt;
    if (!files) {
        services_.log.line("❌ Invalid batch download message");
        return;
    }
    services_.log.line("📥 Batch download requested: " + std::to_string(files->size()) + " files");
}
void FileServices::handleNativeFilePicker() { services_.log.line("📂 Native file picker requested"); }
void FileServices::handleNativeImagePicker() { services_.log.line("🖼️ Native image picker requested"); }

} // namespace files
