/*
 * Mounts the root view on a headless host and checks which screen stands in front, when the main
 * web view is built and what reaches it. RootFlow gives the view a connectivity value, an
 * onboarding rule and a pending URL that the test controls; a test changes one of these or calls a
 * method of the state, settles the host so that the reactions run, and then asserts. The start-up
 * unlock and the preferences are put into the app services before show(), which makes the state
 * and the host. WindowHandOff goes on from an ended splash and posts page messages through the web
 * view's coordinator.
 */
#include "TarnwickScreens/ContentView.h"

#include <gtest/gtest.h>

#include "BlobUrlFileDownloadUtil.h"
#include "TarnwickScreens/FileDownloadManagerScreen/FileDownloadScreen.h"
#include "TarnwickScreens/MainScreen/MainScreen.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreen.h"
#include "TarnwickScreens/OnBoardingScreen/OnBoardingScreen.h"
#include "TarnwickScreens/OnBoardingScreen/OnboardingPrefs.h"
#include "TarnwickScreens/StartupUnlock.h"
#include "TwkSchemeHandler.h"
#include "app/support/AppFixture.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::app::testing {
namespace {

using nlohmann::json;
using platform::headless::RecordingWebView;

// The onboarding display rule answered by the test.
class AnsweredPrefs final : public OnboardingPrefs {
public:
    // The base gets no preferences, because the override below gives the answer and a test may
    // change it at will.
    explicit AnsweredPrefs(bool show) : OnboardingPrefs(std::nullopt), show(show) {}
    bool shouldShowOnBoardingScreen() override { return show; }
    // Counts instead of storing, so a test can tell one call from none or two, and no round leaves
    // a stored preference for the next.
    void storeOnBoardingPrefs() override { ++stored; }
    // Not const: a test flips it between two show() calls while the app services keep holding this
    // same object.
    bool show;
    int stored = 0;
};

// The root scene's pending open-URL text.
class Pending : public ui::ObservableObject {
public:
    // Takes its owner as the first argument, so that setting the value notifies whoever observes
    // the whole object, which the scene below does.
    ui::Published<std::string> openUrl{*this, std::string()};
};

// The root view under a scene that owns the pending URL, as the app has it.
struct Scene : ui::View {
    struct Args {
        std::shared_ptr<Pending> pending{};
        std::shared_ptr<ContentViewState> state{};
        // May stay null, in which case the callback drops the reported screens.
        std::vector<Screens>* fronts = nullptr;
    };
    explicit Scene(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override {
        // Without this subscription a URL set by a test would change the value but not wake the
        // scene, and the root view would not hear of it.
        context.observe(args.pending);
        auto* fronts = args.fronts;
        // The callback copies the pointer out of args rather than capturing this, so it does not
        // depend on this Scene value staying where it is. Handing in the existing state makes the
        // view work on the very object the test holds and asserts on.
        return ContentView({.existing = args.state, .onFrontScreen = [fronts](Screens s) {
                                if (fronts) fronts->push_back(s);
                            }});
    }
    Args args;
};

core::NoInternetData offlinePage(std::vector<std::vector<core::Element>> pages) {
    core::NoInternetData data;
    // Engaged even when no page is given, so offlinePage({}) is a present but empty list. That is
    // a different input from a NoInternetData whose list was never filled, and the content check
    // is tested with both.
    data.pages.emplace();
    for (auto& elements : pages) data.pages->push_back({.elements = std::move(elements)});
    return data;
}

core::Element text(std::string value) { return {.type = core::ElementType::text, .value = std::move(value)}; }

// One fixture may be shown several times within a test. The connectivity, the pending URL, the
// preferences and the list of fronts live on across those calls, while the state and the host are
// made anew; loops over cases therefore reset by hand what they share.
class RootFlow : public ::testing::Test {
protected:
    RootFlow() {
        // The splash's own timer stays out of the way; tests end it themselves.
        f.config().splashTiming = 100000;
        // The address that the load expectations name wherever no other page was asked for.
        f.config().launchUrl = "https://site.test/";
        // The fixture keeps its own pointer with the concrete type, so tests can change the answer
        // and read the counter of the object the app uses.
        appServices().onboardingPrefs = prefs;
    }

    // The URL binding and the connectivity service are overwritten whatever the caller passed, so
    // a caller sets other fields, such as biometricAuthCompleted. The state comes before the host
    // because the scene receives it as its existing state; the settle then runs the work the view
    // does on appearing.
    void show(ContentViewState::Args args = {}) {
        args.openUrl = ui::bind(pending, &Pending::openUrl);
        args.networkManagerService = net;
        state = ContentViewState::make(std::move(args));
        // The new host is complete before the assignment destroys the old one, so two root views
        // exist for a moment. A test in which the old one could react to the new case resets the
        // host itself first.
        host = std::make_unique<ui::HeadlessHost>(f.platform,
                                                  Scene({.pending = pending, .state = state, .fronts = &fronts}));
        host->settle();
    }
    // Settles as well, so the view has reacted when this returns. It needs a mounted host; a test
    // that wants the value changed without a reaction sets isConnected directly.
    void connect(bool on) {
        net->isConnected.set(on);
        host->settle();
    }
    std::shared_ptr<RecordingWebView> mainWeb() const {
        // Null before the web view is built. The result shares ownership, so a test can keep
        // looking at a web view that the state has already replaced.
        return std::dynamic_pointer_cast<RecordingWebView>(state->webView.get());
    }
    std::vector<std::string> loads(const std::shared_ptr<RecordingWebView>& web) const {
        std::vector<std::string> out;
        // A request without a URL becomes an empty entry rather than being skipped, which keeps
        // the list as long as the list of requests.
        for (const auto& request : web->loads()) out.push_back(request.url.value_or(""));
        return out;
    }
    void settle() { host->settle(); }
    std::optional<Screens> front() const { return state->frontScreen(); }

