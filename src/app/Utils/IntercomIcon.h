#pragma once

#include <optional>
#include <string>

namespace twk::core {
struct TarnwickConfigData;
}
namespace twk::platform {
class WebViewPort;
}

namespace twk::app {

// The page script that posts the chat-service action `action` (with
// "bottomPadding" when given) to the page-interface handler.
std::string intercomIconScript(const std::string& action, std::optional<int> bottomPadding = std::nullopt);

// Each runs its script in `webView` when the chat service is configured
// (interComm.apiKey present and not empty), and does nothing otherwise.
void showIntercomIcon(const core::TarnwickConfigData& appConfig, platform::WebViewPort& webView);
void hideIntercomIcon(const core::TarnwickConfigData& appConfig, platform::WebViewPort& webView);
void setIntercomIconBottomPadding(const core::TarnwickConfigData& appConfig, platform::WebViewPort& webView,
                                  int bottomPadding);

}  // namespace twk::app
