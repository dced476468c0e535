/*
 * Checks how a page's geolocation and print calls reach the app and how the answers get back as
 * scripts. The first tests cover the functions that format numbers, dates and script texts,
 * without any web view. PageOverrides then builds the main web view with a real JavascriptOverride
 * and posts handler messages as the page's script would. Added and removed listeners move
 * listenersCount, which together with the authorisation decides whether the location manager runs.
 * Tests note the number of scripts run so far, take a step and compare only the scripts that came
 * after it.
 */
#include "WebView/JavascriptOverride.h"

#include "WebView/MainWebView.h"
#include "WebView/WebViewCoordinator.h"
#include "app/WebView/EngineFixture.h"

namespace twk::app::testing {
namespace {

using platform::LocationAuthorizationStatus;

// Numbers keep the fewest digits that read back to the same value, and whole ones get ".0". From
// 0.0001 up to below 1e16 they are written out; outside that range an exponent of at least two
// digits is used, so 0.00001 gives "1e-05" and 1e16 gives "1e+16".
TEST(LocationAnswerFormats, NumbersReadLikeThePlatformsDoubles) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-1.0, "-1.0"},
        {51.5, "51.5"},
        {-0.1278, "-0.1278"},
        {12.0, "12.0"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.25e21, "1.25e+21"},
        {123456.789, "123456.789"},
        {37.33233141, "37.33233141"},
        {1e-100, "1e-100"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatLocationNumber(c.value), c.text) << c.text;
    // These are the spellings JavaScript knows, so the value can stand unquoted in the success
    // script.
    EXPECT_EQ(formatLocationNumber(std::nan("")), "NaN");
    EXPECT_EQ(formatLocationNumber(-INFINITY), "-Infinity");
    // Fractions of a second are cut, not rounded: 59.75 seconds stays at 15:46:59 instead of
    // moving on to 15:47:00. The time is always given in UTC.
    EXPECT_EQ(formatLocationDate(1577461619.75), "2019-12-27 15:46:59 +0000");
    EXPECT_EQ(formatLocationDate(0), "1970-01-01 00:00:00 +0000");
}

TEST(LocationAnswerFormats, ScriptsAreExactAndOutsideTextIsEscaped) {
    // The first argument is the geolocation standard's error code: 1 for permission denied, 2 for
    // position unavailable.
    EXPECT_EQ(locationServicesDisabledScript(), "navigator.geolocation.helper.error(2, 'Location services disabled');");
    EXPECT_EQ(locationPermissionDeniedScript(),
              "navigator.geolocation.helper.error(1, 'App does not have location permission');");
    EXPECT_EQ(
        locationFailedScript("The operation couldn't be completed."),
        "navigator.geolocation.helper.error(2, 'Failed to get position (The operation couldn\\'t be completed.)');");
    // The message lands inside a single-quoted literal. An unescaped quote would end that literal,
    // a raw line break would be a syntax error, and "</script>" could close a surrounding script
    // element, so all three are escaped.
    EXPECT_EQ(locationFailedScript("x');alert(1);//\n</script>"),
              "navigator.geolocation.helper.error(2, 'Failed to get position (x\\');alert(1);//\\n<\\/script>)');");
    // The time comes last in this struct but first in the script; the other seven values keep
    // their order.
    platform::Location l{51.5, -0.1278, 11.0, 5.0, 3.0, -1.0, 0.0, 1577461619.0};
    EXPECT_EQ(
        locationSuccessScript(l),
        "navigator.geolocation.helper.success('2019-12-27 15:46:59 +0000', 51.5, -0.1278, 11.0, 5.0, 3.0, -1.0, 0.0);");
}

