/*
 * Drives which screen of the app is in front and owns the main web view behind them.
 * ContentViewState holds one flag per screen; its transition methods change the flags, and
 * ContentView::body turns them into stacked layers and feeds changes of connectivity, unlock,
 * pending URL, scheme handler and page events back into those methods. Nothing but the splash may
 * show until the start-up unlock is answered, and most screens also need a connection. The scheme
 * handler's inbox and downloads flags are mirrored here, so closing either screen has to reset
 * both copies.
 */
#include "TarnwickScreens/ContentView.h"

#include "AppDelegate.h"
#include "BlobUrlFileDownloadUtil.h"
#include "TarnwickScreens/FileDownloadManagerScreen/FileDownloadScreen.h"
#include "TarnwickScreens/MainScreen/MainScreen.h"
#include "TarnwickScreens/NoInternetScreen.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreen.h"
#include "TarnwickScreens/OnBoardingScreen/OnBoardingScreen.h"
#include "TarnwickScreens/OnBoardingScreen/OnboardingPrefs.h"
#include "TarnwickScreens/SplashScreen.h"
#include "WebView/JavascriptOverride.h"
#include "WebView/MainWebView.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::app {

// A missing configuration gives false here but true in rootIsStatusBarHidden, so without one the
// app shows neither the bottom band nor the status bar.
bool rootShowBottomNotchBar(const std::optional<core::TarnwickConfigData>& config) {
    return config && config->showBottomSafeArea.value_or(false) && !config->enableFullScreen.value_or(false);
}

bool rootIsStatusBarHidden(const std::optional<core::TarnwickConfigData>& config) {
    return !config || config->enableFullScreen.value_or(false) || !config->showTopSafeArea.value_or(false);
}

bool offlinePageHasContent(const core::TarnwickConfigData& config) {
    // The empty check has to stay ahead of front(), which is undefined on an empty list.
    if (!config.noInternetData || !config.noInternetData->pages || config.noInternetData->pages->empty()) return false;
    const auto& elements = config.noInternetData->pages->front().elements;
    return elements && !elements->empty();
}

std::string newWindowCallbackScript(const nlohmann::json& result) {
    // Escaped as a whole, so a quote or backslash in an address reaches the
    // page's JSON parser as it was written.
    return "tkwNewWindowCallback('" + core::escaped(core::TarnwickCore::stringify(result, false)) + "')";
}

// Once a model exists it is returned from then on and the factory is not asked again. Without a
// factory the result is null, and a later call tries again.
std::shared_ptr<NotificationScreenViewModel> ContentViewState::notificationScreenViewModel() {
    if (!madeNotificationScreenViewModel && makeNotificationScreenViewModel)
        madeNotificationScreenViewModel = makeNotificationScreenViewModel();
    return madeNotificationScreenViewModel;
}

std::shared_ptr<ContentViewState> ContentViewState::make(Args args) {
    // The constructor is private, so make_shared cannot reach it. The object must still be owned
    // by a shared_ptr, because connectivityChanged relies on weak_from_this.
    std::shared_ptr<ContentViewState> state(new ContentViewState());
    state->openUrl = args.openUrl;
    state->webViewCoordinator =
        args.webViewCoordinator ? args.webViewCoordinator() : std::make_shared<WebViewCoordinator>();
    // Has to be set before the inbox and downloads flags below, which fall back to this handler's
    // own flags. That fallback is how a screen requested before this state existed still comes up,
    // as the change reactions in body only report later changes.
    state->twkSchemeHandler = args.twkSchemeHandler ? args.twkSchemeHandler() : appServices().twkSchemeHandler;
    // A missing configuration is the empty record: every feature off.
    state->appConfig = core::TarnwickConfig::sharedConfig.value_or(core::TarnwickConfigData{});
    state->showBottomNotchBar = args.showBottomNotchBar;
    state->ignoredEdges = args.ignoredEdges;
    state->isStatusBarHidden = args.isStatusBarHidden;
    state->networkManagerService = args.networkManagerService;
    state->showOnBoardingScreen.set(args.showOnBoardingScreen);
    state->lastScreen.set(args.lastScreen);
    state->biometricAuthCompleted.set(args.biometricAuthCompleted);
    state->showNotificationScreen.set(
        args.showNotificationScreen.value_or(state->twkSchemeHandler->showNotificationScreen.get()));
    state->showDownloadScreen.set(args.showDownloadScreen.value_or(state->twkSchemeHandler->showDownloadScreen.get()));
    state->makeNotificationScreenViewModel = args.notificationScreenViewModel;
    state->isWebViewLoaded.set(args.isWebViewLoaded);
    state->shouldNavigateFromSplash.set(args.shouldNavigateFromSplash);
    state->showNoInternetScreen.set(args.showNoInternetScreen);
    return state;
}

