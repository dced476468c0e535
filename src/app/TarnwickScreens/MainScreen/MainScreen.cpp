/*
 * Hosts the web view and the native pieces around it, such as the tab bar, floating button, offer
 * card, loading indicator and menu sheet. The body gathers the state handles into one Screen
 * value, which handlers copy, so they act on the same state. Control runs through change
 * reactions: a new web view URL sets currentUrl, which picks the bars and buttons for the page;
 * load progress blocks touches; a pending page action from the coordinator is applied and then
 * cleared. Taps on bar items and the floating button go back to the web view through load.
 */
#include "TarnwickScreens/MainScreen/MainScreen.h"

#include <cmath>
#include <utility>

#include "AdMobHandler.h"
#include "CommonUIComponents/BottomNavigationBar.h"
#include "CommonUIComponents/BottomSheet/BottomSheetConfiguration.h"
#include "CommonUIComponents/BottomSheet/BottomSheetViewModifier.h"
#include "CommonUIComponents/PageLoadingIndicator.h"
#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "TarnwickScreens/Components/BannerAdView.h"
#include "TarnwickScreens/Components/FloatingActionButton.h"
#include "TarnwickScreens/Components/MurmelWidget.h"
#include "TarnwickScreens/OfferCard/OfferCardRules.h"
#include "TarnwickScreens/OfferCard/OfferCardView.h"
#include "TarnwickScreens/SecondaryNavigation/SecBottomNavExpandedView.h"
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
#include "Utils/AlertData.h"
#include "Utils/Colors.h"
#include "Utils/IntercomIcon.h"
#include "Utils/NotificationObserver.h"
#include "Utils/SafeAreaEdges.h"
#include "WebView/MainWebView.h"
#include "WebView/PageActions.h"
#include "WebView/WebViewHost.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/MainQueue.h"
#include "platform/Services.h"

namespace twk::app {

// Empty text stands for no shared configuration as well as for one without a color.
std::string defaultMainScreenStatusBarColor() {
    const auto& shared = core::TarnwickConfig::sharedConfig;
    return shared && shared->statusBarColor ? *shared->statusBarColor : std::string();
}

MainScreen::Args mainScreenArgs(ui::Binding<std::shared_ptr<platform::WebViewPort>> webView,
                                std::shared_ptr<WebViewCoordinator> coordinator,
                                const core::TarnwickConfigData& appConfig) {
    // Full screen overrides the safe-area settings: with it on, the bottom band is off and the
    // status bar hidden whatever they say. With it off, an unset showTopSafeArea still hides the
    // status bar, as unset counts as false.
    const bool fullScreen = appConfig.enableFullScreen.value_or(false);
    return {.webView = std::move(webView),
            .coordinator = std::move(coordinator),
            .showBottomNotchBar = appConfig.showBottomSafeArea.value_or(false) && !fullScreen,
            .ignoredEdges = getIgnoredEdges(),
            .isStatusBarHidden = fullScreen || !appConfig.showTopSafeArea.value_or(false),
            .appConfig = appConfig};
}

double progressThreshold(const std::optional<double>& maxProgress) {
    // NaN has to be caught here: p < NaN is false whatever p is, so progressChanged would treat
    // the page as loaded from the start.
    if (!maxProgress || std::isnan(*maxProgress)) return 0.85;
    // Progress is compared as a fraction, so 85 becomes 1.0 and 0.6 stays 0.6. There is no lower
    // clamp: with a maximum of 0 or below, progress from 0 up does not count as loading.
    return *maxProgress > 1 ? 1.0 : *maxProgress;
}

std::string unableToLoadSiteTitle(const std::string& currentUrl) { return "Unable to load site content " + currentUrl; }

std::string offerCardFailureTitle(const std::optional<OfferCardConfig>& card) {
    // A gap anywhere along the chain of optionals, or no card at all, gives the wording for an
    // image.
    const bool video = card && card->card && card->card->content && card->card->content->type &&
                       *card->card->content->type == OfferCardContentType::video;
    return std::string("Invalid ") + (video ? "video" : "image") + " url";
}

bool showsPageLoadingIndicator(bool flag, const core::TarnwickConfigData& appConfig) {
    // The loader needs a type as well as being switched on, and an unset pageNavigationLoader
    // counts as off. pageLoadingLayer relies on the navigationLoader test here before it
    // dereferences the value.
    return flag && appConfig.navigationLoader && appConfig.navigationLoader->type &&
           appConfig.pageNavigationLoader.value_or(false);
}

int intercomIconBottomPadding(bool hasBottomNavData, bool showBottomNav) {
    // Gives 50 when the tab bar has data and is not hidden; a page with data but showBottomNav
    // false gets 0.
    return hasBottomNavData && showBottomNav ? 50 : 0;
}

namespace {

// The screen's own state, as handles the reactions and taps capture by value.
struct Screen {
    // Shared by every handler of one rebuild (the configuration is large).
    std::shared_ptr<const MainScreen::Args> args;
    // Set both by load progress and by the page's spinner action, so whichever comes last wins.
    ui::State<bool> showPageLoadingIndicator;
    ui::State<std::string> statusBarColor;
    // While true, framed lays the touch-blocking layer over the content.
    ui::State<bool> isViewDisabled;
    // Having data and being shown are separate for the tab bar and the floating button: the URL
    // picks the data, while showBottomNav and showFAB hold the visibility, so hiding survives a
    // change of page.
    ui::State<std::optional<core::StickyFooterData>> bottomNavData;
    ui::State<std::optional<core::FABDataItem>> fabData;
    ui::State<std::optional<core::SecondaryFooterMenu>> secBottomNavData;
    ui::State<std::string> currentUrl;
    ui::State<bool> showExpandedSheetView;
    // Lowered without clearing offerCard, which offerCardFailed still reads for its alert title.
    ui::State<bool> showOfferCard;
    ui::State<bool> showAlertDialog;
    ui::State<AlertData> alertData;
    // Width and height are kept as state because the offer card takes them as bindings; the other
    // layers are passed the geometry's size directly.
    ui::State<double> screenHeight;
    ui::State<double> screenWidth;
    ui::State<bool> showMurmelWidget;
    ui::State<bool> showFAB;
    ui::State<bool> showBottomNav;
    ui::State<bool> showBannerAd;
    // The card the last due "showOfferCard" carried, kept here so that a later
    // page message (which replaces the coordinator's payload) cannot change or
    // remove the card on screen.
    ui::State<std::optional<OfferCardConfig>> offerCard;
    // Counts the due cards: each one is shown as a fresh card.
    ui::State<long long> offerCardShowing;

