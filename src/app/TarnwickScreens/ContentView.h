#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "AppServices.h"
#include "TarnwickScreens/ConnectivityStatus.h"
#include "TarnwickScreens/NewWindow.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreenViewModel.h"
#include "TwkSchemeHandler.h"
#include "Utils/SafeAreaEdges.h"
#include "WebView/JavascriptOverride.h"
#include "WebView/PageActions.h"
#include "WebView/WebViewCoordinator.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickConfigData.h"
#include "platform/WebView.h"
#include "ui/Ui.h"

namespace twk::app {

// The app's screens. The one in front is any of them (the page-requested
// window stands over the main screen and counts as it); the root view keeps
// the last one before the offline screen, to bring it back when that closes.
// A screen's name (core::rawValue) is its case name.
enum class Screens {
    SPLASH_SCREEN,
    ONBOARDING_SCREEN,
    MAIN_SCREEN,
    NOTIFICATION_SCREEN,
    DOWNLOAD_SCREEN,
    OFFLINE_SCREEN
};

}  // namespace twk::app

namespace twk::core {

template <>
struct EnumCases<app::Screens> {
    using S = app::Screens;
    static constexpr auto values = std::to_array<std::pair<S, std::string_view>>({
        {S::SPLASH_SCREEN, "SPLASH_SCREEN"},
        {S::ONBOARDING_SCREEN, "ONBOARDING_SCREEN"},
        {S::MAIN_SCREEN, "MAIN_SCREEN"},
        {S::NOTIFICATION_SCREEN, "NOTIFICATION_SCREEN"},
        {S::DOWNLOAD_SCREEN, "DOWNLOAD_SCREEN"},
        {S::OFFLINE_SCREEN, "OFFLINE_SCREEN"},
    });
};

}  // namespace twk::core

