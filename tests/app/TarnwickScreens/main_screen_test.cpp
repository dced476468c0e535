/*
 * Shows the main screen over a recording web view and checks its bars, floating button, banner,
 * loading state, alerts and offer card. Scripts run in the page and ad notifications go into one
 * list, events, so a test can check their order against each other. The fixture ties the page
 * chrome to addresses with /shop. A test usually commits an address, calls show(), which hands
 * over the configuration as it stands, then changes the progress, posts a page action or calls a
 * shown view's callback, and looks up nodes by id.
 */
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "AdMobHandler.h"
#include "CommonUIComponents/BottomNavigationBar.h"
#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "TarnwickScreens/Components/BannerAdView.h"
#include "TarnwickScreens/Components/FloatingActionButton.h"
#include "TarnwickScreens/Components/MurmelWidget.h"
#include "TarnwickScreens/MainScreen/MainScreen.h"
#include "TarnwickScreens/OfferCard/OfferCardView.h"
#include "TarnwickScreens/SecondaryNavigation/SecBottomNavExpandedView.h"
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
#include "Utils/IntercomIcon.h"
#include "app/PageChrome/PageChromeFixture.h"
#include "core/TarnwickCore.h"
#include "platform/headless/RecordingWebView.h"

namespace twk::app::testing {
namespace {

using nlohmann::json;

// A main web view that writes the scripts run in it into the test's event log.
class LoggingWebView final : public platform::headless::RecordingWebView {
public:
    // Keeps a reference to the list, so the list has to exist before this object; the fixture
    // declares it first for that reason.
    explicit LoggingWebView(std::vector<std::string>& events) : events_(events) {}
    // Writes to the shared list instead of passing the script to the base. A completion is called
    // at once with an empty result, so code that waits for the page's answer goes on.
    void evaluateJavaScript(const std::string& script, platform::ScriptCompletion completion = nullptr) override {
        events_.push_back("script " + script);
        if (completion) completion({});
    }
    // The URLs loaded, in order.
    std::vector<std::string> loads() const {
        std::vector<std::string> out;
        // The prefix `load: ` is 6 characters long, hence substr(6). Searching with rfind from
        // position 0 accepts the text at the start of the line only, so other log lines that
        // merely contain it are left out.
        for (const auto& line : log())
            if (line.rfind("load: ", 0) == 0) out.push_back(line.substr(6));
        return out;
    }

private:
    std::vector<std::string>& events_;
};

// One tab, at index 0, whose link lies outside /shop.
core::StickyFooterData tabBar(std::string regEx) {
    core::StickyFooterData data;
    data.regEx = std::move(regEx);
    data.tabs = {{.icon = "fas fa-home", .link = "https://site.test/home", .label = "Home"}};
    return data;
}

class MainScreenTest : public PageChromeTest {
protected:
    MainScreenTest() {
        // Comes before the next line, which reaches for the first window with at(0) and would
        // throw if there were none.
        setKeyWindow(390, 844, 0);
        p.windows->windowList.at(0).safeAreaInsets.top = 47;
        // The bar, the secondary menu, the floating button and the ad below all match a /shop
        // address and not /other, so a single commit brings them or takes them away together.
        config().stickyFooter = core::StickyFooter{.enable = true, .data = std::vector{tabBar("/shop")}};
        core::SecondaryFooterMenu menu;
        menu.regex = "/shop";
        // The second item has no address on purpose; the menu test uses one like it to check that
        // choosing it loads nothing.
        menu.items = std::vector<std::optional<core::SecondaryFooterMenuItem>>{
            core::SecondaryFooterMenuItem{.label = "A", .url = "https://site.test/a"},
            core::SecondaryFooterMenuItem{.label = "B"}};
        config().secondaryFooter =
            core::SecondaryFooter{.menus = std::vector<std::optional<core::SecondaryFooterMenu>>{menu}};
        core::FABDataItem fab;
        fab.regex = "/shop";
        fab.url = "https://site.test/fab";
        fab.fileName = "fab.png";
        addImage("fab.png");
        config().floatingActionButtonData = std::vector<std::optional<core::FABDataItem>>{fab};
        config().interComm = core::InterComm{.apiKey = "key"};
        config().navigationLoader = core::NavigationLoader{.type = core::NavigationLoaderType::ProgressBar};
        config().pageNavigationLoader = true;
        core::AdMobAds ads;
        ads.data = std::vector<core::AdMobData>{{.regex = "shop", .adId = "ad", .adType = core::AdType{"banner"}}};
        config().admobAds = ads;
        // Turns every ad notification into a line of the same list the scripts go to; two separate
        // lists could not show which came first.
        p.notifications->addObserver(kLoadAdsNotification, [this](const platform::Notification& n) {
            events.push_back("LOAD_ADS " + n.userInfo.dump());
        });
        // The coordinator is attached before any test commits a page, so it sees the address and
        // progress changes from the first one on.
        coordinator->startObserving(*web);
        web->setNavigationDelegate(coordinator);
        core::TarnwickCore::webView = web;
    }