    // Read through the binding on each call, so a handler that runs late gets the web view of that
    // moment, or null.
    std::shared_ptr<platform::WebViewPort> webView() const { return args->webView.get(); }

    void load(const std::optional<std::string>& url) const {
        if (auto web = webView()) loadUrl(*web, url);
    }

    // The web view's URL changed: its absolute text becomes the current URL.
    void webViewUrlChanged() const {
        auto web = webView();
        const std::optional<std::string> url = web ? web->url() : std::nullopt;
        // Without a URL the last one is kept, so the bars do not vanish while the web view has
        // none.
        if (!url) return;
        currentUrl.set(*url);
    }

    // Picks the pieces that depend on the page address. It runs for a currentUrl written by a bar
    // through optionalUrlBinding as well as for a navigation in the web view.
    void currentUrlChanged(const std::string& u) const {
        bottomNavData.set(getBottomNavData(u));
        secBottomNavData.set(getSecondaryBottomNavData(u));
        fabData.set(FloatingActionButton::getFABDataItem(u));
        showMurmelWidget.set(MurmelWidget::shouldShow(u));
        // Each new URL starts without a banner; the displayBannerAd notification handled in framed
        // raises the flag again.
        showBannerAd.set(false);
        // Read after bottomNavData is set above, so it speaks of the new page and not the one left
        // behind.
        const bool hasTabBar = bottomNavData.get().has_value();
        // The ad relay counts a tab bar the page hid as visible.
        AdMobHandler::shared().loadAd(u, hasTabBar);
        if (auto web = webView())
            setIntercomIconBottomPadding(args->appConfig, *web,
                                         intercomIconBottomPadding(hasTabBar, showBottomNav.get()));
    }

    void progressChanged(double p) const {
        // With the default threshold, 0.5 blocks touches and raises the loader flag, while 0.85
        // itself already counts as loaded.
        if (p < progressThreshold(args->appConfig.maxProgress)) {
            isViewDisabled.set(true);
            showPageLoadingIndicator.set(true);
        } else {
            isViewDisabled.set(false);
            showPageLoadingIndicator.set(false);
        }
    }

