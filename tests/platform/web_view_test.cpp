/*
 * The tests stand in for the page and the engine around a recording web view: they commit,
 * navigate, post messages or answer scripts by hand, then check what delegates, observers,
 * handlers and logs received. The first tests need no web view and pin down the rules the rest
 * builds on: completions that answer exactly once, one message handler per name, and how an origin
 * is read and compared. Tests that look at the console or at the installed services create a
 * HeadlessPlatform first and read them through it. Web views that others refer to weakly are made
 * as shared pointers, while the purely local ones live on the stack.
 */
#include <gtest/gtest.h>

#include "platform/WebView.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/RecordingWebView.h"

using namespace twk::platform;
using namespace twk::platform::headless;
using namespace std::string_literals;

TEST(Completion, AnswersOnceAndFallsBackWhenDroppedUnanswered) {
    std::vector<NavigationActionPolicy> answers;
    {
        auto handler = makeNavigationDecisionHandler([&](NavigationActionPolicy p) { answers.push_back(p); });
        // A copy shares the answer state with its source, so an answer given through either one
        // settles both.
        auto copy = handler;
        copy(NavigationActionPolicy::allow);
        handler(NavigationActionPolicy::cancel);  // ignored: already answered
        EXPECT_TRUE(handler.answered());
    }
    // Checked only after both copies are destroyed, so a fallback sent in spite of the earlier
    // answer would show up as a second entry.
    EXPECT_EQ(answers, std::vector{NavigationActionPolicy::allow});

    std::vector<std::optional<std::string>> prompts;
    {
        // Nothing calls this completion. Leaving the block destroys its last copy, and that is
        // what sends the fallback, here a prompt without text.
        auto dropped = makePromptCompletion([&](std::optional<std::string> t) { prompts.push_back(t); });
    }
    ASSERT_EQ(prompts.size(), 1u) << "an unanswered completion still answers once";
    EXPECT_EQ(prompts[0], std::nullopt);

    std::vector<std::pair<AuthChallengeDisposition, std::optional<Credential>>> challenges;
    {
        auto dropped = makeAuthChallengeHandler([&](auto d, auto c) { challenges.emplace_back(d, c); });
    }
    ASSERT_EQ(challenges.size(), 1u);
    EXPECT_EQ(challenges[0].first, AuthChallengeDisposition::performDefaultHandling);

    int denied = 0;
    {
        // The comparison adds 1 for a deny and 0 for another decision, so the sum ends at 1 only
        // if exactly one deny arrives.
        auto dropped =
            makePermissionDecisionHandler([&](PermissionDecision d) { denied += d == PermissionDecision::deny; });
    }
    EXPECT_EQ(denied, 1);
}

TEST(UserContentController, KeepsScriptOrderAndOneHandlerPerName) {
    // The body is empty because the test only compares which handler object is registered, and no
    // message is posted.
    struct Handler : ScriptMessageHandler {
        void didReceiveScriptMessage(const ScriptMessage&) override {}
    };
    UserContentController controller;
    int changes = 0;
    const auto id = controller.addListener([&](const UserContentController&) { ++changes; });
    controller.addUserScript({"a"});
    controller.addUserScript({"b", UserScriptInjectionTime::atDocumentStart, false});
    ASSERT_EQ(controller.userScripts().size(), 2u);
    EXPECT_EQ(controller.userScripts()[0].source, "a");
    EXPECT_FALSE(controller.userScripts()[1].forMainFrameOnly);

    auto first = std::make_shared<Handler>();
    EXPECT_TRUE(controller.add(first, "h"));
    // A taken name is refused rather than replaced. The first handler stays in place, and the
    // refusal is not announced to listeners.
    EXPECT_FALSE(controller.add(std::make_shared<Handler>(), "h"));
    EXPECT_EQ(controller.handler("h"), first);
    controller.removeScriptMessageHandler("h");
    EXPECT_EQ(controller.handler("h"), nullptr);
    // Two scripts added, one handler added and one handler removed make four changes; the refused
    // duplicate does not count.
    EXPECT_EQ(changes, 4);
    controller.removeListener(id);
    // This does change the controller, but the count stays at 4 because the listener was removed
    // just before.
    controller.removeAllUserScripts();
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(controller.userScripts().empty());
}

