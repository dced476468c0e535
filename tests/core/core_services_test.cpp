/*
 * Exercises the core's static state, its notifications, script replies to the main web view, text
 * escaping, the module registry and icon lookup against a headless platform. The state outlives a
 * single test, so the fixture resets it before and after each of its tests. Posts reach observers
 * inside the triggering call, whereas replies wait on the virtual main queue until runUntilIdle
 * drains it. A test therefore installs its observers or web view first, calls the core, drains the
 * queue when it expects a reply, and then reads what was recorded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/TarnwickBridge.h"
#include "core/TarnwickCore.h"
#include "core/TarnwickIcons.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/RecordingWebView.h"

using namespace twk::core;
using twk::platform::Notification;
using twk::platform::ScriptCompletion;
using twk::platform::ScriptResult;
using twk::platform::headless::HeadlessPlatform;
using Event = TarnwickCore::ApplicationDelegatesEvent;

namespace {

// Records each evaluated script and whether it ran on the main thread; answers
// with `error` when set.
class RecordingWebView final : public twk::platform::headless::RecordingWebView {
public:
    // The queue is held by reference and must outlive the view.
    explicit RecordingWebView(twk::platform::headless::VirtualMainQueue& queue) : queue_(queue) {}

    // The completion is queued, not called inline, so the caller gets its answer in a later queue
    // step. The result is captured by value, which fixes the outcome at evaluation time even if
    // `error` changes afterwards.
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override {
        scripts.push_back(script);
        onMainThread.push_back(queue_.isMainThread());
        if (completion) {
            ScriptResult result;
            result.error = error;
            queue_.async([completion, result] { completion(result); });
        }
    }
    // Entry i here and entry i of onMainThread describe the same evaluation.
    std::vector<std::string> scripts;
    std::vector<bool> onMainThread;
    std::optional<std::string> error;

private:
    twk::platform::headless::VirtualMainQueue& queue_;
};

class CoreServices : public ::testing::Test {
protected:
    void SetUp() override { TarnwickCore::resetForTesting(); }
    // GoogleTest calls TearDown before destroying the fixture's members, so the core lets go of a
    // web view while the queue it refers to still exists.
    void TearDown() override { TarnwickCore::resetForTesting(); }

    // Records every post of `name`; read back with posts(i), i in order of observe calls.
    void observe(const char* name) {
        // The observer and the fixture share ownership of this vector, so the lambda's target
        // stays valid when observed_ grows and reallocates.
        auto received = std::make_shared<std::vector<Notification>>();
        platform.notifications->addObserver(name, [received](const Notification& n) { received->push_back(n); });
        observed_.push_back(received);
    }
    // The index counts observe calls only; an observer added directly on platform.notifications
    // has none. With no matching observe call, at() throws std::out_of_range.
    const std::vector<Notification>& posts(std::size_t observer = 0) const { return *observed_.at(observer); }

    // The core shares ownership of the view, and the returned pointer keeps the concrete type so
    // that a test can read the scripts or set `error`.
    std::shared_ptr<RecordingWebView> installWebView() {
        auto view = std::make_shared<RecordingWebView>(*platform.queue);
        TarnwickCore::webView = view;
        return view;
    }

    HeadlessPlatform platform;
    std::vector<std::shared_ptr<std::vector<Notification>>> observed_;
};

TEST_F(CoreServices, LaunchValuesAndResetForTesting) {
    EXPECT_TRUE(TarnwickCore::funFirstCallWhenAppStarted);
    EXPECT_TRUE(TarnwickCore::httpAuthenticationComplete());
    EXPECT_FALSE(TarnwickCore::webView);
    EXPECT_FALSE(TarnwickCore::openUrl);

    // Each value is moved away from its launch state first; otherwise the checks after the reset
    // would pass even if it did nothing.
    TarnwickCore::funFirstCallWhenAppStarted = false;
    TarnwickCore::setHttpAuthenticationComplete(false);
    TarnwickCore::webView = std::make_shared<RecordingWebView>(*platform.queue);
    TarnwickCore::viewController = std::make_shared<int>(1);
    TarnwickCore::application = std::make_shared<int>(2);
    TarnwickCore::launchOptions = nlohmann::json{{"url", "x"}};
    TarnwickCore::deviceToken = std::vector<std::uint8_t>{1, 2};
    TarnwickCore::unNotificationResponse = nlohmann::json::object();
    TarnwickCore::openUrl = "https://example.com/";
    TarnwickCore::bannerAdView = std::make_shared<int>(3);
    TarnwickBridge::shared().registerModule(std::make_shared<int>(4));

    // Observing starts after the flag was set to false above, so that write's post is not
    // recorded. The reset then turns the flag from false back to true, which makes the empty list
    // below meaningful.
    observe(NotificationNames::httpAuthenticationCompleteChanged);
    TarnwickCore::resetForTesting();

    EXPECT_TRUE(TarnwickCore::funFirstCallWhenAppStarted);
    EXPECT_TRUE(TarnwickCore::httpAuthenticationComplete());
    EXPECT_FALSE(TarnwickCore::webView || TarnwickCore::viewController || TarnwickCore::application ||
                 TarnwickCore::bannerAdView);
    EXPECT_FALSE(TarnwickCore::launchOptions || TarnwickCore::deviceToken || TarnwickCore::unNotificationResponse ||
                 TarnwickCore::openUrl);
    EXPECT_EQ(TarnwickBridge::shared().moduleCount(), 0u);
    EXPECT_TRUE(posts().empty()) << "a reset posts nothing";
}

TEST_F(CoreServices, EveryWriteOfTheLoginFlagPostsAChangeNotice) {
    observe(NotificationNames::httpAuthenticationCompleteChanged);
    TarnwickCore::setHttpAuthenticationComplete(false);
    // An ASSERT stops the test here, because indexing posts()[0] on an empty vector would be
    // undefined behaviour.
    ASSERT_EQ(posts().size(), 1u) << "posted synchronously";
    EXPECT_FALSE(TarnwickCore::httpAuthenticationComplete());
    EXPECT_EQ(posts()[0].userInfo, (nlohmann::json{{"value", false}}));
    TarnwickCore::setHttpAuthenticationComplete(true);
    // This write leaves the value unchanged yet still posts: one notice for false and two for true
    // make three, and index 2 is the repeated write.
    TarnwickCore::setHttpAuthenticationComplete(true);
    ASSERT_EQ(posts().size(), 3u);
    EXPECT_EQ(posts()[2].userInfo, (nlohmann::json{{"value", true}}));
}

// A module handling the event reads the data the delegate stored just before;
// the post is over before notifyApplicationDelegates returns.
TEST_F(CoreServices, ApplicationEventsArePostedSynchronouslyWithTheirRawText) {
    std::vector<std::pair<std::string, std::optional<std::vector<std::uint8_t>>>> seen;
    // The token is read during delivery, which shows what a module would see at that moment. The
    // lambda refers to the local `seen`, so this event must not be posted once the test body has
    // ended.
    platform.notifications->addObserver(NotificationNames::applicationDelegates, [&](const Notification& n) {
        seen.emplace_back(n.userInfo.value("event", ""), TarnwickCore::deviceToken);
    });
    const std::vector<std::pair<Event, std::string>> events = {
        {Event::applicationDidFinishLaunchingWithOptions, "applicationDidFinishLaunchingWithOptions"},
        {Event::applicationDidRegisterForRemoteNotificationsWithDeviceToken,
         "applicationDidRegisterForRemoteNotificationsWithDeviceToken"},
        {Event::applicationDidFailToRegisterForRemoteNotificationsWithError,
         "applicationDidFailToRegisterForRemoteNotificationsWithError"},
        {Event::applicationDidBecomeActive, "applicationDidBecomeActive"},
        {Event::userNotificationCenter, "userNotificationCenter"},
    };
    // Serves as both a distinct token and the number of earlier events. For the third event it is
    // 2, so the token is {2} and `seen` must hold 3 entries.
    std::uint8_t byte = 0;
    for (const auto& [event, raw] : events) {
        SCOPED_TRACE(raw);
        TarnwickCore::deviceToken = std::vector<std::uint8_t>{byte};
        TarnwickCore::notifyApplicationDelegates(event);
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(byte) + 1);
        EXPECT_EQ(seen.back().first, raw);
        EXPECT_EQ(seen.back().second, std::vector<std::uint8_t>{byte});
        // Checks the reverse mapping too, so the raw text and the enum value must round-trip.
        EXPECT_EQ(fromRawValue<Event>(raw), event);
        ++byte;
    }
    // Nothing was left on the main queue, so delivery did not depend on a later drain.
    EXPECT_EQ(platform.queue->pendingCount(), 0u);
}

TEST_F(CoreServices, OpenUrlIsKeptBeforeItIsPosted) {
    std::optional<std::string> keptWhenPosted;
    observe(NotificationNames::openUrl);
    // This second observer samples the stored URL while the post is running; checking it only
    // after the call could not tell which came first.
    platform.notifications->addObserver(NotificationNames::openUrl,
                                        [&](const Notification&) { keptWhenPosted = TarnwickCore::openUrl; });
    TarnwickCore::notifyOpenUrl("https://example.com/a?b=c");
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].userInfo, (nlohmann::json{{"openUrl", "https://example.com/a?b=c"}}));
    // An empty optional never equals a string, so this also fails if the observer did not run.
    EXPECT_EQ(keptWhenPosted, "https://example.com/a?b=c");
    EXPECT_EQ(TarnwickCore::openUrl, "https://example.com/a?b=c") << "kept for a root view shown later";
}

TEST_F(CoreServices, UnknownPageActionsGoWholeToTheModules) {
    observe(NotificationNames::tarnwickInterface);
    // Comparing the whole body, nested array included, shows that unrecognised keys are neither
    // dropped nor rewritten.
    const nlohmann::json body = {{"action", "saveBiometricSecret"}, {"secret", "s3"}, {"extra", {1, 2}}};
    TarnwickCore::notifyJSInterfaceCall(body);
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].userInfo, body);
}

TEST_F(CoreServices, CalendarLinksArePostedAndLogged) {
    observe(NotificationNames::webviewNavigation);
    TarnwickCore::notifyWebviewNavigation("https://example.com/event.ics");
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].userInfo, (nlohmann::json{{"url", "https://example.com/event.ics"}}));
    EXPECT_EQ(platform.console->lines(),
              std::vector<std::string>{"Calendar link handed to the core: https://example.com/event.ics"});

    platform.console->clear();
    // The link is 528 characters long, far above the 260 limit checked below, so the logged line
    // must have been shortened as well as stripped of its newline.
    TarnwickCore::notifyWebviewNavigation("data:text/calendar,BEGIN\nEND" + std::string(500, 'x'));
    ASSERT_EQ(platform.console->lines().size(), 1u);
    const auto line = platform.console->lines()[0];
    EXPECT_EQ(line.find('\n'), std::string::npos) << "a page's text cannot add console lines";
    EXPECT_LT(line.size(), 260u);
}

TEST_F(CoreServices, StringifyIsCompactUnlessPretty) {
    // The double braces around "c" matter: {"c", 2.5} alone would become a JSON array, while a
    // list holding that pair becomes an object.
    const nlohmann::json value = {{"a", {1, true, nullptr, "x y"}}, {"b", {{"c", 2.5}}}};
    EXPECT_EQ(TarnwickCore::stringify(value, false), R"({"a":[1,true,null,"x y"],"b":{"c":2.5}})");
    EXPECT_EQ(TarnwickCore::stringify(value, true),
              "{\n  \"a\": [\n    1,\n    true,\n    null,\n    \"x y\"\n  ],\n  \"b\": {\n    \"c\": 2.5\n  }\n}");
    // Text that is not UTF-8 is written with replacement characters, never thrown at the caller.
    EXPECT_EQ(TarnwickCore::stringify(nlohmann::json{{"v", std::string("a\xff")}}, false), "{\"v\":\"a\xEF\xBF\xBD\"}");
}

TEST(Escaped, MakesTextSafeInsideEitherQuote) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text", "plain text"},
        {R"(back\slash)", R"(back\\slash)"},
        {R"(say "hi")", R"(say \"hi\")"},
        {"it's", R"(it\'s)"},
        {"line\nbreak\r\n", R"(line\nbreak\r\n)"},
        {"tab\there", R"(tab\there)"},
        {std::string("nul\0"
                     "1",
                     5),
         R"(nul\u00001)"},
        {"bell\x07 del\x7F", R"(bell\u0007 del\u007F)"},
        {"sep\xE2\x80\xA8par\xE2\x80\xA9", R"(sep\u2028par\u2029)"},
        {"</script><script>alert(1)</script>", R"(<\/script><script>alert(1)<\/script>)"},
        {"a < b / c", "a < b / c"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"\xE2\x80", "\xE2\x80"},
        {"", ""},
    };
    // Other UTF-8 text passes through unchanged, and so does "\xE2\x80", the first two bytes of a
    // line separator: the match needs all three bytes and must cope with input ending early.
    for (const auto& [input, output] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(escaped(input), output);
    }
}

TEST_F(CoreServices, RepliesHopToTheMainQueueAndCallThePageFunction) {
    auto view = installWebView();
    TarnwickCore::sendDataToWebView({{"type", "CLIPBOARD_CONTENT"}, {"value", nullptr}});
    // The hop happens even though the caller is already on the main thread, so callers can rely on
    // one order of events.
    EXPECT_TRUE(view->scripts.empty()) << "never evaluated inside the call";
    platform.runUntilIdle();
    ASSERT_EQ(view->scripts.size(), 1u);
    // The && guard makes the script do nothing when the page has not defined the function, since
    // reading a missing property of window gives undefined instead of throwing.
    EXPECT_EQ(view->scripts[0],
              R"(window.tarnwickReceive && window.tarnwickReceive({"type":"CLIPBOARD_CONTENT","value":null}))");
    EXPECT_TRUE(view->onMainThread[0]);
}

TEST_F(CoreServices, RepliesFromAWorkerThreadRunOnTheMainThread) {
    auto view = installWebView();
    std::thread worker([] { TarnwickCore::sendDataToWebView({{"type", "fromWorker"}}); });
    // Joining first guarantees the reply is queued before the drain; otherwise runUntilIdle could
    // finish too early.
    worker.join();
    EXPECT_TRUE(view->scripts.empty());
    platform.runUntilIdle();
    ASSERT_EQ(view->scripts.size(), 1u);
    EXPECT_TRUE(view->onMainThread[0]);
    EXPECT_NE(view->scripts[0].find(R"({"type":"fromWorker"})"), std::string::npos);
}

// Page-supplied text inside a reply stays data: it cannot close a script
// element or end the expression, and the page receives it unchanged.
TEST_F(CoreServices, ReplyTextCannotBreakOutOfTheScript) {
    auto view = installWebView();
    // Combines a closing script tag, both Unicode line separators and a quote, bracket and comment
    // sequence that would end a JavaScript string or call if left raw.
    const std::string hostile = "</script><script>alert(1)</script>\xE2\x80\xA8\xE2\x80\xA9\")'; x(//";
    // The key "k</" checks that object keys are escaped as well as values.
    const nlohmann::json reply = {{"type", "echo"}, {"value", hostile}, {"k</", "v"}};
    TarnwickCore::sendDataToWebView(reply);
    platform.runUntilIdle();
    ASSERT_EQ(view->scripts.size(), 1u);
    const std::string& script = view->scripts[0];
    EXPECT_EQ(script.find("</"), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA9"), std::string::npos);

    const std::string prefix = "window.tarnwickReceive && window.tarnwickReceive(";
    // rfind from position 0 is a starts-with test. With the final ')' check it guarantees that the
    // length computed below cannot underflow.
    ASSERT_EQ(script.rfind(prefix, 0), 0u);
    ASSERT_EQ(script.back(), ')');
    const auto argument = script.substr(prefix.size(), script.size() - prefix.size() - 1);
    EXPECT_EQ(nlohmann::json::parse(argument), reply) << "the argument is JSON of the very reply";
}

TEST_F(CoreServices, ReplyWithoutAWebViewOrWithAFailingPageIsLogged) {
    TarnwickCore::sendDataToWebView({{"type", "lost"}});
    platform.runUntilIdle();
    EXPECT_EQ(platform.console->lines(),
              std::vector<std::string>{"sendDataToWebView: no main web view, reply dropped"});

    platform.console->clear();
    auto view = installWebView();
    // Set before the drain, because the view reads it at evaluation. One runUntilIdle must run
    // both the evaluation and the completion it queues, or the failure would not be logged yet.
    view->error = "ReferenceError: boom";
    TarnwickCore::sendDataToWebView({{"type", "x"}});
    platform.runUntilIdle();
    EXPECT_EQ(platform.console->lines(),
              std::vector<std::string>{"sendDataToWebView: the page's reply function failed: ReferenceError: boom"});
}

TEST_F(CoreServices, RegisteredModulesLiveForTheProcess) {
    struct Module {
        int id;
    };
    // A weak pointer observes the module's lifetime without extending it, and the inner scope
    // drops the test's own reference.
    std::weak_ptr<Module> watch;
    {
        auto module = std::make_shared<Module>(Module{7});
        watch = module;
        TarnwickBridge::shared().registerModule(module);
    }
    ASSERT_FALSE(watch.expired()) << "the registry holds the only reference";
    EXPECT_TRUE(TarnwickBridge::shared().isRegistered(watch.lock().get()));
    // A null module is ignored, so the count below stays at 1.
    TarnwickBridge::shared().registerModule(nullptr);
    EXPECT_EQ(TarnwickBridge::shared().moduleCount(), 1u);
    TarnwickCore::resetForTesting();
    EXPECT_TRUE(watch.expired());
}

TEST_F(CoreServices, IconsComeFromTheIconPort) {
    // Colour components run from 0 to 1 and appear in the source as two hex digits each, in red,
    // green, blue, alpha order: {1, 0, 0, 1} gives FF0000FF.
    const auto image = TarnwickIcons::imageForIconIdentifier("fas fa-times", 25, {1, 0, 0, 1});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->source, "icon:fas fa-times@25#FF0000FF");
    EXPECT_EQ(platform.icons->requests, std::vector<std::string>{"fas fa-times"});
    EXPECT_FALSE(TarnwickIcons::imageForIconIdentifier("unknown", 25, {}));

    // This is a copy, so clearing its icon port takes effect only once it is installed. Lookup
    // must then return no image, even for a name that resolved above.
    auto withoutIcons = twk::platform::services();
    withoutIcons.icons = nullptr;  // its stand-in
    twk::platform::installServices(withoutIcons);
    EXPECT_FALSE(TarnwickIcons::imageForIconIdentifier("fas fa-times", 25, {}));
}

}  // namespace
