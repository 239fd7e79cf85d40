// Creates the editor's web view, registers the page's messages and loads the page.
#pragma once

#include "platform/Services.h"
#include "webhost/Coordinator.h"

#include <functional>
#include <memory>
#include <string>

namespace webhost {

// Registers the coordinator for the page's message names, stores the view in the
// coordinator's weak field and loads WebContent/index.html from the resources
// folder when it exists; otherwise the view stays blank. onTitle (may be
// empty) hears the page's title each time it changes.
std::shared_ptr<platform::WebView> makeWebView(platform::Services& services,
                                               const std::shared_ptr<Coordinator>& coordinator,
                                               std::function<void(const std::string&)> onTitle = {});

} // namespace webhost
