#pragma once

#include <memory>
#include <string>

#include "WebView/WebViewCoordinator.h"
#include "core/TarnwickConfigData.h"
#include "platform/Geometry.h"
#include "platform/WebView.h"
#include "ui/Ui.h"

namespace twk::app {

// `statusBarColor` of the loaded configuration; "" when none is loaded or it
// has none.
std::string defaultMainScreenStatusBarColor();

// The screen the app spends its life on: the main web view framed by the
// native chrome. The root view builds it when it switches to the main screen.
struct MainScreen : ui::View {
    struct Args {
        ui::Binding<std::shared_ptr<platform::WebViewPort>> webView{};
        std::shared_ptr<WebViewCoordinator> coordinator{};
        bool showBottomNotchBar = false;
        platform::EdgeSet ignoredEdges{};
        bool isStatusBarHidden = false;
        core::TarnwickConfigData appConfig{};
        std::string statusBarColor = defaultMainScreenStatusBarColor();
        bool isViewDisabled = false;
    };
    explicit MainScreen(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

}  // namespace twk::app
