// The configuration's app identity is what the app reads as its bundle's
// information: the device information the page gets, the build number
// onboarding compares, and whether tracking consent may be asked.
#include <gtest/gtest.h>

#include "TarnwickScreens/OnBoardingScreen/OnboardingPrefs.h"
#include "TrackingConsent.h"
#include "Utils/DeviceInfo.h"
#include "app/support/AppFixture.h"
#include "core/AppIdentity.h"

namespace twk::app::testing {
namespace {

using nlohmann::json;

// Resolves a declared identity in which only the build number and the tracking text vary. The
// console check makes sure these values resolve without any message, and a failure there is
// reported in the calling test.
core::ResolvedAppIdentity shop(std::int64_t versionCode, std::optional<std::string> tracking) {
    platform::headless::RecordingConsole console;
    auto identity = core::resolveAppIdentity(core::AppIdentity{.appId = "org.example.Shop",
                                                               .name = "Corner Shop",
                                                               .version = "2.3.1",
                                                               .versionCode = versionCode,
                                                               .trackingUsageDescription = std::move(tracking)},
                                             console);
    EXPECT_TRUE(console.lines().empty());
    return identity;
}

// Assigns through the pointer, so the bundle object stays the same and only its contents change. A
// test can call this again to act as an updated app.
void runAs(AppFixture& f, const core::ResolvedAppIdentity& identity) {
    *f.platform.bundle = platform::BundleInfo(identity.infoKeys(), json::object());
}

TEST(AppIdentityInfo, DeviceInformationReportsTheDeclaredIdAndVersions) {
    AppFixture f;
    runAs(f, shop(41, std::nullopt));
    const json reply = deviceInfoReply();
    EXPECT_EQ(reply["appId"], "org.example.Shop");
    EXPECT_EQ(reply["appVersion"], "2.3.1");
    // The version code is declared as the number 41 but reaches the page as text.
    EXPECT_EQ(reply["appVersionCode"], "41");
}

TEST(AppIdentityInfo, ANewVersionCodeShowsOnboardingAgainWhenTheUpdateFlagWasStored) {
    AppFixture f;
    runAs(f, shop(41, std::nullopt));
    f.config().onboarding =
        core::Onboarding{.pages = std::vector<core::Page>(1), .version = 1, .showOnAppUpdate = true};
    auto& prefs = OnboardingPrefs::shared();
    // Stores the preferences while the build number is 41, after the onboarding settings are in
    // place. The onboarding version stays 1 throughout, so the later move to 42 is the only change
    // that can bring the screen back.
    prefs.storeOnBoardingPrefs();
    EXPECT_FALSE(prefs.shouldShowOnBoardingScreen());
    runAs(f, shop(42, std::nullopt));  // the next release of the app
    EXPECT_TRUE(prefs.shouldShowOnBoardingScreen());
}

TEST(AppIdentityInfo, TrackingConsentIsAskedOnlyWhenTheDescriptionIsDeclared) {
    // Runs once with a description and once without. Each pass builds its own fixture, so prompts
    // and console lines from the first cannot affect the second.
    for (const auto& tracking : {std::optional<std::string>("To show you fewer ads"), std::optional<std::string>()}) {
        AppFixture f;
        runAs(f, shop(1, tracking));
        requestTrackingAuthorization(true);
        // With a description there is one prompt and no console message; without it there is no
        // prompt and the message appears.
        EXPECT_EQ(f.platform.trackingConsent->promptsShown(), tracking ? 1 : 0);
        EXPECT_EQ(f.platform.console->contains("NSUserTrackingUsageDescription Empty"), !tracking);
    }
}

}  // namespace
}  // namespace twk::app::testing
