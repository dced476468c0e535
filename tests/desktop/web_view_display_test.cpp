// The WebKitGTK web view adapter against a real engine. These tests need a
// display: ctest runs them under xvfb-run (label e2e); the plain test run
// leaves them out. Pages come from the loopback fixture server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "platform/Services.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/headless/Doubles.h"
#include "platform/values/BoundedJson.h"
#include "support/FixtureServer.h"
#include "support/HeldAnswer.h"
#include "support/ProcessTree.h"

using namespace twk::platform;
using namespace twk::platform::desktop;
namespace fs = std::filesystem;

namespace {

using twk::desktop_test::answerOf;
using twk::desktop_test::closedPort;
using twk::desktop_test::evaluateAndWait;
using twk::desktop_test::spinUntil;
using twk::test_support::HeldAnswer;

// An ofstream makes no folders and reports nothing here when it can't open its file, so the
// parents are created first; `protected/index.html` needs this. The stream is a temporary, closed
// at the end of the statement, so the text has been handed to the file when the function returns.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The pages the tests load.
void writeEngineTestSite(const fs::path& root) {
    // Tests lean on two things about this page: it has no subframes, so a navigation its script
    // starts can only be the main frame's, and its title reads back as "plain", which shows that
    // the page is still there after a failed load.
    writeFile(root / "plain.html", "<!doctype html><title>plain</title><p>plain page</p>");
    // The second iframe comes from the same server and port under the name localhost, while the
    // page itself is loaded from 127.0.0.1. The differing host is enough to make it another
    // origin. `values` holds a number, a string, null, a boolean and a nested object, so one
    // message checks how each of these kinds reaches the app.
    writeFile(root / "messages.html", R"(<!doctype html><body><h1>messages</h1>
<iframe id="same" src="/same.html"></iframe>
<script>
  const cross = document.createElement('iframe');
  cross.src = 'http://localhost:' + location.port + '/cross.html';
  document.body.appendChild(cross);
  window.webkit.messageHandlers.twkTest.postMessage({from: 'main', values: [1, 'two', null, true, {deep: 2.5}]});
</script></body>)");
    writeFile(root / "same.html", R"(<!doctype html><script>
  window.webkit.messageHandlers.twkTest.postMessage({from: 'same'});
</script>)");
    // A cross-origin frame that tries every way to pass for the main frame.
    writeFile(root / "cross.html", R"(<!doctype html><script>
  const post = (body) => window.webkit.messageHandlers.twkTest.postMessage(body);
  post({from: 'cross'});
  let reachedTop = false;
  try { window.top.webkit.messageHandlers.twkTest.postMessage({from: 'cross-via-top'}); reachedTop = true; } catch (e) {}
  try {
    window.top.document.dispatchEvent(new CustomEvent('tarnwick-script-message',
        {detail: JSON.stringify(['twkTest', {from: 'cross-forged-top'}])}));
    reachedTop = true;
  } catch (e) {}
  document.dispatchEvent(new CustomEvent('tarnwick-script-message',
      {detail: JSON.stringify(['twkTest', {from: 'cross-forged-self', isMainFrame: true}])}));
  post({from: 'cross-done', reachedTop});
</script>)");
    // Both links lead to plain.html and differ in their query alone, so a test can search the
    // recorded actions for `via=link` or `via=frame` and know which one was followed. The iframe
    // shares the page's origin, which lets a script of the page reach in and click the inner link.
    writeFile(root / "nav.html", R"(<!doctype html><body>
<a id="link" href="/plain.html?via=link">link</a>
<iframe id="frame" src="/frame-link.html"></iframe></body>)");
    writeFile(root / "frame-link.html", R"(<!doctype html><a id="inner" href="/plain.html?via=frame">inner</a>)");
    // `confirm`, `prompt` and `alert` each hold the script until they are answered, so the dialogs
    // come one after another and the message is posted last. Its body tells what the page was
    // given: `ok` from the confirm, `name` from the prompt.
    writeFile(root / "dialogs.html", R"(<!doctype html><script>
  function run() {
    const ok = confirm('Proceed?');
    const name = prompt('Your name?', 'nobody');
    alert('Hello ' + name);
    window.webkit.messageHandlers.twkTest.postMessage({ok, name});
  }
</script>)");
    writeFile(root / "protected" / "index.html", R"(<!doctype html><p id="secret">members area</p>)");
    writeFile(root / "opener.html", R"(<!doctype html>
<a id="blank" href="/popup.html?via=link" target="_blank">new window</a>)");
    // The message posted while the page loads tells the test that the new window is up and running
    // scripts. `closeMe` is there for the test to call later, so that the window is closed by its
    // own page and not by the app.
    writeFile(root / "popup.html", R"(<!doctype html><script>
  window.webkit.messageHandlers.twkTest.postMessage({from: 'popup'});
  function closeMe() { window.close(); }
</script>)");
    // `getUserMedia` answers through a promise, after `capture` has returned, so both outcomes
    // come back as a message. The tracks are stopped on success; otherwise the capture would still
    // be running when the test asks for the next one.
    writeFile(root / "capture.html", R"(<!doctype html><script>
  function capture(constraints) {
    navigator.mediaDevices.getUserMedia(constraints).then(
      (stream) => { stream.getTracks().forEach((t) => t.stop());
                    window.webkit.messageHandlers.twkTest.postMessage({from: 'capture', granted: true}); },
      (error) => window.webkit.messageHandlers.twkTest.postMessage({from: 'capture', granted: false, error: error.name}));
  }
</script>)");
    // The snapshot test counts pixels of these two colours. The background is 208, 16, 16 and the
    // box 16, 48, 224 in red, green and blue, so one threshold on each channel tells them apart.
    // The box covers 120 x 120 = 14400 page pixels, above the 10000 the test asks for.
    writeFile(root / "colour.html", R"(<!doctype html><style>
  html, body { margin: 0; background: #d01010; height: 100%; }
  div { position: absolute; left: 40px; top: 40px; width: 120px; height: 120px; background: #1030e0; }
</style><div></div>)");
}

// The suite's site, served by the loopback fixture server.
const fs::path siteRoot = fs::temp_directory_path() / ("twk-webview-site-" + std::to_string(getpid()));

// A delegate that writes down what the view reports and, unless a test sets a hook, lets things go
// their way: navigations are allowed and login challenges get the default handling. The counters
// are not reset between loads, so a test that loads more than once compares with a count it took
// before.
struct RecordingNavigation : NavigationDelegate {
    std::vector<NavigationAction> actions;
    std::function<void(const NavigationAction&, NavigationDecisionHandler)> onDecide;
    std::vector<AuthenticationChallenge> challenges;
    std::function<void(const AuthenticationChallenge&, AuthChallengeHandler)> onChallenge;
    int commits = 0, finishes = 0, failures = 0;

    // The action is recorded before the hook runs, so a hook that lets `handler` go unanswered
    // still leaves an entry for the test to wait on. Once a hook is set, answering is its task
    // alone: nothing here calls the handler after it returns.
    void decidePolicy(WebViewPort&, const NavigationAction& action, NavigationDecisionHandler handler) override {
        actions.push_back(action);
        if (onDecide) onDecide(action, handler);
        else handler(NavigationActionPolicy::allow);
    }
    void didCommit(WebViewPort&) override { ++commits; }
    void didFinish(WebViewPort&) override { ++finishes; }
    void didFail(WebViewPort&) override { ++failures; }
    void webContentProcessDidTerminate(WebViewPort&, WebProcessTermination) override { ++terminations; }
    int terminations = 0;
    void didReceiveAuthenticationChallenge(WebViewPort&, const AuthenticationChallenge& challenge,
                                           AuthChallengeHandler handler) override {
        // Recorded before the hook is called, so the hook finds the present challenge already
        // counted: `challenges.size()` is 1 while the first is being answered. The login test
        // picks its password by that number.
        challenges.push_back(challenge);
        if (onChallenge) onChallenge(challenge, handler);
        else handler(AuthChallengeDisposition::performDefaultHandling, std::nullopt);
    }
    // The actions whose URL contains `part`.
    std::vector<NavigationAction> to(const std::string& part) const {
        // Gives copies in order of arrival, so `.at(0)` is the earliest match and stays valid
        // while further actions are recorded. The match is a plain substring test, so `part` has
        // to be specific: "plain.html" would find the links of both the page and its iframe.
        // Actions without a URL are passed over.
        std::vector<NavigationAction> out;
        for (const auto& a : actions)
            if (a.request.url && a.request.url->find(part) != std::string::npos) out.push_back(a);
        return out;
    }
};

// Stands in for the app's dialogs and windows. A dialog's completion is stored and not called, so
// the page stays blocked until the test takes it from its queue and answers; this is what lets a
// test look at the state while a dialog is open.
struct RecordingUI : UIDelegate {
    struct Dialog {
        std::string kind, message;
        std::optional<std::string> defaultText;
        FrameInfo frame;
    };
    std::vector<Dialog> dialogs;
    std::deque<AlertCompletion> alerts;
    std::deque<ConfirmCompletion> confirms;
    std::deque<PromptCompletion> prompts;
    // When true, the completion is let go as the delegate method returns, so nobody is left who
    // could answer. The view then has to answer the page itself.
    bool dropCompletions = false;
    std::function<std::shared_ptr<WebViewPort>(const WebViewConfiguration&, const NavigationAction&)> onCreate;
    std::vector<NavigationAction> windowRequests;
    int closes = 0;
    std::vector<std::pair<MediaCaptureType, SecurityOrigin>> captures;
    std::optional<PermissionDecision> captureAnswer;  // none: drop the handler

    void requestMediaCapturePermission(WebViewPort&, const SecurityOrigin& origin, const FrameInfo&,
                                       MediaCaptureType type, PermissionDecisionHandler decide) override {
        // The request is recorded even if no answer is set. In that case `decide` goes away
        // unanswered on return, and the capture test checks that the page is told no.
        captures.emplace_back(type, origin);
        if (captureAnswer) decide(*captureAnswer);
    }

    std::shared_ptr<WebViewPort> createWebView(WebViewPort&, const WebViewConfiguration& configuration,
                                               const NavigationAction& action, const WindowFeatures&) override {
        // Recorded before `onCreate` runs, so a request counts even when no hook is set and the
        // page gets no window.
        windowRequests.push_back(action);
        return onCreate ? onCreate(configuration, action) : nullptr;
    }
    void webViewDidClose(WebViewPort&) override { ++closes; }
    void runJavaScriptAlert(WebViewPort&, const std::string& message, const FrameInfo& frame,
                            AlertCompletion completion) override {
        // Recorded whether or not the completion is kept, so `dialogs` holds the dialogs of the
        // three kinds in the order the page opened them, while `alerts`, `confirms` and `prompts`
        // hold just those still open to an answer.
        dialogs.push_back({"alert", message, std::nullopt, frame});
        if (!dropCompletions) alerts.push_back(completion);
    }
    void runJavaScriptConfirm(WebViewPort&, const std::string& message, const FrameInfo& frame,
                              ConfirmCompletion completion) override {
        dialogs.push_back({"confirm", message, std::nullopt, frame});
        if (!dropCompletions) confirms.push_back(completion);
    }
    void runJavaScriptTextInput(WebViewPort&, const std::string& prompt, const std::optional<std::string>& defaultText,
                                const FrameInfo& frame, PromptCompletion completion) override {
        dialogs.push_back({"prompt", prompt, defaultText, frame});
        if (!dropCompletions) prompts.push_back(completion);
    }
};

struct RecordingHandler : ScriptMessageHandler {
    std::vector<ScriptMessage> received;
    void didReceiveScriptMessage(const ScriptMessage& message) override { received.push_back(message); }
    // Finds the first message whose body names `sender`. The `is_object` test has to come first:
    // `value` throws on a body that is not an object, and messages from a frame of another origin
    // arrive with a null body. The result points into `received`, where the next message may move
    // the storage, so use it before the main loop runs again.
    const ScriptMessage* from(const std::string& sender) const {
        for (const auto& m : received)
            if (m.body.is_object() && m.body.value("from", "") == sender) return &m;
        return nullptr;
    }
};

// One GTK start, one window and one server for the whole suite; a fresh web
// view (and so a fresh page) for each test.
class DisplayWebView : public ::testing::Test {
protected:
    // Without a display this returns early and leaves `displayReady` false. No window, server or
    // factory exists then, and `SetUp` turns the flag into a failure of each test instead of
    // letting GTK calls run uninitialised.
    static void SetUpTestSuite() {
        displayReady = gtk_init_check();
        if (!displayReady) return;
        fs::remove_all(siteRoot);
        writeEngineTestSite(siteRoot);
        // `demo:demo` is the login the server accepts; the login test sends the same pair as its
        // second answer. The site is written before the server is started on its folder.
        serverReady = server.start(siteRoot, {"--basic-auth", "demo:demo"});
        window = GTK_WINDOW(gtk_window_new());
        // A reference of the suite's own, beside the one GTK keeps for a toplevel window. It keeps
        // the pointer valid after `gtk_window_destroy` until the `g_object_unref` in
        // `TearDownTestSuite`.
        g_object_ref_sink(window);
        gtk_window_set_default_size(window, 400, 300);
        gtk_window_present(window);
        factory =
            new DesktopWebViewFactory(DesktopWebViewFactory::Options{.ephemeral = true, .mockCaptureDevices = true});
    }
    static void TearDownTestSuite() {
        // Runs after a start that stopped early too: deleting a null factory does nothing, and the
        // window is looked at only if it was made. By now `TearDown` has released the last test's
        // view, so the factory goes after the fixture's views and the window after both.
        delete factory;
        factory = nullptr;
        if (window) {
            gtk_window_destroy(window);
            g_object_unref(window);
            window = nullptr;
        }
        server.stop();
        fs::remove_all(siteRoot);
    }

    // A failed ASSERT here skips the test's body, but gtest still calls `TearDown`, which
    // therefore has to cope with a null window and a null view.
    void SetUp() override {
        ASSERT_TRUE(displayReady) << "these tests need a display: run them under xvfb-run";
        ASSERT_TRUE(serverReady) << "the fixture server did not start";
        configuration.preferences.javaScriptCanOpenWindowsAutomatically = true;
        // Added before the view is made, so the first page already finds `twkTest` when its
        // scripts run. The configuration holds the controller by pointer, and what a test adds to
        // it later reaches the same view.
        configuration.userContentController->add(handler, "twkTest");
        view = factory->makeGtkWebView(configuration);
        view->setNavigationDelegate(navigation);
        view->setUIDelegate(ui);
        gtk_window_set_child(window, view->widget());
    }
    void TearDown() override {
        // The widget is taken out of the window first, so that the shared window does not hold on
        // to it when the view is released. The next test then puts its own view into an empty
        // window.
        if (window) gtk_window_set_child(window, nullptr);
        view.reset();
    }

    // Loads `path` from the fixture server and waits for the load to finish.
    bool loadAndWait(const std::string& path) {
        // Waits for the count to pass its earlier value, not for a flag, so a second load in the
        // same test is not satisfied by the finish of the first. A load that fails adds no finish:
        // the wait then runs to its limit and the result is false.
        const int before = navigation->finishes;
        view->load(UrlRequest{.url = server.url(path)});
        return spinUntil([&] { return navigation->finishes > before; });
    }
    // Evaluates `script` and waits for its result.
    ScriptResult evaluate(const std::string& script, double limitSeconds = 20) {
        // Running out of time is marked as a failure but does not end the test. The caller gets a
        // result with no value and the error "no answer", so it can compare fields without
        // checking first, and its own expectation then fails with the script named above it.
        const auto result = evaluateAndWait(*view, script, limitSeconds);
        EXPECT_TRUE(result) << "no answer within " << limitSeconds << " s to " << script;
        return result.value_or(ScriptResult{std::nullopt, "no answer"});
    }
    // The port is the one the server was given for this run, so expected origins have to be built
    // and can't be constants. Passing "localhost" gives the origin of the cross-origin frame: same
    // scheme and port, other host.
    SecurityOrigin serverOrigin(const std::string& host = "127.0.0.1") const {
        return SecurityOrigin{"http", host, server.port()};
    }

    // Shared by the tests of the suite, unlike the members below, which gtest makes anew with the
    // fixture object for each test. Counts such as `commits == 1` depend on that fresh start.
    static inline bool displayReady = false, serverReady = false;
    static inline twk::test_support::FixtureServer server;
    static inline GtkWindow* window = nullptr;
    static inline DesktopWebViewFactory* factory = nullptr;

    WebViewConfiguration configuration;
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    std::shared_ptr<RecordingNavigation> navigation = std::make_shared<RecordingNavigation>();
    std::shared_ptr<RecordingUI> ui = std::make_shared<RecordingUI>();
    std::shared_ptr<GtkWebView> view;

    // Lists the recorded navigations for a failure message, one to a line: "main" or "sub" for the
    // frame they were to load in, "window" when there was no target frame, as with a link that
    // opens a new window.
    std::string actionList() const {
        std::string out;
        for (const auto& a : navigation->actions)
            out += "\n  " + a.request.url.value_or("(none)") +
                   (a.targetFrame ? (a.targetFrame->isMainFrame ? " main" : " sub") : " window");
        return out;
    }
};

TEST_F(DisplayWebView, PageMessagesCarryTheirTrueFrameAndOrigin) {
    // App scripts at document end: one for the main frame only, one for all frames.
    configuration.userContentController->addUserScript(
        {"window.webkit.messageHandlers.twkTest.postMessage({from: 'main-only-script', top: window.top === window})"});
    // The last argument, `false`, takes away the limit to the main frame, so this script runs in
    // the iframes as well. The script before it is added with the defaults, and the counts at the
    // end of the test check that it ran in the main frame alone.
    configuration.userContentController->addUserScript(
        {"window.webkit.messageHandlers.twkTest.postMessage({from: 'all-frames-script'})",
         UserScriptInjectionTime::atDocumentEnd, false});
    ASSERT_TRUE(loadAndWait("/messages.html"));
    // The frame of another origin posts four: its own three and the
    // all-frames script's.
    const auto fromCross = [&] {
        // Chosen by the frame's origin and not by the body, since the bodies from this frame are
        // null. Its own three are 'cross', the event it forged on its own document and
        // 'cross-done'; the two tries through `window.top` throw at the origin boundary and post
        // nothing.
        std::vector<const ScriptMessage*> out;
        for (const auto& m : handler->received)
            if (m.frame.securityOrigin == serverOrigin("localhost")) out.push_back(&m);
        return out;
    };
    // The frames load independently and their messages have no fixed order among them, so the test
    // waits for the whole set before it looks at any one of them.
    ASSERT_TRUE(spinUntil([&] {
        return handler->from("main") && handler->from("same") && fromCross().size() == 4 &&
               handler->from("main-only-script");
    })) << fromCross().size();

    const auto* main = handler->from("main");
    EXPECT_EQ(main->name, "twkTest");
    EXPECT_TRUE(main->frame.isMainFrame);
    EXPECT_EQ(main->frame.securityOrigin, serverOrigin());
    EXPECT_EQ(main->frame.url, server.url("/messages.html"));
    EXPECT_EQ(main->body, nlohmann::json::parse(R"({"from":"main","values":[1,"two",null,true,{"deep":2.5}]})"));
    // The message refers to its view weakly; `lock` gives the view back as long as it lives, and
    // it has to be the very object the test holds.
    EXPECT_EQ(main->webView.lock(), view);

    const auto* same = handler->from("same");
    EXPECT_FALSE(same->frame.isMainFrame) << "a same-origin iframe is still a subframe";
    EXPECT_EQ(same->frame.securityOrigin, serverOrigin());

    // Its messages come with their true frame and without their bodies,
    // which never leave its page: no handler of the app takes a body from it.
    for (const auto* m : fromCross()) {
        EXPECT_FALSE(m->frame.isMainFrame);
        EXPECT_EQ(m->name, "twkTest");
        EXPECT_TRUE(m->body.is_null()) << m->body.dump();
    }
    // Had it reached the main page's API, these would have come as the main frame's.
    EXPECT_EQ(handler->from("cross-via-top"), nullptr);
    EXPECT_EQ(handler->from("cross-forged-top"), nullptr);
    // Covers forgeries the names above don't list: whatever its body says, a message marked as the
    // main frame's must come from the origin of the page the test loaded.
    for (const auto& m : handler->received) {
        if (m.frame.isMainFrame) {
            EXPECT_EQ(m.frame.securityOrigin, serverOrigin()) << m.body.dump();
        }
    }

    // Looks at the body's type first for the same reason as `RecordingHandler::from`: the list
    // also holds the null bodies of the cross-origin frame, on which `value` would throw.
    const auto sentBy = [](const ScriptMessage& m, const char* sender) {
        return m.body.is_object() && m.body.value("from", "") == sender;
    };
    int mainOnly = 0, allFrames = 0;
    for (const auto& m : handler->received) {
        if (sentBy(m, "main-only-script")) {
            ++mainOnly;
            EXPECT_TRUE(m.frame.isMainFrame);
            EXPECT_EQ(m.body.value("top", false), true);
        }
    }
    EXPECT_EQ(mainOnly, 1);
    // Counted afresh on each turn, or a message seen on two turns would count twice. The script
    // also ran in the cross-origin frame, but that message has no body to name its sender and is
    // among the four counted earlier, so the sum here is 2 and not 3.
    EXPECT_TRUE(spinUntil([&] {
        allFrames = 0;
        for (const auto& m : handler->received) allFrames += sentBy(m, "all-frames-script");
        return allFrames == 2;
    })) << allFrames
        << " (the main frame's and the same-origin frame's)";
}

TEST_F(DisplayWebView, HandlersFollowTheControllerAndUnknownNamesStayUndefined) {
    ASSERT_TRUE(loadAndWait("/plain.html"));
    EXPECT_EQ(evaluate("typeof window.webkit.messageHandlers.twkTest").value, "object");
    EXPECT_EQ(evaluate("typeof window.webkit.messageHandlers.unknown").value, "undefined");

    auto late = std::make_shared<RecordingHandler>();
    configuration.userContentController->add(late, "late");
    // Asked again until the answer changes, because a handler added while a page is shown reaches
    // that page some time after `add` returns. Each turn runs a script and waits for its result.
    ASSERT_TRUE(spinUntil([&] { return evaluate("typeof window.webkit.messageHandlers.late").value == "object"; }));
    evaluate("window.webkit.messageHandlers.late.postMessage({from: 'late'})");
    ASSERT_TRUE(spinUntil([&] { return late->from("late") != nullptr; }));
    // The message to `late` went to its own handler and not to the one registered as `twkTest`,
    // which has had nothing so far.
    EXPECT_EQ(handler->received.size(), 0u);

    configuration.userContentController->removeScriptMessageHandler("late");
    // That nothing arrives can't be waited for, so a second message is posted after the first.
    // Messages keep their order; once the marker is here, the one posted to the removed name would
    // have come too.
    evaluate("window.webkit.messageHandlers.late.postMessage({from: 'after-removal'})");
    evaluate("window.webkit.messageHandlers.twkTest.postMessage({from: 'marker'})");
    ASSERT_TRUE(spinUntil([&] { return handler->from("marker") != nullptr; }));
    EXPECT_EQ(late->from("after-removal"), nullptr) << "a removed handler receives nothing";
}

// A message longer than the app takes never leaves the page (the bridge sends
// only its length); the page's next message still arrives.
TEST_F(DisplayWebView, AMessagePastTheSizeBoundNeverReachesTheHandler) {
    ASSERT_TRUE(loadAndWait("/plain.html"));
    // The string by itself is as long as the limit, so with the rest of the body around it the
    // message is over. The closing `0` gives the script a plain number as its result, so
    // `evaluate` is answered whatever `postMessage` returns.
    evaluate("window.webkit.messageHandlers.twkTest.postMessage({from: 'huge', data: 'A'.repeat(" +
             std::to_string(kMaxPageMessageBytes) + ")}); 0");
    evaluate("window.webkit.messageHandlers.twkTest.postMessage({from: 'marker'})");
    // The marker does two jobs: it shows that the page can still post after a message was refused,
    // and its arrival means that the huge one, posted earlier, is not still on its way.
    ASSERT_TRUE(spinUntil([&] { return handler->from("marker") != nullptr; }));
    EXPECT_EQ(handler->from("huge"), nullptr);
}

// Messages wait in order to be read and handed on, a long one read off the
// main thread; their bytes count together until their handlers return. A
// handler that keeps the main loop (as a dialog's nested loop does) holds
// its message's bytes: of two more messages of 60 MiB posted meanwhile, the
// second is dropped with one line, and the first and a later short one still
// come, in order, whole.
TEST_F(DisplayWebView, MessagesWaitingTogetherAreBoundedAndKeepTheirOrder) {
    auto console = std::make_shared<twk::platform::headless::RecordingConsole>();
    // A copy of the present services with the console exchanged, so the rest of the app's services
    // work as before while the test reads what is logged.
    Services replacement = services();
    replacement.console = console;
    // `installServices` returns the services it replaced, and the destructor puts them back. Doing
    // so in a destructor matters here: a failed ASSERT returns from the middle of the test, and
    // the next test would otherwise run with this one's console.
    struct Restore {
        Services previous;
        ~Restore() { installServices(previous); }
    } restore{installServices(replacement)};
    // The whole line is compared, size included. 62914560 is 60 x 1024 x 1024, the length of the
    // third message's text; the second's is one byte longer because its name has one letter more,
    // so this line can't be about the second.
    const std::string dropped = "page message: dropped a message of 62914560 bytes from " + originText(serverOrigin()) +
                                " (more than " + std::to_string(kMaxPageMessageBytesInFlight) +
                                " bytes of messages waiting)";
    bool lineWhileHeld = false;
    struct Holding : ScriptMessageHandler {
        std::function<void(const ScriptMessage&)> onMessage;
        void didReceiveScriptMessage(const ScriptMessage& m) override { onMessage(m); }
    };
    auto holding = std::make_shared<Holding>();
    // Records the message and then, for the first one, runs the main loop from inside the handler
    // until the line is logged. The first message's bytes count as waiting for as long as this
    // call lasts, and the second joins them, so the third is the one that finds no room. The wait
    // has a limit of 60 seconds, after which `lineWhileHeld` stays false and the test reports it.
    holding->onMessage = [&](const ScriptMessage& m) {
        handler->received.push_back(m);
        if (m.body.value("from", "") == "first")
            lineWhileHeld = spinUntil([&] { return console->contains(dropped); }, 60);
    };
    // The fixture's recorder gives up the name so that `holding` can take it. `holding` still
    // appends to `handler->received`, which keeps `handler->from` usable for the checks below.
    configuration.userContentController->removeScriptMessageHandler("twkTest");
    configuration.userContentController->add(holding, "twkTest");
    ASSERT_TRUE(loadAndWait("/plain.html"));
    // The third's text is 60 MiB exactly. The script's answer comes once
    // the page has made and posted all three, which a busy machine takes a
    // while over: the wait gives it as long as the messages' own.
    evaluate(R"(const pad = 'A'.repeat(62914560 - 37);
        for (const from of ['first', 'second', 'third'])
          window.webkit.messageHandlers.twkTest.postMessage({from, pad});
        window.webkit.messageHandlers.twkTest.postMessage({from: 'marker'}); 0)",
             120);
    ASSERT_TRUE(spinUntil([&] { return handler->from("marker") != nullptr; }, 120));
    EXPECT_TRUE(lineWhileHeld) << "no line while the first message's handler ran";
    std::vector<std::string> order;
    for (const auto& m : handler->received) order.push_back(m.body.value("from", "?"));
    // The third is gone and the marker, posted after it, is not: dropping one message neither
    // stops the later ones nor changes the order of those kept.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "marker"}));
    // The 37 characters left off the pad are what `["twkTest",{"from":"third","pad":""}]` takes
    // around it: 12 for the name and brackets, 25 for the object. `get_ref` reads the size in
    // place, where `get` would copy 60 MiB.
    EXPECT_EQ(handler->from("second")->body["pad"].get_ref<const std::string&>().size(), 62914560u - 37);
    const auto lines = console->lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), dropped), 1);
}

