// The editor's web view and the loading of its page.
#include "webhost/WebViewHost.h"

#include "webhost/DesktopPage.h"

namespace webhost {

// Builds the configuration, creates the view from it, and only then loads the page. The
// coordinator gets its view before loadPage, so it is there when the page's first messages arrive.
// The view is returned even when there is no page to load.
std::shared_ptr<platform::WebView> makeWebView(platform::Services& services,
                                               const std::shared_ptr<Coordinator>& coordinator,
                                               std::function<void(const std::string&)> onTitle)
{
    platform::WebViewConfiguration configuration;
    for (const MessageRoute& route : kMessageRoutes)
        configuration.messageNames.emplace_back(route.name);
    // This handler owns the coordinator, so the coordinator lives at least as long as the handler
    // does.
    configuration.onScriptMessage = [coordinator](platform::ScriptMessage&& message) {
        coordinator->didReceiveScriptMessage(std::move(message));
    };
    // This one holds it weakly and does nothing once the coordinator is gone.
    configuration.onPageLoaded = [page = std::weak_ptr<Coordinator>(coordinator)] {
        if (std::shared_ptr<Coordinator> coordinator = page.lock())
            coordinator->pageDidLoad();
    };

    configuration.onTitleChanged = std::move(onTitle);
    configuration.startScript
        = desktopStartScript(services.desktopSettings.appearance(), services.desktopSettings.languages());

    // The configuration is moved away here, so everything must be set on it before this line.
    std::shared_ptr<platform::WebView> view = services.application.createWebView(std::move(configuration));
    coordinator->webView = view;
    followDesktopSettings(services, view);

    std::optional<std::filesystem::path> resources = services.bundle.resourcesDirectory();
    if (!resources)
        return view;
    const std::filesystem::path contentFolder = *resources / "WebContent";
    if (services.files.exists(contentFolder / "index.html"))
        view->loadPage(contentFolder, "index.html");
    return view;
}

} // namespace webhost