    // First member, so it is built before and destroyed after the host, which works on its
    // platform.
    AppFixture f;
    std::shared_ptr<AnsweredPrefs> prefs = std::make_shared<AnsweredPrefs>(false);
    std::shared_ptr<ConnectivityStatus> net = std::make_shared<ConnectivityStatus>();
    std::shared_ptr<Pending> pending = std::make_shared<Pending>();
    std::shared_ptr<ContentViewState> state;
    std::unique_ptr<ui::HeadlessHost> host;
    std::vector<Screens> fronts;
};

TEST(RootViewDefaults, BandsAndStatusBarFollowTheSafeAreaAndFullScreenSettings) {
    struct Case {
        // The expected columns follow two rules. The bottom band needs showBottomSafeArea true and
        // full screen not true; the status bar is hidden when full screen is true or
        // showTopSafeArea is not true. In the last row full screen is unset, top is false and
        // bottom is true: the band shows and the status bar is hidden. An unset full screen thus
        // counts as false, and so does an unset top or bottom.
        std::optional<bool> fullScreen, top, bottom;
        bool notchBar, statusBarHidden;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false, true},
        {true, true, true, false, true},
        {false, true, true, true, false},
        {false, std::nullopt, true, true, true},
        {false, true, std::nullopt, false, false},
        {std::nullopt, false, true, true, true},
    };
    for (const auto& c : cases) {
        core::TarnwickConfigData config;
        config.enableFullScreen = c.fullScreen;
        config.showTopSafeArea = c.top;
        config.showBottomSafeArea = c.bottom;
        EXPECT_EQ(rootShowBottomNotchBar(config), c.notchBar);
        EXPECT_EQ(rootIsStatusBarHidden(config), c.statusBarHidden);
    }
    // No configuration answers as the row with nothing set does: no band and a hidden status bar.
    EXPECT_FALSE(rootShowBottomNotchBar(std::nullopt));
    EXPECT_TRUE(rootIsStatusBarHidden(std::nullopt));
}

TEST(RootViewDefaults, OnlyAFirstOfflinePageWithElementsCountsAsContent) {
    core::TarnwickConfigData config;
    EXPECT_FALSE(offlinePageHasContent(config));
    // From here the record grows one layer at a time: a record without pages, an empty page list,
    // then a first page without elements. Each layer has its own way of being empty, and a check
    // that skipped one would raise a blank offline screen.
    config.noInternetData = core::NoInternetData{};
    EXPECT_FALSE(offlinePageHasContent(config));
    config.noInternetData = offlinePage({});
    EXPECT_FALSE(offlinePageHasContent(config));
    // The second page has an element and the first has none, so the answer false shows that the
    // check does not search past the first page.
    config.noInternetData = offlinePage({{}, {text("later page")}});
    EXPECT_FALSE(offlinePageHasContent(config));
    config.noInternetData = offlinePage({{text("offline")}});
    EXPECT_TRUE(offlinePageHasContent(config));
}

TEST_F(RootFlow, StartsOnTheSplashWhateverTheConnectivityAndCopiesTheSchemeFlags) {
    // Set before the state exists, so no later change will announce it; the state has to read the
    // value the flag has when it is made.
    appServices().twkSchemeHandler->showDownloadScreen.set(true);
    show();
    EXPECT_TRUE(state->showSplashScreen.get());
    // The copied request alone does not move the last screen: that changes when a screen is
    // actually entered.
    EXPECT_EQ(state->lastScreen.get(), Screens::SPLASH_SCREEN);
    EXPECT_TRUE(state->showDownloadScreen.get());
    EXPECT_FALSE(state->showNotificationScreen.get());
    // Offline on appearing: nothing is built yet.
    EXPECT_EQ(state->webView.get(), nullptr);
    EXPECT_FALSE(state->isWebViewLoaded.get());
}

TEST_F(RootFlow, AMissingConfigurationIsTheEmptyRecord) {
    // Done before show(), since the state takes its configuration when it is made. The run then
    // goes through to the main screen to prove that every step on the way copes with unset fields.
    core::TarnwickConfig::sharedConfig.reset();
    show();
    connect(true);
    state->splashEnded();
    settle();
    EXPECT_EQ(front(), Screens::MAIN_SCREEN);
    EXPECT_FALSE(state->appConfig.noInternetData.has_value());
    EXPECT_TRUE(state->isStatusBarHidden);
}

TEST_F(RootFlow, TheSplashLeadsToOnboardingOrTheMainScreenByTheDisplayRule) {
    // Both answers run in one fixture, onboarding first. The store counter is never reset, so its
    // expected value of 1 holds because just this first round closes an onboarding screen.
    for (bool onboarding : {true, false}) {
        SCOPED_TRACE(onboarding);
        prefs->show = onboarding;
        // The list is shared by all root views of this fixture; without clearing it the second
        // round would also see the screens of the first.
        fronts.clear();
        show();
        connect(true);
        state->splashEnded();
        settle();
        EXPECT_FALSE(state->showSplashScreen.get());
        EXPECT_EQ(state->lastScreen.get(), onboarding ? Screens::ONBOARDING_SCREEN : Screens::MAIN_SCREEN);
        const auto expected = onboarding ? Screens::ONBOARDING_SCREEN : Screens::MAIN_SCREEN;
        // Compares the whole list, so a screen that came to the front for an instant between the
        // splash and the target would fail the test.
        EXPECT_EQ(fronts, (std::vector<Screens>{Screens::SPLASH_SCREEN, expected}));
        if (onboarding) {
            EXPECT_EQ(host->findAll(ui::byView<OnBoardingScreen>()).size(), 1u) << host->dump();
            // The address handed over on closing is loaded after the launch page, which the web
            // view got when the connection came. Hence the expectation looks at the last load
            // instead of the full list.
            state->onboardingClosed("https://site.test/welcome");
            settle();
            EXPECT_EQ(front(), Screens::MAIN_SCREEN);
            EXPECT_EQ(prefs->stored, 1);
            EXPECT_EQ(loads(mainWeb()).back(), "https://site.test/welcome");
        }
    }
}

TEST_F(RootFlow, TheMainWebViewIsBuiltOnceTheDeviceIsOnlineEvenWhenTheSplashIsNotOwedAMove) {
    show();
    ASSERT_EQ(state->webView.get(), nullptr);
    // The splash has not ended here, so the page begins to load behind it.
    connect(true);
    auto web = mainWeb();
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(loads(web), std::vector<std::string>{"https://site.test/"});
    connect(false);
    connect(true);
    EXPECT_EQ(state->webView.get(), web);
    // The equal pointer shows that the state kept its web view; the count shows in addition that
    // none was made and thrown away on the second return.
    EXPECT_EQ(f.platform.webViews->madeCount(), 1u);
}

TEST_F(RootFlow, TheSplashEndedOfflineMovesOnFourSecondsAfterTheConnectionReturns) {
    show();
    state->splashEnded();
    settle();
    // The ended splash is remembered as a move still owed, because nothing can be shown offline
    // yet. The connection's return reads this flag to decide whether to schedule the move.
    EXPECT_TRUE(state->shouldNavigateFromSplash.get());
    EXPECT_TRUE(state->showSplashScreen.get());
    connect(true);
    // Built at once rather than after the wait, so the page has the four seconds to load while the
    // splash still covers it.
    EXPECT_NE(state->webView.get(), nullptr);
    // Brackets the limit from both sides: 3.9 seconds after the return the splash still stands,
    // and 3.9 + 0.1 = 4.0 seconds is enough.
    host->advance(3.9);
    EXPECT_TRUE(state->showSplashScreen.get());
    host->advance(0.1);
    EXPECT_FALSE(state->showSplashScreen.get());
    EXPECT_EQ(front(), Screens::MAIN_SCREEN);
    EXPECT_FALSE(state->shouldNavigateFromSplash.get());
}

TEST_F(RootFlow, AConnectionThatDropsWithinTheWaitLeavesTheMoveOwed) {
    show();
    state->splashEnded();
    connect(true);
    host->advance(1);
    connect(false);
    // 1 + 3 = 4 seconds after the return the scheduled move falls due, but the device is offline
    // again. It must then do nothing and leave the flag set, or the main screen would open without
    // a connection and the next return would have no move to make.
    host->advance(3);
    EXPECT_TRUE(state->showSplashScreen.get());
    EXPECT_TRUE(state->shouldNavigateFromSplash.get());
    // The next return schedules another move.
    connect(true);
    host->advance(4);
    EXPECT_EQ(front(), Screens::MAIN_SCREEN);
}

// A start-up unlock that asks and is never answered.
class WaitingUnlock final : public StartupUnlock {
public:
    bool showOnLoad() override { return true; }
    // Keeps the completion without calling it, so the test decides when, or whether, the unlock is
    // answered. A filled `waiting` also tells that the root view really started the unlock.
    void start(std::optional<std::string>, Completion completion) override { waiting = std::move(completion); }
    Completion waiting;
};

TEST_F(RootFlow, TheOfflineScreenNeedsContentAndTheFinishedUnlock) {
    // Each of the two conditions is missing once while the other holds, so neither can be dropped
    // from the rule unnoticed.
    struct Case {
        bool content, unlockAnswered, raised;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.content << c.unlockAnswered);
        // A new object per case, installed before show(): the completion belongs to the state of
        // that case, and answering one from an earlier case would reach an old state.
        auto unlock = std::make_shared<WaitingUnlock>();
        appServices().startupUnlock = unlock;
        f.config().noInternetData = c.content ? offlinePage({{text("offline")}}) : core::NoInternetData{};
        show();
        ASSERT_TRUE(unlock->waiting);
        if (c.unlockAnswered) unlock->waiting(true, std::nullopt);
        settle();
        // Online first, so that the next line is a real drop. The connectivity object outlives the
        // cases, and every case leaves it online.
        connect(true);
        connect(false);
        // The flag is checked beside the front screen. A case that is not raised must leave no
        // request behind that could surface later.
        EXPECT_EQ(state->showNoInternetScreen.get(), c.raised);
        EXPECT_EQ(front() == Screens::OFFLINE_SCREEN, c.raised);
        connect(true);
        EXPECT_FALSE(state->showNoInternetScreen.get());
    }
}