TEST_F(DisplayWebView, EvaluatesScriptsWithJsonResultsAndErrors) {
    ASSERT_TRUE(loadAndWait("/plain.html"));
    // Kept by the completion: an answer after the wait gave up writes there.
    auto called = std::make_shared<bool>(false);
    // The flag must still be false right after the call, so a caller can finish its own work
    // before the completion runs. The answer comes on a later turn of the main loop.
    view->evaluateJavaScript("1 + 1", [called](const ScriptResult&) { *called = true; });
    EXPECT_FALSE(*called) << "never inside the call";
    ASSERT_TRUE(spinUntil([&] { return *called; }));

    struct Case {
        const char* script;
        std::optional<nlohmann::json> value;
        bool error;
    };
    // Three outcomes are kept apart. A script that ends in `null` has a value, JSON null; one that
    // ends in `void 0` has neither value nor error; a function can't be written as JSON, so it is
    // an error just as a thrown exception is.
    const Case cases[] = {
        {"({list: [1, 'x', null], flag: true, title: document.title})",
         nlohmann::json::parse(R"({"list":[1,"x",null],"flag":true,"title":"plain"})"), false},
        {"'text'", nlohmann::json("text"), false},
        {"null", nlohmann::json(nullptr), false},
        {"void 0", std::nullopt, false},
        {"(function () {})", std::nullopt, true},
        {"throw new Error('boom')", std::nullopt, true},
    };
    for (const auto& c : cases) {
        const auto r = evaluate(c.script);
        EXPECT_EQ(r.value, c.value) << c.script;
        EXPECT_EQ(r.error.has_value(), c.error) << c.script;
    }
    EXPECT_NE(evaluate("throw new Error('boom')").error.value_or("").find("boom"), std::string::npos);
}

