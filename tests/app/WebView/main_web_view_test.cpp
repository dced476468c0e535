/*
 * Checks the factory that builds the main web view, and the rules for which URLs load in it.
 * configure() fills the shared configuration, build() runs createWebView with a fake override, and
 * the recording web view then shows its settings, user scripts, loads and a log of the order. The
 * finished web view is also kept in TarnwickCore and handed to the override, so a test that wants
 * it gone has to release those references too. The URL tests call loadUrl and acceptsOpenedUrl
 * directly and compare loads and console lines.
 */
#include "WebView/MainWebView.h"

#include "WebView/WebViewCoordinator.h"
#include "WebView/WebViewNavigationHandler.h"
#include "app/WebView/EngineFixture.h"

namespace twk::app::testing {
namespace {

using platform::ScriptResult;

// Supplies a script text that is easy to spot among the others. It holds a strong reference to the
// web view, so it keeps that alive until handedWebView is reset.
class FakeOverride final : public OverrideScriptProvider {
public:
    std::string getJavaScripToEvaluate() const override { return "/* overrides */"; }
    void setWebView(std::shared_ptr<platform::WebViewPort> webView) override { handedWebView = webView; }
    std::shared_ptr<platform::WebViewPort> handedWebView;
};

class MainWebViewFactory : public EngineTest {
protected:
    // Gives null if the factory made anything other than a RecordingWebView. Every call passes the
    // same override, view controller and coordinator, so a later build replaces the web view they
    // know.
    std::shared_ptr<RecordingWebView> build(const std::optional<std::string>& url = std::nullopt) {
        auto made = createWebView(override, viewController, coordinator, url);
        return std::dynamic_pointer_cast<RecordingWebView>(made);
    }
    static std::vector<std::string> sources(RecordingWebView& web) {
        std::vector<std::string> out;
        for (const auto& s : web.configuration().userContentController->userScripts()) out.push_back(s.source);
        return out;
    }
    static std::vector<std::string> loadedUrls(RecordingWebView& web) {
        std::vector<std::string> out;
        // A request without a URL appears as an empty text instead of vanishing from the list.
        for (const auto& r : web.loads()) out.push_back(r.url.value_or(""));
        return out;
    }

