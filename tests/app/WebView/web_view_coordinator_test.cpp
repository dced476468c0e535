/*
 * Drives the web view coordinator from the page's side: a recording web view plays the page and
 * the engine, and the checks read published fields, console lines, posts to the core and addresses
 * opened by the system. The fixture wires coordinator and web view together, starts observation,
 * loads a first page and only then counts notices, so a test starts from a loaded page and a count
 * of zero. Pop-ups come from a fake handler that the fixture builds through an engine hook, using
 * flags a test sets before it requests a window. The coordinator, its web view, the core's statics
 * and the engine hooks are shared state, so the order of steps inside a test matters.
 */
#include "WebView/WebViewCoordinator.h"

#include "platform/values/BoundedJson.h"

#include "app/WebView/EngineFixture.h"

namespace twk::app::testing {
namespace {

using platform::FrameInfo;
using platform::NavigationActionPolicy;
using platform::PermissionDecision;
using platform::SecurityOrigin;

// A pop-up window handler that answers as a test sets it up.
class FakePopupHandler final : public PopupWindowHandler {
public:
    // Notes the address asked for, then builds the pop-up from the configuration it was given,
    // which is how the pop-up comes to share the main web view's content controller. With
    // makePopup false the result carries no web view, and handedToSystem alone tells the caller
    // whether the address still has to be opened.
    PopupWindowResult createWebViewWindow(platform::WebViewPort&, const platform::WebViewConfiguration& configuration,
                                          const platform::NavigationAction& action,
                                          const platform::WindowFeatures&) override {
        requests.push_back(action.request.url.value_or(""));
        PopupWindowResult result;
        // The handler and the result share one pop-up, so the handler can later recognise it by
        // address.
        if (makePopup) result.webView = popup = std::make_shared<RecordingWebView>(configuration);
        result.addressHandedToSystem = handedToSystem;
        return result;
    }
    // Removes the pop-up and forgets it, as the real handler does.
    void closeWebViewWindow(platform::WebViewPort& webView) override {
        closed.push_back(&webView);
        // The call is recorded for whatever web view is passed, but the pop-up is forgotten only
        // when it is that one.
        if (popup.get() == &webView) popup.reset();
    }
    // Removes the pop-up first and tells the coordinator afterwards, through the callback passed
    // in when the handler was made. The callback has to be set: calling an empty std::function
    // throws.
    void pressCloseButton() {
        if (popup) closeWebViewWindow(*popup);
        onCloseButton();
    }

    bool makePopup = true;
    bool handedToSystem = false;
    std::shared_ptr<RecordingWebView> popup;
    std::vector<std::string> requests;
    // Addresses for comparing identity only; they are not dereferenced, so an entry may outlive
    // its web view.
    std::vector<const platform::WebViewPort*> closed;
    std::function<void()> onCloseButton;
};

class Coordinator : public EngineTest {
protected:
    Coordinator() {
        web = std::make_shared<RecordingWebView>();
        // Messages reach the coordinator under this handler name; the tests post to it by its
        // literal text, "tarnwickInterface".
        web->configuration().userContentController->add(coordinator, kTarnwickInterface);
        web->setNavigationDelegate(coordinator);
        web->setUIDelegate(coordinator);
        coordinator->startObserving(*web);
        core::TarnwickCore::webView = web;
        core::TarnwickCore::viewController = std::make_shared<int>(0);
        web->commit("https://site.test/home");
        web->finish();
        // Subscribed after the first load, so the notices of that load are not counted and a test
        // can expect exactly 0.
        subscription = coordinator->subscribe([this] { ++notices; });
        // Runs when the coordinator needs a handler, not now, so the two flags are read at that
        // moment: a test must set them before it calls requestWindow.
        engineHooks().makePopupWindowHandler = [this](std::function<void()> onCloseButton) {
            auto handler = std::make_shared<FakePopupHandler>();
            handler->makePopup = nextMakesPopup;
            handler->handedToSystem = nextHandedToSystem;
            handler->onCloseButton = std::move(onCloseButton);
            // The fixture keeps its own reference, so a test can inspect a handler whatever the
            // coordinator does with it.
            handlers.push_back(handler);
            return handler;
        };
    }

