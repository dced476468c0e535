/*
 * Drives the app delegate and the free functions beside it with payloads, links and platform
 * events, and checks what comes out: notices in the notification center, stored answers, console
 * lines and calls to the fake platform. The fixture observes the center and gives the delegate a
 * callback, so a handler's effects end up in its lists while the test calls the handler directly
 * or through the platform. Static fields of TarnwickCore are shared state as well: the delegate
 * writes the response, the link and the device token there, and observers read them when the
 * notice arrives. Loops that compare the recorded lists clear them before each case.
 */
#include "AppDelegate.h"

#include "TwkSchemeHandler.h"
#include "app/CoreFixture.h"
#include "core/TarnwickCore.h"

namespace twk::app::testing {
namespace {

using nlohmann::json;
using platform::NotificationContent;

// Records what the delegate reports on two channels: notices through the center and answered
// notifications through the callback given to its constructor. The tests compare whole lists, so
// an extra notice fails them just as a missing one does.
class Delegate : public CoreTest {
protected:
    // The observers are added in the constructor body, after the member initialisers have run, so
    // the lists they append to exist before a first notice can arrive.
    Delegate() {
        opened = platform::notificationCenter().addObserver(
            core::NotificationNames::openUrl,
            [this](const platform::Notification& note) { openedUrls.push_back(note.userInfo["openUrl"]); });
        events = platform::notificationCenter().addObserver(
            core::NotificationNames::applicationDelegates, [this](const platform::Notification& note) {
                // Names are kept in order of arrival and with repeats, so a test can check both
                // how often and in what order events were reported.
                eventNames.push_back(note.userInfo["event"]);
                // The data of an event is stored before it is reported.
                if (note.userInfo["event"] == "userNotificationCenter")
                    responseSeen = core::TarnwickCore::unNotificationResponse.has_value();
            });
    }
    // Both callbacks hold this fixture's address. Without the removal a notice posted after the
    // test would write into destroyed lists.
    ~Delegate() override {
        platform::notificationCenter().removeObserver(opened);
        platform::notificationCenter().removeObserver(events);
    }