// The view is named by its page's whole title, cleaned: past a NUL (where the
// engine's own title ends), and whatever the title holds of the words the
// app's read of it is answered in.
TEST_F(DisplayWebView, AViewIsNamedByItsPagesWholeTitle) {
    ASSERT_TRUE(loadAndWait("/plain.html"));
    struct Case {
        const char* title;  // a script string
        const char* name;
    };
    // The first title has a NUL after "Jane" and a right-to-left override before "500"; both are
    // removed and the spaces around them stay. The second holds the marker word, quotes and a
    // backslash, which must come through unchanged. In the third the lone half of a surrogate pair
    // becomes U+FFFD, while the complete pair becomes one character.
    const Case cases[] = {
        {"'Jane\\0 Doe \\u202e500 EUR'", "Jane Doe 500 EUR"},
        {"'a\\0 twk-page-title \"b\" \\\\\" c'", "a twk-page-title \"b\" \\\" c"},
        {"'x\\ud800 \\ud83d\\ude00 \\u00e9'", "x\uFFFD \U0001F600 \u00e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        evaluate(std::string("document.title = ") + c.title);
        std::string mismatch;
        // The check returns null when the label matches and otherwise a text describing the
        // difference, which the caller has to free. An empty `mismatch` thus means success, and
        // the last difference is kept for the failure message. It is repeated because a new title
        // reaches the widget some time after the script ran.
        const bool named = spinUntil([&] {
            char* text = gtk_test_accessible_check_property(GTK_ACCESSIBLE(view->widget()),
                                                            GTK_ACCESSIBLE_PROPERTY_LABEL, c.name);
            mismatch = text ? text : "";
            g_free(text);
            return mismatch.empty();
        });
        EXPECT_TRUE(named) << mismatch;
    }
}

TEST_F(DisplayWebView, NavigationDecisionsAreAnsweredLaterAndTellTheFrame) {
    std::vector<std::string> urls;
    double lastProgress = 0;
    view->addObserver(WebViewProperty::url, [&](WebViewPort& w) { urls.push_back(w.url().value_or("")); });
    view->addObserver(WebViewProperty::estimatedProgress,
                      [&](WebViewPort& w) { lastProgress = w.estimatedProgress(); });
    // Answers come later: from a worker thread for allowed links; never for
    // "dropped" (the adapter then cancels); cancel for "blocked".
    std::vector<std::jthread> workers;
    // Each allowed navigation gets a thread that holds its own copy of `decide`, so the answer
    // comes from outside the main thread and possibly after this hook has returned. The threads
    // are `jthread`s: they are joined when `workers` goes out of scope, so none outlives the
    // test's body.
    navigation->onDecide = [&](const NavigationAction& action, NavigationDecisionHandler decide) {
        const auto url = action.request.url.value_or("");
        if (url.find("dropped") != std::string::npos) return;
        if (url.find("blocked") != std::string::npos) {
            decide(NavigationActionPolicy::cancel);
            return;
        }
        workers.emplace_back([decide] { decide(NavigationActionPolicy::allow); });
    };

    ASSERT_TRUE(loadAndWait("/nav.html"));
    EXPECT_EQ(lastProgress, 1.0);
    EXPECT_EQ(view->url(), server.url("/nav.html"));
    // Waits for the iframe's request by itself, so the checks below don't depend on where it falls
    // relative to the page's own finish.
    ASSERT_TRUE(spinUntil([&] { return !navigation->to("frame-link.html").empty(); }));
    const auto app = navigation->to("nav.html").at(0);
    ASSERT_TRUE(app.targetFrame.has_value());
    EXPECT_TRUE(app.targetFrame->isMainFrame);
    EXPECT_EQ(app.request.mainDocumentUrl, server.url("/nav.html"));
    const auto iframe = navigation->to("frame-link.html").at(0);
    ASSERT_TRUE(iframe.targetFrame.has_value());
    EXPECT_FALSE(iframe.targetFrame->isMainFrame) << "an iframe's document is not the main frame";
    // The main document of the iframe's request is the page around it, not the address the iframe
    // is loading.
    EXPECT_EQ(iframe.request.mainDocumentUrl, server.url("/nav.html"));

    // A link followed inside the iframe navigates the iframe.
    evaluate("document.getElementById('frame').contentDocument.getElementById('inner').click()");
    ASSERT_TRUE(spinUntil([&] { return !navigation->to("via=frame").empty(); }));
    const auto inner = navigation->to("via=frame").at(0);
    EXPECT_FALSE(inner.targetFrame.value().isMainFrame);
    EXPECT_EQ(inner.navigationType, NavigationType::linkActivated);
    ASSERT_TRUE(inner.sourceFrame.has_value());
    EXPECT_FALSE(inner.sourceFrame->isMainFrame);

    // Cancelled and unanswered main-frame links leave the page where it is.
    for (const char* target : {"/blocked.html", "/dropped.html"}) {
        // The braces keep `const a` inside the block, so the script can run once per target in the
        // same page without declaring it twice. The click starts the navigation with the address
        // set at that moment; putting the old `href` back afterwards leaves the link ready for the
        // allowed click below.
        const auto script = std::string("{ const a = document.getElementById('link'); a.href = '") + target +
                            "'; a.click(); a.href = '/plain.html?via=link'; }";
        evaluate(script);
        ASSERT_TRUE(spinUntil([&] { return !navigation->to(target).empty(); })) << target << actionList();
        const auto action = navigation->to(target).at(0);
        EXPECT_TRUE(action.targetFrame.value().isMainFrame) << target;
        EXPECT_EQ(action.navigationType, NavigationType::linkActivated);
    }
    // Taken after the two refused links. The finish awaited next can then only come from a load
    // that ended later, which is the allowed link's.
    const int finishes = navigation->finishes;
    evaluate("document.getElementById('link').click()");
    ASSERT_TRUE(spinUntil([&] { return navigation->finishes > finishes; }));
    EXPECT_EQ(view->url(), server.url("/plain.html?via=link")) << "the allowed link loaded, the others did not";
    EXPECT_NE(std::find(urls.begin(), urls.end(), server.url("/plain.html?via=link")), urls.end());
    EXPECT_TRUE(view->canGoBack());
    EXPECT_FALSE(view->canGoForward());

    // Back, forward and reload are the app's own main-frame navigations.
    view->goBack();
    // Both conditions are awaited together, since the address and the history state need not
    // change on the same turn of the loop.
    ASSERT_TRUE(spinUntil([&] { return view->url() == server.url("/nav.html") && view->canGoForward(); }));
    // The number of actions so far is also the index of the next one: with 8 recorded, the reload
    // has to be `actions.at(8)`. Searching by address would not do, because the page's first load
    // has the same one.
    const int beforeReload = static_cast<int>(navigation->actions.size());
    view->reload();
    ASSERT_TRUE(spinUntil([&] { return static_cast<int>(navigation->actions.size()) > beforeReload; }));
    EXPECT_EQ(navigation->actions.at(beforeReload).navigationType, NavigationType::reload);
    EXPECT_TRUE(navigation->actions.at(beforeReload).targetFrame.value().isMainFrame);

    // On a page without subframes a script's navigation can only be the main frame's.
    ASSERT_TRUE(loadAndWait("/plain.html"));
    // The request comes from the script and names no frame in the test's own terms; the view must
    // still report a main-frame target for it.
    evaluate("location.href = '/plain.html?via=script'");
    ASSERT_TRUE(spinUntil([&] { return !navigation->to("via=script").empty(); }));
    EXPECT_TRUE(navigation->to("via=script").at(0).targetFrame.value().isMainFrame);
}

TEST_F(DisplayWebView, ScriptDialogsWaitForTheUIDelegate) {
    ASSERT_TRUE(loadAndWait("/dialogs.html"));
    // The timer lets this script end before `run` opens its first dialog. Called directly, `run`
    // would hold back the answer `evaluate` is waiting for until the dialogs had been answered,
    // and the test answers them only further down.
    evaluate("setTimeout(run, 0)");
    ASSERT_TRUE(spinUntil([&] { return !ui->confirms.empty(); }));
    EXPECT_EQ(ui->dialogs.at(0).message, "Proceed?");
    EXPECT_TRUE(ui->dialogs.at(0).frame.isMainFrame);
    EXPECT_EQ(ui->dialogs.at(0).frame.securityOrigin, serverOrigin());
    std::thread([c = ui->confirms.front()] { c(true); }).join();  // answered from another thread
    ASSERT_TRUE(spinUntil([&] { return !ui->prompts.empty(); }));
    EXPECT_EQ(ui->dialogs.at(1).message, "Your name?");
    EXPECT_EQ(ui->dialogs.at(1).defaultText, "nobody");
    // The text given here comes back twice: in the alert's "Hello Ada" and in `name` of the final
    // message. That ties the answer to the prompt it was meant for.
    ui->prompts.front()("Ada");
    ASSERT_TRUE(spinUntil([&] { return !ui->alerts.empty(); }));
    EXPECT_EQ(ui->dialogs.at(2).message, "Hello Ada");
    EXPECT_TRUE(handler->received.empty()) << "the page waits while the alert is open";
    ui->alerts.front()();
    ASSERT_TRUE(spinUntil([&] { return !handler->received.empty(); }));
    EXPECT_EQ(handler->received.at(0).body, nlohmann::json::parse(R"({"ok":true,"name":"Ada"})"));

    // A delegate that drops the completions gets the platform's answers.
    ui->dropCompletions = true;
    // The queues still hold the completions already used in the first round. Emptying them leaves
    // `dialogs` as the record of the second.
    ui->confirms.clear();
    ui->prompts.clear();
    ui->alerts.clear();
    evaluate("setTimeout(run, 0)");
    ASSERT_TRUE(spinUntil([&] { return handler->received.size() == 2; }));
    // A confirm without an answer counts as refused and a prompt as cancelled, which the page
    // reads as `false` and `null`. The script runs to its end, so the unanswered alert did not
    // block it either.
    EXPECT_EQ(handler->received.at(1).body, nlohmann::json::parse(R"({"ok":false,"name":null})"));
    // Two runs of three dialogs. The second three are recorded although their completions were
    // dropped.
    EXPECT_EQ(ui->dialogs.size(), 6u);
}

TEST_F(DisplayWebView, BasicLoginRetriesUntilTheRightCredential) {
    // Sends a wrong password to the first challenge and the right one to the next. Both belong to
    // a single load, which finishes once, after the second answer.
    navigation->onChallenge = [&](const AuthenticationChallenge&, AuthChallengeHandler answer) {
        const bool first = navigation->challenges.size() == 1;
        // Answered on a later turn of the loop.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* pending = static_cast<std::pair<AuthChallengeHandler, bool>*>(data);
                pending->first(AuthChallengeDisposition::useCredential,
                               Credential{"demo", pending->second ? "wrong" : "demo", CredentialPersistence::none});
                return G_SOURCE_REMOVE;
            },
            new std::pair<AuthChallengeHandler, bool>(answer, first),
            [](gpointer data) { delete static_cast<std::pair<AuthChallengeHandler, bool>*>(data); });
    };
    ASSERT_TRUE(loadAndWait("/protected/index.html"))
        << navigation->challenges.size() << " challenges, " << navigation->commits << " commits, "
        << navigation->failures << " failed loads";
    ASSERT_EQ(navigation->challenges.size(), 2u) << "a wrong password is asked again";
    const auto& challenge = navigation->challenges.at(0);
    EXPECT_EQ(challenge.method, AuthenticationMethod::httpBasic);
    EXPECT_EQ(challenge.realm, "Tarnwick demo");
    EXPECT_EQ(challenge.host, "127.0.0.1");
    EXPECT_EQ(challenge.port, server.port());
    EXPECT_EQ(challenge.protocol, "http");
    EXPECT_EQ(evaluate("document.getElementById('secret') && document.getElementById('secret').textContent").value,
              "members area");
}

