#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "WebView/WebViewCoordinator.h"
#include "core/TarnwickConfigData.h"
#include "platform/WebView.h"
#include "ui/Ui.h"

namespace twk::app {

inline constexpr const char* kMurmelWidgetId = "murmelWidget";
inline constexpr const char* kDefaultMurmelIcon = "vantly_murmel.png";

// The floating chat button: a 65-point icon from the app's resources in a
// corner or at an edge of the area it is given, by the configured
// `iconPosition`; a tap runs `onClick`. Draws nothing without a configured
// chat widget.
struct MurmelWidget : ui::View {
    static constexpr double widgetSize = 65;
    static constexpr double kPadding = 15;  // left, right and bottom of the icon

    struct Args {
        std::function<void()> onClick{};
        std::string fileName{};
    };
    explicit MurmelWidget(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;

    // Whether the chat button shows on the page at `url`: the chat is active
    // and the widget's page pattern (".*" when none) matches somewhere in it.
    // A pattern that does not compile writes "Error creating regular
    // expression: <error>" and answers false.
    static bool shouldShow(const std::optional<std::string>& url);
    // Makes the page of `webView` post {action: "showConversation"} to the
    // page interface, as a tap on the button does.
    static void loadWidget(platform::WebViewPort& webView);
    // The chat widget's configuration, read once at first use.
    static const std::optional<core::MurmelWidgetConf>& data();
};

// The chat widget's configuration as the chat button reads it: taken from the
// configuration at its first read and kept from then on. An app service
// (AppServices::murmelWidgetData), made fresh by a test scope.
class MurmelWidgetData {
public:
    const std::optional<core::MurmelWidgetConf>& get();

private:
    std::once_flag once_;
    std::optional<core::MurmelWidgetConf> value_;
};

// The script loadWidget evaluates.
std::string loadWidgetScript();
// The icon's resource name for a configured file name: its last "/" piece,
// "vantly_murmel.png" when there is none.
std::string murmelIconName(const std::optional<std::string>& configured);

}  // namespace twk::app