TEST_F(RootFlow, ClosingTheOfflineScreenBringsBackTheLastScreen) {
    f.config().noInternetData = offlinePage({{text("offline")}});
    prefs->show = true;
    // Passing the unlock as completed lets the offline screen be raised without a start-up unlock
    // that has to be answered.
    show({.biometricAuthCompleted = true});
    connect(true);
    state->splashEnded();
    settle();
    ASSERT_EQ(front(), Screens::ONBOARDING_SCREEN);
    connect(false);
    EXPECT_EQ(front(), Screens::OFFLINE_SCREEN);
    // Only the downloads screen can stand over the offline screen.
    state->showOnBoardingScreen.set(false);
    connect(true);
    state->offlineClosed();
    settle();
    // Its own flag was cleared above, so onboarding being in front shows that it was restored from
    // the last screen and not merely uncovered.
    EXPECT_EQ(front(), Screens::ONBOARDING_SCREEN);
}

// A main web view whose first page never came (its load failed as the
// connection dropped) is made again when the offline screen closes, though
// one was built already; the one held before lets go of the app. A web view
// that shows a page, or still loads its first one, is kept.
TEST_F(RootFlow, ClosingTheOfflineScreenRetriesAMainWebViewWhoseFirstPageFailed) {
    f.config().noInternetData = offlinePage({{text("offline")}});
    show({.biometricAuthCompleted = true});
    connect(true);
    state->splashEnded();
    settle();
    auto first = mainWeb();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(state->isWebViewLoaded.get());
    // Counts are taken relative to this point, so the checks below speak of web views made by the
    // retry alone.
    const auto madeBefore = f.platform.webViews->madeCount();

    connect(false);
    // The load fails after the drop, while the offline screen already stands. The failure
    // therefore cannot be what rebuilds the web view; that has to wait for the screen to close.
    first->fail();
    settle();
    ASSERT_EQ(front(), Screens::OFFLINE_SCREEN);
    ASSERT_FALSE(first->url()) << "a first load that failed leaves no address";
    connect(true);  // the offline screen closes itself on the connection's return
    settle();
    auto second = mainWeb();
    // `first` still owns the old web view, so its memory cannot be reused and the two pointers can
    // be compared. It also lets the next lines look at what the old one still refers to.
    ASSERT_NE(second, first);
    EXPECT_EQ(f.platform.webViews->madeCount() - madeBefore, 1u);
    EXPECT_EQ(loads(second), std::vector<std::string>{"https://site.test/"});
    EXPECT_EQ(front(), Screens::MAIN_SCREEN);
    // Delegates, message handler and observers are checked one by one, since any of them left in
    // place would let the discarded web view go on reporting into the app.
    EXPECT_EQ(first->navigationDelegate(), nullptr);
    EXPECT_EQ(first->uiDelegate(), nullptr);
    EXPECT_FALSE(first->configuration().userContentController->handler(kTarnwickInterface));
    EXPECT_EQ(first->observerCount(), 0u);
    EXPECT_TRUE(second->configuration().userContentController->handler(kTarnwickInterface));

    // Still loading, then showing its page: the next closes keep it.
    for (const bool committed : {false, true}) {
        if (committed) second->commit("https://site.test/");
        connect(false);
        connect(true);
        settle();
        EXPECT_EQ(mainWeb(), second) << (committed ? "page shown" : "first page loading");
        EXPECT_EQ(loads(second), std::vector<std::string>{"https://site.test/"});
    }
    EXPECT_EQ(f.platform.webViews->madeCount() - madeBefore, 1u);
}