    std::shared_ptr<WebViewCoordinator> coordinator = std::make_shared<WebViewCoordinator>();
    std::shared_ptr<RecordingWebView> web;
    ui::ObservableObject::Subscription subscription;
    int notices = 0;
    bool nextMakesPopup = true;
    bool nextHandedToSystem = false;
    // In order of creation; back() is the handler made last.
    std::vector<std::shared_ptr<FakePopupHandler>> handlers;
};

TEST_F(Coordinator, PageMessagesHaveThreeOutcomes) {
    // Answered by the dispatcher: nothing is published.
    web->postMessage("tarnwickInterface", {{"action", "deviceInfo"}});
    // The star unwraps the published field, not the optional inside it, so comparing with nullopt
    // is valid when no action has arrived.
    EXPECT_EQ(*coordinator->jsInterfaceEvent, std::nullopt);
    EXPECT_EQ(notices, 0);

    // Left to the screens: the action first, then the whole body.
    std::vector<std::pair<std::optional<JSInterfaceEvents>, nlohmann::json>> seen;
    // Takes a snapshot of both fields at each notice, which makes the order of the two writes
    // visible: after the first notice the action is new and the body is still the empty object.
    auto watch = coordinator->subscribe(
        [&] { seen.emplace_back(*coordinator->jsInterfaceEvent, coordinator->jsEventData->data); });
    const nlohmann::json spinner = {{"action", "showSpinnerLoader"}, {"extra", {1, 2}}};
    web->postMessage("tarnwickInterface", spinner);
    EXPECT_EQ(*coordinator->jsInterfaceEvent, JSInterfaceEvents::showSpinnerLoader);
    EXPECT_EQ(coordinator->jsEventData->data, spinner);
    // Stops the test here on a wrong count, since the next lines index into the vector.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, JSInterfaceEvents::showSpinnerLoader);
    EXPECT_EQ(seen[0].second, nlohmann::json::object()) << "the body is written second";

    // Unknown actions (letter case and blanks count) go whole to the core.
    for (const nlohmann::json& body :
         {nlohmann::json{{"action", "biometricStatus"}, {"k", 1}}, nlohmann::json{{"action", "ShowSpinnerLoader"}},
          nlohmann::json{{"action", "showSpinnerLoader "}}, nlohmann::json{{"noAction", true}},
          nlohmann::json{{"action", 3}}}) {
        // Emptied for each body, so the comparison below proves exactly one post per message.
        posts.clear();
        web->postMessage("tarnwickInterface", body);
        // The core gets the handler name, a blank and the body as JSON text. A missing action or
        // one that is a number takes the same path as an unknown name.
        EXPECT_EQ(posts, std::vector<std::string>{"tarnwickInterface " + body.dump()});
    }
    // Still the value from the spinner message: unknown actions leave the published action alone.
    EXPECT_EQ(*coordinator->jsInterfaceEvent, JSInterfaceEvents::showSpinnerLoader);

    // Not a dictionary, or another handler name: ignored.
    posts.clear();
    // Earlier messages have already raised the count, so the check is that it does not move from
    // here.
    const int before = notices;
    web->postMessage("tarnwickInterface", "showSpinnerLoader");
    web->postMessage("tarnwickInterface", nlohmann::json::array({"action"}));
    auto other = std::make_shared<WebViewCoordinator>();
    // A second coordinator on the same content controller under another name. The action it is
    // sent is a known one, so only the handler name can be the reason that nothing is published.
    web->configuration().userContentController->add(other, "printListener");
    web->postMessage("printListener", {{"action", "hideSpinnerLoader"}});
    EXPECT_EQ(*other->jsInterfaceEvent, std::nullopt);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(notices, before);
}

TEST_F(Coordinator, PageActionsOnlyFromTheMainFrameOrItsOwnOrigin) {
    struct Case {
        const char* what;
        FrameInfo frame;
        bool taken;
    } cases[] = {
        {"main frame", FrameInfo{true, {"https", "other.test", 0}, std::nullopt}, true},
        {"sub-frame, same origin", FrameInfo{false, {"https", "SITE.test", 443}, std::nullopt}, true},
        {"sub-frame, other host", FrameInfo{false, {"https", "ads.test", 0}, std::nullopt}, false},
        {"sub-frame, other scheme", FrameInfo{false, {"http", "site.test", 0}, std::nullopt}, false},
        {"sub-frame, other port", FrameInfo{false, {"https", "site.test", 8443}, std::nullopt}, false},
        {"sub-frame, opaque origin", FrameInfo{false, {}, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        // Cleared for each case; otherwise the action taken in one case would still be there in
        // the next and hide a drop.
        coordinator->jsInterfaceEvent = std::nullopt;
        platform.console->clear();
        posts.clear();
        web->postMessage("tarnwickInterface", {{"action", "hideSpinnerLoader"}}, c.frame);
        // One message for the screens and one for the core, so both routes pass the check. A frame
        // that is taken gives one published action and one post; a refused one gives two console
        // lines.
        web->postMessage("tarnwickInterface", {{"action", "someModuleAction"}}, c.frame);
        EXPECT_EQ(coordinator->jsInterfaceEvent->has_value(), c.taken) << c.what;
        EXPECT_EQ(posts.size(), c.taken ? 1u : 0u) << c.what;
        EXPECT_EQ(consoleLines("tarnwickInterface: dropped").size(), c.taken ? 0u : 2u) << c.what;
    }
    // Relies on the opaque origin being the last case, because the console is cleared at the start
    // of each. An empty origin is written as "null".
    EXPECT_EQ(platform.console->lines().back(),
              "tarnwickInterface: dropped a message from a frame of another origin (null)");
}

// Page actions copy their body (the action's data, the core's notice), and a
// copy recurses: a body nested past the bound is dropped, with one line, before
// anything copies it. At the bound it is taken as usual.
TEST_F(Coordinator, PageMessagesNestedPastTheBoundAreDropped) {
    // Builds depth arrays inside one another, from the innermost outwards, and puts them in an
    // object that adds one level. So nested(255) is a body 256 levels deep, and nested(256) is the
    // first one too deep.
    const auto nested = [](std::size_t depth) {
        nlohmann::json value = nlohmann::json::array();
        for (std::size_t i = 1; i < depth; ++i) {
            nlohmann::json outer = nlohmann::json::array();
            // Moved at each step: copying would recurse through the levels built so far, the very
            // thing the bound is there to prevent.
            outer.push_back(std::move(value));
            value = std::move(outer);
        }
        nlohmann::json body = nlohmann::json::object();
        body["action"] = "someModuleAction";
        body["data"] = std::move(value);
        return body;
    };
    web->postMessage("tarnwickInterface", nested(platform::kMaxJsonDepth - 1));
    EXPECT_EQ(posts.size(), 1u) << "the body with its data is 256 levels deep";
    EXPECT_TRUE(consoleLines("tarnwickInterface: dropped").empty());

    // The first depth is one level past the bound; the second is deep enough that a recursive copy
    // could use up the stack, so it also shows that the check comes before any copy.
    for (std::size_t depth : {platform::kMaxJsonDepth, std::size_t{200000}}) {
        posts.clear();
        platform.console->clear();
        web->postMessage("tarnwickInterface", nested(depth));
        EXPECT_TRUE(posts.empty()) << depth;
        // Compares the whole console, so a second line of any kind would fail too.
        EXPECT_EQ(platform.console->lines(),
                  std::vector<std::string>{"tarnwickInterface: dropped a message nested deeper than 256 levels"});
    }
}

// Two sources feed the published fields: the delegate's milestones, held back while a pop-up is
// open, and the observation of the main web view, which goes on regardless. The test tells them
// apart by opening a pop-up first and by ending the observation later.
TEST_F(Coordinator, MilestonesFollowThePopupFlagObservationDoesNot) {
    web->commit("https://site.test/a", 0.3);
    EXPECT_EQ(*coordinator->progress, 0.3);
    web->finish();
    EXPECT_EQ(*coordinator->currentURL, "https://site.test/a");

    auto popup = web->requestWindow(RecordingWebView::linkAction("https://popup.test/"));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(coordinator->isNewWindowOpen);
    EXPECT_EQ(popup->navigationDelegate(), coordinator);
    EXPECT_EQ(popup->uiDelegate(), coordinator);
    // Sharing the content controller means that messages from the pop-up's page arrive at the same
    // coordinator.
    EXPECT_EQ(popup->configuration().userContentController, web->configuration().userContentController);
    EXPECT_EQ(coordinator->webViewWindowHandler, handlers.back());

    // The pop-up's own milestones do not reach the published fields.
    auto recordingPopup = std::dynamic_pointer_cast<RecordingWebView>(popup);
    recordingPopup->commit("https://popup.test/", 0.9);
    recordingPopup->finish();
    EXPECT_EQ(*coordinator->currentURL, "https://site.test/a");
    // The 1.0 dates from the main web view's finish() before the pop-up opened; the pop-up's 0.9
    // would have replaced it had it come through.
    EXPECT_EQ(*coordinator->progress, 1.0) << "the main web view's own observation set it";

    // The main web view's observation still updates them while the pop-up is open.
    web->commit("https://site.test/b", 0.2);
    EXPECT_EQ(*coordinator->currentURL, "https://site.test/b");
    EXPECT_EQ(*coordinator->progress, 0.2);

    // Closed by its page: flag back, handler asked to remove it, and kept.
    recordingPopup->closeByPage();
    EXPECT_FALSE(coordinator->isNewWindowOpen);
    // The local pointer still holds the pop-up, so its address stays valid for the comparison
    // after the handler has let it go.
    EXPECT_EQ(handlers.back()->closed, std::vector<const platform::WebViewPort*>{popup.get()});
    EXPECT_EQ(coordinator->webViewWindowHandler, handlers.back());

    // Closed by its button: the next milestones are published again.
    web->requestWindow(RecordingWebView::linkAction("https://popup.test/2"));
    EXPECT_TRUE(coordinator->isNewWindowOpen);
    handlers.back()->pressCloseButton();
    EXPECT_FALSE(coordinator->isNewWindowOpen);
    // With the observation ended, the progress and address that follow can come only from the
    // milestones, which proves that closing the pop-up let them through again.
    coordinator->stopObserving();
    web->commit("https://site.test/c", 0.5);
    EXPECT_EQ(*coordinator->progress, 0.5);
    web->finish();
    EXPECT_EQ(*coordinator->currentURL, "https://site.test/c");
    EXPECT_TRUE(platform.system->openedUrls.empty());
}

// When the handler returns no pop-up, the coordinator opens the address itself unless the handler
// reports having done so; opening it in both places would show the page twice.
TEST_F(Coordinator, WindowRequestWithoutPopupReachesTheSystemOnce) {
    struct Case {
        const char* what;
        bool handedToSystem;
        std::optional<std::string> url;
        std::vector<std::string> opened;
    } cases[] = {
        {"in-app or custom link: the coordinator opens it", false, "https://inapp.test/", {"https://inapp.test/"}},
        {"external link: the handler opened it already", true, "https://out.test/", {}},
        {"no address: nothing", false, std::nullopt, {}},
    };
    // Read by the fixture's hook when the handler is made, so it has to be set before the first
    // request.
    nextMakesPopup = false;
    for (const auto& c : cases) {
        platform.system->openedUrls.clear();
        nextHandedToSystem = c.handedToSystem;
        auto action = RecordingWebView::linkAction(c.url.value_or(""));
        // Overwrites the address because linkAction was given an empty string for the last case,
        // and a missing address is not the same as an empty one.
        action.request.url = c.url;
        EXPECT_EQ(web->requestWindow(action), nullptr) << c.what;
        // The flag must stay down: there is no pop-up whose closing could lower it again.
        EXPECT_FALSE(coordinator->isNewWindowOpen) << c.what;
        EXPECT_EQ(platform.system->openedUrls, c.opened) << c.what;
    }
    web->commit("https://site.test/after", 0.6);
    web->finish();
    EXPECT_EQ(*coordinator->currentURL, "https://site.test/after");
}

TEST_F(Coordinator, RefreshReloadsTheCoresWebViewAndEndsAtOnce) {
    platform::headless::RecordingRefreshControl control;
    control.refreshing = true;
    coordinator->refreshWebView(control);
    EXPECT_EQ(web->reloadCount(), 1);
    EXPECT_FALSE(control.isRefreshing());

    // Only the core's reference goes; the fixture still holds the web view and can read its reload
    // count.
    core::TarnwickCore::webView.reset();
    control.refreshing = true;
    coordinator->refreshWebView(control);
    EXPECT_EQ(web->reloadCount(), 1);
    // Counts both refreshes: the control is ended even when there is nothing to reload, or its
    // spinner would keep turning.
    EXPECT_EQ(control.endCount, 2);
}

// The web process ends (a crash, the system out of memory): the main page
// loads again, but only once in the window, so a page that ends its process
// at once is not loaded without end; an end within it is a failed load.
TEST_F(Coordinator, AnEndedWebProcessReloadsTheMainPageOnceInAWindow) {
    using platform::WebProcessTermination;
    const auto lines = [this] { return consoleLines("Web page process"); };
    auto popup = std::dynamic_pointer_cast<RecordingWebView>(
        web->requestWindow(RecordingWebView::linkAction("https://popup.test/")));
    ASSERT_NE(popup, nullptr);
    popup->commit("https://popup.test/");
    coordinator->progress = 0.4;  // a load was under way when the process ended

    popup->terminateWebContentProcess();
    // The pop-up's end must not start the window either: the first step below comes 0 seconds
    // later and still expects a reload.
    EXPECT_EQ(popup->reloadCount(), 0) << "pop-ups are left as they are";
    EXPECT_TRUE(lines().empty());

    struct Step {
        double after;  // seconds since the previous end
        WebProcessTermination reason;
        int reloads;  // of the main web view, in all
        std::string line;
    };
    // With W as the window, the ends fall at 0, 1, 1 + W and 2W seconds. The second is 1 second
    // after a reload, so the page is left blank. The third is a full W after the previous end and
    // reloads, which puts the limit itself outside the window. The fourth is one second short of W
    // and is left blank again. The reason changes only the wording.
    const Step steps[] = {
        {0, WebProcessTermination::crashed, 1, "Web page process crashed; loading the page again"},
        {1, WebProcessTermination::crashed, 1,
         "Web page process crashed again soon after the page was loaded again; left blank"},
        {kWebProcessRestartWindowSeconds, WebProcessTermination::exceededMemoryLimit, 2,
         "Web page process ran out of memory; loading the page again"},
        {kWebProcessRestartWindowSeconds - 1, WebProcessTermination::other, 2,
         "Web page process ended again soon after the page was loaded again; left blank"},
    };
    std::size_t count = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        // Moves the test's clock forward, so the window passes without real waiting.
        platform.queue->advance(step.after);
        web->terminateWebContentProcess(step.reason);
        EXPECT_EQ(web->reloadCount(), step.reloads);
        // Checked before back() is used, and the count rises by one per step whether or not the
        // page was loaded again.
        ASSERT_EQ(lines().size(), ++count) << "one line per end";
        EXPECT_EQ(lines().back(), step.line);
        if (step.line.ends_with("left blank")) {
            EXPECT_EQ(*coordinator->progress, 1.0) << "ended as a failed load";
        }
        // Back to a load under way, so that a 1.0 in the next step can only have been set by that
        // step.
        coordinator->progress = 0.4;
    }
    handlers.back()->pressCloseButton();  // the pop-up goes, as the app lets it go
}

// A failed load of the main page leaves it as it was (or blank): one line says
// where and why, in the engine's words, so that the one who runs the site can
// tell the network from the site. A pop-up's failures are the pop-up's.
TEST_F(Coordinator, AFailedLoadOfTheMainPageSaysWhereAndWhy) {
    const auto lines = [this] { return consoleLines("Main page load failed"); };
    auto popup = std::dynamic_pointer_cast<RecordingWebView>(
        web->requestWindow(RecordingWebView::linkAction("https://popup.test/")));
    ASSERT_NE(popup, nullptr);
    popup->load(platform::UrlRequest{.url = "https://popup.test/next"});
    popup->fail("Could not connect: Connection refused");
    // The streamed text is evaluated only when the expectation fails, that is when there is a
    // line, so front() is not called on an empty list.
    EXPECT_TRUE(lines().empty()) << lines().front();
    handlers.back()->pressCloseButton();

    struct Case {
        const char* url;  // the load that fails
        std::optional<std::string> reason;
        std::string line;
    };
    // The expected line is the fixed prefix, the address of the load that failed, not of the page
    // still shown, and the reason unchanged, including its curly quotes.
    const Case cases[] = {
        {"https://site.test/next", "Error resolving \u201Csite.test\u201D: Temporary failure in name resolution",
         "Main page load failed: https://site.test/next: Error resolving \u201Csite.test\u201D: Temporary failure in "
         "name resolution"},
        {"https://site.test/other", "Could not connect: Connection refused",
         "Main page load failed: https://site.test/other: Could not connect: Connection refused"},
    };
    std::size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        web->load(platform::UrlRequest{.url = c.url});
        web->fail(c.reason);
        ASSERT_EQ(lines().size(), ++count) << "one line per failed load";
        EXPECT_EQ(lines().back(), c.line);
        // A failed load also completes the progress, so a progress display does not stay part way.
        EXPECT_EQ(*coordinator->progress, 1.0);
    }
}

TEST_F(Coordinator, HttpLoginOnlyForBasicChallenges) {
    // Holds the answer callbacks, so the test can leave a challenge open and answer it later, as a
    // user at a login dialog would.
    std::vector<platform::AuthChallengeHandler> asked;
    engineHooks().showLoginAlert = [&](platform::WebViewPort&, const platform::AuthenticationChallenge&,
                                       platform::AuthChallengeHandler h) { asked.push_back(h); };

    // Any method other than basic would be wrong to show a login for; this one is answered at once
    // with default handling and leaves the core's authentication flag as it was.
    auto trust = web->challenge({.method = platform::AuthenticationMethod::serverTrust, .host = "site.test"});
    EXPECT_EQ(trust.value()->first, platform::AuthChallengeDisposition::performDefaultHandling);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(core::TarnwickCore::httpAuthenticationComplete());

    auto basic = web->challenge({.method = platform::AuthenticationMethod::httpBasic, .host = "site.test"});
    // The flag drops as soon as the login is asked for, before any answer.
    EXPECT_FALSE(core::TarnwickCore::httpAuthenticationComplete());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(basic.answered());
    asked[0](platform::AuthChallengeDisposition::useCredential, platform::Credential{"u", "p"});
    EXPECT_EQ(basic.value()->second, (platform::Credential{"u", "p"}));
    // The page's challenge is answered through the stored callback, and exactly once.
    EXPECT_EQ(basic.calls(), 1);
}

// Each request from the page waits for its completion, so a missing handler must still lead to an
// answer: alert returns, confirm gives false, prompt gives no text and a login falls back to
// default handling.
TEST_F(Coordinator, DialogsGoToTheirHandlersOrGetDefaultAnswers) {
    // Not installed yet: one console line each, and the page still gets its answer.
    EXPECT_EQ(web->alert("hi").calls(), 1);
    EXPECT_EQ(web->confirm("sure?").value(), false);
    auto prompted = web->prompt("name?", "x");
    // The value is an optional in an optional: the outer one says that an answer came, the inner
    // one that it holds no text. The outer must be checked before it is dereferenced.
    ASSERT_TRUE(prompted.answered());
    EXPECT_EQ(*prompted.value(), std::nullopt);
    EXPECT_EQ(consoleLines("runJavaScript").size(), 3u);
    auto login = web->challenge({.method = platform::AuthenticationMethod::httpBasic, .host = "site.test"});
    EXPECT_EQ(login.value()->first, platform::AuthChallengeDisposition::performDefaultHandling);

    std::vector<std::string> calls;
    engineHooks().runJavaScriptAlert = [&](platform::WebViewPort& w, const std::string& m, const FrameInfo& f,
                                           platform::AlertCompletion c) {
        // Adds " main" and " web" only if the frame and the web view were passed on correctly, so
        // the expected "alert hi main web" checks the arguments as well as the call.
        calls.push_back("alert " + m + (f.isMainFrame ? " main" : "") + (&w == web.get() ? " web" : ""));
        c();
    };
    engineHooks().runJavaScriptConfirm = [&](platform::WebViewPort&, const std::string& m, const FrameInfo&,
                                             platform::ConfirmCompletion c) {
        calls.push_back("confirm " + m);
        c(true);
    };
    engineHooks().runJavaScriptTextInput = [&](platform::WebViewPort&, const std::string& p,
                                               const std::optional<std::string>& d, const FrameInfo&,
                                               platform::PromptCompletion c) {
        calls.push_back("prompt " + p + " " + d.value_or("-"));
        // Answers with the default text, so getting "Ann" back shows that it travelled to the
        // handler and the answer travelled back.
        c(d);
    };
    EXPECT_EQ(web->alert("hi").calls(), 1);
    EXPECT_EQ(web->confirm("sure?").value(), true);
    EXPECT_EQ(*web->prompt("name?", "Ann").value(), "Ann");
    EXPECT_EQ(calls, (std::vector<std::string>{"alert hi main web", "confirm sure?", "prompt name? Ann"}));
}

TEST_F(Coordinator, CapturePermissionAndPolicyAreForwarded) {
    platform.capturePermission->setVideoStatus(platform::CaptureAuthorizationStatus::authorized);
    platform.capturePermission->setRecordPermission(platform::RecordPermission::denied);
    // A sub-frame of another origin: its camera request is still granted, because the answer
    // follows the platform's authorization status.
    const FrameInfo ads{false, {"https", "ads.test", 0}, std::nullopt};
    EXPECT_EQ(web->requestMediaCapture(platform::MediaCaptureType::camera, ads).value(), PermissionDecision::grant);
    EXPECT_EQ(web->requestMediaCapture(platform::MediaCaptureType::microphone).value(), PermissionDecision::deny);

    // "tel:" stands in the query here, not as the scheme, and the address is still cancelled and
    // handed whole to the system.
    auto decision = web->navigate(RecordingWebView::linkAction("https://site.test/?q=tel:1"));
    EXPECT_EQ(decision.value(), NavigationActionPolicy::cancel);
    EXPECT_EQ(platform.system->openedUrls, std::vector<std::string>{"https://site.test/?q=tel:1"});
    EXPECT_EQ(web->navigate(RecordingWebView::linkAction("https://site.test/next")).value(),
              NavigationActionPolicy::allow);
    // The test commits nothing itself: the address is published by the time navigate returns.
    EXPECT_EQ(*coordinator->currentURL, "https://site.test/next");
}

TEST(JSInterfaceEventDataTest, EqualityIsThatOfTheBodies) {
    const nlohmann::json body = {{"action", "statusBar"}, {"nested", {{"a", {1, 2.5, "x", nullptr}}}}};
    auto changed = body;
    // Changes one number deep inside, 2.5 to 2.6, so a comparison of the action or the top level
    // alone would miss it.
    changed["nested"]["a"][1] = 2.6;
    // Dumping and parsing gives a separate object with the same content, so equality cannot rest
    // on identity.
    EXPECT_EQ(JSInterfaceEventData(body), JSInterfaceEventData(nlohmann::json::parse(body.dump())));
    EXPECT_NE(JSInterfaceEventData(body), JSInterfaceEventData(changed));
    // The default body is an empty object, not JSON null; that is what a subscriber sees before
    // the first body is written.
    EXPECT_EQ(JSInterfaceEventData().data, nlohmann::json::object());
}

}  // namespace
}  // namespace twk::app::testing