TEST(LocationAnswerFormats, AuthorisationClasses) {
    using S = LocationAuthorizationStatus;
    for (auto s : {S::notDetermined, S::restricted, S::denied, S::authorizedAlways, S::authorizedWhenInUse}) {
        // The three Booleans add up as integers, so a sum of 1 proves that each status falls into
        // exactly one class, with no gap and no overlap.
        const int classes =
            authorizationStatusNeedRequest(s) + authorizationStatusIsGranted(s) + authorizationStatusIsDenied(s);
        EXPECT_EQ(classes, 1);
    }
    EXPECT_TRUE(authorizationStatusNeedRequest(S::notDetermined));
    EXPECT_TRUE(authorizationStatusIsDenied(S::restricted));
    EXPECT_TRUE(authorizationStatusIsDenied(S::denied));
    EXPECT_TRUE(authorizationStatusIsGranted(S::authorizedAlways));
    EXPECT_TRUE(authorizationStatusIsGranted(S::authorizedWhenInUse));
}

// The main web view built by the factory with a real override object, as the app does.
class PageOverrides : public EngineTest {
protected:
    PageOverrides() {
        configure();
        overrides = JavascriptOverride::make();
        web = std::dynamic_pointer_cast<RecordingWebView>(
            createWebView(overrides, std::make_shared<int>(0), coordinator, "https://site.test/map"));
        // Answers the script with which the factory asked for the engine's user agent, so it does
        // not stay pending.
        web->answerNextScript({.value = "Engine"});
        web->commit("https://site.test/map");
        web->finish();
        // The override has created its location manager by now; at() throws if it has not.
        manager = platform.location->managers().at(0);
    }
    bool post(const std::string& name, std::optional<platform::FrameInfo> frame = std::nullopt) {
        // The print listener gets the body "print" and the location listeners an empty text, the
        // same bodies that the injected script posts.
        return web->postMessage(name, name == kPrintListener ? nlohmann::json("print") : nlohmann::json(""), frame);
    }
    // Pass the value of web->scripts().size() taken before the step; scripts run earlier, such as
    // the user agent question, are left out.
    std::vector<std::string> scriptsSince(std::size_t from) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < web->scripts().size(); ++i) out.push_back(web->scripts()[i].script);
        return out;
    }

    // Made before the constructor body runs, which needs it; the three pointers below are filled
    // by that body.
    std::shared_ptr<WebViewCoordinator> coordinator = std::make_shared<WebViewCoordinator>();
    std::shared_ptr<JavascriptOverride> overrides;
    std::shared_ptr<RecordingWebView> web;
    std::shared_ptr<platform::headless::FakeLocationManager> manager;
};

TEST_F(PageOverrides, ScriptIsInjectedAndTheHandlersRegisteredInOrder) {
    const auto& scripts = web->configuration().userContentController->userScripts();
    ASSERT_FALSE(scripts.empty());
    // The override's script comes last, after the ones the factory adds itself.
    EXPECT_EQ(scripts.back().source, overrides->getJavaScripToEvaluate());
    EXPECT_EQ(scripts.back().injectionTime, platform::UserScriptInjectionTime::atDocumentEnd);
    EXPECT_TRUE(scripts.back().forMainFrameOnly);
    // The message names must match these handler names exactly, or a page's postMessage finds no
    // handler.
    EXPECT_EQ(web->configuration().userContentController->handlerNames(),
              (std::vector<std::string>{"locationListenerAdded", "locationListenerRemoved", "printListener",
                                        "tarnwickInterface"}));
    // Only telling pieces are looked for, so the script can be reworded as long as it still
    // replaces these functions and posts these messages.
    const std::string source = overrides->getJavaScripToEvaluate();
    for (const char* piece :
         {"navigator.geolocation.helper", "getCurrentPosition", "watchPosition", "clearWatch", "window.print",
          "navigator.share", "messageHandlers.locationListenerAdded.postMessage(\"\")",
          "messageHandlers.printListener.postMessage(\"print\")", "action: \"share\""})
        EXPECT_NE(source.find(piece), std::string::npos) << piece;
}