TEST_F(DisplayWebView, WindowsOpenedByThePageAreRelatedViewsWithTheirOwnMessages) {
    std::shared_ptr<GtkWebView> popup;
    auto popupUI = std::make_shared<RecordingUI>();
    GtkWindow* popupWindow = GTK_WINDOW(gtk_window_new());
    // The new view is made from the configuration the engine offers and not from a fresh one. That
    // is how the popup comes to post to the opener's `twkTest` handler, which the test waits on.
    // It gets its own UI delegate, so its closing is counted apart from the opener's.
    ui->onCreate = [&](const WebViewConfiguration& offered, const NavigationAction&) -> std::shared_ptr<WebViewPort> {
        popup = std::dynamic_pointer_cast<GtkWebView>(factory->makeWebView(offered));
        popup->setUIDelegate(popupUI);
        popup->setCustomUserAgent("PopupAgent/1");
        gtk_window_set_child(popupWindow, popup->widget());
        gtk_window_present(popupWindow);
        return popup;
    };
    ASSERT_TRUE(loadAndWait("/opener.html"));
    evaluate("document.getElementById('blank').click()");
    ASSERT_TRUE(spinUntil([&] { return handler->from("popup") != nullptr; }));
    ASSERT_EQ(ui->windowRequests.size(), 1u);
    EXPECT_FALSE(ui->windowRequests.at(0).targetFrame.has_value()) << "a window request has no target frame";
    EXPECT_EQ(ui->windowRequests.at(0).request.url, server.url("/popup.html?via=link"));
    const auto newWindow = navigation->to("popup.html");
    ASSERT_FALSE(newWindow.empty()) << "the opener's policy decides the window request first";
    EXPECT_FALSE(newWindow.at(0).targetFrame.has_value());

    const auto* message = handler->from("popup");
    EXPECT_TRUE(message->frame.isMainFrame);
    EXPECT_EQ(message->webView.lock(), popup) << "the message names the window that posted it";
    EXPECT_TRUE(popup->isPopup());
    EXPECT_FALSE(view->isPopup());

    // `evaluate` asks the fixture's view, so the popup is asked directly here. The custom agent
    // was set on the popup before it loaded its page.
    const auto agent = evaluateAndWait(*popup, "navigator.userAgent");
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->value, "PopupAgent/1") << "the window has settings of its own";

    // No completion is passed and none is awaited: the script closes the window it runs in. The
    // delegate's `closes` is the sign that it worked.
    popup->evaluateJavaScript("closeMe()");
    ASSERT_TRUE(spinUntil([&] { return popupUI->closes == 1; }));
    gtk_window_destroy(popupWindow);
}