TEST(SecurityOrigin, OfUrlText) {
    // An empty origin in the table means an opaque one, and port 0 means the default port of the
    // scheme.
    struct Case {
        const char* url;
        SecurityOrigin origin;
    };
    // Scheme and host come out in lower case, user info is dropped and the brackets of an IPv6
    // host stay. Port 443 under https and port 80 under http both become 0, while 8080 is kept. A
    // port beyond 65535, such as 99999, or a missing host makes the whole origin opaque instead of
    // only losing that part.
    const Case cases[] = {
        {"https://Example.COM/path?q#f", {"https", "example.com", 0}},
        {"https://example.com:443/", {"https", "example.com", 0}},
        {"http://example.com:8080", {"http", "example.com", 8080}},
        {"HTTP://user:pw@host.test:80/x", {"http", "host.test", 0}},
        {"https://[::1]:8443/", {"https", "[::1]", 8443}},
        {"data:text/html,<p>", {}},
        {"about:blank", {}},
        {"blob:https://example.com/uuid", {}},
        {"https://example.com:99999/", {}},
        {"https:///nohost", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(originOfUrl(c.url), c.origin) << c.url;

    // The comparison ignores case and fills in default ports, so port 0 under https equals an
    // explicit 443 but, two lines on, not 8443.
    EXPECT_TRUE(isSameOrigin({"https", "a.test", 0}, {"HTTPS", "A.test", 443}));
    EXPECT_FALSE(isSameOrigin({"https", "a.test", 0}, {"http", "a.test", 0}));
    EXPECT_FALSE(isSameOrigin({"https", "a.test", 0}, {"https", "a.test", 8443}));
    EXPECT_FALSE(isSameOrigin({}, {})) << "opaque origins are never the same";
}

// No load runs script in the page, whoever asks for it: the check sits in the
// port's own entry, so every adapter has it. The scheme is read as a browser
// reads it, around and through the characters it strips.
TEST(WebViewLoad, RefusesJavaScriptUrlsAsABrowserWouldReadThem) {
    HeadlessPlatform platform;
    RecordingWebView web;
    // Leading control characters and spaces are skipped, and tabs and line breaks are dropped even
    // inside the scheme. The s suffix matters for the entry that starts with \0: as a plain
    // literal it would convert to an empty string, since the conversion stops at the first zero
    // byte.
    const std::string refused[] = {
        "javascript:alert(1)",
        "JavaScript:alert(1)",
        "JAVASCRIPT:void(0)",
        "  javascript:alert(1)",
        "\x01\x1f javascript:alert(1) \x7f"s,
        "\0javascript:alert(1)"s,
        "java\tscript:alert(1)",
        "\njava\r\nscript\t:alert(1)",
        "javascript:",
    };
    for (const auto& url : refused) {
        EXPECT_TRUE(isJavaScriptUrl(url)) << url;
        web.load(UrlRequest{.url = url});
    }
    // A refused URL leaves no trace in the recording view, neither as a load nor in its log, so
    // the refusal happens before the adapter's part runs.
    EXPECT_TRUE(web.loads().empty());
    EXPECT_TRUE(web.log().empty());
    const auto lines = platform.console->lines();
    // One identical line is expected for each of the nine refused URLs. The text does not repeat
    // the URL.
    EXPECT_EQ(lines, std::vector<std::string>(std::size(refused), "load: refused a javascript: URL"));

    // These are near misses. A space inside the scheme is not stripped as a tab is, a name without
    // a colon is no scheme, and "javascript" as a query value or as a host does not count.
    const std::string loaded[] = {
        "https://site.test/?next=javascript:alert(1)",
        "javascripts:alert(1)",
        "java script:alert(1)",
        "xjavascript:alert(1)",
        "javascript.example/path",
        "https://javascript:1/",
        "",
    };
    for (const auto& url : loaded) {
        EXPECT_FALSE(isJavaScriptUrl(url)) << url;
        web.load(UrlRequest{.url = url});
    }
    EXPECT_EQ(web.loads().size(), std::size(loaded));
    // A request with no URL differs from one with an empty URL, but both get past the check, which
    // brings the recorded loads from seven to eight.
    web.load(UrlRequest{});
    EXPECT_EQ(web.loads().size(), std::size(loaded) + 1) << "a request without URL is the adapter's to ignore";
    EXPECT_EQ(platform.console->lines().size(), std::size(refused));
}

// The frames a page action or special link is taken from.
TEST(WebViewFrames, MainFrameOrTheMainDocumentsOrigin) {
    HeadlessPlatform platform;
    auto web = std::make_shared<RecordingWebView>();
    const FrameInfo main{true, {}, std::nullopt};
    const FrameInfo sameOrigin{false, originOfUrl("https://site.test:443/frame"), std::nullopt};
    const FrameInfo otherPort{false, originOfUrl("https://site.test:8443/frame"), std::nullopt};
    const FrameInfo unnamed{false, {}, std::nullopt};

    // The main frame passes before anything is committed because it needs no origin comparison.
    EXPECT_TRUE(isMainFrameOrSameOrigin(main, *web));
    EXPECT_FALSE(isMainFrameOrSameOrigin(sameOrigin, *web)) << "no document yet: no origin to share";
    web->commit("https://SITE.test/home");
    EXPECT_TRUE(isMainFrameOrSameOrigin(sameOrigin, *web));
    EXPECT_FALSE(isMainFrameOrSameOrigin(otherPort, *web));
    // The opaque origin of this frame matches nothing, so a frame whose origin is unknown is
    // refused.
    EXPECT_FALSE(isMainFrameOrSameOrigin(unnamed, *web));

    EXPECT_TRUE(isFromMainFrameOrSameOrigin(ScriptMessage{"n", {}, sameOrigin, web}));
    EXPECT_FALSE(isFromMainFrameOrSameOrigin(ScriptMessage{"n", {}, otherPort, web}));
    // The frame is the one accepted two lines above. Without a web view there is no main document
    // to compare it with, so the answer is no.
    EXPECT_FALSE(isFromMainFrameOrSameOrigin(ScriptMessage{"n", {}, sameOrigin, {}})) << "its web view is gone";
    // A port other than the default is written out, and an opaque origin reads "null", as browsers
    // serialize it.
    EXPECT_EQ(originText(otherPort.securityOrigin), "https://site.test:8443");
    EXPECT_EQ(originText(unnamed.securityOrigin), "null");
}

TEST(RecordingWebView, BackForwardListAndObservers) {
    RecordingWebView web;
    std::vector<std::string> urls;
    std::vector<double> progress;
    // An observer receives the web view rather than the new value, so the callback reads the
    // property itself and sees its state at the time of the notice.
    const auto urlObserver =
        web.addObserver(WebViewProperty::url, [&](WebViewPort& w) { urls.push_back(w.url().value_or("")); });
    web.addObserver(WebViewProperty::estimatedProgress,
                    [&](WebViewPort& w) { progress.push_back(w.estimatedProgress()); });

    EXPECT_EQ(web.url(), std::nullopt);
    EXPECT_FALSE(web.canGoBack());
    web.commit("https://a.test/1");
    web.finish();
    web.commit("https://a.test/2");
    web.commit("https://a.test/3");
    EXPECT_TRUE(web.canGoBack());
    EXPECT_FALSE(web.canGoForward());
    web.goBack();
    web.goBack();
    EXPECT_EQ(web.url(), "https://a.test/1");
    EXPECT_FALSE(web.canGoBack());
    web.goBack();  // at the start: nothing
    web.goForward();
    EXPECT_EQ(web.url(), "https://a.test/2");
    // The list holds entries 1, 2 and 3 with 2 current. The new commit drops 3 and appends 4,
    // which leaves 1, 2 and 4 with nothing ahead.
    web.commit("https://a.test/4");  // drops the forward entry
    EXPECT_EQ(web.backForwardList(),
              (std::vector<std::string>{"https://a.test/1", "https://a.test/2", "https://a.test/4"}));
    EXPECT_FALSE(web.canGoForward());

    // Seven notices: three commits, two steps back, one step forward and the last commit. The
    // goBack at the start of the list changes nothing and sends none.
    EXPECT_EQ(urls,
              (std::vector<std::string>{"https://a.test/1", "https://a.test/2", "https://a.test/3", "https://a.test/2",
                                        "https://a.test/1", "https://a.test/2", "https://a.test/4"}));
    // A commit reports progress 0.1 and the finish that follows reports 1.0, so the first two
    // entries come from the first page alone.
    EXPECT_EQ(progress.front(), 0.1);
    EXPECT_EQ(progress[1], 1.0);
    web.removeObserver(urlObserver);
    web.commit("https://a.test/5");
    EXPECT_EQ(urls.size(), 7u);
}

TEST(RecordingWebView, ScriptsStayPendingUntilAnswered) {
    RecordingWebView web;
    std::vector<std::string> got;
    // The value is dereferenced unchecked, so this script has to be answered with one. The JSON
    // number 1 dumps as "1", which gives "one=1".
    web.evaluateJavaScript("one()", [&](const ScriptResult& r) { got.push_back("one=" + r.value->dump()); });
    web.evaluateJavaScript("fireAndForget()");
    web.evaluateJavaScript("two()", [&](const ScriptResult& r) { got.push_back("two:" + r.error.value_or("")); });
    ASSERT_EQ(web.scripts().size(), 3u);
    EXPECT_FALSE(web.scripts()[1].withCompletion);
    // All three scripts are recorded, but the one without a completion has nobody waiting for it
    // and is not pending.
    EXPECT_EQ(web.pendingScriptCount(), 2u);
    EXPECT_TRUE(got.empty());
    // Answering by script text can go out of order: the second completion is served while the
    // first still waits. A repeat of the same text then finds nothing pending.
    EXPECT_TRUE(web.answerScript("two()", {std::nullopt, "failed"}));
    EXPECT_FALSE(web.answerScript("two()", {}));
    // The only completion left is that of one(); fireAndForget() is passed over because it never
    // was pending.
    EXPECT_TRUE(web.answerNextScript({nlohmann::json(1), std::nullopt}));
    EXPECT_FALSE(web.answerNextScript({}));
    EXPECT_EQ(got, (std::vector<std::string>{"two:failed", "one=1"}));
}

namespace {

// A delegate that records every callback and answers as a test tells it.
struct ScriptedDelegate : NavigationDelegate, UIDelegate {
    // Navigation and UI callbacks share this one list, so a test can check their order across both
    // interfaces.
    std::vector<std::string> calls;
    NavigationActionPolicy policy = NavigationActionPolicy::allow;
    // Keeping a copy here keeps the decision open. If the last copy went away unanswered, the
    // fallback answer would be sent instead.
    std::optional<NavigationDecisionHandler> heldDecision;
    std::shared_ptr<WebViewPort> popup;

    void decidePolicy(WebViewPort&, const NavigationAction& a, NavigationDecisionHandler h) override {
        calls.push_back("decide " + a.request.url.value_or(""));
        // While hold is set, the policy is not consulted and the test answers later through the
        // stored copy.
        if (hold) heldDecision = h;
        else h(policy);
    }
    void didCommit(WebViewPort& w) override { calls.push_back("commit " + w.url().value_or("")); }
    void didFinish(WebViewPort& w) override { calls.push_back("finish " + w.url().value_or("")); }
    std::shared_ptr<WebViewPort> createWebView(WebViewPort&, const WebViewConfiguration& c, const NavigationAction& a,
                                               const WindowFeatures&) override {
        calls.push_back("window " + a.request.url.value_or(""));
        // The popup is built from the configuration it was handed, not from a fresh one. That is
        // how it comes to share the opener's content controller and to know the opener.
        popup = std::make_shared<RecordingWebView>(c);
        return popup;
    }
    void webViewDidClose(WebViewPort&) override { calls.push_back("close"); }
    bool hold = false;
};

struct Recorder : ScriptMessageHandler {
    // Messages are kept as copies. They refer to their web view weakly, so storing them here does
    // not keep the view alive.
    std::vector<ScriptMessage> messages;
    void didReceiveScriptMessage(const ScriptMessage& m) override { messages.push_back(m); }
};

}  // namespace

TEST(RecordingWebView, DrivesNavigationAndPageCallbacksThroughDelegates) {
    auto web = std::make_shared<RecordingWebView>();
    auto delegate = std::make_shared<ScriptedDelegate>();
    // The web view holds its delegates weakly, so the local pointer has to live as long as the
    // test expects answers. One object serves both roles.
    web->setNavigationDelegate(delegate);
    web->setUIDelegate(delegate);

    auto allowed = web->navigate(RecordingWebView::linkAction("https://a.test/"));
    EXPECT_EQ(allowed.value(), NavigationActionPolicy::allow);
    delegate->policy = NavigationActionPolicy::cancel;
    auto cancelled = web->navigate(RecordingWebView::linkAction("https://a.test/x"));
    EXPECT_EQ(cancelled.value(), NavigationActionPolicy::cancel);
    // An allowed navigation runs on to commit and finish. A cancelled one ends after the decision,
    // so the second link adds a single entry.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"decide https://a.test/", "commit https://a.test/",
                                                         "finish https://a.test/", "decide https://a.test/x"}));

    // An asynchronous decision: pending until the delegate answers.
    delegate->hold = true;
    // Unlike navigate, this only asks for the decision and commits nothing.
    auto later = web->decidePolicy(RecordingWebView::linkAction("https://a.test/y"));
    EXPECT_FALSE(later.answered());
    (*delegate->heldDecision)(NavigationActionPolicy::allow);
    EXPECT_EQ(later.value(), NavigationActionPolicy::allow);

    // Window requests share the opener's configuration.
    auto popup = web->requestWindow(RecordingWebView::linkAction("https://b.test/"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->configuration().userContentController, web->configuration().userContentController);
    // The opener is referred to weakly, so lock() can return it only because the test owns it
    // through a shared pointer.
    EXPECT_EQ(popup->configuration().relatedWebView.lock(), web);
    web->closeByPage();
    EXPECT_EQ(delegate->calls.back(), "close");

    // Default answers of an engine without delegates.
    RecordingWebView bare;
    EXPECT_EQ(bare.confirm("?").value(), false);
    auto prompted = bare.prompt("?", "x");
    ASSERT_TRUE(prompted.answered());
    // There are two layers here: the outer optional says that an answer came, the inner one that
    // it holds no text. The default text "x" is not taken as the answer.
    EXPECT_EQ(*prompted.value(), std::nullopt);
    EXPECT_EQ(bare.challenge({.method = AuthenticationMethod::httpBasic, .host = "h"}).value()->first,
              AuthChallengeDisposition::performDefaultHandling);
    EXPECT_EQ(bare.requestMediaCapture(MediaCaptureType::camera).value(), PermissionDecision::prompt);
    // An alert has no result to compare, so the test counts how often its completion was called.
    EXPECT_EQ(bare.alert("!").calls(), 1);
}