    // May be called again within a test: each call replaces the host and passes the configuration
    // of that moment, so settings belong before it.
    void show() {
        host = std::make_unique<ui::HeadlessHost>(
            p, MainScreen({.webView = ui::Binding<std::shared_ptr<platform::WebViewPort>>::constant(web),
                           .coordinator = coordinator,
                           .showBottomNotchBar = false,
                           .ignoredEdges = {},
                           .isStatusBarHidden = false,
                           .appConfig = config()}));
        host->settle();
    }
    // The coordinator publishes a page action as its message handler does:
    // the action first, then the body.
    void post(const json& body) {
        coordinator->jsInterfaceEvent = jsInterfaceEvent(body.at("action").get<std::string>());
        coordinator->jsEventData = JSInterfaceEventData(body);
        // Settles once after both values are set, so the screen has the complete message when it
        // reacts.
        host->settle();
    }
    // Sends the card as a text, because the screen does not accept an object in its place.
    void showCard(const json& card) { post({{"action", "showOfferCard"}, {"data", card.dump()}}); }
    bool has(const char* id) const { return host->exists(ui::byId(id)); }
    // Refers into the mounted tree, so tests ask for it afresh instead of keeping it across a
    // rebuild. There must be a card on screen.
    const OfferCardView& card() const {
        return static_cast<const OfferCardView&>(*host->find(ui::byView<OfferCardView>()).args<ui::ViewArgs>().view);
    }
    std::string padding(int points) const {
        return "script " + intercomIconScript("setIntercomIconBottomPadding", points);
    }
    ui::Color statusBand() const { return host->find(ui::byId(kStatusBarBandId)).args<ui::ColorArgs>().color; }