// The views the app makes (not a page's windows) share one web process,
// whatever site each shows and whenever it is made: the engine gives a view's
// first load of another site a process of its own once the process it would
// share has shown a page, which is the order both at launch and in use.
TEST_F(DisplayWebView, TheAppsViewsShareOneWebProcessWhateverTheirSitesAndOrder) {
    struct Case {
        const char* name;
        const char* firstHost;
        const char* secondHost;
        bool secondMadeBeforeTheFirstLoads;
    };
    // The same server is reached under two host names, which makes two sites of it. The second
    // case swaps the hosts and also makes the second view early, so neither the order of making
    // the views nor which site comes first decides the result.
    for (const Case& c :
         {Case{"made after the first page loaded", "127.0.0.1", "localhost", false},
          Case{"made before the first page loaded, loading after it", "localhost", "127.0.0.1", true}}) {
        SCOPED_TRACE(c.name);
        // The fixture's view is the first one the factory made for this case.
        view.reset();
        // New recorders for each case, so that the finishes and terminations below start from zero
        // and belong to the views made in this round.
        navigation = std::make_shared<RecordingNavigation>();
        view = factory->makeGtkWebView(configuration);
        view->setNavigationDelegate(navigation);
        std::shared_ptr<GtkWebView> second;
        auto secondNavigation = std::make_shared<RecordingNavigation>();
        const auto makeSecond = [&] {
            second = factory->makeGtkWebView(WebViewConfiguration{});
            second->setNavigationDelegate(secondNavigation);
        };
        if (c.secondMadeBeforeTheFirstLoads) makeSecond();
        view->load(UrlRequest{.url = server.url("/plain.html", c.firstHost)});
        ASSERT_TRUE(spinUntil([&] { return navigation->finishes == 1; }));
        // In the first case the second view is made only here, after a page has been shown; in the
        // other it exists already and merely loads now.
        if (!second) makeSecond();
        second->load(UrlRequest{.url = server.url("/plain.html", c.secondHost)});
        ASSERT_TRUE(spinUntil([&] { return secondNavigation->finishes == 1; }));

        // Sharing is shown by its effect. The first view's process is ended, and both delegates
        // have to hear of it; a second view with a process of its own would go on undisturbed and
        // report nothing.
        webkit_web_view_terminate_web_process(view->webKitView());
        EXPECT_TRUE(spinUntil([&] { return navigation->terminations == 1; }));
        EXPECT_TRUE(spinUntil([&] { return secondNavigation->terminations == 1; }))
            << "the second view got a web process of its own";
    }
}

