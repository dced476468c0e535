// Links of the app's own scheme from pages and from outside: the query
// reading, the title bars built from it, and the handler acting on the link
// with downloads switched on. Nothing may crash; a link that is too long is
// not read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "TwkSchemeHandler.h"
#include "Utils/DownloadFileManager.h"
#include "platform/headless/HeadlessPlatform.h"

using namespace twk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::headless::HeadlessPlatform headless;
    static const bool installed = [] {
        core::TarnwickConfigData config;
        config.downloadFileManager = core::DownloadFileManager{};
        config.downloadFileManager->enable = true;
        return fuzz::installConfiguration(config);
    }();
    (void)installed;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& link : {text, "twk://notification-screen?" + text, "twk://download-screen?" + text}) {
        const auto params = app::fetchQueryParamsFromUrl(link);
        if (link.size() > app::kMaxSchemeLinkLength && !params.empty()) std::abort();
        (void)app::inboxScreenConfigFromParams(params);
        (void)app::DownloadFileManager::getDownloadScreenConfigFromParams(params);
        app::TwkSchemeHandler::shared().handleTwkScheme(link);
    }
    auto& handler = app::TwkSchemeHandler::shared();
    handler.showNotificationScreen.set(false);
    handler.showDownloadScreen.set(false);
    headless.console->clear();
    return 0;
}