bool ContentViewState::contentHeld() const { return !biometricAuthCompleted.get(); }

// Must agree with the conditions and the stacking order of the layers in body, read from the top
// layer down: a flag alone is not enough when its layer also needs a connection. For example, with
// showMainContent set but the device offline, the answer is the offline screen if that is raised,
// else the splash if its flag is still set, else none.
std::optional<Screens> ContentViewState::frontScreen() const {
    // Until the start-up unlock is answered only the splash shows; the screens
    // asked for meanwhile keep their flags and come in front after it.
    if (contentHeld()) return showSplashScreen.get() ? std::optional(Screens::SPLASH_SCREEN) : std::nullopt;
    const bool connected = isConnected();
    // Screens pushed later stand over earlier ones; the window stands over
    // the main screen and counts as it.
    if (showDownloadScreen.get()) return Screens::DOWNLOAD_SCREEN;
    if (connected) {
        if (showNotificationScreen.get()) return Screens::NOTIFICATION_SCREEN;
        if (showMainContent.get()) return Screens::MAIN_SCREEN;
        if (showNewWindow.get() && newWindowRequest.get() && newWindowRequest.get()->opensWindow())
            return Screens::MAIN_SCREEN;
        if (showOnBoardingScreen.get()) return Screens::ONBOARDING_SCREEN;
    }
    if (showNoInternetScreen.get()) return Screens::OFFLINE_SCREEN;
    if (showSplashScreen.get()) return Screens::SPLASH_SCREEN;
    return std::nullopt;
}

// The offline screen needs three things: no connection, a configured page with elements, and an
// answered unlock. With no elements configured the app stays on its current layers, even when
// offline.
bool ContentViewState::offlineRule(bool connected) const {
    return !connected && offlinePageHasContent(appConfig) && biometricAuthCompleted.get();
}

bool ContentViewState::heldWebViewHasNoPage() const {
    // A load under way counts as the page (its address is the web view's from
    // its start), so a first load still running is never started again; one
    // that failed leaves no address behind.
    const auto& held = webView.get();
    return !held || !held->url();
}

// Makes a fresh main web view and swaps it in for the held one. It checks neither the connection
// nor whether a page is already held; the callers decide that.
void ContentViewState::buildMainWebView() {
    // The pending URL becomes the first page when it may be loaded from
    // outside; an app-scheme link goes to its handler and the launch URL opens.
    const std::string pending = openUrl.get();
    std::optional<std::string> first;
    // The lambda writes to a local through a reference, so this counts on routeOutsideUrl calling
    // it before it returns. If it is not called, `first` stays empty and the view is created
    // without a page of its own.
    if (!pending.empty()) routeOutsideUrl(pending, [&first](const std::string& page) { first = page; });

    // The web view held before gives up its handler and delegates, so it
    // can no longer reach the app once it is dropped.
    if (auto old = webView.get()) {
        // Everything tied to the old view is undone before the new one is made, since both share
        // the one coordinator: stopObserving after createWebView would act on the new view's
        // coordinator instead.
        old->configuration().userContentController->removeScriptMessageHandler(kTarnwickInterface);
        old->setNavigationDelegate({});
        old->setUIDelegate({});
        webViewCoordinator->stopObserving();
        if (pageOverrides) pageOverrides->setWebView(nullptr);
    }
    pageOverrides = JavascriptOverride::make();
    auto made = createWebView(pageOverrides, core::TarnwickCore::viewController, webViewCoordinator, first);
    webView.set(made);
    // Cleared only after the view is set. The change comes back to openedUrl as an empty string,
    // which it ignores, so the address is not loaded twice.
    if (!pending.empty()) openUrl.set("");
}