    // The reaction in framed watches the height, so a change of width alone does not come here;
    // screenWidth is refreshed together with the height or on appearing.
    void heightChanged(ui::Size size) const {
        screenHeight.set(size.height);
        screenWidth.set(size.width);
        // An open sheet is closed and opened again after 0.3 seconds. A closed one has to return
        // here, or a resize would open it.
        if (!showExpandedSheetView.get()) return;
        showExpandedSheetView.set(false);
        // Laid out again for the new size; nothing cancels the reopening.
        platform::mainQueue().asyncAfter(0.3, [flag = showExpandedSheetView] { flag.set(true); });
    }

    void appeared(ui::Size size) const {
        auto web = webView();
        const std::optional<std::string> url = web ? web->url() : std::nullopt;
        if (!url) {
            showAlertDialog.set(true);
            // currentUrl is whatever the screen last had, so on a first appearance the title can
            // end without an address.
            alertData.set(AlertData(unableToLoadSiteTitle(currentUrl.get()), ""));
        } else {
            // Setting currentUrl is what brings in the page's bars and buttons, through the
            // reaction in framed.
            currentUrl.set(*url);
            screenHeight.set(size.height);
            screenWidth.set(size.width);
        }
        if (web) showIntercomIcon(args->appConfig, *web);
        // An action already pending when the screen appears is picked up here; the reaction in
        // framed answers later changes.
        handleJSInterfaceEvents(args->coordinator ? args->coordinator->jsInterfaceEvent.get() : std::nullopt);
    }

    void disappeared() const {
        if (auto web = webView()) hideIntercomIcon(args->appConfig, *web);
    }

    // The screen's side of the page actions the table sends to it.
    struct PageActionTarget final : MainScreenActions {
        // A reference, not a copy: the target lives on the stack for one call of
        // handleJSInterfaceEvents and must not be kept beyond it.
        const Screen& s;
        explicit PageActionTarget(const Screen& screen) : s(screen) {}

        void showOfferCard(const std::string& cardJson) override {
            auto card = getOfferCardConfig(cardJson);
            // JSON that gives no card changes nothing, so a card already on screen stays.
            if (!card) return;
            // Checked before the move below takes the card's contents.
            const bool due = checkOfferCardScheduled(*card);
            if (due) {
                s.offerCard.set(std::move(card));
                // The number is the card view's id, so going from 3 to 4 gives a new view even if
                // the same card is sent again.
                s.offerCardShowing.set(s.offerCardShowing.get() + 1);
            }
            // A valid card that is not due also takes down the one on screen.
            s.showOfferCard.set(due);
        }
        void hideOfferCard() override { s.showOfferCard.set(false); }
        void setFloatingActionButtonShown(bool shown) override { s.showFAB.set(shown); }
        void setSpinnerLoaderShown(bool shown) override { s.showPageLoadingIndicator.set(shown); }
        void setStickyFooterShown(bool shown) override { s.showBottomNav.set(shown); }
        void setStatusBarColor(const std::string& color) override { s.statusBarColor.set(color); }
        void reloadWebsite() override {
            if (auto web = s.webView()) web->reload();
        }
    };

    // Applies one pending page action when its row names this screen, and
    // clears the pending slot whichever screen's it is (the root view reacts
    // to the same change within the same rebuild).
    void handleJSInterfaceEvents(const std::optional<JSInterfaceEvents>& event) const {
        if (!event || !args->coordinator) return;
        PageActionTarget target(*this);
        applyOnMainScreen(*event, args->coordinator->jsEventData.get().data, target);
        // Clearing lets the same action register as a change when the page sends it again. The
        // clearing is itself a change, to none, which the first test in this method turns away.
        args->coordinator->jsInterfaceEvent = std::nullopt;
    }

    // ---- Offer-card host ----

    void offerCardAppeared() const {
        // A full-screen card hides the tab bar, and offerCardDismissed brings it back. Other cards
        // leave the bar visible, though its taps are ignored while the card is up.
        const auto& card = offerCard.get();
        if (card && isFullScreenOfferCard(*card) && bottomNavData.get() && showBottomNav.get())
            showBottomNav.set(false);
        if (args->coordinator) args->coordinator->jsInterfaceEvent = std::nullopt;
    }
    void offerCardDismissed() const {
        showOfferCard.set(false);
        // Without tab bar data there is nothing to bring back, so the flag is left alone.
        if (bottomNavData.get() && !showBottomNav.get()) showBottomNav.set(true);
    }
    void offerCardAction(const std::string& url) const {
        // The card is taken down before the load starts, so it does not cover the page it leads
        // to.
        showOfferCard.set(false);
        load(url);
    }
    void offerCardFailed() const {
        showOfferCard.set(false);
        // The title depends on the card's content type, and the card is still held in offerCard
        // although it is no longer shown.
        alertData.set(AlertData(offerCardFailureTitle(offerCard.get()), ""));
        showAlertDialog.set(true);
    }

