/*
 * Exercises the consent calls through what they leave behind on the headless platform: replies to
 * the page, prompts shown, notification posts and console lines. A test sets the bundle's usage
 * key and the status it needs first, makes the call, then compares these traces. Posts are checked
 * before AppFixture::replies() drains the main queue, so they must happen inside the call or on
 * the thread that answers the prompt.
 */
#include <gtest/gtest.h>

#include <thread>

#include "TrackingConsent.h"
#include "app/support/AppFixture.h"

using namespace twk::app;
using nlohmann::json;
using twk::app::testing::AppFixture;
using twk::platform::TrackingAuthorizationStatus;
using S = twk::platform::TrackingAuthorizationStatus;

namespace {

// Declares why the app asks for tracking consent (or not) in the bundle's Info keys.
void declareUsage(AppFixture& f, bool declared) {
    json info = f.platform.bundle->info();
    if (declared) info["NSUserTrackingUsageDescription"] = "";
    else info.erase("NSUserTrackingUsageDescription");
    *f.platform.bundle = twk::platform::BundleInfo(info, json::object());
}

// Counts the posts of "TRACKING_STATUS_CHANGED", each without sender or user info.
void countPosts(AppFixture& f, int& counter) {
    // The observer keeps a reference to the counter, so the counter must live as long as posts can
    // still come.
    f.platform.notifications->addObserver("TRACKING_STATUS_CHANGED", [&counter](const auto& n) {
        EXPECT_EQ(n.sender, nullptr);
        EXPECT_EQ(n.userInfo, json::object());
        ++counter;
    });
}

}  // namespace

TEST(TrackingConsentStatus, GrantedOnlyWhenAuthorized) {
    for (auto [status, granted] : {std::pair{S::notDetermined, false}, std::pair{S::restricted, false},
                                   std::pair{S::denied, false}, std::pair{S::authorized, true}}) {
        // A fixture per status, so the reply list holds this round's answer alone.
        AppFixture f;
        f.platform.trackingConsent->setStatus(status);
        trackingConsentStatus();
        EXPECT_EQ(f.replies(), (std::vector<json>{{{"type", "trackingConsentStatus"}, {"granted", granted}}}));
        // Reading the status must not prompt, not even for notDetermined, which is reported as not
        // granted.
        EXPECT_EQ(f.platform.trackingConsent->promptsShown(), 0);
    }
}

TEST(RequestTrackingAuthorization, KnownStatusAnswersWithoutPrompt) {
    struct Case {
        S status;
        bool flag;
        std::vector<json> replies;
        const char* line;
    };
    // The flag decides whether the page gets a reply. The last row has the same status as the
    // first but passes false: the post and the "Authorized" line stay, the reply list is empty.
    const std::vector<Case> cases = {
        {S::authorized, true, {{{"type", "requestTrackingConsent"}, {"granted", true}}}, "Authorized"},
        {S::denied, true, {{{"type", "requestTrackingConsent"}, {"granted", false}}}, "Denied"},
        {S::restricted, true, {{{"type", "requestTrackingConsent"}, {"granted", false}}}, "Restricted"},
        {S::authorized, false, {}, "Authorized"},
    };
    for (const Case& c : cases) {
        AppFixture f;
        declareUsage(f, true);
        int posts = 0;
        countPosts(f, posts);
        f.platform.trackingConsent->setStatus(c.status);
        requestTrackingAuthorization(c.flag);
        EXPECT_EQ(f.platform.trackingConsent->promptsShown(), 0);
        EXPECT_EQ(posts, 1);
        EXPECT_EQ(f.replies(), c.replies);
        EXPECT_EQ(f.platform.console->lines(), (std::vector<std::string>{"App Tracking Requested", c.line}));
    }
}

TEST(RequestTrackingAuthorization, WithoutTheUsageKeyNothingIsAskedOrPosted) {
    for (bool flag : {true, false}) {
        AppFixture f;
        declareUsage(f, false);
        int posts = 0;
        countPosts(f, posts);
        // The status is authorized on purpose: the missing key must win over it, so the page still
        // reads granted as false.
        f.platform.trackingConsent->setStatus(S::authorized);
        requestTrackingAuthorization(flag);
        EXPECT_EQ(posts, 0);
        EXPECT_EQ(f.platform.trackingConsent->promptsShown(), 0);
        const std::vector<json> expected =
            flag ? std::vector<json>{{{"type", "requestTrackingConsent"}, {"granted", false}}} : std::vector<json>{};
        EXPECT_EQ(f.replies(), expected);
        EXPECT_EQ(f.platform.console->lines(),
                  (std::vector<std::string>{"App Tracking Requested", "NSUserTrackingUsageDescription Empty"}));
    }
}

TEST(RequestTrackingAuthorization, ThePromptsAnswerIsHandledOnTheSystemsThread) {
    AppFixture f;
    declareUsage(f, true);
    std::thread::id postedOn;
    f.platform.notifications->addObserver("TRACKING_STATUS_CHANGED",
                                          [&](const auto&) { postedOn = std::this_thread::get_id(); });
    // No status is set here, so the call gets as far as the prompt; until that is answered, the
    // console holds just the request line.
    requestTrackingAuthorization(true);
    EXPECT_EQ(f.platform.trackingConsent->promptsShown(), 1);
    EXPECT_EQ(f.platform.console->lines(), std::vector<std::string>{"App Tracking Requested"});
    std::thread system([&] { f.platform.trackingConsent->answerPrompt(S::authorized); });
    // Taken before join(), because a joined std::thread no longer reports the id it ran under. The
    // join also makes postedOn readable here without a lock.
    const auto systemThread = system.get_id();
    system.join();
    EXPECT_EQ(postedOn, systemThread);
    EXPECT_EQ(f.platform.console->lines(), (std::vector<std::string>{"App Tracking Requested", "Authorized"}));
    EXPECT_EQ(f.replies(), (std::vector<json>{{{"type", "requestTrackingConsent"}, {"granted", true}}}));
}

TEST(TrackingStatusText, NamesEachStatusAndUnknownOtherwise) {
    EXPECT_EQ(trackingStatusText(S::notDetermined), "Not Determined");
    EXPECT_EQ(trackingStatusText(S::restricted), "Restricted");
    EXPECT_EQ(trackingStatusText(S::denied), "Denied");
    EXPECT_EQ(trackingStatusText(S::authorized), "Authorized");
    // 9 has no name in the text function, so it must end in the fallback text.
    EXPECT_EQ(trackingStatusText(static_cast<S>(9)), "Unknown");
}