// Either builds the first web view or re-evaluates the offline screen, not both. Being online with
// a view already built makes offlineRule false, so the second path also takes the offline screen
// down.
void ContentViewState::loadWebView() {
    if (isConnected() && heldWebViewHasNoPage() && !isWebViewLoaded.get()) {
        buildMainWebView();
        // Records that a view was built, not that its page has arrived; this keeps later calls
        // from building another one. The retry in offlineClosed does not look at this flag.
        isWebViewLoaded.set(true);
        return;
    }
    showNoInternetScreen.set(offlineRule(isConnected()));
}

// Leaves the splash for onboarding or the main screen. Offline it returns before touching
// shouldNavigateFromSplash, so an owed move stays owed until the next time the connection returns.
void ContentViewState::navigateFromSplash() {
    if (!isConnected()) return;
    if (OnboardingPrefs::shared().shouldShowOnBoardingScreen()) {
        lastScreen.set(Screens::ONBOARDING_SCREEN);
        showOnBoardingScreen.set(true);
        showSplashScreen.set(false);
    } else {
        showSplashScreen.set(false);
        lastScreen.set(Screens::MAIN_SCREEN);
        // An inbox or downloads screen already asked for stays in front without the main screen
        // being raised behind it; inboxClosed and downloadsClosed raise it later.
        if (!showDownloadScreen.get() && !showNotificationScreen.get()) showMainContent.set(true);
    }
    shouldNavigateFromSplash.set(false);
}

// The splash may end while offline. The move is then only noted, and connectivityChanged carries
// it out once the device is online.
void ContentViewState::splashEnded() {
    if (isConnected()) navigateFromSplash();
    else shouldNavigateFromSplash.set(true);
}

// After an offline start whose splash has ended, the return of the connection takes the offline
// screen down, builds the web view, and schedules the move from the splash 4 seconds later. If the
// connection drops again within that time, navigateFromSplash does nothing and the move remains
// owed.
void ContentViewState::connectivityChanged(bool connected) {
    showNoInternetScreen.set(offlineRule(connected));
    // The main web view is built as soon as the device is online, not only
    // when the splash is still owed its move: otherwise a start that went
    // online after the view appeared would show an empty main screen.
    if (connected && !isWebViewLoaded.get()) loadWebView();
    if (shouldNavigateFromSplash.get() && connected) {
        loadWebView();
        // Held weakly so that the delayed task does not keep the state alive after its root view
        // is gone.
        std::weak_ptr<ContentViewState> weak = weak_from_this();
        platform::mainQueue().asyncAfter(kDelayedMoveSeconds, [weak] {
            if (auto self = weak.lock()) self->navigateFromSplash();
        });
    }
}

// A link chosen in onboarding goes straight to the main web view, without routeOutsideUrl. Without
// a link the view keeps the page it has.
void ContentViewState::onboardingClosed(const std::optional<std::string>& url) {
    if (url && webView.get()) loadUrl(*webView.get(), *url);
    lastScreen.set(Screens::MAIN_SCREEN);
    showMainContent.set(true);
    showOnBoardingScreen.set(false);
    OnboardingPrefs::shared().storeOnBoardingPrefs();
}

// Reacts only to the handler's flag turning true. inboxClosed turns it back to false, which comes
// through here as well and must not change any screen.
void ContentViewState::inboxRequested(bool requested) {
    if (!requested) return;
    lastScreen.set(Screens::NOTIFICATION_SCREEN);
    showMainContent.set(false);
    showNotificationScreen.set(true);
}

void ContentViewState::downloadsRequested(bool requested) {
    if (!requested) return;
    lastScreen.set(Screens::DOWNLOAD_SCREEN);
    showMainContent.set(false);
    showDownloadScreen.set(true);
}

void ContentViewState::inboxClosed() {
    // The handler's flag has to go back to false, or the next request would set true over true and
    // the change reaction in body would not see it.
    twkSchemeHandler->showNotificationScreen.set(false);
    showNotificationScreen.set(false);
    showMainContent.set(true);
    lastScreen.set(Screens::MAIN_SCREEN);
}

