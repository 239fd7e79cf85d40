// Copy and paste between the page and the desktop's clipboard.
#include "clipboard/ClipboardBridge.h"

namespace clipboard {

ClipboardBridge::ClipboardBridge(platform::Services& services, std::weak_ptr<webhost::PageCallbacks> page)
    : services_(services)
    , page_(std::move(page))
{
}

// Not built yet: each request only says that it arrived.
void ClipboardBridge::handleNativeCopy(const platform::Value& body)
{
    auto request = body.asStringDict();
    if (!request || !request->contains("data")) {
        services_.log.line("❌ Invalid copy message");
        return;
    }
    services_.log.line("📋 Copy requested");
}
void ClipboardBridge::handleNativePaste() { services_.log.line("📥 Paste requested"); }

} // namespace clipboard
