#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::core {

std::shared_ptr<platform::WebView> TarnwickCore::getWebView(std::shared_ptr<void> controller,
                                                            const platform::WebViewConfiguration& configuration) {
    auto& factory = platform::services().webViews;
    if (!factory) {
        if (auto& console = platform::services().console) console->log("getWebView: no web view factory installed");
        return nullptr;
    }
    auto made = factory->makeWebView(configuration);
    webView = made;
    viewController = std::move(controller);
    return made;
}

}  // namespace twk::core