    std::vector<std::string> events;
    std::shared_ptr<LoggingWebView> web = std::make_shared<LoggingWebView>(events);
    std::shared_ptr<WebViewCoordinator> coordinator = std::make_shared<WebViewCoordinator>();
    std::unique_ptr<ui::HeadlessHost> host;
};

const std::string hideAds = R"(LOAD_ADS {"action":"hide"})";
// The keys stand in alphabetical order because the JSON library sorts them when it writes an
// object, and the comparison is made on that text.
std::string showAd(bool tabBar) {
    return std::string(R"(LOAD_ADS {"action":"show","adId":"ad","isBottomBarVisible":)") + (tabBar ? "true" : "false") +
           R"(,"position":"bottom","type":"banner"})";
}

TEST_F(MainScreenTest, AUrlChangeSelectsTheChromeThenRelaysTheAdThenMovesTheChatIcon) {
    web->commit("https://site.test/shop");
    show();
    // The old ad is hidden before the padding is set and the new one shown after it. The padding
    // is 50 with the tab bar in place and 0 without it.
    EXPECT_EQ(events, (std::vector<std::string>{"script " + intercomIconScript("showIntercomIcon"), hideAds,
                                                padding(50), showAd(true)}))
        << "appearance shows the chat icon; the URL change then relays the ad and sets the padding";
    for (const char* id : {kMainScreenTabBarId, kMainScreenSecondaryBarId, kMainScreenFabId})
        EXPECT_TRUE(has(id)) << id << "\n" << host->dump();

    // The same absolute URL again (a new progress value rebuilds the screen): nothing is recomputed.
    events.clear();
    // The banner does not come with the address; it appears when this notification says that an ad
    // is ready. Neither this nor the progress change may send the ad request again.
    p.notifications->post(core::NotificationNames::displayBannerAd);
    host->settle();
    web->setEstimatedProgress(1.0);
    host->settle();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(has(kMainScreenBannerId));

    // Another page: every piece is picked afresh and the banner goes.
    web->commit("https://site.test/other", 1.0);
    host->settle();
    // No new ad follows, since /other matches no ad pattern; the padding falls back to 0 with the
    // bar gone.
    EXPECT_EQ(events, (std::vector<std::string>{hideAds, padding(0)}));
    for (const char* id : {kMainScreenTabBarId, kMainScreenSecondaryBarId, kMainScreenFabId, kMainScreenBannerId})
        EXPECT_FALSE(has(id)) << id;
}

TEST_F(MainScreenTest, ATabBarThePageHidCountsAsVisibleForTheAdRelayButNotForThePadding) {
    web->commit("https://site.test/other", 1.0);
    show();
    // Hidden on a page that has no tab bar anyway, so the setting must be remembered until a page
    // with one arrives.
    post({{"action", "showHideStickyFooter"}, {"show", false}});
    events.clear();
    web->commit("https://site.test/shop", 1.0);
    host->settle();
    // The two readers of the tab bar differ. The padding goes by what is on screen, so it is 0,
    // while the ad relay goes by the bar chosen for the address and still reports true.
    EXPECT_EQ(events, (std::vector<std::string>{hideAds, padding(0), showAd(true)}));
    EXPECT_FALSE(has(kMainScreenTabBarId));
}

TEST_F(MainScreenTest, LoadProgressBelowTheThresholdBlocksTouchesAndRaisesTheIndicator) {
    struct Row {
        std::optional<double> maxProgress;
        double progress;
        bool blocked;
    };
    // Each threshold is tried just below and exactly at its value, so the limit itself counts as
    // loaded. Without a setting it is 0.85: a progress of 0.84 blocks and 0.85 releases.
    const Row rows[] = {
        {std::nullopt, 0.84, true},
        {std::nullopt, 0.85, false},
        {0.5, 0.49, true},
        {0.5, 0.5, false},
        {1.0, 0.99, true},
        {1.0, 1.0, false},
        // A threshold above 1 is taken as 1: a finished load always releases the screen.
        {1.5, 0.99, true},
        {1.5, 1.0, false},
    };
    for (const Row& row : rows) {
        // Set before show(), since the screen takes the configuration it is given there.
        config().maxProgress = row.maxProgress;
        web->commit("https://site.test/page", 0.05);
        show();
        web->setEstimatedProgress(row.progress);
        host->settle();
        const std::string label = "maxProgress " + (row.maxProgress ? std::to_string(*row.maxProgress) : "none") +
                                  ", progress " + std::to_string(row.progress);
        EXPECT_EQ(has(kMainScreenTouchBlockerId), row.blocked) << label;
        EXPECT_EQ(has(kMainScreenLoadingId), row.blocked) << label;
    }
}

TEST_F(MainScreenTest, TheIndicatorNeedsAConfiguredLoaderButTheTouchBlockDoesNot) {
    // The loader type stays configured; leaving this switch unset is enough to take the indicator
    // away. The touch block follows from the progress alone.
    config().pageNavigationLoader.reset();
    web->commit("https://site.test/page", 0.05);
    show();
    web->setEstimatedProgress(0.2);
    host->settle();
    EXPECT_TRUE(has(kMainScreenTouchBlockerId));
    EXPECT_FALSE(has(kMainScreenLoadingId));
}

TEST_F(MainScreenTest, AFailedMainFrameLoadReleasesTheTouchBlock) {
    web->commit("https://site.test/page", 0.05);
    show();
    web->setEstimatedProgress(0.3);
    host->settle();
    ASSERT_TRUE(has(kMainScreenTouchBlockerId));
    // The test raises the progress no further than 0.3, well under the default threshold, so it is
    // the failure that releases the screen. Without that a failed page would leave the user unable
    // to touch anything.
    web->fail();
    host->settle();
    EXPECT_FALSE(has(kMainScreenTouchBlockerId));
    EXPECT_FALSE(has(kMainScreenLoadingId));
}

TEST_F(MainScreenTest, WithoutAPageTheAlertSaysSoAndTheChromeWaits) {
    // No page was committed, so the web view has no address when the screen appears.
    show();
    const ui::AlertPresentation* alert = host->alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alert.title, "Unable to load site content ");
    EXPECT_EQ(alert->alert.message, "");
    ASSERT_EQ(alert->alert.buttons.size(), 2u);
    EXPECT_EQ(alert->alert.buttons[0].label, "Ok");
    EXPECT_EQ(alert->alert.buttons[1].role, ui::AlertButton::Role::cancel);
    EXPECT_FALSE(has(kMainScreenTabBarId));