// After an offline start both the connection's return and the offline
// screen's close ask for the main web view, in an order nothing fixes; the
// first builds it and the page loads once.
TEST_F(RootFlow, AnOfflineStartBuildsOneMainWebViewWhicheverPathComesFirst) {
    f.config().noInternetData = offlinePage({{text("offline")}});
    for (const bool offlineScreenFirst : {false, true}) {
        SCOPED_TRACE(offlineScreenFirst ? "the offline screen closes first" : "the connection's return comes first");
        // The platform counts across both rounds, so each round measures from its own start.
        const auto madeBefore = f.platform.webViews->madeCount();
        // Set directly, not through connect(): in the first round there is no host yet that could
        // settle. The second round needs it because the first one ended online.
        net->isConnected.set(false);
        show({.biometricAuthCompleted = true});
        // Ending the splash offline leaves a move owed, which is why the main screen is expected
        // only after the delay further down.
        state->splashEnded();
        settle();
        ASSERT_EQ(front(), Screens::OFFLINE_SCREEN);
        if (offlineScreenFirst) {
            net->isConnected.set(true);  // the root view's own reaction has not run yet
            state->offlineClosed();
            settle();
        } else {
            connect(true);
            state->offlineClosed();
            settle();
        }
        EXPECT_EQ(f.platform.webViews->madeCount() - madeBefore, 1u);
        ASSERT_NE(mainWeb(), nullptr);
        EXPECT_EQ(loads(mainWeb()), std::vector<std::string>{"https://site.test/"});
        EXPECT_TRUE(mainWeb()->configuration().userContentController->handler(kTarnwickInterface));
        // The owed move runs now. The count is checked again afterwards, since this step is one
        // more chance to build a second web view.
        host->advance(ContentViewState::kDelayedMoveSeconds);
        EXPECT_EQ(front(), Screens::MAIN_SCREEN);
        EXPECT_EQ(f.platform.webViews->madeCount() - madeBefore, 1u);
    }
}

