// Saving and opening files for the page: one file, many files, a project, an image.
#pragma once

#include "platform/Services.h"
#include "webhost/PageCallbacks.h"

#include <memory>

namespace files {

class FileServices {
public:
    FileServices(platform::Services& services, std::weak_ptr<webhost::PageCallbacks> page);

    void handleNativeDownload(const platform::Value& body);
    void handleNativeBatchDownload(const platform::Value& body);
    void handleNativeFilePicker();
    void handleNativeImagePicker();

private:
    platform::Services& services_;
    std::weak_ptr<webhost::PageCallbacks> page_;
};

} // namespace files