    std::vector<AnsweredNotification> stored;
    // Declared after stored, so the delegate is built after the list its callback appends to, and
    // this reference to it is released before that list is destroyed.
    std::shared_ptr<AppDelegate> delegate =
        std::make_shared<AppDelegate>([this](const AnsweredNotification& record) { stored.push_back(record); });
    // Zero is just a starting value; the constructor body replaces both tokens and the destructor
    // hands them back.
    platform::ObserverToken opened = 0, events = 0;
    std::vector<std::string> openedUrls, eventNames;
    bool responseSeen = false;
};

TEST_F(Delegate, PayloadFallsBackKeyByKeyAndIgnoresMistypedValues) {
    struct Case {
        json userInfo;
        // Written as image, link and fromMurmel flag, in that order.
        NotificationPayload expected;
    } cases[] = {
        {{{"fcm_options", {{"image", "https://i/1.png"}}}, {"att", {{"id", "https://i/2.png"}}}},
         {"https://i/1.png", "", false}},
        {{{"fcm_options", {{"image", ""}}}, {"att", {{"id", "https://i/2.png"}}}}, {"https://i/2.png", "", false}},
        {{{"fcm_options", "https://i/1.png"}, {"att", {{"id", 7}}}}, {"", "", false}},
        {{{"deepLink", ""}, {"custom", {{"u", "https://site.test/u"}}}}, {"", "https://site.test/u", false}},
        {{{"deepLink", "https://site.test/d"}, {"custom", {{"u", "https://site.test/u"}}}},
         {"", "https://site.test/d", false}},
        {{{"deepLink", 3}, {"custom", "https://site.test/u"}}, {"", "", false}},
        {{{"fromMurmel", true}}, {"", "", true}},
        {{{"fromMurmel", "true"}}, {"", "", false}},
        {json::array({1, 2}), {"", "", false}},
        {json(), {"", "", false}},
    };
    // The payload is printed on failure, because the cases have no names.
    for (const auto& c : cases) EXPECT_EQ(readNotificationPayload(c.userInfo), c.expected) << c.userInfo.dump();
}

// An alert object supplies title and body, and an alert that is plain text becomes the body with
// an empty title. Without aps the top-level keys are read, where the number 5 is no text and
// leaves the body empty.
TEST_F(Delegate, ContentComesFromTheAlertOrTheTopLevelKeys) {
    auto a = notificationContentFromPayload({{"aps", {{"alert", {{"title", "T"}, {"body", "B"}}}}}}, "1");
    EXPECT_EQ(a.title, "T");
    EXPECT_EQ(a.body, "B");
    auto b = notificationContentFromPayload({{"aps", {{"alert", "Just text"}}}}, "2");
    EXPECT_EQ(b.title, "");
    EXPECT_EQ(b.body, "Just text");
    auto c = notificationContentFromPayload({{"title", "T2"}, {"body", 5}}, "3");
    EXPECT_EQ(c.title, "T2");
    EXPECT_EQ(c.body, "");
    // A payload that is an array is replaced by an empty object, so readers of userInfo still find
    // an object to look keys up in.
    EXPECT_EQ(notificationContentFromPayload(json::array(), "4").userInfo, json::object());
}

// Three effects are the same for each action: one event, one stored record and one console line.
// Opening needs the default action, a link and no fromMurmel flag, so the chat case logs "Open
// Action" and opens nothing. The action app.reply is logged as "default".
TEST_F(Delegate, EveryAnswerIsStoredAndReportedAndOnlyATapOnALinkOpensIt) {
    const json link = {{"deepLink", "https://site.test/news"}, {"att", {{"id", "https://i/a.png"}}}};
    struct Case {
        json userInfo;
        std::string action;
        const char* line;
        std::vector<std::string> opened;
    } cases[] = {
        {link, platform::kNotificationDefaultAction, "Open Action", {"https://site.test/news"}},
        {link, platform::kNotificationDismissAction, "Dismiss Action", {}},
        {link, "Snooze", "Snooze", {}},
        {link, "Delete", "Delete", {}},
        {link, "app.reply", "default", {}},
        {{{"deepLink", "https://site.test/chat"}, {"fromMurmel", true}},
         platform::kNotificationDefaultAction,
         "Open Action",
         {}},
        {{{"title", "no link"}}, platform::kNotificationDefaultAction, "Open Action", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userInfo.dump() + " " + c.action);
        // The checks below compare complete lists, so anything left from the previous case would
        // fail this one.
        openedUrls.clear();
        eventNames.clear();
        stored.clear();
        responseSeen = false;
        platform.console->clear();
        delegate->didReceive({notificationContentFromPayload(c.userInfo, "n"), c.action});
        EXPECT_EQ(openedUrls, c.opened);
        EXPECT_EQ(eventNames, std::vector<std::string>{"userNotificationCenter"});
        EXPECT_TRUE(responseSeen);
        // An assertion that ends the test, because the next check reads stored[0].
        ASSERT_EQ(stored.size(), 1u);
        // The record keeps the link even when it is not opened, for example after a dismissal.
        EXPECT_EQ(stored[0].deepLink, readNotificationPayload(c.userInfo).deepLink);
        EXPECT_EQ(platform.console->lines(), std::vector<std::string>{c.line});
    }
}

// A notification arriving in the foreground is not an answer, so it is presented but causes
// neither a stored record nor an event.
TEST_F(Delegate, ForegroundNotificationIsShownWithAlertBadgeAndSoundAndNotStored) {
    // Has to come before the delivery, so that the delegate is the one asked how to present it.
    delegate->becomeNotificationDelegate();
    platform.userNotifications->deliver({"1", "Hi", "there", json::object()});
    ASSERT_EQ(platform.userNotifications->presented.size(), 1u);
    // 7 is 4 + 2 + 1, one bit for each of the three options in the test's name.
    EXPECT_EQ(platform.userNotifications->presented[0].options, 7u);
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(eventNames.empty());
}

TEST_F(Delegate, CustomSchemeIsTakenOnlyAsTheLinksScheme) {
    EXPECT_TRUE(delegate->open("myapp.https://site.test/"));
    EXPECT_TRUE(openedUrls.empty());  // no custom scheme configured
    configure().customUrlScheme = "myapp";
    struct Case {
        const char* url;
        std::vector<std::string> opened;
    } cases[] = {
        {"myapp.https://site.test/a", {"https://site.test/a"}},
        {"x://myapp.https://site.test/b", {}},
        {"myapp.myapp.https://site.test/c", {"myapp.https://site.test/c"}},
        {"https://www.myapp.org/events", {}},
        {"myapp.https://site.test/g?next=myapp.b", {"https://site.test/g?next=myapp.b"}},
        {"MYAPP.https://site.test/d", {}},
        {"https://site.test/e", {}},
        {"myapp://site.test/f", {}},
    };
    for (const auto& c : cases) {
        openedUrls.clear();
        // The result is true even for links that open nothing, so the recorded list alone tells
        // the cases apart.
        EXPECT_TRUE(delegate->open(c.url));
        EXPECT_EQ(openedUrls, c.opened) << c.url;
    }
    openedUrls.clear();
    // A universal link needs no prefix and is passed on unchanged. A missing one is also answered
    // with true but adds nothing, which leaves a single entry.
    EXPECT_TRUE(delegate->continueUserActivity("https://site.test/universal"));
    EXPECT_TRUE(delegate->continueUserActivity(std::nullopt));
    EXPECT_EQ(openedUrls, std::vector<std::string>{"https://site.test/universal"});
}

// What another program hands over (a second instance, the handler of the
// app's schemes) reaches the delegate's handlers as the platform delivers it:
// a custom-scheme link to the open handler, a web page as a universal link;
// the rest is left to the root scene, which takes it whole.
TEST_F(Delegate, UrlsFromAnotherProgramGoThroughTheOpenAndUniversalLinkHandlers) {
    configure().customUrlScheme = "myapp";
    struct Case {
        const char* url;
        // False means that the URL was not passed to a handler. Two twk links show the rule:
        // behind the myapp prefix one goes to the open handler and arrives without the prefix,
        // while a bare one is not delivered.
        bool delivered;
        std::vector<std::string> opened;  // what the core was told to open
    } cases[] = {
        {"myapp.https://site.test/a", true, {"https://site.test/a"}},
        {"myapp.twk://download-screen", true, {"twk://download-screen"}},
        {"https://site.test/b?x=myapp.c", true, {"https://site.test/b?x=myapp.c"}},
        {"HTTP://site.test/c", true, {"HTTP://site.test/c"}},
        // A web page as the sender wrote it, also what a strict parser refuses.
        {"https://site.test/a|b", true, {"https://site.test/a|b"}},
        {"https://site.test/sale-50%off", true, {"https://site.test/sale-50%off"}},
        {"https://site.test/a%zz", true, {"https://site.test/a%zz"}},
        {"https://site.test/a b", false, {}},
        {"https://", false, {}},
        {"twk://notification-screen", false, {}},
        {"tel:+15550100", false, {}},
        {"javascript:alert(1)", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        openedUrls.clear();
        // Cleared so that the check below sees a value written for this case and not the previous
        // one.
        core::TarnwickCore::openUrl.reset();
        EXPECT_EQ(delegate->deliverOpenedUrl(c.url), c.delivered);
        EXPECT_EQ(openedUrls, c.opened);
        // Calling front() on an empty list would be undefined, so the stored link is compared only
        // where one is expected.
        if (!c.opened.empty()) {
            EXPECT_EQ(core::TarnwickCore::openUrl, c.opened.front());
        }
    }
}

// Follows an outside URL to one of four ends: the load callback for http and https, the system for
// phone, mail and message links, the scheme handler for twk links, or a logged drop. The custom
// prefix is removed before the scheme is judged, so it cannot carry a javascript or file URL past
// the check.
TEST_F(Delegate, OutsideUrlLoadsOnlyAsAWebPageOrGoesToItsHandler) {
    configure().customUrlScheme = "myapp";
    std::vector<std::string> loads;
    const auto load = [&](const std::string& url) { loads.push_back(url); };
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,<b>x</b>", "JavaScript:x",
                            "myapp.javascript:alert(1)", "myapp.file:///etc/passwd", "ssh://host.test/", ""}) {
        routeOutsideUrl(url, load);
        // Known before the route is taken, as a later process's hand-over is answered.
        EXPECT_TRUE(outsideUrlRefusal(url)) << url;
    }
    // The reason names the scheme left after the prefix is removed, here javascript and not myapp.
    EXPECT_EQ(outsideUrlRefusal("myapp.javascript:alert(1)"), "that is not http or https (scheme \"javascript\")");
    EXPECT_TRUE(loads.empty());
    // One line for each of the eight URLs above, the empty one included.
    EXPECT_EQ(consoleLines("openUrl: dropped").size(), 8u);
    EXPECT_TRUE(platform.system->openedUrls.empty());
    // Phone, mail and message links go to the system, as from the page, as the
    // sender wrote them; what no address holds goes nowhere.
    for (const char* url : {"tel:123", "mailto:a@site.test", "myapp.sms:123", "MAILTO:a@site.test?subject=50%off",
                            "tel:+1%2", "myapp.sms:+100?body=a|b", "tel:+1 00", "mailto:a@site.test\r\nb"})
        routeOutsideUrl(url, load);
    EXPECT_TRUE(loads.empty());
    // Six of the eight arrive. The two missing ones contain a space or a line break; the others
    // keep their case, percent signs and bars, and lose only the myapp prefix.
    EXPECT_EQ(platform.system->openedUrls,
              (std::vector<std::string>{"tel:123", "mailto:a@site.test", "sms:123", "MAILTO:a@site.test?subject=50%off",
                                        "tel:+1%2", "sms:+100?body=a|b"}));
    EXPECT_EQ(consoleLines("openUrlInSystem: dropped a URL with a blank").size(), 2u);
    // Still the eight from before: links refused for a blank are logged under a different line.
    EXPECT_EQ(consoleLines("openUrl: dropped").size(), 8u);
    routeOutsideUrl("https://site.test/a", load);
    routeOutsideUrl("HTTP://site.test/b", load);
    routeOutsideUrl("myapp.https://site.test/c", load);
    EXPECT_EQ(loads, (std::vector<std::string>{"https://site.test/a", "HTTP://site.test/b", "https://site.test/c"}));
    // Raises the shared handler's flag instead of loading, so the count of loads stays at three.
    routeOutsideUrl("twk://notification-screen", load);
    EXPECT_TRUE(TwkSchemeHandler::shared().showNotificationScreen.get());
    EXPECT_EQ(loads.size(), 3u);
    for (const char* url : {"https://site.test/a", "HTTP://site.test/b", "myapp.https://site.test/c",
                            "twk://notification-screen", "tel:123", "myapp.sms:123"})
        EXPECT_EQ(outsideUrlRefusal(url), std::nullopt) << url;
    // A link of the app's own scheme that its handler does nothing with.
    EXPECT_EQ(outsideUrlRefusal("twk://nothing-here"), "of the app's own scheme that it has no screen for");

