#pragma once

#include <memory>

#include "platform/UserContent.h"

namespace twk::platform {

class WebViewPort;

struct WebPreferences {
    bool javaScriptEnabled = true;
    bool javaScriptCanOpenWindowsAutomatically = false;
    friend bool operator==(const WebPreferences&, const WebPreferences&) = default;
};

// Copies share the user content controller, like the platform's configuration.
struct WebViewConfiguration {
    WebPreferences preferences;
    bool limitsNavigationsToAppBoundDomains = false;
    bool allowsInlineMediaPlayback = false;
    std::shared_ptr<UserContentController> userContentController = std::make_shared<UserContentController>();
    // Set on the configuration offered for a page-requested window: the opener,
    // which engines that tie a new window to its opener need.
    std::weak_ptr<WebViewPort> relatedWebView{};
};

}  // namespace twk::platform