TEST_F(PageOverrides, GrantedPermissionStartsUpdatesAndPositionsReachThePage) {
    // Granted before the listener is added, so updates start at once and no request is needed.
    platform.location->setAuthorization(LocationAuthorizationStatus::authorizedWhenInUse);
    ASSERT_TRUE(post(kLocationListenerAdded));
    EXPECT_EQ(overrides->listenersCount, 1);
    EXPECT_TRUE(manager->updating());

    const auto before = web->scripts().size();
    // Values of -1.0 are passed on as they are; nothing is filtered out or replaced by null.
    platform.location->deliver({51.5, -0.1278, 11.0, 5.0, 3.0, -1.0, -1.0, 1577461619.0});
    EXPECT_EQ(scriptsSince(before),
              std::vector<std::string>{"navigator.geolocation.helper.success('2019-12-27 15:46:59 +0000', 51.5, "
                                       "-0.1278, 11.0, 5.0, 3.0, -1.0, -1.0);"});

    // The one-time listener removes itself; with none left the updates stop.
    post(kLocationListenerRemoved);
    EXPECT_EQ(overrides->listenersCount, 0);
    EXPECT_FALSE(manager->updating());
}

TEST_F(PageOverrides, PermissionAndServiceStatesAnswerThePage) {
    // What a new listener leads to in each state. The service switch is looked at before the
    // status, so the first row answers "disabled" although permission was granted. An undetermined
    // status sends no script yet: it makes one request and leaves the page waiting.
    struct Case {
        bool enabled;
        LocationAuthorizationStatus status;
        std::vector<std::string> scripts;
        int requests;
        bool updating;
    } cases[] = {
        {false, LocationAuthorizationStatus::authorizedWhenInUse, {locationServicesDisabledScript()}, 0, false},
        {true, LocationAuthorizationStatus::denied, {locationPermissionDeniedScript()}, 0, false},
        {true, LocationAuthorizationStatus::restricted, {locationPermissionDeniedScript()}, 0, false},
        {true, LocationAuthorizationStatus::notDetermined, {}, 1, false},
        {true, LocationAuthorizationStatus::authorizedAlways, {}, 0, true},
    };
    for (const auto& c : cases) {
        // All rows share one manager and one override, so both are reset first. The count must be
        // zero before the status changes: the listener left by the notDetermined row would
        // otherwise start the updates on the change to authorizedAlways, before this row's own
        // listener is posted.
        manager->stopUpdatingLocation();
        overrides->listenersCount = 0;
        platform.location->enabled = c.enabled;
        platform.location->setAuthorization(c.status);
        const auto requests = manager->authorizationRequests();
        const auto before = web->scripts().size();
        post(kLocationListenerAdded);
        EXPECT_EQ(scriptsSince(before), c.scripts);
        // The manager's counter runs on across the rows, so only the increase is compared.
        EXPECT_EQ(manager->authorizationRequests() - requests, c.requests);
        EXPECT_EQ(manager->updating(), c.updating);
    }
}

TEST_F(PageOverrides, AuthorisationAnswersMatterOnlyWhileListenersWait) {
    // No listener: a change does nothing.
    auto before = web->scripts().size();
    platform.location->setAuthorization(LocationAuthorizationStatus::denied);
    EXPECT_TRUE(scriptsSince(before).empty());

    // Asking first and granting later: the listener makes one request, and the later status change
    // alone starts the updates, with no further message from the page.
    platform.location->setAuthorization(LocationAuthorizationStatus::notDetermined);
    post(kLocationListenerAdded);
    EXPECT_EQ(manager->authorizationRequests(), 1);
    platform.location->setAuthorization(LocationAuthorizationStatus::authorizedWhenInUse);
    EXPECT_TRUE(manager->updating());

    before = web->scripts().size();
    // Permission withdrawn while a listener still waits is reported to the page like a refusal at
    // the start.
    platform.location->setAuthorization(LocationAuthorizationStatus::denied);
    EXPECT_EQ(scriptsSince(before), std::vector<std::string>{locationPermissionDeniedScript()});
}