    // ---- Layers ----

    ui::Node pageArea(ui::Size size) const {
        // Taps can arrive after this Screen value is gone, so the closures hold a copy; its
        // handles refer to the same state.
        const Screen self = *this;
        const auto& secondary = secBottomNavData.get();
        const auto& fab = fabData.get();
        // Children are drawn back to front and aligned to the bottom, so the bar, button, widget
        // and banner overlay the page without shrinking it.
        return ui::ZStack(
                   {.alignment = ui::Alignment::bottom},
                   ui::Node(WebView({.webView = args->webView, .coordinator = args->coordinator})),
                   secondary
                       ? ui::Node(SecondaryBottomNavBar(
                                      {.data = *secondary,
                                       .currentUrl = optionalUrlBinding(),
                                       .screenWidth = size.width,
                                       .onItemClick =
                                           [self](const core::SecondaryFooterMenuItem& item) { self.load(item.url); },
                                       .onExpandIconClick = [flag = showExpandedSheetView] { flag.set(!flag.get()); }}))
                             .accessibilityId(kMainScreenSecondaryBarId)
                       : ui::Empty(),
                   fab && showFAB.get()
                       ? ui::Node(FloatingActionButton(
                                      *fab, [self](const std::optional<std::string>& url) { self.load(url); }))
                             .accessibilityId(kMainScreenFabId)
                       : ui::Empty(),
                   showMurmelWidget.get() ? ui::Node(MurmelWidget({.onClick =
                                                                       [self] {
                                                                           if (auto web = self.webView())
                                                                               MurmelWidget::loadWidget(*web);
                                                                       }}))
                                                .accessibilityId(kMainScreenChatId)
                                          : ui::Empty(),
                   showBannerAd.get()
                       ? ui::Node(BannerAdView({.url = currentUrl.get(), .showBannerAd = showBannerAd.binding()}))
                             .accessibilityId(kMainScreenBannerId)
                       : ui::Empty())
            .accessibilityId(kMainScreenPageAreaId);
    }

    ui::Node webViewColumn(ui::Size size) const {
        const Screen self = *this;
        const auto& tabBar = bottomNavData.get();
        // The tab bar is stacked below the page area, unlike the secondary bar, so the page gives
        // up height while it shows.
        ui::Node column =
            ui::VStack({.alignment = ui::HorizontalAlignment::center, .spacing = 0}, pageArea(size),
                       tabBar && showBottomNav.get()
                           ? ui::Node(BottomNavigationBar({.bottomSafeArea = args->appConfig.showBottomSafeArea,
                                                           .data = *tabBar,
                                                           .screenWidth = size.width,
                                                           .currentUrl = optionalUrlBinding(),
                                                           .onItemClick =
                                                               [self](const core::StickyFooterButton& button) {
                                                                   // Taps on the tab bar wait until the card is closed.
                                                                   if (!self.showOfferCard.get())
                                                                       self.load(button.link);
                                                               }}))
                                 .accessibilityId(kMainScreenTabBarId)
                           : ui::Empty());
        // The bottom band is drawn by a separate layer in layers(), so the column makes room for
        // it by the window's bottom inset.
        if (args->showBottomNotchBar && isBottomNotchSupported())
            column = std::move(column).padding(ui::Edge::bottom, firstWindowBottomInset());
        return std::move(column).accessibilityId(kMainScreenColumnId);
    }

    ui::Node offerCardLayer() const {
        const auto& card = offerCard.get();
        // Both are tested because the flag can be down while a card is still held from an earlier
        // showing.
        if (!showOfferCard.get() || !card) return ui::Empty();
        const Screen self = *this;
        return ui::Node(OfferCardView({.screenWidth = screenWidth.binding(),
                                       .screenHeight = screenHeight.binding(),
                                       .config = *card,
                                       .onDismiss = [self] { self.offerCardDismissed(); },
                                       .loadActionUrl = [self](const std::string& url) { self.offerCardAction(url); },
                                       .onFailedToLoad = [self] { self.offerCardFailed(); }}))
            .onAppear([self] { self.offerCardAppeared(); })
            .onExitCommand([self] { self.offerCardDismissed(); })  // as its dismiss button
            .id(offerCardShowing.get())
            .accessibilityId(kMainScreenOfferCardId);
    }