    // Dismissing the alert does not load anything; the bars come with the address committed next.
    host->tapAlertButton("Ok");
    EXPECT_EQ(host->alert(), nullptr);
    web->commit("https://site.test/shop", 1.0);
    host->settle();
    EXPECT_TRUE(has(kMainScreenTabBarId));
}

TEST_F(MainScreenTest, TheNinePageActionsChangeTheScreenAndEachClearsThePendingSlot) {
    web->commit("https://site.test/shop", 1.0);
    show();
    // The rows run in order on one screen and build on each other. The text "true" can only be
    // seen to be ignored because the row before hid the tab bar, and the empty colour because the
    // row before set one.
    struct Row {
        json body;
        std::function<bool()> expected;
        const char* what;
    };
    const Row rows[] = {
        {{{"action", "hideFloatingActionButton"}}, [&] { return !has(kMainScreenFabId); }, "button hidden"},
        {{{"action", "showFloatingActionButton"}}, [&] { return has(kMainScreenFabId); }, "button back"},
        {{{"action", "showSpinnerLoader"}},
         [&] { return has(kMainScreenLoadingId) && !has(kMainScreenTouchBlockerId); },
         "spinner without a touch block"},
        {{{"action", "hideSpinnerLoader"}}, [&] { return !has(kMainScreenLoadingId); }, "spinner gone"},
        {{{"action", "showHideStickyFooter"}, {"show", false}},
         [&] { return !has(kMainScreenTabBarId); },
         "tab bar hidden"},
        {{{"action", "showHideStickyFooter"}, {"show", "true"}},
         [&] { return !has(kMainScreenTabBarId); },
         "a text is not a Boolean"},
        {{{"action", "showHideStickyFooter"}, {"show", true}},
         [&] { return has(kMainScreenTabBarId); },
         "tab bar back"},
        {{{"action", "statusBar"}, {"color", "#112233"}},
         [&] {
             // Each pair of hex digits is divided by 255: 11 is 17 and gives 0.067, 22 is 34 and
             // gives 0.133, 33 is 51 and gives 0.2.
             return rgba(statusBand()) == std::vector{0.067, 0.133, 0.2, 1.0};
         },
         "band colour"},
        {{{"action", "statusBar"}, {"color", ""}},
         [&] {
             return rgba(statusBand()) == std::vector{0.067, 0.133, 0.2, 1.0};
         },
         "empty colour ignored"},
        {{{"action", "retryLoadWebsite"}}, [&] { return web->reloadCount() == 1; }, "reload"},
        {{{"action", "hideOfferCard"}}, [&] { return !has(kMainScreenOfferCardId); }, "no card"},
        {{{"action", "openNewWindow"}}, [] { return true; }, "another screen's action is cleared too"},
    };
    for (const Row& row : rows) {
        post(row.body);
        EXPECT_TRUE(row.expected()) << row.what << "\n" << host->dump();
        // Holds for every row, also for an action this screen does not carry out. One left in the
        // slot would be applied again at the next chance.
        EXPECT_EQ(coordinator->jsInterfaceEvent.get(), std::nullopt) << row.what;
    }
    // The page's settings outlive a URL change.
    post({{"action", "hideFloatingActionButton"}});
    // This address still matches /shop, so the button is missing because the page hid it and not
    // because the address dropped it.
    web->commit("https://site.test/shop/2", 1.0);
    host->settle();
    EXPECT_FALSE(has(kMainScreenFabId));
    EXPECT_EQ(rgba(statusBand()), (std::vector{0.067, 0.133, 0.2, 1.0}));
}

TEST_F(MainScreenTest, AnActionPostedWhileAnotherScreenShowedAppliesWhenTheScreenAppears) {
    web->commit("https://site.test/shop", 1.0);
    // Both values are set before the screen exists, so no change reaches it later; it has to look
    // into the slot when it appears.
    coordinator->jsInterfaceEvent = JSInterfaceEvents::hideFloatingActionButton;
    coordinator->jsEventData = JSInterfaceEventData(json{{"action", "hideFloatingActionButton"}});
    show();
    EXPECT_FALSE(has(kMainScreenFabId));
    EXPECT_EQ(coordinator->jsInterfaceEvent.get(), std::nullopt);
}

// The two cards differ in the points the screen decides by: the size settles whether the tab bar
// makes room, and the content type settles which alert a failure raises.
const json smallImageCard = {
    {"card", {{"size", "SMALL"}, {"content", {{"type", "IMAGE"}, {"url", "https://x.test/i.png"}}}}},
    {"action", {{"url", "https://site.test/offer"}}}};
const json fullScreenVideoCard = {
    {"card", {{"size", "FULL_SCREEN"}, {"content", {{"type", "VIDEO"}, {"url", "https://x.test/v.mp4"}}}}}};

TEST_F(MainScreenTest, ACardStaysWhatItWasWhileLaterPageMessagesArriveAndTabTapsWait) {
    web->commit("https://site.test/shop", 1.0);
    show();
    post({{"action", "showOfferCard"}, {"data", smallImageCard}});  // an object, not a text
    EXPECT_FALSE(has(kMainScreenOfferCardId));

    showCard(smallImageCard);
    ASSERT_TRUE(has(kMainScreenOfferCardId));
    // Equal to a fresh decoding of the same text, which is compared again below after other
    // messages have come in.
    EXPECT_EQ(card().args.config, getOfferCardConfig(smallImageCard.dump()));
    EXPECT_TRUE(has(kMainScreenTabBarId)) << "a small card leaves the tab bar";

    // A later message replaces the coordinator's payload; the card on screen stays.
    post({{"action", "statusBar"}, {"color", "#000000"}});
    // A card request that cannot be decoded is dropped and does not take away the card already on
    // screen.
    post({{"action", "showOfferCard"}, {"data", "not json"}});
    ASSERT_TRUE(has(kMainScreenOfferCardId)) << host->dump();
    EXPECT_EQ(card().args.config, getOfferCardConfig(smallImageCard.dump()));

    host->tap(ui::byId(bottomNavTabId(0)));
    EXPECT_TRUE(web->loads().empty()) << "tab taps wait for the card";
    // Just the tab bar waits for the card; the floating button keeps loading its page.
    host->tap(ui::byId(kFabId));
    EXPECT_EQ(web->loads(), std::vector<std::string>{"https://site.test/fab"});

    // Both callbacks run before the settle, so the second lookup still finds the card in the tree
    // although it has been dismissed.
    card().args.onDismiss();
    card().args.loadActionUrl("https://site.test/offer");
    host->settle();
    EXPECT_FALSE(has(kMainScreenOfferCardId));
    // A page of the tab bar again (a load under way names its own page).
    web->commit("https://site.test/shop", 1.0);
    host->settle();
    // The same tap that did nothing before now adds the third address, which shows that the block
    // ended with the card.
    host->tap(ui::byId(bottomNavTabId(0)));
    EXPECT_EQ(web->loads(),
              (std::vector<std::string>{"https://site.test/fab", "https://site.test/offer", "https://site.test/home"}));
}

TEST_F(MainScreenTest, AFullScreenCardTakesTheTabBarsPlaceUntilItIsDismissed) {
    web->commit("https://site.test/shop", 1.0);
    show();
    showCard(fullScreenVideoCard);
    EXPECT_FALSE(has(kMainScreenTabBarId));
    // The card's own dismissal gives the tab bar back. The page's hideOfferCard, tried next, does
    // not, so the two ways of closing must be kept apart.
    card().args.onDismiss();
    host->settle();
    EXPECT_TRUE(has(kMainScreenTabBarId));

    // Closed by the page instead: the tab bar stays away until the page shows it.
    showCard(fullScreenVideoCard);
    post({{"action", "hideOfferCard"}});
    EXPECT_FALSE(has(kMainScreenOfferCardId));
    EXPECT_FALSE(has(kMainScreenTabBarId));
    post({{"action", "showHideStickyFooter"}, {"show", true}});
    EXPECT_TRUE(has(kMainScreenTabBarId));
}

TEST_F(MainScreenTest, TheExitCommandDismissesTheCardAsItsDismissButtonDoes) {
    web->commit("https://site.test/shop", 1.0);
    show();
    EXPECT_FALSE(host->exitCommand()) << "the screen alone is not dismissed";
    showCard(fullScreenVideoCard);
    ASSERT_TRUE(has(kMainScreenOfferCardId));
    // True tells the caller that something was closed; a false answer, as above, leaves the
    // command to others.
    EXPECT_TRUE(host->exitCommand());
    EXPECT_FALSE(has(kMainScreenOfferCardId));
    EXPECT_TRUE(has(kMainScreenTabBarId)) << "the tab bar comes back, as after the dismiss button";
}

TEST_F(MainScreenTest, MediaThatCannotShowClosesTheCardWithAnAlertNamingTheMedia) {
    web->commit("https://site.test/shop", 1.0);
    show();
    struct Row {
        json card;
        const char* title;
    };
    // The title follows the content type. The third card has no content at all and is reported as
    // an image, so that is what a missing type falls back to.
    const Row rows[] = {{fullScreenVideoCard, "Invalid video url"},
                        {smallImageCard, "Invalid image url"},
                        {{{"card", {{"size", "SMALL"}}}}, "Invalid image url"}};
    for (const Row& row : rows) {
        showCard(row.card);
        // A card without a media URL fails as it comes on screen.
        if (has(kMainScreenOfferCardId)) card().args.onFailedToLoad();
        host->settle();
        EXPECT_FALSE(has(kMainScreenOfferCardId));
        ASSERT_NE(host->alert(), nullptr);
        EXPECT_EQ(host->alert()->alert.title, row.title);
        EXPECT_EQ(host->alert()->alert.message, "");
        // Closes the alert, so that the next row cannot pass on the one left by this row.
        host->tapAlertButton("Ok");
    }
}

TEST_F(MainScreenTest, ACardHeldBackByItsScheduleHidesTheCardOnScreen) {
    web->commit("https://site.test/other", 1.0);
    show();
    json scheduled = smallImageCard;
    scheduled["id"] = "spring";
    // Allows the card once in one day for its id. The first request shows it; the second, made
    // right after, is held back and also removes the card that is up.
    scheduled["schedule"] = {{"duration", 1}, {"unit", "days"}};
    showCard(scheduled);
    EXPECT_TRUE(has(kMainScreenOfferCardId));
    showCard(scheduled);
    EXPECT_FALSE(has(kMainScreenOfferCardId));
}

TEST_F(MainScreenTest, TheExpandedMenuReopensAfterAResizeAndItsItemsLoadTheirLinks) {
    web->commit("https://site.test/shop", 1.0);
    show();
    // Opened as the bar's expand button does (it shows for longer menus).
    const auto& bar = static_cast<const SecondaryBottomNavBar&>(
        *host->find(ui::byView<SecondaryBottomNavBar>()).args<ui::ViewArgs>().view);
    // Called through the bar's arguments because a menu of two items shows no button to tap.
    bar.args.onExpandIconClick();
    host->settle();
    ASSERT_TRUE(host->exists(ui::byView<SecBottomNavExpandedView>()));

    // Two height changes within 0.3 s: one reopening, 0.3 s after the first.
    host->runtime().setWindow({.size = {844, 390}, .safeAreaInsets = {}});
    host->settle();
    EXPECT_FALSE(host->exists(ui::byView<SecBottomNavExpandedView>()));
    // Counted from the first change: 0.1 + 0.15 = 0.25 seconds, still closed, then 0.05 more makes
    // 0.3 and the sheet is back. Had the second change restarted the wait, the sheet would not
    // return before 0.4.
    host->advance(0.1);
    host->runtime().setWindow({.size = {844, 400}, .safeAreaInsets = {}});
    host->settle();
    host->advance(0.15);
    EXPECT_FALSE(host->exists(ui::byView<SecBottomNavExpandedView>()));
    host->advance(0.05);
    ASSERT_TRUE(host->exists(ui::byView<SecBottomNavExpandedView>()));

    // An item without a link closes the sheet and loads nothing.
    const auto& sheet = static_cast<const SecBottomNavExpandedView&>(
        *host->find(ui::byView<SecBottomNavExpandedView>()).args<ui::ViewArgs>().view);
    // Passes an item without an address straight to the callback. The sheet is a reference into
    // the tree, so it is not used after the settle that removes it.
    sheet.args.onItemClick(core::SecondaryFooterMenuItem{.label = "B"});
    host->settle();
    EXPECT_FALSE(host->exists(ui::byView<SecBottomNavExpandedView>()));
    EXPECT_TRUE(web->loads().empty());
}

TEST(MainScreenArgs, TheBandsAndTheStatusBarFollowTheSafeAreaSwitches) {
    struct Row {
        std::optional<bool> showBottomSafeArea, enableFullScreen, showTopSafeArea;
        bool showBottomNotchBar, isStatusBarHidden;
    };
    // Each row turns on one point of the rule: full screen overrides both areas that are switched
    // on, an unset top area hides the status bar, and an unset bottom area means no band.
    const Row rows[] = {
        {true, true, true, false, true},                 // full screen wins
        {true, std::nullopt, std::nullopt, true, true},  // no top switch: the status bar is hidden
        {std::nullopt, false, true, false, false},       // no bottom switch: no band
    };
    for (const Row& row : rows) {
        core::TarnwickConfigData config;
        config.showBottomSafeArea = row.showBottomSafeArea;
        config.enableFullScreen = row.enableFullScreen;
        config.showTopSafeArea = row.showTopSafeArea;
        // An empty binding and no coordinator are enough here, as both values checked follow from
        // the configuration.
        const MainScreen::Args args = mainScreenArgs({}, nullptr, config);
        EXPECT_EQ(args.showBottomNotchBar, row.showBottomNotchBar);
        EXPECT_EQ(args.isStatusBarHidden, row.isStatusBarHidden);
    }
}

}  // namespace
}  // namespace twk::app::testing