TEST(RecordingWebView, PostsMessagesWithFrameAndOrigin) {
    auto web = std::make_shared<RecordingWebView>();
    auto recorder = std::make_shared<Recorder>();
    // Handlers are registered on the content controller that the configuration refers to, not on
    // the web view itself.
    web->configuration().userContentController->add(recorder, "bridge");
    web->commit("https://site.test/page");
    // No handler has this name, so the post reports false and nothing is recorded; the two posts
    // below make up the whole list.
    EXPECT_FALSE(web->postMessage("other", {{"a", 1}}));
    EXPECT_TRUE(web->postMessage("bridge", {{"a", 1}}));
    // A frame passed explicitly replaces the default, which is the main frame with the origin of
    // the committed page.
    EXPECT_TRUE(web->postMessage(
        "bridge", "text",
        FrameInfo{.isMainFrame = false, .securityOrigin = {"https", "ads.test", 0}, .url = std::nullopt}));
    ASSERT_EQ(recorder->messages.size(), 2u);
    EXPECT_TRUE(recorder->messages[0].frame.isMainFrame);
    EXPECT_EQ(recorder->messages[0].frame.securityOrigin, (SecurityOrigin{"https", "site.test", 0}));
    EXPECT_EQ(recorder->messages[0].webView.lock(), web);
    EXPECT_FALSE(recorder->messages[1].frame.isMainFrame);
    EXPECT_EQ(recorder->messages[1].body, "text");
}