    ui::Node pageLoadingLayer(ui::Size size) const {
        // The coordinator is tested too because the indicator's progress is bound to it, so
        // without one there is nothing to display.
        if (!showsPageLoadingIndicator(showPageLoadingIndicator.get(), args->appConfig) || !args->coordinator)
            return ui::Empty();
        return ui::Node(PageLoadingIndicator({.data = *args->appConfig.navigationLoader,
                                              .progress = ui::bind(args->coordinator, &WebViewCoordinator::progress),
                                              .screenHeight = size.height,
                                              .screenWidth = size.width,
                                              .rotation = 0}))
            .accessibilityId(kMainScreenLoadingId);
    }

    ui::Node layers(ui::Size size) const {
        // The order decides what covers what: the offer card lies over the page, the tab bar and
        // the bands, and the loading indicator lies over the card.
        return ui::ZStack({.alignment = ui::Alignment::center},
                          ui::ColorView(colorFromHexString("#FFFFFF", 1.0))
                              .ignoresSafeArea(ui::allEdges)
                              .accessibilityId(kMainScreenBackdropId),
                          webViewColumn(size),
                          ui::Node(StatusBarAndBottomNotch({.showStatusBar = !args->isStatusBarHidden,
                                                            .showBottomNotchBar = args->showBottomNotchBar,
                                                            .statusBarColor = statusBarColor.binding()}))
                              .accessibilityId(kMainScreenBandsId),
                          offerCardLayer(), pageLoadingLayer(size));
    }

    ui::Node sheetContent(ui::Size size) const {
        const auto& menu = secBottomNavData.get();
        // The menu follows the URL, so an open sheet can lose it when the page changes; its
        // content is then empty.
        if (!menu) return ui::Empty();
        const Screen self = *this;
        return SecBottomNavExpandedView({.screenHeight = size.height,
                                         .screenWidth = size.width,
                                         .data = *menu,
                                         .onItemClick = [self](const core::SecondaryFooterMenuItem& item) {
                                             self.showExpandedSheetView.set(false);
                                             // An item without a url is loaded as empty text here,
                                             // while the secondary bar passes the missing url on
                                             // as it is.
                                             self.load(item.url.value_or(""));
                                         }});
    }

    BottomSheetConfiguration sheetConfiguration() const {
        const auto& menu = secBottomNavData.get();
        // Without a menu a default one supplies the color, so a configuration exists even when
        // there is nothing for the sheet to show.
        const ui::Color panel = menuSheetColor(menu.value_or(core::SecondaryFooterMenu{}));
        return BottomSheetConfiguration(
            {.dismissRatio = 0.3,
             .maxOverDrag = 30,
             .background = [panel] { return ui::RoundedRectangle(32, ui::CornerStyle::continuous).fill(panel); },
             .dim = &BottomSheetConfiguration::defaultDim,
             .indicator = &BottomSheetConfiguration::defaultIndicator});
    }

    // The current URL as the bars take it: a write of none clears the text.
    ui::Binding<std::optional<std::string>> optionalUrlBinding() const {
        // Reads and writes go to currentUrl, so a bar's write leads to currentUrlChanged but loads
        // nothing by itself; loading is left to the item handlers.
        return ui::Binding<std::optional<std::string>>(
            [url = currentUrl] { return std::optional<std::string>(url.get()); },
            [url = currentUrl](std::optional<std::string> value) { url.set(value.value_or("")); });
    }