TEST_F(DisplayWebView, TheEngineAgentIsWhatThePageReads) {
    // Read before a page has been loaded, so the view must know the engine's agent without asking
    // a page for it.
    const auto known = view->engineUserAgent();
    ASSERT_TRUE(known);
    ASSERT_TRUE(loadAndWait("/plain.html"));
    EXPECT_EQ(evaluate("navigator.userAgent").value, *known);
    // A custom agent does not change what the engine's own is.
    view->setCustomUserAgent("TwkAgent/1.0");
    EXPECT_EQ(view->engineUserAgent(), known);
}

TEST_F(DisplayWebView, UserAgentCookiesAndSnapshot) {
    view->setCustomUserAgent("TwkAgent/1.0");
    ASSERT_TRUE(loadAndWait("/files/set-cookie"));
    EXPECT_EQ(view->customUserAgent(), "TwkAgent/1.0");
    EXPECT_EQ(evaluate("navigator.userAgent").value, "TwkAgent/1.0");
    // An empty agent hands the page back to the engine's own, as the next load shows, yet
    // `customUserAgent` returns the empty string and not "none". A caller can thus tell that it
    // was set.
    view->setCustomUserAgent(std::string());
    EXPECT_EQ(view->customUserAgent(), std::string()) << "an empty agent is kept apart from none";
    ASSERT_TRUE(loadAndWait("/plain.html"));
    const auto engineAgent = evaluate("navigator.userAgent").value.value_or("");
    EXPECT_NE(engineAgent, "");
    EXPECT_NE(engineAgent, "TwkAgent/1.0");

    // Two questions are asked at once and their answers awaited together. The same cookie has to
    // turn up for an address below /files and stay away for one outside it.
    HeldAnswer<std::vector<WebCookie>> filesCookies, rootCookies;
    view->cookies(server.url("/files/needs-cookie"), filesCookies.callback());
    view->cookies(server.url("/plain.html"), rootCookies.callback());
    ASSERT_TRUE(spinUntil([&] { return filesCookies.has_value() && rootCookies.has_value(); }));
    const auto forFiles = filesCookies.get(), forRoot = rootCookies.get();
    ASSERT_EQ(forFiles->size(), 1u);
    EXPECT_EQ(forFiles->at(0).name, "session");
    EXPECT_EQ(forFiles->at(0).value, "granted");
    EXPECT_EQ(forFiles->at(0).path, "/files");
    EXPECT_EQ(forFiles->at(0).domain, "127.0.0.1");
    EXPECT_TRUE(forRoot->empty()) << "the cookie's path is /files";

    ASSERT_TRUE(loadAndWait("/colour.html"));
    const auto file = server.root() / "snapshot.png";
    // Two failures are told apart: an empty `saved` means that no answer came in time, a false one
    // that the view answered but could not save.
    const auto saved = answerOf<bool>([&](std::function<void(bool)> answer) { view->saveSnapshotPng(file, answer); });
    ASSERT_TRUE(saved) << "no snapshot within 20 s";
    ASSERT_TRUE(*saved);
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_filename(file.c_str(), &error);
    ASSERT_NE(texture, nullptr) << (error ? error->message : "");
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    // Four bytes to a pixel and `width * 4` to a row, with no padding between rows, so the loop
    // below can step through the buffer by fours: a 400 x 300 image takes 480000 bytes.
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
    g_object_unref(texture);
    int red = 0, blue = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Memory order B, G, R, A.
        const int b = pixels[i], g = pixels[i + 1], r = pixels[i + 2];
        // The margins allow for small shifts in colour. The background's 208, 16, 16 passes the
        // first test and the box's 16, 48, 224 the second; no pixel can pass both, since one needs
        // red above 180 and the other red below 60.
        red += r > 180 && g < 60 && b < 60;
        blue += b > 180 && r < 60 && g < 90;
    }
    EXPECT_GT(red, width * height / 4) << "the page's background is in the snapshot";
    EXPECT_GT(blue, 100 * 100) << "and so is its box";
}

