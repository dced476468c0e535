#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/headless/Doubles.h"
#include "platform/headless/VirtualMainQueue.h"

using namespace twk::platform;
using twk::platform::headless::RecordingConsole;
using twk::platform::headless::VirtualMainQueue;

namespace {

// Only a console and a main queue installed: every other port is its stand-in.
class StandIns : public ::testing::Test {
protected:
    // The member initializers below run before this body, so console and queue already exist when
    // they are shared with the installed set. The test keeps its own pointers to read the
    // console's lines and to run the queue by hand.
    StandIns() {
        Services only;
        only.console = console;
        only.mainQueue = queue;
        previous_ = installServices(std::move(only));
    }
    // The earlier set goes back before the members are destroyed, so a later test does not run
    // against this fixture's console and queue.
    ~StandIns() override { installServices(std::move(previous_)); }

    std::shared_ptr<RecordingConsole> console = std::make_shared<RecordingConsole>();
    std::shared_ptr<VirtualMainQueue> queue = std::make_shared<VirtualMainQueue>();

private:
    Services previous_;
};

TEST_F(StandIns, AnEmptyPortAnswersTheSafeDefaultAndSaysSoOnce) {
    auto& s = services();
    struct Case {
        const char* port;
        std::function<void()> call;  // checks the answer
    };
    const std::vector<Case> cases = {
        {"clock", [&] { EXPECT_EQ(s.clock->now(), 0.0); }},
        {"presenter", [&] { EXPECT_FALSE(s.presenter->host(PresentationHost::mainWebView)); }},
        {"folders", [&] { EXPECT_FALSE(s.folders->documentsDirectory()); }},
        {"webViews", [&] { EXPECT_EQ(s.webViews->makeWebView(WebViewConfiguration{}), nullptr); }},
        {"windows", [&] { EXPECT_TRUE(s.windows->windows().empty()); }},
        {"icons", [&] { EXPECT_FALSE(s.icons->imageForIconIdentifier("fas fa-times", 25, {})); }},
        {"pasteboard", [&] { EXPECT_FALSE(s.pasteboard->string()); }},
        {"system", [&] { EXPECT_FALSE(s.system->canOpenUrl("mailto:a@example.com")); }},
        {"device", [&] { EXPECT_FALSE(s.device->installationIdentifier()); }},
        {"location", [&] { EXPECT_EQ(s.location->authorizationStatus(), LocationAuthorizationStatus::denied); }},
        {"reviewPrompt", [&] { EXPECT_TRUE(s.reviewPrompt->connectedScenes().empty()); }},
        {"network", [&] { EXPECT_FALSE(s.network->lastReportOnline()); }},
        {"userDefaults", [&] { s.userDefaults->setBool("k", true); }},
        {"capturePermission",
         [&] {
             // The counter is local, so both runs start from zero. The queue is not run before the
             // check: the refusal has to arrive inside the call, and just once.
             int answers = 0;
             s.capturePermission->requestVideoAccess([&](bool granted) {
                 EXPECT_FALSE(granted);
                 ++answers;
             });
             EXPECT_EQ(answers, 1);
         }},
        {"trackingConsent",
         [&] {
             std::vector<TrackingAuthorizationStatus> answers;
             s.trackingConsent->requestAuthorization([&](TrackingAuthorizationStatus a) { answers.push_back(a); });
             EXPECT_EQ(answers, std::vector{TrackingAuthorizationStatus::restricted});
         }},
        {"urlLoader",
         [&] {
             std::vector<DownloadResponse> answers;
             s.urlLoader->download({.url = "https://example.com/a.pdf"},
                                   [&](DownloadResponse r) { answers.push_back(std::move(r)); });
             // ASSERT leaves only this lambda, before answers[0] could index an empty vector. The
             // second run and the console check still follow.
             ASSERT_EQ(answers.size(), 1u);
             EXPECT_FALSE(answers[0].temporaryFile);
             EXPECT_TRUE(answers[0].error);
         }},
        {"work",
         [&] {
             // The job must have run by the time async returns, with no turn of the queue in
             // between.
             int ran = 0;
             s.work->async([&] { ++ran; });
             EXPECT_EQ(ran, 1) << "nothing posted is lost";
         }},
        {"localAuthentication",
         [&] {
             std::optional<PlatformError> error;
             auto context = s.localAuthentication->makeContext();
             EXPECT_FALSE(context->canEvaluatePolicy(kLAPolicyDeviceOwnerAuthentication, error));
             EXPECT_EQ(error, (PlatformError{kLAErrorDomain, LAErrorCode::biometryNotAvailable}));
         }},
        {"secrets",
         [&] {
             // Both requests wait on the queue together. Running it before the lambda ends also
             // matters because the callbacks hold references to these local vectors.
             std::vector<bool> stored;
             std::vector<SecretLookup::Status> found;
             s.secrets->store("k", "v", [&](SecretResult r) { stored.push_back(r.ok); });
             s.secrets->lookup("k", [&](SecretLookup r) { found.push_back(r.status); });
             EXPECT_TRUE(stored.empty()) << "never inside the call";
             queue->runUntilIdle();
             EXPECT_EQ(stored, std::vector<bool>{false});
             EXPECT_EQ(found, std::vector<SecretLookup::Status>{SecretLookup::Status::failed});
         }},
        {"userNotifications",
         [&] {
             std::vector<bool> answers;
             s.userNotifications->requestAuthorization(
                 NotificationAuthorizationOption::alert,
                 [&](bool granted, const std::optional<std::string>&) { answers.push_back(granted); });
             EXPECT_EQ(answers, std::vector<bool>{false});
         }},
        {"cookies",
         [&] {
             // One counter serves both requests: it stays 0 until the queue runs, then reaches 2.
             int answers = 0;
             s.cookies->getAllCookies([&](std::vector<HttpCookie> all) {
                 EXPECT_TRUE(all.empty());
                 ++answers;
             });
             s.cookies->getCookies("https://example.com/", "https://example.com/", [&](std::vector<HttpCookie> forUrl) {
                 EXPECT_TRUE(forUrl.empty());
                 ++answers;
             });
             EXPECT_EQ(answers, 0) << "never inside the call";
             queue->runUntilIdle();
             EXPECT_EQ(answers, 2);
             EXPECT_EQ(s.cookies->registrableDomain("www.example.co.uk"), std::nullopt) << "no site is known";
         }},
        {"media",
         [&] {
             auto player = s.media->makePlayer("https://example.com/clip.webm");
             int failures = 0;
             // The observer is added before play() so that a failure reported during that call is
             // counted, and removed before the local counter goes. The notifications port was not
             // installed either, yet it has to deliver without a console line of its own, or the
             // comparison at the end of the loop would fail.
             const auto token = s.notifications->addObserver(
                 kMediaPlayerFailed, [&](const Notification&) { ++failures; }, player.get());
             player->play();
             s.notifications->removeObserver(token);
             EXPECT_EQ(failures, 1) << "a player that cannot play says so";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        console->clear();
        c.call();
        c.call();
        // For "clock", two calls to now() must leave just "clock is not available". No line fails
        // the check, and so does a second one.
        EXPECT_EQ(console->lines(), std::vector<std::string>{std::string(c.port) + " is not available"});
    }
}

// Uses no fixture, since here the console and the main queue must be left out as well.
TEST(StandInsAtStart, NoMemberIsEverEmpty) {
    Services previous = installServices(Services{});
    const auto& s = services();
    // The list is written by hand, so a port added to Services is covered only once it is added
    // here too.
    EXPECT_TRUE(s.mainQueue && s.notifications && s.userDefaults && s.console && s.clock && s.process && s.bundle &&
                s.windows && s.icons && s.presenter && s.pasteboard && s.system && s.device && s.trackingConsent &&
                s.reviewPrompt && s.capturePermission && s.webViews && s.network && s.location && s.printing &&
                s.urlLoader && s.cookies && s.folders && s.documentPreview && s.work && s.userNotifications &&
                s.localAuthentication && s.secrets && s.media && s.remoteNotifications && s.shortcuts);
    log("the console's stand-in swallows this line");
    EXPECT_EQ(s.bundle->localizedString("common.ok"), "common.ok");
    // Without a fixture the earlier set is put back by hand. The checks above are EXPECTs, which
    // let the test go on to this line after a failure.
    installServices(std::move(previous));
}

}  // namespace