TEST_F(RootFlow, AUrlOpenedBeforeTheMainWebViewExistsIsItsFirstPage) {
    show();
    pending->openUrl.set("https://site.test/deep");
    settle();
    // The URL stays in the slot while there is no web view to take it; clearing it early would
    // lose the link.
    EXPECT_EQ(pending->openUrl.get(), "https://site.test/deep");
    connect(true);
    // A single entry: the deep link takes the place of the launch page, which is not loaded first
    // and then left.
    EXPECT_EQ(loads(mainWeb()), std::vector<std::string>{"https://site.test/deep"});
    EXPECT_EQ(pending->openUrl.get(), "");
}

TEST_F(RootFlow, OnlyWebPagesAndTheAppsOwnLinksAreOpenedFromOutside) {
    f.config().customUrlScheme = "myapp";
    f.config().downloadFileManager = core::DownloadFileManager{.enable = true};
    show();
    connect(true);
    auto web = mainWeb();
    const std::pair<const char*, const char*> cases[] = {
        {"https://site.test/a", "https://site.test/a"},
        {"http://site.test/b", "http://site.test/b"},
        {"myapp.https://site.test/c", "https://site.test/c"},
        {"https://www.myapp.test/d?next=myapp.e", "https://www.myapp.test/d?next=myapp.e"},
        // As the sender wrote it, also what a strict parser refuses.
        {"https://site.test/a|b", "https://site.test/a|b"},
        {"myapp.https://site.test/sale-50%off", "https://site.test/sale-50%off"},
        {"https://site.test/a%zz", "https://site.test/a%zz"},
        {"https://site.test/a b", nullptr},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"data:text/html,<b>x</b>", nullptr},
        {"myapp.javascript:alert(1)", nullptr},
    };
    for (const auto& [opened, loaded] : cases) {
        const auto before = web->loads().size();
        // Cleared for each row, so a line written for an earlier refusal is not held against a
        // later address that loads.
        f.platform.console->clear();
        pending->openUrl.set(opened);
        settle();
        // Holds for refused addresses too: one left in the slot would be tried again on the next
        // update.
        EXPECT_EQ(pending->openUrl.get(), "") << opened;
        if (loaded) {
            EXPECT_EQ(loads(web).back(), loaded) << opened;
            EXPECT_TRUE(f.platform.console->lines().empty()) << opened;
        } else {
            // Compares the count and not the last address, since a refused link has no address of
            // its own to look for.
            EXPECT_EQ(web->loads().size(), before) << opened;
        }
    }
    // An app-scheme link opens its screen instead of loading.
    pending->openUrl.set("twk://notification-screen?title=Inbox");
    settle();
    // The splash was never ended in this test, yet the inbox comes to the front.
    EXPECT_EQ(front(), Screens::NOTIFICATION_SCREEN);
    // A tapped inbox row follows the same rule.
    const auto before = web->loads().size();
    // A tapped row hands its address straight to the state and not through the pending URL, so no
    // settle is needed before the check.
    state->inboxTapped("javascript:alert(1)");
    EXPECT_EQ(web->loads().size(), before);
    state->inboxTapped("https://site.test/row");
    EXPECT_EQ(loads(web).back(), "https://site.test/row");
}

