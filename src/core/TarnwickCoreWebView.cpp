/*
 * Asks the platform's factory for a web view and, on success, publishes it process-wide.
 */
#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::core {

std::shared_ptr<platform::WebViewPort> TarnwickCore::getWebView(std::shared_ptr<void> controller,
                                                                const platform::WebViewConfiguration& configuration) {
    auto made = platform::services().webViews->makeWebView(configuration);
    // Leaving before either assignment keeps an earlier view and controller paired.
    if (!made) return nullptr;
    webView = made;
    viewController = std::move(controller);
    return made;
}

}  // namespace twk::core
