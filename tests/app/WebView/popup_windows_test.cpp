#include "WebView/NewWebViewWindowHandler.h"

#include "WebView/WebViewCoordinator.h"
#include "app/WebView/EngineFixture.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::app::testing {
namespace {

// The main web view with the coordinator as its delegate, the pop-up windows
// installed on a layer, and the layer drawn by a headless host.
class PopupWindows : public EngineTest {
protected:
    PopupWindows() {
        installPopupWindowHook(layer);
        main = std::make_shared<RecordingWebView>();
        main->setNavigationDelegate(coordinator);
        main->setUIDelegate(coordinator);
        coordinator->startObserving(*main);
        core::TarnwickCore::webView = main;
        core::TarnwickCore::viewController = std::make_shared<int>(0);
        main->commit("https://site.test/home");
        main->finish();
    }
    std::shared_ptr<RecordingWebView> open(const std::optional<std::string>& url) {
        return std::dynamic_pointer_cast<RecordingWebView>(main->requestWindow(windowAction(url)));
    }
    static platform::NavigationAction windowAction(const std::optional<std::string>& url) {
        platform::NavigationAction action;
        action.request.url = url;
        action.request.mainDocumentUrl = url;
        action.navigationType = platform::NavigationType::linkActivated;
        action.sourceFrame = platform::FrameInfo{};
        return action;  // no target frame: a new window
    }

