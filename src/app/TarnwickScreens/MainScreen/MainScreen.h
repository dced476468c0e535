#pragma once

#include <memory>
#include <optional>
#include <string>

#include "TarnwickScreens/OfferCard/OfferCardConfig.h"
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
//
// On every change of the current URL it picks the page's tab bar, secondary
// menu, floating button and chat button, turns the banner off, asks the ad
// relay for the page's ad and moves the chat-service icon above the tab bar.
// While the load progress is below the threshold every touch on the screen is
// ignored and the page-load indicator is up. It applies the page actions whose
// row in the page-action table names the main screen, and hosts the offer card.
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

// The arguments the root view builds the screen with from its copy of the
// configuration: the bottom band while `showBottomSafeArea` is true and full
// screen is off; the status bar hidden in full screen or unless
// `showTopSafeArea` is true; the safe-area edges of getIgnoredEdges().
MainScreen::Args mainScreenArgs(ui::Binding<std::shared_ptr<platform::WebViewPort>> webView,
                                std::shared_ptr<WebViewCoordinator> coordinator,
                                const core::TarnwickConfigData& appConfig);

// The load fraction at and above which the page may be touched: the
// configured `maxProgress`, 0.85 when there is none. A value above 1 counts
// as 1, so a finished load always releases the screen.
double progressThreshold(const std::optional<double>& maxProgress);

// The title of the screen's alert when the web view has no page.
std::string unableToLoadSiteTitle(const std::string& currentUrl);

// The title of the screen's alert when an offer card's media cannot be shown:
// "Invalid video url" for a video card, "Invalid image url" otherwise.
std::string offerCardFailureTitle(const std::optional<OfferCardConfig>& card);

// Whether the page-load indicator layer is built: the flag is up and a loader
// with a type is configured with `pageNavigationLoader` true.
bool showsPageLoadingIndicator(bool flag, const core::TarnwickConfigData& appConfig);

// The chat-service icon's room above the bottom edge: 50 while the page has a
// tab-bar entry and the tab bar is not hidden, else 0.
int intercomIconBottomPadding(bool hasBottomNavData, bool showBottomNav);

// Accessibility ids of the screen's layers.
inline constexpr const char* kMainScreenBackdropId = "mainScreen.backdrop";
inline constexpr const char* kMainScreenColumnId = "mainScreen.webViewColumn";
inline constexpr const char* kMainScreenPageAreaId = "mainScreen.pageArea";
inline constexpr const char* kMainScreenBandsId = "mainScreen.bands";
inline constexpr const char* kMainScreenOfferCardId = "mainScreen.offerCard";
inline constexpr const char* kMainScreenLoadingId = "mainScreen.pageLoadingIndicator";
inline constexpr const char* kMainScreenTouchBlockerId = "mainScreen.touchBlocker";
inline constexpr const char* kMainScreenSecondaryBarId = "mainScreen.secondaryBar";
inline constexpr const char* kMainScreenFabId = "mainScreen.floatingButton";
inline constexpr const char* kMainScreenChatId = "mainScreen.chatButton";
inline constexpr const char* kMainScreenBannerId = "mainScreen.banner";
inline constexpr const char* kMainScreenTabBarId = "mainScreen.tabBar";

}  // namespace twk::app