TEST(RecordingWebView, FactoryIsInstalledAndRemembersWebViewsWeakly) {
    HeadlessPlatform platform;
    ASSERT_EQ(services().webViews, platform.webViews);
    WebViewConfiguration configuration;
    configuration.allowsInlineMediaPlayback = true;
    auto made = services().webViews->makeWebView(configuration);
    ASSERT_EQ(platform.webViews->last(), made);
    EXPECT_TRUE(made->configuration().allowsInlineMediaPlayback);
    // This was the last owner, so the factory's weak reference now yields null instead of a view
    // kept alive.
    made.reset();
    EXPECT_EQ(platform.webViews->last(), nullptr);
}

TEST(WebViewBase, ADelegateThatIsGoneAnswersAsNone) {
    auto web = std::make_shared<RecordingWebView>();
    auto delegate = std::make_shared<ScriptedDelegate>();
    // Cancel differs from the answer given without a delegate, so the two questions below show
    // which of the two applied.
    delegate->policy = NavigationActionPolicy::cancel;
    web->setNavigationDelegate(delegate);
    web->setUIDelegate(delegate);
    EXPECT_EQ(web->decidePolicy(RecordingWebView::linkAction("https://a.test/")).value(),
              NavigationActionPolicy::cancel);
    delegate.reset();  // held weakly: gone with its owner
    EXPECT_EQ(web->navigationDelegate(), nullptr);
    EXPECT_EQ(web->decidePolicy(RecordingWebView::linkAction("https://a.test/")).value(),
              NavigationActionPolicy::allow);
    // Opening a window is the UI delegate's work, so without one there is no popup.
    EXPECT_EQ(web->requestWindow(RecordingWebView::linkAction("https://b.test/")), nullptr);
    EXPECT_EQ(web->confirm("?").value(), false);
}