    std::shared_ptr<WebViewCoordinator> coordinator = std::make_shared<WebViewCoordinator>();
    std::shared_ptr<PopupWindowLayer> layer = std::make_shared<PopupWindowLayer>();
    std::shared_ptr<RecordingWebView> main;
    ui::HeadlessHost host{platform, PopupWindowOverlay({.layer = layer})};
};

TEST_F(PopupWindows, InternalLinkOpensAPopupWithItsToolbarOverTheScreen) {
    auto popup = open("https://site.test/terms");
    ASSERT_NE(popup, nullptr);
    host.settle();
    EXPECT_TRUE(coordinator->isNewWindowOpen);
    EXPECT_EQ(popup->customUserAgent(), std::optional<std::string>(kPopupUserAgent));
    // Made with the configuration the opener offered: same scripts and handlers.
    EXPECT_EQ(popup->configuration().userContentController, main->configuration().userContentController);
    EXPECT_EQ(popup->navigationDelegate(), coordinator);
    EXPECT_EQ(popup->uiDelegate(), coordinator);
    EXPECT_TRUE(platform.system->openedUrls.empty());

    // Toolbar: space, back, space, forward, space, close, space; 50 high, icons 32 in black.
    const auto& toolbar = host.find(ui::byId(kPopupToolbarId));
    std::vector<std::string> items;
    for (const auto& child : toolbar.children())
        items.push_back(child.kind() == ui::NodeKind::spacer ? "space" : child.accessibilityId());
    EXPECT_EQ(items, (std::vector<std::string>{"space", kPopupBackButtonId, "space", kPopupForwardButtonId, "space",
                                               kPopupCloseButtonId, "space"}));
    bool height50 = false;
    for (const auto* frame : toolbar.all<ui::Frame>()) height50 |= frame->height == kPopupToolbarHeight;
    EXPECT_TRUE(height50) << host.dump();
    EXPECT_EQ(platform.icons->requests.size(), 3u);
    const auto& icon = host.find(ui::byId(kPopupCloseButtonId)).children().at(0);
    ASSERT_EQ(icon.kind(), ui::NodeKind::image) << host.dump();
    EXPECT_NE(icon.args<ui::ImageArgs>().image->source.find("fas fa-times"), std::string::npos);

    // The page lies under the toolbar and reaches the bottom and side edges.
    const auto& page = host.find(ui::byId(kPopupWebViewId));
    EXPECT_EQ(page.args<ui::PlatformViewArgs>().as<platform::WebViewPort>(), popup);
    const auto& column = host.find(ui::byKind(ui::NodeKind::vstack));
    EXPECT_EQ(column.modifier<ui::IgnoresSafeArea>()->edges,
              (ui::EdgeSet{ui::Edge::bottom, ui::Edge::leading, ui::Edge::trailing}));

    // While the pop-up is open, its pages do not become the main page's URL or progress.
    popup->commit("https://site.test/terms", 0.4);
    popup->finish();
    EXPECT_EQ(*coordinator->currentURL, std::optional<std::string>("https://site.test/home"));
}

TEST_F(PopupWindows, OutsideLinksGoToTheSystemOnceAndOpenNoPopup) {
    setRules({{"external\\.test", core::LinkHandleType::twkExternal},
              {"inapp\\.test", core::LinkHandleType::twkInApp},
              {"custom\\.test", core::LinkHandleType::twkCustom},
              {"unlisted\\.test", core::LinkHandleType::unlisted}});
    for (const char* url :
         {"https://external.test/a", "https://inapp.test/b", "https://custom.test/c", "https://unlisted.test/d"}) {
        platform.system->openedUrls.clear();
        EXPECT_EQ(open(url), nullptr) << url;
        EXPECT_EQ(platform.system->openedUrls, std::vector<std::string>{url});
        EXPECT_FALSE(coordinator->isNewWindowOpen);
    }
    host.settle();
    EXPECT_FALSE(host.exists(ui::byId(kPopupToolbarId)));
}

// Past the opener's bound on its frames' ways out, a window opens only in the
// app: what the rules send elsewhere goes nowhere.
TEST_F(PopupWindows, AWindowThatMayNotGoOutsideOpensOnlyInTheApp) {
    setRules(
        {{"external\\.test", core::LinkHandleType::twkExternal}, {"inapp\\.test", core::LinkHandleType::twkInApp}});
    for (const char* url : {"https://external.test/a", "https://inapp.test/b"}) {
        auto action = windowAction(url);
        action.mayGoOutside = false;
        EXPECT_EQ(main->requestWindow(action), nullptr) << url;
    }
    EXPECT_TRUE(platform.system->openedUrls.empty());
    auto action = windowAction("https://site.test/terms");
    action.mayGoOutside = false;
    EXPECT_NE(main->requestWindow(action), nullptr) << "the rules keep it in the app";
}

TEST_F(PopupWindows, ToolbarButtonsNavigateAndClose) {
    auto popup = open("https://site.test/a");
    popup->commit("https://site.test/a");
    popup->commit("https://site.test/b");
    host.settle();

    host.tap(ui::byId(kPopupBackButtonId));
    EXPECT_EQ(popup->url(), std::optional<std::string>("https://site.test/a"));
    host.tap(ui::byId(kPopupBackButtonId));  // at the start of the history: nothing
    EXPECT_EQ(popup->url(), std::optional<std::string>("https://site.test/a"));
    host.tap(ui::byId(kPopupForwardButtonId));
    EXPECT_EQ(popup->url(), std::optional<std::string>("https://site.test/b"));

    std::weak_ptr<RecordingWebView> weakPopup = popup;
    popup.reset();
    host.tap(ui::byId(kPopupCloseButtonId));
    EXPECT_FALSE(coordinator->isNewWindowOpen);
    EXPECT_FALSE(host.exists(ui::byId(kPopupToolbarId)));
    EXPECT_FALSE(host.exists(ui::byId(kPopupWebViewId)));
    EXPECT_TRUE(weakPopup.expired());

    // The main page's address is published again.
    main->commit("https://site.test/next");
    main->finish();
    EXPECT_EQ(*coordinator->currentURL, std::optional<std::string>("https://site.test/next"));
}

TEST_F(PopupWindows, PageClosingItsWindowRemovesPopupAndToolbar) {
    auto popup = open("https://site.test/a");
    host.settle();
    popup->closeByPage();
    host.settle();
    EXPECT_FALSE(coordinator->isNewWindowOpen);
    EXPECT_FALSE(host.exists(ui::byId(kPopupToolbarId)));
    EXPECT_TRUE(layer->windows->empty());
}

TEST_F(PopupWindows, NestedPopupsStackAndEachClosesWithItsOwnToolbar) {
    auto first = open("https://site.test/a");
    auto second =
        std::dynamic_pointer_cast<RecordingWebView>(first->requestWindow(windowAction("https://site.test/b")));
    ASSERT_NE(second, nullptr);
    host.settle();
    EXPECT_EQ(host.count(ui::byId(kPopupToolbarId)), 2u);

    // The first one closes itself although the coordinator keeps the newest handler.
    first->closeByPage();
    host.settle();
    ASSERT_EQ(layer->windows->size(), 1u);
    EXPECT_EQ(layer->windows->front().webView, second);
    EXPECT_EQ(host.count(ui::byId(kPopupToolbarId)), 1u);
    host.tap(ui::byId(kPopupCloseButtonId));
    EXPECT_TRUE(layer->windows->empty());
}

TEST_F(PopupWindows, TheExitCommandClosesTheNewestPopupAsItsCloseButtonWould) {
    auto first = open("https://site.test/a");
    auto second =
        std::dynamic_pointer_cast<RecordingWebView>(first->requestWindow(windowAction("https://site.test/b")));
    ASSERT_NE(second, nullptr);
    host.settle();
    EXPECT_TRUE(host.exitCommand());
    ASSERT_EQ(layer->windows->size(), 1u);
    EXPECT_EQ(layer->windows->front().webView, first) << "the newest lies on top";
    EXPECT_TRUE(host.exitCommand());
    EXPECT_TRUE(layer->windows->empty());
    EXPECT_FALSE(coordinator->isNewWindowOpen) << "as after the close button";
    EXPECT_FALSE(host.exitCommand()) << "no pop-up left";
}

TEST_F(PopupWindows, WithoutAHostOrAddressNothingFails) {
    // A window opened without an address cannot be classified: a blank pop-up.
    auto blank = open(std::nullopt);
    ASSERT_NE(blank, nullptr);
    blank->closeByPage();

    // No view controller: no pop-up; the address opens in the system.
    core::TarnwickCore::viewController.reset();
    EXPECT_EQ(open("https://site.test/x"), nullptr);
    EXPECT_EQ(platform.system->openedUrls, std::vector<std::string>{"https://site.test/x"});
    EXPECT_FALSE(coordinator->isNewWindowOpen);
}

// A frame of another origin (an advertisement) may not act as the page, and a
// window it opens, even a page of its own origin in a main frame, stands where
// that frame stood; so do the windows that window opens. The page's own
// windows keep every action.
TEST_F(PopupWindows, AWindowKeepsTheStandingOfTheFrameThatOpenedIt) {
    auto& config = configure();
    config.customUrlScheme = "myapp";
    setRules({{"outside\\.test", core::LinkHandleType::twkExternal}});
    main->configuration().userContentController->add(coordinator, kTarnwickInterface);
    std::vector<std::string> openedUrls;
    platform.notifications->addObserver(
        "openUrl", [&](const platform::Notification& n) { openedUrls.push_back(n.userInfo.value("openUrl", "")); });
    const platform::FrameInfo ad{false, platform::originOfUrl("https://ads.test/frame"), "https://ads.test/frame"};
    const platform::FrameInfo sameOrigin{false, platform::originOfUrl("https://site.test/w"), "https://site.test/w"};
    auto openFrom = [&](platform::WebViewPort& opener, const platform::FrameInfo& frame, const std::string& url) {
        auto action = windowAction(url);
        action.sourceFrame = frame;
        return std::dynamic_pointer_cast<RecordingWebView>(
            dynamic_cast<RecordingWebView&>(opener).requestWindow(action));
    };
    // What the page in `window` gets done: the special links, page actions and
    // window requests the frame-check refuses to a frame of another origin.
    auto actAs = [&](const std::shared_ptr<RecordingWebView>& window) {
        platform.system->openedUrls.clear();
        platform.pasteboard->writes = 0;
        platform.process->exitCode.reset();
        openedUrls.clear();
        std::vector<std::string> done;
        for (const char* url : {"sms:+100", "tel:+100", "myapp.https://evil.test/"}) {
            EXPECT_EQ(window->decidePolicy(RecordingWebView::linkAction(url)).value(),
                      platform::NavigationActionPolicy::cancel)
                << url;
        }
        window->postMessage(kTarnwickInterface, {{"action", "setClipBoardData"}, {"text", "x"}});
        window->postMessage(kTarnwickInterface, {{"action", "closeApp"}});
        // A window request for an outside address goes to the system, if at
        // all, as the requesting frame's: web addresses only.
        EXPECT_EQ(openFrom(*window, window->mainFrame(), "tel:+200?outside.test"), nullptr);
        for (const auto& u : platform.system->openedUrls) done.push_back("system " + u);
        for (const auto& u : openedUrls) done.push_back("openUrl " + u);
        if (platform.pasteboard->writes) done.push_back("clipboard");
        if (platform.process->exitCode) done.push_back("exit");
        return done;
    };
    const std::vector<std::string> everything{"system sms:+100",
                                              "system tel:+100",
                                              "system tel:+200?outside.test",
                                              "openUrl https://evil.test/",
                                              "clipboard",
                                              "exit"};

    // The page's own windows: from the main frame, or a frame of its origin.
    for (const auto& frame : {main->mainFrame(), sameOrigin}) {
        auto own = openFrom(*main, frame, "https://site.test/own");
        ASSERT_NE(own, nullptr);
        own->commit("https://site.test/own");
        EXPECT_FALSE(own->openedByForeignFrame());
        EXPECT_EQ(actAs(own), everything);
        own->closeByPage();
    }

    // The advertisement's window, on a page of its own origin, and the window
    // that one opens from its main frame.
    platform.console->clear();
    auto adWindow = openFrom(*main, ad, "https://ads.test/popup");
    ASSERT_NE(adWindow, nullptr);
    adWindow->commit("https://ads.test/popup");
    EXPECT_TRUE(adWindow->openedByForeignFrame());
    auto nested = openFrom(*adWindow, adWindow->mainFrame(), "https://ads.test/next");
    ASSERT_NE(nested, nullptr);
    nested->commit("https://ads.test/next");
    EXPECT_TRUE(nested->openedByForeignFrame());
    for (const auto& window : {adWindow, nested}) {
        platform.console->clear();
        EXPECT_EQ(actAs(window), std::vector<std::string>{});
        // One line a spell, however many links.
        EXPECT_LE(consoleLines("navigationAction: cancelled").size(), 1u);
        for (const auto& line : consoleLines("navigationAction: cancelled"))
            EXPECT_EQ(line,
                      "navigationAction: cancelled a special link from a window opened by a frame of another origin");
        EXPECT_EQ(consoleLines("tarnwickInterface: dropped"),
                  std::vector<std::string>(2,
                                           "tarnwickInterface: dropped a message from a window opened by a "
                                           "frame of another origin"));
        // One line a spell: the first window's says why.
        EXPECT_EQ(consoleLines("openUrlInSystem: dropped"),
                  window == adWindow ? std::vector<std::string>{"openUrlInSystem: dropped a URL that is not http or "
                                                                "https from a frame of another origin"}
                                     : std::vector<std::string>{});
    }
    // Web addresses still leave the app as the link rules say.
    EXPECT_EQ(openFrom(*nested, nested->mainFrame(), "https://outside.test/a"), nullptr);
    EXPECT_EQ(platform.system->openedUrls.back(), "https://outside.test/a");
}

// A page that asks for windows in a loop gets a few, then refusals: nothing
// more is made, nothing goes to the system, and closing one makes room.
TEST_F(PopupWindows, OnlyAFewWindowsAreOpenAtOnce) {
    std::vector<std::shared_ptr<RecordingWebView>> windows;
    for (std::size_t i = 0; i < kMaxOpenPopupWindows; ++i) {
        windows.push_back(open("https://site.test/w" + std::to_string(i)));
        ASSERT_NE(windows.back(), nullptr) << i;
    }
    const auto made = platform.webViews->madeCount();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(open("https://site.test/more"), nullptr);
    // From a pop-up too: the bound is on the windows open, whoever asks.
    EXPECT_EQ(windows.back()->requestWindow(windowAction("https://site.test/nested")), nullptr);
    EXPECT_EQ(platform.webViews->madeCount(), made);
    EXPECT_TRUE(platform.system->openedUrls.empty());
    EXPECT_EQ(consoleLines("popup: refused"),
              std::vector<std::string>{"popup: refused a window: " + std::to_string(kMaxOpenPopupWindows) +
                                       " windows are open"})
        << "one line a spell";
    EXPECT_EQ(layer->windows->size(), kMaxOpenPopupWindows);

    windows.front()->closeByPage();
    EXPECT_NE(open("https://site.test/again"), nullptr);
}

TEST_F(PopupWindows, UnknownIconGivesAButtonWithoutImage) {
    PopupToolbar toolbar;
    toolbar.items.push_back({PopupToolbarItem::Kind::button, "no-such-icon", "b", [] {}});
    ui::HeadlessHost bar(platform, popupToolbarNode(toolbar));
    EXPECT_EQ(bar.find(ui::byId("b")).children().at(0).kind(), ui::NodeKind::empty);
}

}  // namespace
}  // namespace twk::app::testing