TEST_F(DisplayWebView, CaptureRequestsAskTheUIDelegate) {
    ASSERT_TRUE(loadAndWait("/capture.html"));
    struct Case {
        const char* constraints;
        std::optional<PermissionDecision> answer;
        MediaCaptureType type;
        bool granted;
    };
    const Case cases[] = {
        {"{video: true}", PermissionDecision::grant, MediaCaptureType::camera, true},
        {"{audio: true, video: true}", PermissionDecision::deny, MediaCaptureType::cameraAndMicrophone, false},
        // Linux has no system prompt: asking again is a denial, and so is no answer.
        {"{audio: true}", PermissionDecision::prompt, MediaCaptureType::microphone, false},
        {"{audio: true}", std::nullopt, MediaCaptureType::microphone, false},
    };
    for (const auto& c : cases) {
        // Cleared before the script runs. Otherwise the wait would be met at once by the message
        // of the case before, and the capture count would grow from case to case.
        handler->received.clear();
        ui->captures.clear();
        ui->captureAnswer = c.answer;
        evaluate(std::string("capture(") + c.constraints + ")");
        ASSERT_TRUE(spinUntil([&] { return handler->from("capture") != nullptr; })) << c.constraints;
        // The default is the opposite of what the case expects, so a message without `granted`
        // fails the check and can't pass as a refusal.
        EXPECT_EQ(handler->from("capture")->body.value("granted", !c.granted), c.granted) << c.constraints;
        ASSERT_EQ(ui->captures.size(), 1u) << c.constraints;
        EXPECT_EQ(ui->captures[0].first, c.type) << c.constraints;
        EXPECT_EQ(ui->captures[0].second, serverOrigin()) << c.constraints;
    }
}

TEST_F(DisplayWebView, AFailedLoadCommitsNothingAndDoesNotFinish) {
    ASSERT_TRUE(loadAndWait("/plain.html"));
    EXPECT_EQ(navigation->commits, 1);
    EXPECT_EQ(navigation->finishes, 1);
    // The engine reports the end of a failed load too (after its failure).
    bool ended = false;
    // Listens to the engine's view directly, because the delegate is not told of a finish after a
    // failure and the test needs to know when the load is over. Without that it could count the
    // finishes too early and miss a wrong one.
    g_signal_connect(view->webKitView(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                         if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                     }),
                     &ended);
    EXPECT_FALSE(view->lastLoadFailure().has_value());
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(closedPort()) + "/unreachable";
    view->load(UrlRequest{.url = unreachable});
    const bool endedInTime = spinUntil([&] { return ended; });
    // `ended` lives on this function's stack. The signal is disconnected before the ASSERT, which
    // may return, so that no later load writes to it.
    g_signal_handlers_disconnect_by_data(view->webKitView(), &ended);
    ASSERT_TRUE(endedInTime);
    EXPECT_EQ(navigation->commits, 1);
    EXPECT_EQ(navigation->finishes, 1) << "no didFinish for a load that failed";
    EXPECT_EQ(evaluate("document.title").value, "plain") << "the page stays as it was";
    // Where and why, as the engine words it, for the delegate to tell.
    const auto failure = view->lastLoadFailure();
    // Before this load the value was empty, so what is read here belongs to the refused
    // connection.
    ASSERT_TRUE(failure.has_value()) << "the failure is not told";
    EXPECT_EQ(failure->url, unreachable);
    EXPECT_NE(failure->reason.find("refused"), std::string::npos) << failure->reason;
}