void ContentViewState::downloadsClosed() {
    // Reset for the same reason as in inboxClosed: only a change from false to true brings the
    // downloads screen up again.
    twkSchemeHandler->showDownloadScreen.set(false);
    showDownloadScreen.set(false);
    showMainContent.set(true);
    lastScreen.set(Screens::MAIN_SCREEN);
}

void ContentViewState::inboxTapped(const std::string& link) { loadOutsideUrl(link); }

// Brings back the screen recorded in lastScreen. The offline flag itself is not touched here;
// loadWebView and connectivityChanged recompute it from the connection.
void ContentViewState::offlineClosed() {
    switch (lastScreen.get()) {
        case Screens::MAIN_SCREEN: showMainContent.set(true); break;
        case Screens::SPLASH_SCREEN: showSplashScreen.set(true); break;
        case Screens::ONBOARDING_SCREEN: showOnBoardingScreen.set(true); break;
        case Screens::NOTIFICATION_SCREEN: showNotificationScreen.set(true); break;
        case Screens::DOWNLOAD_SCREEN: showDownloadScreen.set(true); break;
        case Screens::OFFLINE_SCREEN: break;  // never kept as the last screen
    }
    // A main web view whose first page never came (its load failed while
    // offline) is made again, even after one was built: this is the retry.
    // One still loading its first page, as after an offline start whose
    // connection came back, is kept.
    if (heldWebViewHasNoPage()) buildMainWebView();
}

// Reacts to the pending address. The web view's existence decides who consumes it:
// buildMainWebView when there is none yet, this method otherwise. Whichever does then empties it,
// so an address is used once.
void ContentViewState::openedUrl(const std::string& url) {
    if (url.empty()) return;
    // Kept pending until the main web view exists; it is then its first page.
    if (!webView.get()) return;
    loadOutsideUrl(url);
    openUrl.set("");
}

void ContentViewState::loadOutsideUrl(const std::string& url) {
    routeOutsideUrl(url, [this](const std::string& page) {
        if (webView.get()) loadUrl(*webView.get(), page);
    });
}

// While the unlock was open, offlineRule was false whatever the connection. This call is therefore
// what raises the offline screen after an offline start, or builds the web view if that has not
// happened yet.
void ContentViewState::biometricAuthChanged(bool completed) {
    if (completed) loadWebView();
}

void ContentViewState::handlePageAction(const std::optional<JSInterfaceEvents>& event) {
    if (!event) return;
    // The slot is emptied only when the event was applied here, so an event meant for another
    // reader stays in place. Emptying it also lets the same event be noticed again as a change,
    // and the resulting empty value ends at the check above. RootViewActions is a private base, so
    // only the class's own code can pass itself on as one.
    if (applyOnRootView(*event, webViewCoordinator->jsEventData.get().data, *this))
        webViewCoordinator->jsInterfaceEvent.set(std::nullopt);
}

void ContentViewState::openNewWindow(const std::optional<std::string>& data) {
    // Decoded once; a window on show keeps its request whatever the page asks
    // meanwhile.
    const bool windowOnShow = showNewWindow.get() && newWindowRequest.get() && newWindowRequest.get()->opensWindow();
    // A request that does not open a window is stored too, but its layer is not drawn and it does
    // not count as on show, so the next request replaces it. The same holds after the exit
    // command, which lowers showNewWindow and leaves the old request behind.
    if (!windowOnShow) newWindowRequest.set(NewWindowRequest::fromData(data));
    showNewWindow.set(true);
}

void ContentViewState::shareBlobFile(const std::string& url, const std::string& text) {
    if (!webView.get()) return;
    auto& util = BlobUrlFileDownloadUtil::shared();
    // The utility is shared and the script carries only the address, so the sharing mode and text
    // are set on it before the script runs.
    util.enableFileSharing = true;
    util.sharingText = text;
    webView.get()->evaluateJavaScript(util.getBase64StringFromBlobUrl(url));
}

