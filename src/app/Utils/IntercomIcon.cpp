/*
 * Builds a one-statement script that posts a JSON message to the page's script message handler,
 * and runs it in the given web view to show, hide or pad the icon. The three commands share one
 * configuration check, made before any script is built.
 */
#include "Utils/IntercomIcon.h"

#include "core/TarnwickConfig.h"
#include "platform/WebView.h"

namespace twk::app {

namespace {

bool chatServiceConfigured(const core::TarnwickConfigData& config) {
    // The order matters: each optional is tested before it is dereferenced.
    return config.interComm.has_value() && config.interComm->apiKey.has_value() && !config.interComm->apiKey->empty();
}

}  // namespace

std::string intercomIconScript(const std::string& action, std::optional<int> bottomPadding) {
    nlohmann::json body{{"action", action}};
    // The key is left out when no padding is given, but a padding of 0 is still sent.
    if (bottomPadding) body["bottomPadding"] = *bottomPadding;
    // The body is written as JSON, which is a valid script object literal.
    return "window.webkit.messageHandlers.tarnwickInterface.postMessage(" + body.dump() + ");";
}

void showIntercomIcon(const core::TarnwickConfigData& appConfig, platform::WebViewPort& webView) {
    if (chatServiceConfigured(appConfig)) webView.evaluateJavaScript(intercomIconScript("showIntercomIcon"));
}

void hideIntercomIcon(const core::TarnwickConfigData& appConfig, platform::WebViewPort& webView) {
    if (chatServiceConfigured(appConfig)) webView.evaluateJavaScript(intercomIconScript("hideIntercomIcon"));
}

void setIntercomIconBottomPadding(const core::TarnwickConfigData& appConfig, platform::WebViewPort& webView,
                                  int bottomPadding) {
    if (chatServiceConfigured(appConfig))
        webView.evaluateJavaScript(intercomIconScript("setIntercomIconBottomPadding", bottomPadding));
}

}  // namespace twk::app