// A phone number, mail address or message link that comes from outside (a
// push's deep link, a quick action or another program, all of which end in
// the pending URL, and an inbox row) goes to the system's phone, mail and
// messages, as the same link in the page does; it never loads in the page.
TEST_F(RootFlow, PhoneMailAndMessageLinksFromOutsideGoToTheSystem) {
    f.config().customUrlScheme = "myapp";
    show();
    connect(true);
    auto web = mainWeb();
    // The rows cover how the scheme is recognised. `TEL:` counts in capitals and is passed on
    // unchanged; `myapp.tel:+15550100` loses its prefix first; `tel:` in the middle of a script
    // address does not count; and `ssh:` is not among the three kinds, so it is neither opened nor
    // loaded.
    struct Case {
        const char* url;
        bool fromInbox;
        const char* system;  // what the system opener gets; none: nothing
    } cases[] = {
        {"tel:+15550100", false, "tel:+15550100"},
        {"mailto:help@site.test?subject=Hi", false, "mailto:help@site.test?subject=Hi"},
        {"sms:+15550100", true, "sms:+15550100"},
        {"TEL:+15550100", true, "TEL:+15550100"},
        {"myapp.tel:+15550100", false, "tel:+15550100"},
        {"ssh://host.test/", false, nullptr},
        {"javascript:location='tel:1'", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Emptied per row, so the comparison below covers the whole list and would also catch a
        // link opened twice.
        f.platform.system->openedUrls.clear();
        const auto before = web->loads().size();
        if (c.fromInbox) {
            state->inboxTapped(c.url);
        } else {
            pending->openUrl.set(c.url);
            settle();
        }
        EXPECT_EQ(f.platform.system->openedUrls,
                  c.system ? std::vector<std::string>{c.system} : std::vector<std::string>{});
        // Checked for refused rows as well: a link the system does not get must not fall through
        // to the page.
        EXPECT_EQ(web->loads().size(), before);
    }
}

TEST_F(RootFlow, SchemeRequestsOpenTheInboxAndDownloadsAndClosingReturnsToMain) {
    f.config().downloadFileManager = core::DownloadFileManager{.enable = true};
    auto& scheme = *appServices().twkSchemeHandler;
    show();
    connect(true);
    state->splashEnded();
    settle();
    ASSERT_EQ(front(), Screens::MAIN_SCREEN);
    struct Case {
        const char* link;
        Screens screen;  // in front, and kept as the last screen
        // A pointer to the method, so one loop can close each screen by its own call.
        void (ContentViewState::*close)();
    } cases[] = {
        {"twk://notification-screen", Screens::NOTIFICATION_SCREEN, &ContentViewState::inboxClosed},
        {"twk://download-screen", Screens::DOWNLOAD_SCREEN, &ContentViewState::downloadsClosed},
    };
    // The second round proves that closing reset the scheme's flags. A flag left true would make
    // the next request no change at all, and the screen would not open again.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            scheme.handleTwkScheme(c.link);
            settle();
            EXPECT_EQ(front(), c.screen) << c.link;
            EXPECT_EQ(state->lastScreen.get(), c.screen);
            // The main content counts as hidden while another screen covers it, and closing has to
            // bring it back.
            EXPECT_FALSE(state->showMainContent.get());
            ((*state).*c.close)();
            settle();
            EXPECT_EQ(front(), Screens::MAIN_SCREEN);
            EXPECT_EQ(state->lastScreen.get(), Screens::MAIN_SCREEN);
            EXPECT_FALSE(scheme.showNotificationScreen.get());
            EXPECT_FALSE(scheme.showDownloadScreen.get());
        }
    }
}

TEST_F(RootFlow, AnInboxRequestBeforeTheSplashEndsKeepsTheInboxInFront) {
    show();
    connect(true);
    appServices().twkSchemeHandler->handleTwkScheme("twk://notification-screen");
    settle();
    state->splashEnded();
    settle();
    // The ended splash records the main screen as the last one but does not put it in front,
    // because the inbox is already there. Closing the inbox is what will reveal it.
    EXPECT_EQ(state->lastScreen.get(), Screens::MAIN_SCREEN);
    EXPECT_FALSE(state->showMainContent.get());
    EXPECT_EQ(front(), Screens::NOTIFICATION_SCREEN);
}

