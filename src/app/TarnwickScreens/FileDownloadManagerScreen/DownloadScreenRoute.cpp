/*
 * Opens and closes the downloads screen through shared published state. A link handled by the
 * route fills in the title bar settings and raises a flag; the layer observes the route and builds
 * the screen while the flag is up, and dismissing the screen lowers it again.
 */
#include "TarnwickScreens/FileDownloadManagerScreen/DownloadScreenRoute.h"

#include <map>

#include "TarnwickScreens/FileDownloadManagerScreen/FileDownloadScreen.h"
#include "Utils/DownloadFileManager.h"
#include "core/TarnwickConfig.h"
#include "platform/values/Url.h"

namespace twk::app {

bool DownloadScreenRoute::handleTwkScheme(const std::string& url) {
    if (!url.starts_with("twk://download-screen")) return false;
    const auto& config = core::TarnwickConfig::sharedConfig;
    // Returning true with downloads off keeps the link from being logged as a missing hook.
    if (!config || !config->downloadFileManager || !config->downloadFileManager->enable.value_or(false)) return true;
    // Set before the flag, so the screen is first built with this link's title bar.
    notificationScreenConfig.set(DownloadFileManager::getDownloadScreenConfigFromParams(linkQueryParams(url)));
    showDownloadScreen.set(true);
    return true;
}

void installDownloadScreenRoute(std::shared_ptr<DownloadScreenRoute> route, AppServices& services) {
    services.engineHooks.handleTwkScheme = [route = std::move(route)](const std::string& url) {
        if (!route->handleTwkScheme(url)) logMissingHook("handleTwkScheme");
    };
}

ui::Node DownloadScreenLayer::body(ui::Context& context) const {
    if (!args.route) return ui::Empty();
    const auto& route = context.observe(*args.route);
    if (!route.showDownloadScreen.get()) return ui::Empty();
    // The dismiss closure shares ownership, so the route lives as long as the screen's callback.
    auto owner = args.route;
    return FileDownloadScreen({.isStatusBarHidden = args.isStatusBarHidden,
                               .showBottomNotchBar = args.showBottomNotchBar,
                               .config = route.notificationScreenConfig.get(),
                               .onDismiss = [owner] { owner->dismiss(); },
                               .statusBarColor = ""});
}

}  // namespace twk::app
