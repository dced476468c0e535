/*
 * Tests the device and system helpers against the headless platform that an AppFixture owns. A
 * test sets facts on the fixture's device, bundle or system, calls the helper, then reads back
 * either the JSON messages gathered by replies() or the state left in the fake system. The fixture
 * therefore has to exist before the helper runs, and the loop over settings addresses builds a new
 * one for each case so that opened addresses do not add up.
 */
#include <gtest/gtest.h>

#include "Utils/DeviceInfo.h"
#include "app/support/AppFixture.h"

using namespace twk::app;
using nlohmann::json;
using twk::app::testing::AppFixture;

TEST(GetDeviceInfo, RepliesElevenTextsUnderReqType) {
    AppFixture f;
    f.platform.device->deviceName = "Ann's 'Laptop'";
    f.platform.device->version = "12.5";
    f.platform.device->language = "de";
    f.platform.device->timeZone = "Europe/Berlin";
    getDeviceInfo();
    const auto replies = f.replies();
    ASSERT_EQ(replies.size(), 1u);
    // In the model text each apostrophe turns into one blank, so "Ann's 'Laptop'" gets two blanks
    // before "Laptop" (its own and the opening quote's) and one after it.
    EXPECT_EQ(replies[0], (json{{"reqType", "deviceInfo"},
                                {"appId", "com.example.tarnwick"},
                                {"appVersion", "1.0.0"},
                                {"appVersionCode", "1"},
                                {"installationId", twk::platform::headless::HeadlessPlatform::kInstallationId},
                                {"language", "de"},
                                {"model", "Ann s  Laptop "},
                                {"os", "iOS"},
                                {"osVersion", "12.5"},
                                {"platform", "ios"},
                                {"timeZone", "Europe/Berlin"}}));
}

TEST(GetDeviceInfo, FactsTheSystemCannotGiveAreEmptyTexts) {
    AppFixture f;
    f.platform.device->identifierAvailable = false;
    f.platform.device->language.reset();
    f.platform.device->deviceName = "Kitchen \"tablet\" \xC3\xA9";
    *f.platform.bundle = twk::platform::BundleInfo(
        json{{"CFBundleIdentifier", "com.example.app"}, {"CFBundleShortVersionString", 2}}, json::object());
    // Reads the reply object directly, without sending it. Its size stays at 11 because an
    // unavailable fact keeps its key with an empty text.
    const json reply = deviceInfoReply();
    EXPECT_EQ(reply.size(), 11u);
    for (const auto& [key, value] : reply.items()) EXPECT_TRUE(value.is_string()) << key;
    EXPECT_EQ(reply["installationId"], "");
    EXPECT_EQ(reply["language"], "");
    EXPECT_EQ(reply["appVersion"], "") << "a version that is no text is not taken";
    EXPECT_EQ(reply["appVersionCode"], "");
    EXPECT_EQ(reply["model"], "Kitchen \"tablet\" \xC3\xA9") << "only apostrophes change";
}

TEST(CheckFirstCallWhenAppStarted, IsTrueOnceAfterLaunchAndFalseAfterwards) {
    AppFixture f;
    checkFirstCallWhenAppStarted();
    checkFirstCallWhenAppStarted();
    checkFirstCallWhenAppStarted();
    EXPECT_EQ(f.replies(), (std::vector<json>{{{"type", "firstCallWhenAppStarted"}, {"result", true}},
                                              {{"type", "firstCallWhenAppStarted"}, {"result", false}},
                                              {{"type", "firstCallWhenAppStarted"}, {"result", false}}}));
    // The flag is a static member of the core, so it is shared by whatever runs in this process
    // and not held by the fixture.
    EXPECT_FALSE(twk::core::TarnwickCore::funFirstCallWhenAppStarted);
}

TEST(OpenAppSettingsPage, OpensTheSettingsUrlOnlyWhenTheSystemCan) {
    struct Case {
        std::string settingsUrl;
        bool canOpen;
        std::vector<std::string> opened;
    };
    // The last two cases let the system agree to open anything, so their empty lists show that the
    // address text itself is what stops the call.
    for (const Case& c : {Case{"app-settings:", true, {"app-settings:"}}, Case{"app-settings:", false, {}},
                          Case{"", true, {}}, Case{"not a url", true, {}}}) {
        AppFixture f;
        f.platform.system->settingsUrl = c.settingsUrl;
        f.platform.system->canOpen = [&](const std::string&) { return c.canOpen; };
        openAppSettingsPage();
        EXPECT_EQ(f.platform.system->openedUrls, c.opened) << c.settingsUrl << " " << c.canOpen;
    }
}

TEST(KeepScreenOn, SetsTheIdleTimerFlagAsGiven) {
    AppFixture f;
    keepScreenOn(true);
    EXPECT_TRUE(f.platform.system->isIdleTimerDisabled());
    keepScreenOn(false);
    EXPECT_FALSE(f.platform.system->isIdleTimerDisabled());
}