// While the start-up unlock is asked, whoever asks for a screen (another
// program, a clicked notification or a quick action through the pending URL,
// the page through its link or its window, a request made before the root
// view) gets only the splash: no other screen is in the tree. The asked screen follows the unlock.
TEST_F(RootFlow, AScreenAskedForDuringTheStartupUnlockWaitsForItsAnswer) {
    // Enabled so that the download links below lead to a screen; otherwise its absence during the
    // unlock would prove nothing.
    f.config().downloadFileManager = core::DownloadFileManager{.enable = true};
    auto& scheme = *appServices().twkSchemeHandler;
    // The finders take the host as an argument because each case mounts a new one.
    const auto inbox = [](ui::HeadlessHost& h) { return h.findAll(ui::byView<NotificationScreen>()).size(); };
    const auto downloads = [](ui::HeadlessHost& h) { return h.findAll(ui::byView<FileDownloadScreen>()).size(); };
    const auto window = [](ui::HeadlessHost& h) { return h.findAll(ui::byView<NewWindow>()).size(); };
    const auto outside = [this](const char* url) { return [this, url] { pending->openUrl.set(url); }; };
    struct Case {
        const char* how;
        // Decides whether the request is made before or after show(). A request made before is
        // found as an existing flag value, one made after arrives as a change.
        bool beforeTheRootView;
        std::function<void()> ask;
        Screens screen;
        std::function<std::size_t(ui::HeadlessHost&)> shown;
    } cases[] = {
        {"another program's inbox link", false, outside("twk://notification-screen"), Screens::NOTIFICATION_SCREEN,
         inbox},
        {"another program's downloads link", false, outside("twk://download-screen?title=Files"),
         Screens::DOWNLOAD_SCREEN, downloads},
        {"the page's downloads link", false,
         [] { TwkSchemeHandler::shared().handleTwkScheme("twk://download-screen"); }, Screens::DOWNLOAD_SCREEN,
         downloads},
        {"the page's window", false,
         [this] {
             // The data is itself a text that holds JSON, so the root view has to decode it a
             // second time to find the address.
             const json body = {{"action", "openNewWindow"}, {"data", R"({"openUrl":"https://pay.test/"})"}};
             // The body is set before the event, so whoever acts on the event finds the data that
             // belongs to it.
             state->webViewCoordinator->jsEventData.set(JSInterfaceEventData(body));
             state->webViewCoordinator->jsInterfaceEvent.set(jsInterfaceEvent("openNewWindow").value());
         },
         Screens::MAIN_SCREEN, window},
        {"an inbox request older than the root view", true,
         [] { appServices().twkSchemeHandler->showNotificationScreen.set(true); }, Screens::NOTIFICATION_SCREEN, inbox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        host.reset();  // the last case's root view hears no request of this one
        // These flags belong to the app-wide handler and survive the state; one left from the case
        // before would count as a request of this case.
        scheme.showNotificationScreen.set(false);
        scheme.showDownloadScreen.set(false);
        auto unlock = std::make_shared<WaitingUnlock>();
        appServices().startupUnlock = unlock;
        fronts.clear();
        if (c.beforeTheRootView) c.ask();
        show();
        connect(true);
        ASSERT_TRUE(unlock->waiting);
        if (!c.beforeTheRootView) c.ask();
        settle();
        EXPECT_EQ(front(), Screens::SPLASH_SCREEN);
        // The list must hold nothing but the splash, so a screen that was in front even briefly
        // before the answer fails here, although the check above would miss it.
        EXPECT_EQ(fronts, std::vector<Screens>{Screens::SPLASH_SCREEN});
        // The front screen alone is not enough: a view built behind the splash would already be at
        // work while the unlock is open.
        EXPECT_EQ(inbox(*host) + downloads(*host) + window(*host), 0u) << host->dump();
        EXPECT_TRUE(host->findAll(ui::byView<MainScreen>()).empty());

        // The test does not end the splash itself; the answer to the unlock is enough to let the
        // asked screen through.
        unlock->waiting(true, std::nullopt);
        settle();
        EXPECT_EQ(front(), c.screen);
        EXPECT_EQ(c.shown(*host), 1u) << host->dump();
    }
}

class WindowHandOff : public RootFlow {
protected:
    // Runs after the RootFlow constructor, so the services are in place. A test body starts with
    // the root view already mounted, and a setting it changes reaches a view that is up.
    WindowHandOff() {
        show();
        connect(true);
        state->splashEnded();
        settle();
        web = mainWeb();
    }
    void post(json body) {
        state->webViewCoordinator->jsEventData.set(JSInterfaceEventData(body));
        // value() throws on an action name that the app does not know, so a misspelt action ends
        // the test instead of quietly posting nothing.
        state->webViewCoordinator->jsInterfaceEvent.set(jsInterfaceEvent(body["action"].get<std::string>()).value());
        settle();
    }
    std::string windowData() const {
        const auto& node = host->find(ui::byView<NewWindow>());
        // The cast is valid because the node was looked up by this very view type. It reads what
        // the mounted window was given, not what the coordinator holds at the moment.
        return static_cast<const NewWindow&>(*node.args<ui::ViewArgs>().view).args.newWindowData;
    }
    std::shared_ptr<RecordingWebView> web;
};

TEST_F(WindowHandOff, AWindowRequestIsDecodedOnceAndKeptWhileTheWindowIsOnShow) {
    const std::string first = R"({"openUrl":"https://pay.test/start","reloadAfterCloseWindow":true})";
    post({{"action", "openNewWindow"}, {"data", first}});
    EXPECT_TRUE(state->showNewWindow.get());
    // The root view empties the slot once it has taken the request. A request left there would be
    // applied again on a later rebuild.
    EXPECT_FALSE(state->webViewCoordinator->jsInterfaceEvent.get().has_value());
    ASSERT_EQ(host->findAll(ui::byView<NewWindow>()).size(), 1u) << host->dump();
    EXPECT_EQ(windowData(), first);
    // Another request, or any later message, leaves the open window as it is.
    post({{"action", "openNewWindow"}, {"data", R"({"openUrl":"https://other.test/"})"}});
    state->webViewCoordinator->jsEventData.set(JSInterfaceEventData(json{{"action", "x"}}));
    settle();
    // The body in the coordinator has changed twice by now. The unchanged text shows that the
    // window works from its own copy, so a chatty page cannot swap the address under an open
    // window.
    EXPECT_EQ(windowData(), first);
}

TEST_F(WindowHandOff, ARequestWithoutAnAddressShowsNoWindowAndTheNextOneOpens) {
    // Three ways to lack an address: no data key at all, for which the null value stands, a text
    // that is not JSON, and valid JSON without openUrl.
    for (json data : {json(), json("not json"), json(R"({"title":"x"})")}) {
        json body = {{"action", "openNewWindow"}};
        if (!data.is_null()) body["data"] = data;
        post(body);
        // The flag goes up even though there is no window to show. The next request must therefore
        // not be turned away because of the flag alone, which the last post checks.
        EXPECT_TRUE(state->showNewWindow.get());
        EXPECT_TRUE(host->findAll(ui::byView<NewWindow>()).empty());
        EXPECT_EQ(front(), Screens::MAIN_SCREEN);
    }
    post({{"action", "openNewWindow"}, {"data", R"({"openUrl":"https://pay.test/"})"}});
    EXPECT_EQ(host->findAll(ui::byView<NewWindow>()).size(), 1u);
}

TEST_F(WindowHandOff, TheWindowResultReachesThePageAsValidJson) {
    post({{"action", "openNewWindow"}, {"data", R"({"openUrl":"https://pay.test/"})"}});
    // Chosen to strain the quoting: a single quote, a backslash, a double quote and a nested JSON
    // text, all inside a script argument that is delimited by single quotes.
    const json result = {{"callbackUrl", "https://site.test/done?name=O'Brien&path=C:\\x\"y"},
                         {"newWindowData", "{\"openUrl\":\"https://pay.test/\"}"}};
    state->reloadSite(true);
    state->windowResult(result);
    settle();
    EXPECT_EQ(web->reloadCount(), 1);
    ASSERT_FALSE(web->scripts().empty());
    const std::string script = web->scripts().back().script;
    // The opening part is 22 characters long and the closing part 2, so the literal between them
    // starts at 22 and is 24 characters shorter than the script.
    ASSERT_TRUE(script.starts_with("tkwNewWindowCallback('") && script.ends_with("')")) << script;
    // The page's string literal, unescaped as a script engine reads it.
    const std::string literal = script.substr(22, script.size() - 24);
    std::string argument;
    // Takes off the script's layer of escaping: a backslash is skipped and the character after it
    // taken as it is. JSON already writes one backslash as two, so the script must double both;
    // this loop undoes that layer and json::parse the other. A script that left the JSON
    // backslashes alone would lose them here and fail to parse.
    for (std::size_t i = 0; i < literal.size(); ++i) {
        // Looks at the character before a backslash is skipped, so an escaped quote never gets
        // here and a bare one always does.
        ASSERT_NE(literal[i], '\'') << "an unescaped quote ends the literal early: " << script;
        if (literal[i] == '\\' && i + 1 < literal.size()) ++i;
        argument += literal[i];
    }
    EXPECT_EQ(json::parse(argument), result);
    EXPECT_FALSE(state->showNewWindow.get());
    EXPECT_TRUE(state->showMainContent.get());
    EXPECT_TRUE(host->findAll(ui::byView<NewWindow>()).empty());
    state->reloadSite(false);
    // The count stays at 1: passing false asks for no reload.
    EXPECT_EQ(web->reloadCount(), 1);
}

TEST_F(WindowHandOff, TheExitCommandClosesTheScreenInFrontAsItsOwnCloseWould) {
    f.config().downloadFileManager = core::DownloadFileManager{.enable = true};
    EXPECT_FALSE(host->exitCommand()) << "the main screen is not dismissed";
    auto& scheme = *appServices().twkSchemeHandler;
    // Needed because a new window has no entry of its own among the front screens; its presence
    // can be read from the tree alone.
    const auto windows = [&] { return host->findAll(ui::byView<NewWindow>()).size(); };
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<bool()> shown;
    };
    // The cases run one after another on the same root view, so each has to be back at the main
    // screen with its flag down before the next one opens.
    const Case cases[] = {
        {"inbox", [&] { scheme.handleTwkScheme("twk://notification-screen"); },
         [&] { return front() == Screens::NOTIFICATION_SCREEN; }},
        {"downloads", [&] { scheme.handleTwkScheme("twk://download-screen"); },
         [&] { return front() == Screens::DOWNLOAD_SCREEN; }},
        {"new window",
         [&] {
             post({{"action", "openNewWindow"}, {"data", R"({"openUrl":"https://pay.test/"})"}});
         },
         [&] { return windows() == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        settle();
        ASSERT_TRUE(c.shown()) << host->dump();
        // Taken after opening, so that just the scripts run by the exit itself count. Leaving a
        // window this way must not call the page back as a finished window would.
        const auto scripts = web->scripts().size();
        EXPECT_TRUE(host->exitCommand());
        settle();
        EXPECT_FALSE(c.shown());
        EXPECT_EQ(front(), Screens::MAIN_SCREEN);
        EXPECT_TRUE(state->showMainContent.get());
        EXPECT_EQ(windows(), 0u);
        EXPECT_FALSE(scheme.showNotificationScreen.get() || scheme.showDownloadScreen.get() ||
                     state->showNewWindow.get());
        EXPECT_EQ(web->scripts().size(), scripts) << "no window result reaches the page";
    }
}

TEST_F(WindowHandOff, ABlobShareFetchesTheBlobOnceWithItsText) {
    // A shared object that outlives this test's root view, so its sharing switch is checked to be
    // off again after each step.
    auto& util = BlobUrlFileDownloadUtil::shared();
    // A file share without an address: the request is taken from the slot but switches nothing on,
    // so it cannot turn a later plain download into a share.
    post({{"action", "share"}, {"type", "file"}});
    EXPECT_FALSE(state->webViewCoordinator->jsInterfaceEvent.get().has_value());
    EXPECT_FALSE(util.enableFileSharing);
    const auto before = web->scripts().size();
    post({{"action", "share"}, {"type", "file"}, {"url", "blob:https://site.test/1?filename=a.pdf"}, {"text", "Hi"}});
    // Exactly one script for one request, as a second fetch would deliver the file twice.
    ASSERT_EQ(web->scripts().size(), before + 1);
    EXPECT_FALSE(web->scripts().back().withCompletion);
    // The share request went with this one fetch; the next fetch shares nothing.
    EXPECT_NE(web->scripts().back().script.find(kBlobShareIdKey), std::string::npos);
    EXPECT_FALSE(util.enableFileSharing);
    EXPECT_EQ(util.getBase64StringFromBlobUrl("blob:https://site.test/2?filename=b.pdf").find(kBlobShareIdKey),
              std::string::npos);
    // Other page events are the main screen's: it applies them and clears the slot.
    state->webViewCoordinator->jsInterfaceEvent.set(JSInterfaceEvents::statusBar);
    settle();
    EXPECT_FALSE(state->webViewCoordinator->jsInterfaceEvent.get().has_value());
}

}  // namespace
}  // namespace twk::app::testing