TEST_F(PageOverrides, ManagerFailureReachesThePageEscaped) {
    platform.location->setAuthorization(LocationAuthorizationStatus::authorizedWhenInUse);
    post(kLocationListenerAdded);
    const auto before = web->scripts().size();
    platform.location->fail("Network ')-1; stolen()//");
    // Exactly one script, built by the same function that the format test pins down.
    EXPECT_EQ(scriptsSince(before), std::vector<std::string>{locationFailedScript("Network ')-1; stolen()//")});
    // Looks for the escaped quote literally, so this check does not lean on locationFailedScript
    // being right.
    EXPECT_NE(scriptsSince(before)[0].find("(Network \\')-1; stolen()//)"), std::string::npos);
}

TEST_F(PageOverrides, ListenerCountNeverGoesBelowZeroAndStartsAgainWithEachPage) {
    platform.location->setAuthorization(LocationAuthorizationStatus::authorizedWhenInUse);
    // A removal with no listener registered, as a page can post at any time.
    post(kLocationListenerRemoved);
    EXPECT_EQ(overrides->listenersCount, 0);

    // Two listeners are counted singly, so one removal would still leave the updates running for
    // the other.
    post(kLocationListenerAdded);
    post(kLocationListenerAdded);
    EXPECT_EQ(overrides->listenersCount, 2);
    EXPECT_TRUE(manager->updating());

    // A pop-up's document does not reset the main page's count.
    auto popupConfiguration = web->configuration();
    RecordingWebView popup(popupConfiguration);
    // Called by hand because the pop-up was not built by the factory. It shares the configuration
    // and so the handlers, which means the coordinator has to tell the two web views apart by
    // identity.
    coordinator->didCommit(popup);
    EXPECT_EQ(overrides->listenersCount, 2);

    // The main web view loads another document: the old listeners are gone.
    web->commit("https://site.test/other");
    EXPECT_EQ(overrides->listenersCount, 0);
    EXPECT_FALSE(manager->updating());
    post(kLocationListenerRemoved);  // a late removal from the old page
    EXPECT_EQ(overrides->listenersCount, 0);
    // The count reaches 1 only because the late removal stopped at 0; had it gone to -1, this
    // listener would bring it to 0.
    post(kLocationListenerAdded);
    EXPECT_EQ(overrides->listenersCount, 1);
}

TEST_F(PageOverrides, PrintOpensTheDialogForTheMainWebView) {
    post(kPrintListener);
    ASSERT_EQ(platform.printing->requests.size(), 1u);
    // The message body is only "print", so the web view to be printed has to come from the app's
    // side.
    EXPECT_EQ(platform.printing->requests[0].webView, web);
    EXPECT_TRUE(platform.printing->requests[0].animated);
}

TEST_F(PageOverrides, FramesOfAnotherOriginAreNotServed) {
    // Permission is granted first, so nothing but the frame's origin can keep the updates from
    // starting.
    platform.location->setAuthorization(LocationAuthorizationStatus::authorizedWhenInUse);
    platform::FrameInfo ad{false, platform::originOfUrl("https://ads.test/"), "https://ads.test/frame"};
    post(kLocationListenerAdded, ad);
    // An ad (or its own pop-up) that prints again and again: one line a spell.
    for (int i = 0; i < 5; ++i) post(kPrintListener, ad);
    EXPECT_EQ(overrides->listenersCount, 0);
    EXPECT_FALSE(manager->updating());
    EXPECT_TRUE(platform.printing->requests.empty());
    // The two handlers are logged separately: the location message has its own line, and the five
    // print messages share one.
    EXPECT_EQ(consoleLines("locationListenerAdded: dropped").size(), 1u);
    EXPECT_EQ(consoleLines("printListener: dropped"),
              std::vector<std::string>{"printListener: dropped a message from a frame of another origin"});

    // Also a frame, but of the page's origin, so it is served and the dropped messages before it
    // do not count against it.
    platform::FrameInfo own{false, platform::originOfUrl("https://site.test/"), "https://site.test/frame"};
    post(kLocationListenerAdded, own);
    EXPECT_EQ(overrides->listenersCount, 1);
}

}  // namespace
}  // namespace twk::app::testing