    // A web page loads as the sender wrote it, also what a strict parser
    // refuses, with no line about its scheme.
    loads.clear();
    // Removes the lines of the earlier steps, so that the final check covers just these three
    // loads.
    platform.console->clear();
    for (const char* url : {"https://site.test/a|b", "myapp.https://site.test/sale-50%off", "https://site.test/a%zz"})
        routeOutsideUrl(url, load);
    EXPECT_EQ(loads, (std::vector<std::string>{"https://site.test/a|b", "https://site.test/sale-50%off",
                                               "https://site.test/a%zz"}));
    EXPECT_TRUE(platform.console->lines().empty());
}

// Portrait gives 2 and landscape 24 (16 + 8). The mask 30 holds both plus the bit 4, and it is
// also the answer for an unlisted type, a missing type and no configuration.
TEST_F(Delegate, OrientationMaskFollowsTheConfigurationAndIsKept) {
    EXPECT_EQ(delegate->supportedInterfaceOrientations(), 30u);  // no configuration
    struct Case {
        std::optional<core::OrientationType> type;
        unsigned mask;
    } cases[] = {{core::OrientationType::portrait, 2},
                 {core::OrientationType::landscape, 24},
                 {core::OrientationType::all, 30},
                 {core::OrientationType::unlisted, 30},
                 {std::nullopt, 30}};
    for (const auto& c : cases) {
        configure().orientationType = c.type;
        // Zero is none of the expected masks, so the check of the lock proves that the call below
        // wrote it.
        appServices().orientationLock = 0;
        EXPECT_EQ(delegate->supportedInterfaceOrientations(), c.mask);
        EXPECT_EQ(appServices().orientationLock, c.mask);
        EXPECT_EQ(getDefaultScreenOrientation(c.type), c.mask);
    }
}

// The id must be present and not empty, and the opt-out must not be true; a missing opt-out counts
// as false.
TEST_F(Delegate, AuthorizationIsAskedOnlyWithANonEmptyIdAndNoOptOut) {
    struct Case {
        std::optional<std::string> id;
        std::optional<bool> optOut;
        bool asked;
    } cases[] = {{"abc", std::nullopt, true},
                 {"abc", false, true},
                 {"abc", true, false},
                 {"", std::nullopt, false},
                 {std::nullopt, false, false}};
    delegate->requestNotificationAuthorizationIfConfigured();  // no configuration
    EXPECT_TRUE(platform.userNotifications->authorizationRequests.empty());
    for (const auto& c : cases) {
        platform.userNotifications->authorizationRequests.clear();
        auto& config = configure();
        config.oneSignalId = c.id;
        config.onesignalNotificationOptInOptOut = c.optOut;
        delegate->requestNotificationAuthorizationIfConfigured();
        // Either exactly one request, with the option mask 23 (16 + 4 + 2 + 1), or none.
        EXPECT_EQ(platform.userNotifications->authorizationRequests,
                  c.asked ? std::vector<unsigned>{23} : std::vector<unsigned>{});
    }
    // The answer changes nothing.
    EXPECT_TRUE(platform.userNotifications->answerAuthorization(false));
    EXPECT_TRUE(eventNames.empty());
}

// The second call does not register again, but each delivered token and the failure post an event
// of their own, which makes three.
TEST_F(Delegate, RemoteRegistrationHappensOnceAndItsTokenIsStoredBeforeTheEvent) {
    delegate->registerForRemoteNotifications();
    delegate->registerForRemoteNotifications();
    EXPECT_EQ(platform.remoteNotifications->registrations, 1);
    // Copied inside the observer, because a look at the stored token afterwards would not show the
    // order. If the event came before the store, the notice for {3} would still see {1, 2}.
    std::optional<std::vector<std::uint8_t>> tokenAtEvent;
    auto token = platform::notificationCenter().addObserver(
        core::NotificationNames::applicationDelegates,
        [&](const platform::Notification&) { tokenAtEvent = core::TarnwickCore::deviceToken; });
    platform.remoteNotifications->deliverToken({1, 2});
    platform.remoteNotifications->deliverToken({3});
    EXPECT_EQ(tokenAtEvent, (std::vector<std::uint8_t>{3}));
    platform.remoteNotifications->fail("no service");
    // The observer refers to a local variable and must be gone before the test returns.
    platform::notificationCenter().removeObserver(token);
    EXPECT_EQ(eventNames, (std::vector<std::string>{"applicationDidRegisterForRemoteNotificationsWithDeviceToken",
                                                    "applicationDidRegisterForRemoteNotificationsWithDeviceToken",
                                                    "applicationDidFailToRegisterForRemoteNotificationsWithError"}));
}

}  // namespace
}  // namespace twk::app::testing