    // The layer stack in the screen's frame of modifiers, innermost first.
    ui::Node framed(ui::Size size) const {
        const Screen self = *this;
        const auto web = webView();
        // The sheet sits beneath the touch-blocking layer added below, so it is blocked too while
        // the page loads.
        ui::Node node = bottomSheet(layers(size), showExpandedSheetView.binding(), {},
                                    [self, size] { return self.sheetContent(size); });
        // A navigation passes through two reactions: the web view's URL sets currentUrl, and
        // currentUrl then refreshes the bars and buttons. Without a coordinator, progress stays at
        // 0.0 and the action at none, so those reactions have no change to answer.
        node = std::move(node)
                   .onChange(web ? web->url() : std::nullopt,
                             [self](const std::optional<std::string>&) { self.webViewUrlChanged(); })
                   .onChange(currentUrl.get(), [self](const std::string& u) { self.currentUrlChanged(u); })
                   .onChange(args->coordinator ? args->coordinator->progress.get() : 0.0,
                             [self](double p) { self.progressChanged(p); })
                   .onChange(size.height, [self, size](double) { self.heightChanged(size); })
                   .onChange(
                       args->coordinator ? args->coordinator->jsInterfaceEvent.get() : std::nullopt,
                       [self](const std::optional<JSInterfaceEvents>& event) { self.handleJSInterfaceEvents(event); });
        // No touch reaches the content while the page loads; nothing is drawn
        // differently (a clear layer over everything takes the touches). The
        // layer is no control: neither Tab nor a screen reader stops on it.
        node = ui::ZStack({.alignment = ui::Alignment::center}, std::move(node),
                          isViewDisabled.get() ? ui::ColorView(ui::colors::clear)
                                                     .ignoresSafeArea(ui::allEdges)
                                                     .onTap([] {})
                                                     .accessibilityId(kMainScreenTouchBlockerId)
                                                     .accessibility({.role = ui::AccessibilityRole::none})
                                               : ui::Empty());
        const AlertData& alert = alertData.get();
        // The alert is attached outside the stack that holds the touch-blocking layer, so it is
        // not part of the content that layer covers.
        node = std::move(node)
                   .ignoresSafeArea(args->ignoredEdges)
                   .statusBarHidden(args->isStatusBarHidden)
                   .navigationBarHidden(true)
                   .onDisappear([self] { self.disappeared(); })
                   .onAppear([self, size] { self.appeared(size); })
                   .alert(showAlertDialog.binding(),
                          {.title = alert.title(),
                           .message = alert.message(),
                           .buttons = {{.label = platform::services().bundle->localizedString("Ok")},
                                       ui::AlertButton::cancel()}});
        return onReceive(std::move(node), core::NotificationNames::displayBannerAd,
                         [flag = showBannerAd](const platform::Notification&) { flag.set(true); });
    }
};

}  // namespace

ui::Node MainScreen::body(ui::Context& cx) const {
    // Observing the coordinator is what rebuilds the screen when its progress or pending action
    // changes, so the reactions in framed get new values to compare.
    if (args.coordinator) cx.observe(*args.coordinator);
    // The args are copied once per rebuild and shared, so copying Screen into a closure does not
    // copy the configuration. showFAB and showBottomNav start true: the button and tab bar show,
    // where the page has data for them, until something hides them.
    const Screen screen{
        .args = std::make_shared<const MainScreen::Args>(args),
        .showPageLoadingIndicator = cx.state("showPageLoadingIndicator", false),
        .statusBarColor = cx.state("statusBarColor", args.statusBarColor),
        .isViewDisabled = cx.state("isViewDisabled", args.isViewDisabled),
        .bottomNavData = cx.state("bottomNavData", std::optional<core::StickyFooterData>()),
        .fabData = cx.state("fabData", std::optional<core::FABDataItem>()),
        .secBottomNavData = cx.state("secBottomNavData", std::optional<core::SecondaryFooterMenu>()),
        .currentUrl = cx.state("currentUrl", std::string()),
        .showExpandedSheetView = cx.state("showExpandedSheetView", false),
        .showOfferCard = cx.state("showOfferCard", false),
        .showAlertDialog = cx.state("showAlertDialog", false),
        .alertData = cx.state("alertData", AlertData("", "")),
        .screenHeight = cx.state("screenHeight", 0.0),
        .screenWidth = cx.state("screenWidth", 0.0),
        .showMurmelWidget = cx.state("showMurmelWidget", false),
        .showFAB = cx.state("showFAB", true),
        .showBottomNav = cx.state("showBottomNav", true),
        .showBannerAd = cx.state("showBannerAd", false),
        .offerCard = cx.state("offerCard", std::optional<OfferCardConfig>()),
        .offerCardShowing = cx.state("offerCardShowing", 0LL),
    };
    // The size is known inside the reader, so the layers and size reactions are built there. The
    // sheet's configuration needs no size and is wrapped around the outside.
    return bottomSheetConfiguration(
        ui::GeometryReader([screen](const ui::Geometry& geometry) { return screen.framed(geometry.size); }),
        screen.sheetConfiguration());
}

}  // namespace twk::app