// What the app binds a reply to: the document. The page changing its own
// address keeps it; every commit, a reload included, is a new one. The
// address of a load is the view's from its start; a first load that fails
// leaves none.
TEST_F(DisplayWebView, OnlyACommitStartsANewDocument) {
    // Nothing listens on the port, so the connection is refused and the load fails before it
    // commits a document.
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(closedPort()) + "/unreachable";
    EXPECT_EQ(view->documentNumber(), 0u);
    view->load(UrlRequest{.url = unreachable});
    EXPECT_EQ(view->url(), unreachable) << "the address is the load's from its start";
    ASSERT_TRUE(spinUntil([&] { return navigation->failures == 1; }));
    EXPECT_EQ(view->url(), std::nullopt) << "a first load that failed leaves no address";
    EXPECT_EQ(view->documentNumber(), 0u);

    ASSERT_TRUE(loadAndWait("/plain.html"));
    const auto first = view->documentNumber();
    EXPECT_NE(first, 0u);
    struct Change {
        const char* script;
        std::string url;
    };
    // The steps build on one another and have to run in this order. The hash adds a history entry,
    // `pushState` adds a second, and `replaceState` rewrites that second one; going back therefore
    // skips the pushed address and lands on `#part`.
    const Change sameDocument[] = {
        {"location.hash = 'part'", server.url("/plain.html#part")},
        {"history.pushState({}, '', '/pushed?x=1')", server.url("/pushed?x=1")},
        {"history.replaceState({}, '', '/replaced')", server.url("/replaced")},
        {"history.back()", server.url("/plain.html#part")},
    };
    for (const auto& change : sameDocument) {
        evaluate(std::string(change.script) + "; 0");
        // The address reaches the view after the script has run, so it is awaited. The document
        // number is read once the change is known to have arrived, when a wrong increase would
        // show.
        EXPECT_TRUE(spinUntil([&] { return view->url() == change.url; })) << change.script << ": " << *view->url();
        EXPECT_EQ(view->documentNumber(), first) << change.script;
    }
    EXPECT_EQ(navigation->commits, 1);

    const int finishes = navigation->finishes;
    view->reload();
    // The number grows with the commit, which comes before the finish, so after this wait the
    // reload has had its effect.
    ASSERT_TRUE(spinUntil([&] { return navigation->finishes > finishes; }));
    EXPECT_GT(view->documentNumber(), first) << "a reload is a new document";
}

TEST_F(DisplayWebView, PrintsThePageToPdf) {
    ASSERT_TRUE(loadAndWait("/plain.html"));
    const auto file = server.root() / "page.pdf";
    // The outer optional is empty when no answer came within the limit; the inner one holds an
    // error message and is empty when printing worked. Hence the check for an answer first and for
    // "no error" second.
    const auto done = answerOf<std::optional<std::string>>(
        [&](std::function<void(std::optional<std::string>)> answer) { view->printToPdf(file, answer); }, 30);
    ASSERT_TRUE(done) << "not printed within 30 s";
    EXPECT_EQ(*done, std::nullopt);
    std::ifstream in(file, std::ios::binary);
    // A PDF file starts with these four characters. If the file is absent or shorter, `head` keeps
    // zero bytes and the comparison fails.
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
}

// The print operations alive: the engine's class is given a construction
// step of the test's own that counts each one and watches it go.
int livePrintOperations = 0;
// Holds the engine's own construction step and also shows that the exchange has been made.
void (*printOperationConstructed)(GObject*) = nullptr;
void countPrintOperations() {
    // Doing it twice would store the test's step as the engine's, and that step would then call
    // itself without end.
    if (printOperationConstructed) return;
    // The reference to the class is kept for the rest of the run, so the changed class is not
    // unloaded and made anew without the counter.
    auto* klass = static_cast<GObjectClass*>(g_type_class_ref(WEBKIT_TYPE_PRINT_OPERATION));
    printOperationConstructed = klass->constructed;
    // The engine's step runs first, as its objects expect, and then the object is counted. The
    // weak reference does not keep the operation alive: its callback runs when the operation is
    // disposed of and takes the count down again.
    klass->constructed = +[](GObject* object) {
        if (printOperationConstructed) printOperationConstructed(object);
        ++livePrintOperations;
        g_object_weak_ref(
            object, +[](gpointer, GObject*) { --livePrintOperations; }, nullptr);
    };
}

// The print dialog answered with Cancel prints nothing, and its operation
// goes with it (the engine says "finished" only after a print).
TEST_F(DisplayWebView, APrintDialogCancelledLeavesNoPrintOperationBehind) {
    countPrintOperations();
    ASSERT_TRUE(loadAndWait("/plain.html"));
    // Compared with a count taken now, not with zero, so an operation still alive from before
    // doesn't affect the result.
    const int before = livePrintOperations;
    int whileUp = -1;
    // `print` returns only after the dialog is answered, so the answer has to come from a timer
    // that runs in the dialog's own loop. It looks every 50 ms until a visible dialog is among the
    // windows.
    const guint answer = g_timeout_add(
        50,
        +[](gpointer data) -> gboolean {
            // Goes through the toplevel windows and skips those that are no dialog, such as the
            // suite's own window. The list hands out a reference with each item, which is given
            // back at once.
            GListModel* windows = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
                auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
                g_object_unref(window);  // the list keeps it
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                if (!GTK_IS_DIALOG(window) || !gtk_widget_get_visible(GTK_WIDGET(window))) continue;
                *static_cast<int*>(data) = livePrintOperations;
                // Sent after the count has been stored, since Cancel may release the operation
                // that the test wants to have seen alive.
                gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
                G_GNUC_END_IGNORE_DEPRECATIONS
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        &whileUp);
    view->print(nullptr);  // returns once the dialog is answered
    // A negative `whileUp` means the timer found no dialog and is still running with a pointer to
    // this local, so it is removed before the function ends. In the other case it removed itself,
    // and its number must not be used again.
    if (whileUp < 0) g_source_remove(answer);
    ASSERT_EQ(whileUp, before + 1) << "no print dialog came up, or no operation was counted";
    // The operation may be released on a later turn of the loop, so the test waits up to 5 seconds
    // for the count to fall back.
    EXPECT_TRUE(spinUntil([&] { return livePrintOperations == before; }, 5))
        << livePrintOperations - before << " print operation(s) left";
}

}  // namespace

// A web process that ends while the view's first document is on its way
// (a crash as it starts to draw) leaves the view the load's address, so that
// loading the page again, as the app does after a process's end, shows it.
TEST_F(DisplayWebView, AFirstLoadLostWithItsWebProcessIsLoadedAgainByAReload) {
    // The process is up before the load starts: one killed while it starts
    // takes the whole program down in the engine.
    evaluate("1");
    // The server holds the answer back for 1500 ms. That leaves time to find the web process and
    // end it while the load is under way and no document has been committed.
    const std::string slow = server.url("/files/slow?ms=1500");
    bool started = false;
    // Tells when the engine has begun the load. The test has to wait for this, so that the process
    // is ended during the load and not before it.
    g_signal_connect(view->webKitView(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                         if (e == WEBKIT_LOAD_STARTED) *static_cast<bool*>(d) = true;
                     }),
                     &started);
    view->load(UrlRequest{.url = slow});
    const bool startedInTime = spinUntil([&] { return started; });
    // Disconnected before the ASSERT can return, since the callback writes to a local variable.
    g_signal_handlers_disconnect_by_data(view->webKitView(), &started);
    ASSERT_TRUE(startedInTime);
    std::vector<pid_t> processes;
    // The list is taken again on each turn until it has an entry, and the last one taken is the
    // list used below.
    ASSERT_TRUE(spinUntil([&] { return !(processes = twk::test_support::webProcessesUnder(getpid())).empty(); }));
    // Views of the tests before may have left processes of their own: the
    // test ends every one.
    for (pid_t pid : processes) ASSERT_EQ(kill(pid, SIGKILL), 0);
    // The signal is sent at once, but the delegate hears of the end through the main loop, so it
    // is awaited before the state is checked.
    ASSERT_TRUE(spinUntil([&] { return navigation->terminations == 1; }));
    EXPECT_EQ(navigation->commits, 0);
    EXPECT_EQ(view->url(), slow) << "the lost load's address stays the view's";
    // No document was committed, so the history has no page to reload. The view has to go back to
    // the address it kept from the lost load.
    view->reload();
    ASSERT_TRUE(spinUntil([&] { return navigation->finishes == 1; }));
    EXPECT_EQ(view->url(), slow);
    // Still the one from the kill: the reload ran in a new process that stayed up.
    EXPECT_EQ(navigation->terminations, 1);
}
