#include "TarnwickScreens/MainScreen/MainScreen.h"

#include "WebView/WebViewHost.h"
#include "core/TarnwickConfig.h"

namespace twk::app {

std::string defaultMainScreenStatusBarColor() {
    const auto& shared = core::TarnwickConfig::sharedConfig;
    return shared && shared->statusBarColor ? *shared->statusBarColor : std::string();
}

// For now the bare web view; the chrome around it comes next.
ui::Node MainScreen::body(ui::Context&) const {
    return ui::Node(WebView({.webView = args.webView, .coordinator = args.coordinator}));
}

}  // namespace twk::app