    std::shared_ptr<FakeOverride> override = std::make_shared<FakeOverride>();
    // Only the identity of this object is compared, so any value will do.
    std::shared_ptr<void> viewController = std::make_shared<int>(7);
    std::shared_ptr<WebViewCoordinator> coordinator = std::make_shared<WebViewCoordinator>();
};

TEST_F(MainWebViewFactory, WiresTheWebViewAndTheCoordinator) {
    configure();
    auto web = build();
    ASSERT_NE(web, nullptr);
    // The factory publishes its result itself; callers do not have to store it in TarnwickCore.
    EXPECT_EQ(core::TarnwickCore::webView, web);
    EXPECT_EQ(core::TarnwickCore::viewController, viewController);
    EXPECT_EQ(override->handedWebView, web);

    auto& configuration = web->configuration();
    EXPECT_TRUE(configuration.limitsNavigationsToAppBoundDomains);
    EXPECT_TRUE(configuration.allowsInlineMediaPlayback);
    EXPECT_TRUE(web->preferences().javaScriptEnabled);
    EXPECT_TRUE(web->preferences().javaScriptCanOpenWindowsAutomatically);
    EXPECT_EQ(configuration.userContentController->handler("tarnwickInterface"), coordinator);
    EXPECT_EQ(web->navigationDelegate(), coordinator);
    EXPECT_EQ(web->uiDelegate(), coordinator);
    EXPECT_TRUE(web->resizesWithContainer());
    EXPECT_TRUE(web->allowsBackForwardNavigationGestures());
    // Pull to refresh is off unless configured, while bouncing stays on unless switched off.
    EXPECT_EQ(web->refreshControl(), nullptr);
    EXPECT_TRUE(web->bounces());
    EXPECT_EQ(platform.webViews->sharedUrlCache, std::nullopt) << "caching stays on unless switched off";

    // Observed: progress and URL reach the coordinator.
    web->commit("https://site.test/", 0.4);
    EXPECT_EQ(*coordinator->currentURL, "https://site.test/");
    EXPECT_EQ(*coordinator->progress, 0.4);
}

TEST_F(MainWebViewFactory, UserScriptsInOrderWithTheirTexts) {
    auto& config = configure();
    auto web = build();
    // The shortest list: the retry function comes first and the override last, and neither depends
    // on the configuration.
    EXPECT_EQ(sources(*web), (std::vector<std::string>{retryPageLoadScript(), "/* overrides */"}));

    // config refers to the shared configuration, so the next build picks up these changes. The
    // style is wrapped in a script that appends a style element, the global script is injected as
    // it stands, and both go between the two fixed ones.
    config.globalCssString = "body{margin:0}";
    config.globalJsString = "console.log('hi')";
    web = build();
    EXPECT_EQ(sources(*web), (std::vector<std::string>{
                                 retryPageLoadScript(),
                                 "  var style = document.createElement('style');\n"
                                 "  style.innerHTML = `body{margin:0}`;\n"
                                 "  document.head.appendChild(style);",
                                 "console.log('hi')",
                                 "/* overrides */",
                             }));
    for (const auto& s : web->configuration().userContentController->userScripts()) {
        EXPECT_EQ(s.injectionTime, platform::UserScriptInjectionTime::atDocumentEnd);
        EXPECT_TRUE(s.forMainFrameOnly);
    }
    // The posted action is one that isJSEventHandled leaves to the screens, so the text must match
    // "retryLoadWebsite" exactly.
    EXPECT_EQ(retryPageLoadScript(),
              "function retryPageLoad() {\n"
              "  window.webkit.messageHandlers.tarnwickInterface.postMessage({action: \"retryLoadWebsite\"});\n"
              "}");
}

TEST_F(MainWebViewFactory, UserAgentRule) {
    struct Case {
        const char* what;
        std::optional<core::CustomUserAgent> record;
        // Whether an answer is given also states whether the page should be asked at all.
        std::optional<ScriptResult> answer;  // to "navigator.userAgent"; none: not asked
        std::optional<std::string> agent;
    };
    const ScriptResult engine{nlohmann::json("Engine/1.0"), std::nullopt};
    // A "custom" value replaces the whole agent, so the engine's own is not needed. Any other
    // type, or none, appends the value after a blank: "Engine/1.0" and "Shell/2" give "Engine/1.0
    // Shell/2". Without a record the suffix is "twk/iOS", but a record with a missing or empty
    // value leaves the agent alone and does not fall back to that suffix. An error or an answer
    // that is no text also leaves it unset.
    const Case cases[] = {
        {"no record", std::nullopt, engine, "Engine/1.0 twk/iOS"},
        {"no type, value", core::CustomUserAgent{std::nullopt, "Shell/2"}, engine, "Engine/1.0 Shell/2"},
        {"no type, no value", core::CustomUserAgent{std::nullopt, std::nullopt}, std::nullopt, std::nullopt},
        {"no type, empty value", core::CustomUserAgent{std::nullopt, ""}, std::nullopt, std::nullopt},
        {"unlisted type appends", core::CustomUserAgent{core::UserAgentType::unlisted, "Shell/2"}, engine,
         "Engine/1.0 Shell/2"},
        {"custom, value", core::CustomUserAgent{core::UserAgentType::custom, "Exact/3"}, std::nullopt, "Exact/3"},
        {"custom, empty value", core::CustomUserAgent{core::UserAgentType::custom, ""}, std::nullopt, std::nullopt},
        {"custom, no value", core::CustomUserAgent{core::UserAgentType::custom, std::nullopt}, std::nullopt,
         std::nullopt},
        {"error answer", std::nullopt, ScriptResult{std::nullopt, "failed"}, std::nullopt},
        {"number answer", std::nullopt, ScriptResult{nlohmann::json(5), std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) {
        configure().customUserAgent = c.record;
        auto web = build();
        // At this point the user agent question is the only script that can be waiting.
        const bool asked = web->pendingScriptCount() == 1;
        EXPECT_EQ(asked, c.answer.has_value()) << c.what;
        if (asked) {
            EXPECT_EQ(web->scripts().front().script, "navigator.userAgent");
            EXPECT_EQ(web->customUserAgent(), std::nullopt) << c.what << ": set only once answered";
            web->answerNextScript(*c.answer);
        }
        EXPECT_EQ(web->customUserAgent(), c.agent) << c.what;
    }

    // A replacing agent is set before the first load.
    configure().customUserAgent = core::CustomUserAgent{core::UserAgentType::custom, "Exact/3"};
    auto web = build();
    // First and last entry of the log: an agent set after the load would miss the first request.
    EXPECT_EQ(web->log().front(), "userAgent: Exact/3");
    EXPECT_EQ(web->log().back(), "load: https://site.test/");

    // A web view that knows the engine's agent is not asked through the page:
    // the suffixed agent is in place before the first load.
    for (const auto& record : {std::optional<core::CustomUserAgent>{},
                               std::optional<core::CustomUserAgent>{core::CustomUserAgent{std::nullopt, "Shell/2"}}}) {
        // The agent known to the platform applies to web views built while it is set.
        platform.webViews->engineAgent = "Engine/2.0";
        configure().customUserAgent = record;
        web = build();
        // Cleared right after the build, because the rest of this test needs a web view that has
        // to ask the page again.
        platform.webViews->engineAgent.reset();
        EXPECT_EQ(web->pendingScriptCount(), 0u);
        EXPECT_EQ(web->log().front(), record ? "userAgent: Engine/2.0 Shell/2" : "userAgent: Engine/2.0 twk/iOS");
        EXPECT_EQ(web->log().back(), "load: https://site.test/");
    }

    // An answer that arrives after the web view is gone changes nothing.
    configure();
    web = build();
    // Takes the callback out of the web view, so it can be called after the web view is gone.
    auto answer = web->takeNextPendingScript();
    ASSERT_TRUE(answer);
    std::weak_ptr<RecordingWebView> weak = web;
    // The test, TarnwickCore and the override each hold a reference. Once all three are dropped
    // the web view must be expired, which also proves that the waiting callback does not keep it
    // alive.
    web.reset();
    core::TarnwickCore::webView.reset();
    override->handedWebView.reset();
    ASSERT_TRUE(weak.expired());
    // Nothing is left to compare; the test passes if the callback copes with the missing web view.
    answer(engine);
}

TEST_F(MainWebViewFactory, FirstPage) {
    // A given URL is used as it stands, and if it is no URL nothing loads, even though a launch
    // URL is there. Only a missing or empty one falls back to the launch URL, whose surrounding
    // blanks are trimmed. The last row's blanks are multi-byte UTF-8, so trimming has to go beyond
    // ASCII.
    struct Case {
        const char* what;
        std::optional<std::string> url;
        std::string launchUrl;
        std::vector<std::string> loaded;
    } cases[] = {
        {"no url: trimmed launch URL", std::nullopt, " \thttps://site.test/start\n", {"https://site.test/start"}},
        {"empty url: launch URL", "", "https://site.test/\r\n", {"https://site.test/"}},
        {"url given: loaded unchanged",
         "https://site.test/deep?x=1",
         "https://unused.test/",
         {"https://site.test/deep?x=1"}},
        {"url not a URL: nothing, launch URL not tried", "https://exa mple.test/", "https://site.test/", {}},
        {"launch URL with non-breaking spaces",
         std::nullopt,
         "\xC2\xA0https://site.test/\xE2\x80\xA8",
         {"https://site.test/"}},
    };
    for (const auto& c : cases) {
        configure().launchUrl = c.launchUrl;
        auto web = build(c.url);
        EXPECT_EQ(loadedUrls(*web), c.loaded) << c.what;
    }

    // With no configuration at all the web view is still built, but there is no launch URL to load
    // and the console says so once.
    core::TarnwickConfig::sharedConfig.reset();
    auto web = build();
    EXPECT_TRUE(web->loads().empty());
    EXPECT_EQ(consoleLines("No configuration loaded").size(), 1u);
}

TEST_F(MainWebViewFactory, LoadUrl) {
    // A bare recorder is enough, as loadUrl needs nothing from the factory.
    RecordingWebView web;
    loadUrl(web, std::nullopt);
    loadUrl(web, "");
    loadUrl(web, "http://bad host/");
    loadUrl(web, " https://site.test/ ");  // not trimmed here: a blank is no URL
    EXPECT_TRUE(web.loads().empty());
    loadUrl(web, "https://site.test/a?b#c");
    ASSERT_EQ(web.loads().size(), 1u);
    // Query and fragment are kept, and the request uses the protocol's cache policy and the
    // default timeout.
    EXPECT_EQ(web.loads()[0].url, "https://site.test/a?b#c");
    EXPECT_EQ(web.loads()[0].cachePolicy, platform::CachePolicy::useProtocolCachePolicy);
    EXPECT_EQ(web.loads()[0].timeoutInterval, platform::UrlRequest::kDefaultTimeout);

    // A web address loads as the site or sender wrote it, also what a strict
    // parser refuses.
    const std::vector<std::string> asWritten = {"https://site.test/a|b", "https://site.test/sale-50%off",
                                                "https://site.test/a%zz", "http://site.test/?x=%"};
    for (const auto& url : asWritten) loadUrl(web, url);
    // One load from above plus the four here, which is why the loop below starts at index 1.
    ASSERT_EQ(web.loads().size(), 1 + asWritten.size());
    for (std::size_t i = 0; i < asWritten.size(); ++i) EXPECT_EQ(web.loads()[1 + i].url, asWritten[i]);
}

// A URL from outside the pages loads in the main web view only when it is a
// web address: script, local files and documents without an origin never take
// the page's place.
TEST_F(MainWebViewFactory, OpenedUrlsMustBeHttpOrHttps) {
    // Taken as the sender wrote them, also what a strict parser refuses.
    for (const char* url :
         {"https://site.test/a", "http://site.test/", "HTTPS://Site.test/deep?x=1#y", "https://site.test/a|b",
          "https://site.test/sale-50%off", "https://site.test/a%zz", "http://site.test/?x=%"})
        EXPECT_TRUE(acceptsOpenedUrl(url)) << url;
    // Accepted URLs leave no line, so each openUrl line on the console stands for a dropped one.
    EXPECT_TRUE(consoleLines("openUrl").empty());

    // Too long to be repeated in the console line, which then leaves the scheme out.
    const std::string longScheme(100, 'x');
    struct Case {
        std::string url;
        std::string line;
    } cases[] = {
        {"javascript:alert(document.cookie)",
         "openUrl: dropped a URL that is not http or https (scheme \"javascript\")"},
        {"JavaScript:fetch('/x')", "openUrl: dropped a URL that is not http or https (scheme \"javascript\")"},
        {"javascript:fetch(\"/x\")", "openUrl: dropped a URL that is not http or https (scheme \"javascript\")"},
        {"data:text/html,<b>x</b>", "openUrl: dropped a URL that is not http or https (scheme \"data\")"},
        {"file:///etc/passwd", "openUrl: dropped a URL that is not http or https (scheme \"file\")"},
        {"open/path?x=1", "openUrl: dropped a URL that is not http or https"},
        {"httpx://site.test/", "openUrl: dropped a URL that is not http or https (scheme \"httpx\")"},
        {longScheme + ":x", "openUrl: dropped a URL that is not http or https"},
        {"", "openUrl: dropped a URL that is not http or https"},
        {"https://site.test/a b",
         "openUrl: dropped a URL with a blank, a control character or a character outside ASCII"},
        {"https://site.test/a\nb",
         "openUrl: dropped a URL with a blank, a control character or a character outside ASCII"},
        {"https://site.test/" + std::string(platform::kMaxAddressBytes, 'a'),
         "openUrl: dropped a URL longer than 32768 bytes"},
        {"https:///path", "openUrl: dropped a URL without a host"},
        {"http:site.test", "openUrl: dropped a URL without a host"},
    };
    for (const auto& c : cases) {
        // Without this the lines of earlier rows would still be there and the comparison below
        // would fail.
        platform.console->clear();
        EXPECT_FALSE(acceptsOpenedUrl(c.url)) << c.url;
        EXPECT_EQ(platform.console->lines(), std::vector<std::string>{c.line}) << c.url;
    }
}

TEST_F(MainWebViewFactory, ScrollingAndCaching) {
    auto& config = configure();
    // Both switches are on at first, to show which one wins: pulling needs the bounce, so the
    // refresh control keeps it enabled.
    config.enablePullToRefresh = true;
    config.disableWebViewOverScrolling = true;
    config.disableCaching = false;
    auto web = build();
    // Stops the test here if there is no control, since the next lines dereference it.
    ASSERT_NE(web->refreshControl(), nullptr);
    EXPECT_TRUE(web->bounces());
    const auto& style = web->refreshControl()->style;
    EXPECT_EQ(style.topOffset, -40);
    EXPECT_TRUE(style.centredHorizontally);
    // A third has no exact binary form, hence the small tolerance.
    EXPECT_NEAR(style.tintColor.red, 1.0 / 3.0, 1e-9);
    EXPECT_EQ(platform.webViews->sharedUrlCache, std::nullopt);

    // A pull reloads the main web view and ends the spinner at once.
    EXPECT_TRUE(web->pullToRefresh());
    EXPECT_EQ(web->reloadCount(), 1);
    EXPECT_FALSE(web->refreshControl()->isRefreshing());

    // With pull to refresh gone, the switch against overscrolling takes effect and the bounce
    // ends.
    config.enablePullToRefresh.reset();
    config.disableCaching = true;
    web = build();
    EXPECT_EQ(web->refreshControl(), nullptr);
    EXPECT_FALSE(web->bounces());
    // Switching caching off replaces the shared URL cache with default settings; until then the
    // factory had left that cache untouched, even with the switch explicitly false.
    EXPECT_EQ(platform.webViews->sharedUrlCache, platform::UrlCacheSettings{});
}

}  // namespace
}  // namespace twk::app::testing
