/*
 * Exercises the pop-up window feature from its smallest part to the whole: matching close
 * addresses against regex rules, choosing the user agent, the window's web view, the container
 * around it, decoding the page's message and the link that pushes the window. Tests that need a
 * screen build it in a HeadlessHost, then drive the recording web view that the platform handed
 * out and read back what it stored. Configuration, link rules and window insets live outside the
 * views, so each test sets them before it builds its host. Callbacks append to local vectors,
 * which lets the tests check order as well as content.
 */
#include "TarnwickScreens/NewWindow.h"

#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "app/WebView/EngineFixture.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::app::testing {
namespace {

using platform::ScriptResult;

// A screen whose body depends on a published counter, so a test can make the
// tree around the window rebuild.
class Redraws : public ui::ObservableObject {
public:
    // Bound to its owner through *this, so assigning a new value notifies the views that observe
    // the object.
    ui::Published<int> count{*this, 0};
};

// Calls content() on every build, so each redraw constructs a fresh NewWindowScreen value.
// Whatever survives the redraw must therefore be held outside that value. The counter is printed
// as text so that a test can prove the rebuild took place.
struct Around : ui::View {
    struct Args {
        std::shared_ptr<Redraws> redraws{};
        std::function<ui::Node()> content{};
    };
    explicit Around(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override {
        context.observe(args.redraws);
        return ui::VStack(ui::Text(std::to_string(*args.redraws->count)), args.content());
    }
    Args args;
};

class NewWindowTest : public EngineTest {
protected:
    // Returns the web view made most recently, so call it after the host is built. In loops that
    // build a host per case it yields the one belonging to the current case.
    std::shared_ptr<RecordingWebView> windowWebView() { return platform.webViews->last(); }
    // A load without a URL is listed as an empty string instead of being dropped, so the size
    // still equals the number of loads.
    static std::vector<std::string> loadedUrls(const RecordingWebView& web) {
        std::vector<std::string> out;
        for (const auto& r : web.loads()) out.push_back(r.url.value_or(""));
        return out;
    }
    // Without patterns closeWindow stays unset, which is a different state from a list with no
    // rules in it.
    static NewWindowConfig request(std::string url, std::vector<std::string> patterns = {}) {
        NewWindowConfig config;
        config.openUrl = std::move(url);
        if (!patterns.empty()) {
            // The optional must hold a vector before push_back can go through it.
            config.closeWindow.emplace();
            for (auto& p : patterns) config.closeWindow->push_back({p});
        }
        return config;
    }
};

TEST(CloseWindowRules, MatchAnywhereInTheAddressWithTheFirstRuleThatCompiles) {
    // Has a capital letter, a query and a trailing fragment so that each row can aim at one part.
    // For example "#receipt$" matches at the very end, while "^/checkout" fails because the text
    // starts with "https".
    const std::string url = "https://pay.test/checkout/Done?status=ok#receipt";
    struct Case {
        std::vector<std::optional<std::string>> patterns;
        bool matches;
    } cases[] = {
        {{"Done"}, true},
        {{"done"}, false},  // case-sensitive
        {{"status=ok"}, true},
        {{"#receipt$"}, true},
        {{"^https://pay\\.test/"}, true},
        {{"^/checkout"}, false},                         // anchors hold at the ends of the whole text
        {{"(unclosed", std::nullopt, "receipt"}, true},  // broken and missing patterns are skipped
        {{"(unclosed", std::nullopt}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        NewWindowConfig config;
        // Done for the row without patterns as well, so that row tests an empty list. The unset
        // list is checked separately at the end.
        config.closeWindow.emplace();
        for (const auto& p : c.patterns) config.closeWindow->push_back({p});
        EXPECT_EQ(matchCloseWindowUrl(url, config), c.matches) << ::testing::PrintToString(c.patterns);
    }
    // The pattern ".*" accepts any text, so a false result here can only come from the missing
    // address.
    NewWindowConfig withRule;
    withRule.closeWindow = std::vector<CloseWindow>{{".*"}};
    EXPECT_FALSE(matchCloseWindowUrl(std::nullopt, withRule));
    EXPECT_FALSE(matchCloseWindowUrl(url, std::nullopt));
    EXPECT_FALSE(matchCloseWindowUrl(url, NewWindowConfig{}));
}

TEST_F(NewWindowTest, UserAgentComesFromTheRequestOrTheConfiguredRule) {
    struct Case {
        const char* name;
        std::optional<std::string> requested;
        std::optional<core::CustomUserAgent> record;  // configured when `configured`
        bool configured;
        // An unset value means no custom agent was put on the web view, which is distinct from the
        // empty string expected in the first row.
        std::optional<std::string> agent;  // after the engine answers "Engine/1"
    } cases[] = {
        {"empty request agent is used as is", "", core::CustomUserAgent{core::UserAgentType::custom, "C"}, true, ""},
        {"request agent wins", "Request/2", core::CustomUserAgent{core::UserAgentType::custom, "C"}, true, "Request/2"},
        {"no configuration: default suffix", std::nullopt, std::nullopt, false, "Engine/1 twk/iOS"},
        {"configuration without record: default suffix", std::nullopt, std::nullopt, true, "Engine/1 twk/iOS"},
        {"custom value", std::nullopt, core::CustomUserAgent{core::UserAgentType::custom, "Custom/3"}, true,
         "Custom/3"},
        {"custom without value keeps the engine's", std::nullopt,
         core::CustomUserAgent{core::UserAgentType::custom, std::nullopt}, true, std::nullopt},
        {"custom empty keeps the engine's", std::nullopt, core::CustomUserAgent{core::UserAgentType::custom, ""}, true,
         std::nullopt},
        {"record without type or value adds nothing", std::nullopt, core::CustomUserAgent{}, true, std::nullopt},
        {"record value as suffix", std::nullopt, core::CustomUserAgent{std::nullopt, "Suffix"}, true,
         "Engine/1 Suffix"},
    };
    for (const auto& c : cases) {
        // The configuration is shared between rows. Without the reset, a row with configured set
        // to false would still see the record left by the row before it.
        core::TarnwickConfig::sharedConfig.reset();
        if (c.configured) configure().customUserAgent = c.record;
        NewWindowConfig config = request("https://pay.test/");
        config.userAgent = c.requested;
        ui::HeadlessHost host(platform, NewWindowScreen({.urlString = "https://pay.test/", .config = config}));
        auto web = windowWebView();
        ASSERT_NE(web, nullptr) << c.name;
        // The suffix rows can only be checked after this answer, since their result is built on
        // it: "Engine/1" and "Suffix" give "Engine/1 Suffix". Rows with a full agent of their own
        // must come out unchanged by it.
        web->answerScript("navigator.userAgent", ScriptResult{.value = "Engine/1"});
        EXPECT_EQ(web->customUserAgent(), c.agent) << c.name;
    }
}

TEST_F(NewWindowTest, WindowWebViewIsPlainAndLoadsTheAddressOnce) {
    // Set so that the empty script list below means something: a global script is configured, and
    // the window still does not receive it.
    configure().globalJsString = "/* main only */";
    auto redraws = std::make_shared<Redraws>();
    const auto config = request("https://pay.test/start");
    ui::HeadlessHost host(
        platform, Around({.redraws = redraws, .content = [config] {
                              return ui::Node(NewWindowScreen({.urlString = *config.openUrl, .config = config}));
                          }}));
    auto web = windowWebView();
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->configuration().userContentController->userScripts().empty());
    EXPECT_TRUE(web->configuration().userContentController->handlerNames().empty());
    EXPECT_FALSE(web->configuration().limitsNavigationsToAppBoundDomains);
    EXPECT_NE(web->navigationDelegate(), nullptr);
    EXPECT_EQ(web->uiDelegate(), nullptr);
    EXPECT_TRUE(web->allowsBackForwardNavigationGestures());
    EXPECT_TRUE(web->resizesWithContainer());
    EXPECT_EQ(loadedUrls(*web), std::vector<std::string>{"https://pay.test/start"});

    // The screens around the window redraw: the window keeps its web view and
    // does not go back to its first page.
    web->commit("https://pay.test/step2");
    redraws->count = 1;
    // Lets the pending rebuild run before anything is checked.
    host.settle();
    // Confirms that the redraw happened. Without it the checks below would also pass if nothing
    // had been rebuilt.
    EXPECT_EQ(host.find(ui::byText("1")).text(), "1");
    EXPECT_EQ(windowWebView(), web);
    EXPECT_EQ(platform.webViews->madeCount(), 1u);
    EXPECT_EQ(loadedUrls(*web).size(), 1u);
}

TEST_F(NewWindowTest, AnAddressThatDoesNotParseLoadsNothing) {
    // The space in the host makes the address invalid. The config carries a different openUrl,
    // "x", so the empty load list also shows that the screen does not fall back to it.
    ui::HeadlessHost host(platform, NewWindowScreen({.urlString = "http://exa mple.test/", .config = request("x")}));
    ASSERT_NE(windowWebView(), nullptr);
    EXPECT_TRUE(windowWebView()->loads().empty());
}

TEST_F(NewWindowTest, MatchingNavigationsReportAndAreStillDecidedByThePolicy) {
    // The bank address is covered both by this link rule and by the "bank" close pattern below, so
    // one navigation exercises both mechanisms.
    setRules({{"^https://bank\\.test/", core::LinkHandleType::twkExternal}});
    // Declared before the host because the callback holds a reference to it.
    std::vector<std::optional<std::string>> reports;
    const auto config = request("https://pay.test/", {"status=done", "bank"});
    ui::HeadlessHost host(
        platform,
        NewWindowScreen({.urlString = "https://pay.test/",
                         .config = config,
                         .callback = [&](const std::optional<std::string>& url) { reports.push_back(url); }}));
    auto web = windowWebView();

    auto plain = web->decidePolicy(RecordingWebView::linkAction("https://pay.test/form"));
    EXPECT_EQ(plain.value(), platform::NavigationActionPolicy::allow);
    EXPECT_TRUE(reports.empty());

    auto done = web->decidePolicy(RecordingWebView::linkAction("https://pay.test/back?status=done"));
    // Reporting a match must not answer the navigation a second time: the decision is delivered
    // exactly once.
    EXPECT_EQ(done.calls(), 1);
    EXPECT_EQ(done.value(), platform::NavigationActionPolicy::allow);

    // An address the link rules send out: reported and opened in the system.
    auto out = web->decidePolicy(RecordingWebView::linkAction("https://bank.test/confirm"));
    EXPECT_EQ(out.value(), platform::NavigationActionPolicy::cancel);
    EXPECT_EQ(platform.system->openedUrls, std::vector<std::string>{"https://bank.test/confirm"});

    // A frame navigation is tested too, and every match reports again.
    auto frame = RecordingWebView::linkAction("https://pay.test/frame?status=done");
    // Turns the action into a subframe navigation; the rest of it stays an ordinary link action.
    frame.targetFrame->isMainFrame = false;
    web->decidePolicy(frame);
    EXPECT_EQ(reports,
              (std::vector<std::optional<std::string>>{"https://pay.test/back?status=done", "https://bank.test/confirm",
                                                       "https://pay.test/frame?status=done"}));
}

TEST_F(NewWindowTest, ContainerAsksForTheReloadThenHandsTheResult) {
    // The "shop" key plays no part in closing the window. It is there to show that the caller gets
    // its own text back whole, not a version rebuilt from the parsed config.
    const std::string sent = R"({"openUrl":"https://pay.test/","closeWindow":[{"regex":"done"}],"shop":"kept"})";
    // Covers true, false and unset; unset has to act like false.
    for (std::optional<bool> reload : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        auto config = getNewWindowConfig(sent);
        ASSERT_TRUE(config);
        // Changes only the parsed config. The text in sent stays the same, so the expected result
        // is equal in all three rounds.
        config->reloadAfterCloseWindow = reload;
        std::vector<std::string> calls;
        ui::HeadlessHost host(platform,
                              NewWindow({.newWindowData = sent,
                                         .config = config,
                                         .callback = [&](const nlohmann::json& r) { calls.push_back(r.dump()); },
                                         .reloadSite = [&](bool r) { calls.push_back(r ? "reload" : "no reload"); }}));
        windowWebView()->decidePolicy(RecordingWebView::linkAction("https://pay.test/done"));
        const nlohmann::json result = {{"callbackUrl", "https://pay.test/done"}, {"newWindowData", sent}};
        // The reload request comes first and the result second. With false or unset, reloadSite is
        // still called, with false. Comparing dumps is stable because nlohmann::json sorts object
        // keys by default.
        EXPECT_EQ(calls, (std::vector<std::string>{reload.value_or(false) ? "reload" : "no reload", result.dump()}));
    }
}

TEST_F(NewWindowTest, ContainerLaysTheWindowUnderTheBands) {
    configure().statusBarColor = "#112233";
    struct Case {
        bool showBottomNotchBar;
        double windowBottomInset;
        bool isStatusBarHidden;
        double expectedBottomPadding;
    } cases[] = {{true, 34, false, 34}, {true, 0, false, 0}, {false, 34, true, 0}};
    for (const auto& c : cases) {
        // Set before the host is built, so that the first layout already uses this row's inset.
        platform.windows->windowList[0].safeAreaInsets = {47, 0, c.windowBottomInset, 0};
        ui::HeadlessHost host(platform, NewWindow({.newWindowData = "{}",
                                                   .config = request("https://pay.test/"),
                                                   .showBottomNotchBar = c.showBottomNotchBar,
                                                   .ignoredEdges = ui::allEdges,
                                                   .isStatusBarHidden = c.isStatusBarHidden}));
        const auto& content = host.find(ui::byId(kNewWindowContentId));
        const auto* padding = content.modifier<ui::Padding>();
        ASSERT_NE(padding, nullptr);
        // The fallback of -1 makes an unset length fail, where a fallback of 0 would pass in the
        // rows that expect no padding.
        EXPECT_EQ(padding->length.value_or(-1), c.expectedBottomPadding) << host.dump();
        if (c.expectedBottomPadding > 0) {
            EXPECT_TRUE(padding->edges.contains(ui::Edge::bottom));
        }
        const auto& bands = host.find(ui::byView<StatusBarAndBottomNotch>());
        // The cast is sound because the node was looked up by this very view type.
        const auto& view = static_cast<const StatusBarAndBottomNotch&>(*bands.args<ui::ViewArgs>().view);
        EXPECT_EQ(view.args.showStatusBar, !c.isStatusBarHidden);
        EXPECT_EQ(view.args.statusBarColor.get(), "#112233");
        // The band needs both the flag and a positive inset, so only the first row has one.
        EXPECT_EQ(host.exists(ui::byId(kBottomNotchBandId)), c.showBottomNotchBar && c.windowBottomInset > 0);
        const auto& layers = host.find(ui::byKind(ui::NodeKind::zstack));
        ASSERT_NE(layers.modifier<ui::StatusBarHidden>(), nullptr) << host.dump();
        EXPECT_EQ(layers.modifier<ui::StatusBarHidden>()->hidden, c.isStatusBarHidden);
        ASSERT_NE(layers.modifier<ui::NavigationBarHidden>(), nullptr);
        EXPECT_TRUE(layers.modifier<ui::NavigationBarHidden>()->hidden);
        EXPECT_EQ(layers.modifier<ui::IgnoresSafeArea>()->edges, ui::allEdges);
    }
}

TEST_F(NewWindowTest, RequestIsDecodedFromTheMessageTextOnly) {
    const auto fromBody = [](nlohmann::json body) {
        return NewWindowRequest::fromEventData(JSInterfaceEventData(body));
    };
    const std::string text = R"({"openUrl":"https://pay.test/"})";
    auto decoded = fromBody({{"action", "openNewWindow"}, {"data", text}});
    EXPECT_EQ(decoded.newWindowData, text);
    EXPECT_TRUE(decoded.opensWindow());

    // The page passed the object itself: no request, no window.
    auto object = fromBody({{"action", "openNewWindow"}, {"data", {{"openUrl", "https://pay.test/"}}}});
    EXPECT_EQ(object.newWindowData, "");
    EXPECT_FALSE(object.config);
    EXPECT_FALSE(fromBody({{"action", "openNewWindow"}}).opensWindow());
    // An empty object still parses, so the request has a config but no address to open. The next
    // check pins down that difference.
    EXPECT_FALSE(fromBody({{"action", "openNewWindow"}, {"data", "{}"}}).opensWindow());
    EXPECT_TRUE(fromBody({{"action", "openNewWindow"}, {"data", "{}"}}).config.has_value());
}

TEST_F(NewWindowTest, LinkPushesTheWindowOnlyForARequestWithAnAddress) {
    // Stands in for the main screen. The body is const, so it passes the flag's current value out
    // through a shared pointer that the test also holds.
    struct Root : ui::View {
        std::optional<NewWindowRequest> request;
        std::shared_ptr<bool> flagSeen;
        explicit Root(std::optional<NewWindowRequest> r, std::shared_ptr<bool> seen)
            : request(std::move(r)), flagSeen(std::move(seen)) {}
        ui::Node body(ui::Context& context) const override {
            // Starts as true, so the link is asked to show the window from the first build and the
            // request alone decides whether one appears.
            auto show = context.state("showNewWindow", true);
            *flagSeen = show.get();
            return withNewWindowLink(ui::Text("main"), {.showNewWindow = show.binding(), .request = request});
        }
    };
    auto seen = std::make_shared<bool>(false);
    {
        ui::HeadlessHost host(platform, Root(NewWindowRequest::fromEventData(JSInterfaceEventData(
                                                 nlohmann::json{{"data", R"({"openUrl":"https://pay.test/"})"}})),
                                             seen));
        EXPECT_TRUE(host.exists(ui::byId(kNewWindowWebViewId))) << host.dump();
        EXPECT_EQ(loadedUrls(*windowWebView()), std::vector<std::string>{"https://pay.test/"});
    }
    // The first text parses but has no address; the second does not parse at all. Both must leave
    // the main screen without a window.
    for (const char* data : {"{}", "not json"}) {
        // The host above has already made a web view, so the check compares against this count and
        // not against zero.
        const auto before = platform.webViews->madeCount();
        ui::HeadlessHost host(
            platform,
            Root(NewWindowRequest::fromEventData(JSInterfaceEventData(nlohmann::json{{"data", data}})), seen));
        EXPECT_FALSE(host.exists(ui::byView<NewWindow>())) << data;
        EXPECT_EQ(platform.webViews->madeCount(), before);
        EXPECT_TRUE(*seen);  // the flag keeps its value
    }
}

}  // namespace
}  // namespace twk::app::testing