namespace twk::app {

// The defaults the root view derives from the configuration (a missing record
// or field counts as not true): the bottom band is painted when
// `showBottomSafeArea` is true and `enableFullScreen` is not; the status bar is
// hidden when `enableFullScreen` is true or `showTopSafeArea` is not.
bool rootShowBottomNotchBar(const std::optional<core::TarnwickConfigData>& config);
bool rootIsStatusBarHidden(const std::optional<core::TarnwickConfigData>& config);

// Whether the offline page has content: the first page of `noInternetData`
// has a non-empty element list. Later pages are not looked at.
bool offlinePageHasContent(const core::TarnwickConfigData& config);

// The script that hands a window result to the page:
// tkwNewWindowCallback('<json>') with the JSON escaped for the single-quoted
// string, so the page's argument is exactly the compact JSON of `result`.
std::string newWindowCallbackScript(const nlohmann::json& result);

// The root view's state and the operations that move between screens. One per
// root view; main thread only. Everything a screen or reaction changes goes
// through here, so the flow can be driven and read without drawing it.
class ContentViewState : public ui::ObservableObject,
                         public std::enable_shared_from_this<ContentViewState>,
                         private RootViewActions {
public:
    // The values the root view starts with (its initialiser's arguments).
    struct Args {
        ui::Binding<std::string> openUrl{};
        std::function<std::shared_ptr<WebViewCoordinator>()> webViewCoordinator{};
        std::function<std::shared_ptr<TwkSchemeHandler>()> twkSchemeHandler{};
        bool showBottomNotchBar = rootShowBottomNotchBar(core::TarnwickConfig::sharedConfig);
        platform::EdgeSet ignoredEdges = getIgnoredEdges();
        bool isStatusBarHidden = rootIsStatusBarHidden(core::TarnwickConfig::sharedConfig);
        std::shared_ptr<ConnectivityStatus> networkManagerService{};
        bool showOnBoardingScreen = false;
        Screens lastScreen = Screens::SPLASH_SCREEN;
        bool biometricAuthCompleted = false;
        std::optional<bool> showNotificationScreen{};  // none: the scheme handler's flag now
        std::optional<bool> showDownloadScreen{};      // none: the scheme handler's flag now
        std::function<std::shared_ptr<NotificationScreenViewModel>()> notificationScreenViewModel{};
        bool isWebViewLoaded = false;
        bool shouldNavigateFromSplash = false;
        bool showNoInternetScreen = false;
    };
    static std::shared_ptr<ContentViewState> make(Args args);

    // Screen flags.
    ui::Published<bool> showMainContent{*this, false};
    ui::Published<bool> showNewWindow{*this, false};
    ui::Published<bool> showSplashScreen{*this, true};
    ui::Published<bool> showOnBoardingScreen{*this, false};
    ui::Published<bool> showNotificationScreen{*this, false};
    ui::Published<bool> showDownloadScreen{*this, false};
    ui::Published<bool> showNoInternetScreen{*this, false};
    ui::Published<Screens> lastScreen{*this, Screens::SPLASH_SCREEN};
    ui::Published<bool> biometricAuthCompleted{*this, false};
    ui::Published<bool> isWebViewLoaded{*this, false};
    ui::Published<bool> shouldNavigateFromSplash{*this, false};
    // The main web view; none until it is built.
    ui::Published<std::shared_ptr<platform::WebViewPort>> webView{*this};
    // The page-requested window, decoded once when the page asked for it.
    ui::Published<std::optional<NewWindowRequest>> newWindowRequest{*this};

    core::TarnwickConfigData appConfig;
    bool showBottomNotchBar = false;
    platform::EdgeSet ignoredEdges;
    bool isStatusBarHidden = false;
    ui::Binding<std::string> openUrl;
    std::shared_ptr<WebViewCoordinator> webViewCoordinator;
    std::shared_ptr<TwkSchemeHandler> twkSchemeHandler;
    // Made, once, when the inbox is first shown: its first read opens the
    // inbox's database, which a launch that never shows the inbox leaves closed.
    std::shared_ptr<NotificationScreenViewModel> notificationScreenViewModel();
    std::function<std::shared_ptr<NotificationScreenViewModel>()> makeNotificationScreenViewModel;
    std::shared_ptr<NotificationScreenViewModel> madeNotificationScreenViewModel;
    // The page overrides of the held main web view.
    std::shared_ptr<JavascriptOverride> pageOverrides;

    // The connectivity read at each use; none counts as offline.
    std::shared_ptr<ConnectivityStatus> networkManagerService;

    bool isConnected() const { return networkManagerService && networkManagerService->isConnected.get(); }
    // None when nothing is pushed and the offline screen is not raised.
    std::optional<Screens> frontScreen() const;
    // The start-up unlock is not answered yet: only the splash may show.
    bool contentHeld() const;

    // Transitions (see ContentView.cpp for the rules).
    void loadWebView();
    void navigateFromSplash();
    void splashEnded();
    void connectivityChanged(bool connected);
    void onboardingClosed(const std::optional<std::string>& url);
    void inboxRequested(bool requested);
    void downloadsRequested(bool requested);
    void inboxClosed();
    void downloadsClosed();
    void inboxTapped(const std::string& link);
    void offlineClosed();
    void openedUrl(const std::string& url);
    void biometricAuthChanged(bool completed);

    // Applies a published page action when its row names the root view, and
    // then clears the pending slot.
    void handlePageAction(const std::optional<JSInterfaceEvents>& event);
    void windowResult(const nlohmann::json& result);
    void reloadSite(bool reload);

    // The seconds between the connection's return and the owed move from the splash.
    static constexpr double kDelayedMoveSeconds = 4.0;

private:
    ContentViewState() = default;
    // Builds the main web view on the pending URL, releasing the one held.
    void buildMainWebView();
    // The held main web view shows no page and loads none (or there is none).
    bool heldWebViewHasNoPage() const;
    void openNewWindow(const std::optional<std::string>& data) override;
    void shareBlobFile(const std::string& url, const std::string& text) override;
    void callJavaScriptFunction(const std::string& script);
    bool offlineRule(bool connected) const;
    // Loads a URL from outside into the main web view, or keeps it pending.
    void loadOutsideUrl(const std::string& url);
};

// The root view of the window: switches between the splash, onboarding,
// main, page-requested window, inbox, downloads and offline screens by the
// flags of its state.
struct ContentView : ui::View {
    struct Args {
        ContentViewState::Args state{};
        // The state to use; made from `state` when none is given.
        std::shared_ptr<ContentViewState> existing{};
        // Told each time the screen in front changes, and once when first shown.
        std::function<void(Screens)> onFrontScreen{};
    };
    explicit ContentView(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

}  // namespace twk::app