// The result goes to the main web view, the page that asked for the window, and then the window is
// closed and its request dropped. Without a web view the script is skipped, but the window still
// closes.
void ContentViewState::windowResult(const nlohmann::json& result) {
    callJavaScriptFunction(newWindowCallbackScript(result));
    showNewWindow.set(false);
    newWindowRequest.set(std::nullopt);
    showMainContent.set(true);
}

void ContentViewState::reloadSite(bool reload) {
    if (reload && webView.get()) webView.get()->reload();
}

void ContentViewState::callJavaScriptFunction(const std::string& script) {
    if (!webView.get()) return;
    // The outcome is only logged; no caller learns of a failure. A script that returns no value is
    // logged as "nil".
    webView.get()->evaluateJavaScript(script, [](const platform::ScriptResult& result) {
        if (result.error) platform::log("Error calling JavaScript function: " + *result.error);
        else
            platform::log("JavaScript function called successfully, result: " +
                          (result.value ? result.value->dump() : std::string("nil")));
    });
}

// ---------------------------------------------------------------------------

ui::Node ContentView::body(ui::Context& cx) const {
    // A state passed as `existing` wins over the starting values in args.state. A newly made one
    // takes the connectivity monitor from the environment unless the arguments name one.
    auto state = cx.stateObject<ContentViewState>("state", [&] {
        if (args.existing) return args.existing;
        auto seed = args.state;
        if (!seed.networkManagerService) seed.networkManagerService = cx.environmentObject<ConnectivityStatus>();
        return ContentViewState::make(std::move(seed));
    });
    // A state passed as `existing` may come without a monitor, so the environment's is filled in
    // here. One already present is observed instead, so that its changes redraw the view.
    if (!state->networkManagerService) state->networkManagerService = cx.environmentObject<ConnectivityStatus>();
    else cx.observe(state->networkManagerService);
    const auto& coordinator = cx.observe(state->webViewCoordinator);
    const auto& scheme = cx.observe(state->twkSchemeHandler);
    const bool connected = state->isConnected();
    const auto& s = *state;
    // Nothing but the splash is in the tree before the start-up unlock is
    // answered, whoever asked for a screen (another program, a notification,
    // a quick action, the page behind the splash).
    const bool shown = !s.contentHeld();

    // appConfig is a plain field, not a published one, so writing through this binding does not by
    // itself redraw the root view.
    auto appConfig = ui::Binding<core::TarnwickConfigData>(
        [state] { return state->appConfig; },
        [state](core::TarnwickConfigData value) { state->appConfig = std::move(value); });
    // The maker runs only for a present layer. This is what delays the inbox's view model until
    // the inbox shows, and what allows the window layer to read its request without a further
    // check. An absent layer still adds an empty node, so each screen keeps its index in the list.
    auto layer = [](bool present, auto make) -> ui::Node { return present ? ui::Node(make()) : ui::Empty(); };

    std::vector<ui::Node> screens;
    // Not tested against `shown` like the later layers, as offlineRule is already false until the
    // unlock is answered.
    screens.push_back(layer(s.showNoInternetScreen.get(), [&] {
        return NoInternetScreen({.isStatusBarHidden = s.isStatusBarHidden,
                                 .showBottomNotchBar = s.showBottomNotchBar,
                                 .ignoredEdges = s.ignoredEdges,
                                 .showDownloadScreen =
                                     [scheme](const NotificationScreenConfig& bar) {
                                         // Stored before the flag is raised, because the downloads
                                         // layer reads its bar from the handler once the flag
                                         // brings it up.
                                         scheme->notificationScreenConfig = bar;
                                         scheme->showDownloadScreen.set(true);
                                     },
                                 .onDismiss = [state] { state->offlineClosed(); },
                                 .networkManagerService = state->networkManagerService});
    }));
    screens.push_back(layer(s.showSplashScreen.get() && !s.showNoInternetScreen.get(), [&] {
        return SplashScreen({.ignoredEdges = s.ignoredEdges,
                             .showBottomNotchBar = s.showBottomNotchBar,
                             .appConfig = appConfig,
                             .biometricAuthCompleted = ui::bind(state, &ContentViewState::biometricAuthCompleted),
                             .isStatusBarHidden = s.isStatusBarHidden,
                             .onSplashEnded = [state] { state->splashEnded(); }});
    }));
    // Onboarding ignores the state's band and edge settings: it paints no bottom band and asks for
    // the ignored edges afresh.
    screens.push_back(layer(shown && connected && s.showOnBoardingScreen.get(), [&] {
        return OnBoardingScreen(
            {.isStatusBarHidden = s.isStatusBarHidden,
             .showBottomNotchBar = false,
             .ignoredEdges = getIgnoredEdges(),
             .onDismiss = [state](const std::optional<std::string>& url) { state->onboardingClosed(url); }});
    }));
    screens.push_back(layer(shown && connected && s.showMainContent.get(), [&] {
        return MainScreen({.webView = ui::bind(state, &ContentViewState::webView),
                           .coordinator = coordinator,
                           .showBottomNotchBar = s.showBottomNotchBar,
                           .ignoredEdges = s.ignoredEdges,
                           .isStatusBarHidden = s.isStatusBarHidden,
                           .appConfig = s.appConfig});
    }));
    const auto& request = s.newWindowRequest.get();
    screens.push_back(layer(shown && connected && s.showNewWindow.get() && request && request->opensWindow(), [&] {
        return ui::Node(NewWindow({.newWindowData = request->newWindowData,
                                   .config = request->config,
                                   .showBottomNotchBar = s.showBottomNotchBar,
                                   .ignoredEdges = s.ignoredEdges,
                                   .isStatusBarHidden = s.isStatusBarHidden,
                                   .callback = [state](const nlohmann::json& result) { state->windowResult(result); },
                                   .reloadSite = [state](bool reload) { state->reloadSite(reload); }}))
            // The window has no close control: the exit command pops it as a
            // back step of its navigation link would, with no result for the page.
            .onExitCommand([state] { state->showNewWindow.set(false); });
    }));
    screens.push_back(layer(shown && connected && s.showNotificationScreen.get(), [&] {
        auto model = state->notificationScreenViewModel();
        return NotificationScreen(
            {.config = scheme->notificationScreenConfig,
             .isStatusBarHidden = s.isStatusBarHidden,
             .showBottomNotchBar = s.showBottomNotchBar,
             .viewModel = [model] { return model; },
             .onDismiss = [state] { state->inboxClosed(); },
             .onNotificationItemClick = [state](const std::string& link) { state->inboxTapped(link); }});
    }));
    // The one layer after the splash that does not need a connection, so the downloads can be
    // opened from the offline screen.
    screens.push_back(layer(shown && s.showDownloadScreen.get(), [&] {
        return FileDownloadScreen({.isStatusBarHidden = s.isStatusBarHidden,
                                   .showBottomNotchBar = s.showBottomNotchBar,
                                   .config = scheme->notificationScreenConfig,
                                   .onDismiss = [state] { state->downloadsClosed(); }});
    }));

    // Copied out of the arguments because the reactions below keep it and can run after this call
    // has returned.
    auto onFront = args.onFrontScreen;
    return ui::ZStack(ui::ZStackArgs{}, std::move(screens))
        .onChange(connected, [state](bool now) { state->connectivityChanged(now); })
        .onAppear([state, onFront] {
            // Runs before frontScreen is read, as it may raise the offline screen and so change
            // the first screen reported.
            state->loadWebView();
            if (onFront)
                if (auto front = state->frontScreen()) onFront(*front);
        })
        .onChange(s.biometricAuthCompleted.get(), [state](bool now) { state->biometricAuthChanged(now); })
        .onChange(s.openUrl.get(), [state](const std::string& now) { state->openedUrl(now); })
        .onChange(scheme->showNotificationScreen.get(), [state](bool now) { state->inboxRequested(now); })
        .onChange(scheme->showDownloadScreen.get(), [state](bool now) { state->downloadsRequested(now); })
        .onChange(coordinator->jsInterfaceEvent.get(),
                  [state](const std::optional<JSInterfaceEvents>& now) { state->handlePageAction(now); })
        .onChange(s.frontScreen(), [onFront](const std::optional<Screens>& now) {
            // No report is made when no screen is in front, so the listener keeps the last one it
            // was told.
            if (onFront && now) onFront(*now);
        });
}

}  // namespace twk::app
