// Copying editor objects to the clipboard and pasting objects, editor JSON or images.
#pragma once

#include "platform/Services.h"
#include "webhost/PageCallbacks.h"

#include <memory>

namespace clipboard {

class ClipboardBridge {
public:
    ClipboardBridge(platform::Services& services, std::weak_ptr<webhost::PageCallbacks> page);

    void handleNativeCopy(const platform::Value& body);
    void handleNativePaste();

private:
    platform::Services& services_;
    std::weak_ptr<webhost::PageCallbacks> page_;
};

} // namespace clipboard