TEST(WebViewBase, ObserversChangedDuringANoticeTakeEffectFromTheNext) {
    RecordingWebView web;
    std::vector<std::string> calls;
    // The first observer removes the second, whose id is known only after the first is registered.
    // The variable is therefore captured by reference and filled in afterwards.
    WebViewPort::ObserverId second = 0;
    web.addObserver(WebViewProperty::url, [&](WebViewPort& w) {
        calls.push_back("first");
        w.removeObserver(second);
        w.addObserver(WebViewProperty::url, [&](WebViewPort&) { calls.push_back("added"); });
    });
    second = web.addObserver(WebViewProperty::url, [&](WebViewPort&) { calls.push_back("second"); });
    web.commit("https://a.test/1");
    // The second observer still hears the notice during which it was removed, and the one added
    // during it does not.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    web.commit("https://a.test/2");
    // The added observer is heard from here on. The first observer adds another one during this
    // notice too, and that one would have to wait for a third commit.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(WebViewBase, KeepsTheCustomAgentApartFromTheEnginesOwn) {
    RecordingWebViewFactory factory;
    factory.engineAgent = "Engine/1";
    auto made = factory.makeWebView({});
    EXPECT_EQ(made->engineUserAgent(), "Engine/1");
    EXPECT_EQ(made->customUserAgent(), std::nullopt);
    made->setCustomUserAgent("");  // present even empty: replaces the engine's
    EXPECT_EQ(made->customUserAgent(), "");
    made->setCustomUserAgent(std::nullopt);
    EXPECT_EQ(made->customUserAgent(), std::nullopt);
    EXPECT_EQ(made->engineUserAgent(), "Engine/1");
    WebViewConfiguration withoutController;
    withoutController.userContentController = nullptr;
    // A configuration without a controller is given one by the web view, so code that registers
    // handlers through it need not check for null.
    EXPECT_NE(RecordingWebView(withoutController).configuration().userContentController, nullptr);
}
