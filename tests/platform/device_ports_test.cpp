/*
 * Tests the device-side doubles of the headless platform and how they are installed. Creating a
 * HeadlessPlatform puts its doubles into the global services(), and destroying it brings back the
 * set that was there before, so platforms must be nested by scope. The installation identifier
 * lives in the user defaults and is made on first read. The presenter and network doubles record
 * what reaches them and let a test play the user or the system.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/headless/HeadlessPlatform.h"

using namespace twk::platform;
using twk::platform::headless::FakeDeviceInfo;
using twk::platform::headless::HeadlessPlatform;

// Both FakeDeviceInfo objects share one store, which stands for the defaults kept between
// launches. Three reads across them call the generator once.
TEST(InstallationIdentifier, IsMadeOnceAndSurvivesARestartOverTheSameStore) {
    auto store = std::make_shared<MemoryUserDefaults>();
    int made = 0;
    auto generate = [&] {
        ++made;
        return makeRandomUuid();
    };
    FakeDeviceInfo firstRun(store, generate);
    const auto id = firstRun.installationIdentifier();
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(isUuidText(*id)) << *id;
    EXPECT_EQ(firstRun.installationIdentifier(), id);
    FakeDeviceInfo secondRun(store, generate);
    EXPECT_EQ(secondRun.installationIdentifier(), id);
    EXPECT_EQ(made, 1);
}

// The kept values are plain text, a number, a UUID one digit short and a UUID with "+" in place of
// its first hyphen. The generator's "new" is no UUID either, yet it is stored and returned, so
// only kept values are checked.
TEST(InstallationIdentifier, AKeptValueThatIsNoUuidIsReplaced) {
    for (const nlohmann::json& kept :
         {nlohmann::json("not-a-uuid"), nlohmann::json(42), nlohmann::json("F9168C5E-CEB2-4FAA-B6BF-329BF39FA1E"),
          nlohmann::json("F9168C5E+CEB2-4FAA-B6BF-329BF39FA1E4")}) {
        MemoryUserDefaults store;
        store.set(kInstallationIdentifierKey, kept);
        const std::string id = storedInstallationIdentifier(store, [] { return std::string("new"); });
        EXPECT_EQ(id, "new") << kept.dump();
        EXPECT_EQ(store.string(kInstallationIdentifierKey), "new");
    }
}

TEST(InstallationIdentifier, RandomUuidsAreVersion4AndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = makeRandomUuid();
        ASSERT_TRUE(isUuidText(id)) << id;
        // Index 14 is the first digit of the third group and holds the version. Index 19 opens the
        // fourth group, where the variant bits 10xx leave 8, 9, A or B, in upper case here.
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(HeadlessPlatform, InstallsTheDeviceDoublesWithoutTouchingTheDefaultsUntilRead) {
    HeadlessPlatform p;
    EXPECT_EQ(services().presenter, p.presenter);
    EXPECT_EQ(services().pasteboard, p.pasteboard);
    EXPECT_EQ(services().system, p.system);
    EXPECT_EQ(services().device, p.device);
    EXPECT_EQ(services().trackingConsent, p.trackingConsent);
    EXPECT_EQ(services().reviewPrompt, p.reviewPrompt);
    EXPECT_EQ(services().capturePermission, p.capturePermission);
    EXPECT_EQ(services().network, p.network);
    // Must come before the identifier is read, because that read writes it to the defaults.
    EXPECT_TRUE(p.defaults->snapshot().empty());
    EXPECT_EQ(p.device->installationIdentifier(), HeadlessPlatform::kInstallationId);
    EXPECT_EQ(p.defaults->string(kInstallationIdentifierKey), HeadlessPlatform::kInstallationId);
}

// A front end that puts its own ports over some doubles gets them installed
// with the rest in one go: during the wrap nothing of the new set is
// installed yet, afterwards the wrapper is, and the typed member stays the
// double it covers.
TEST(HeadlessPlatform, InstallsWhatTheWrapPutsOverADoubleWithTheRestAndRestoresThePreviousSet) {
    struct CountingConsole final : Console {
        void log(const std::string&) override { ++lines; }
        int lines = 0;
    };
    HeadlessPlatform outer;
    auto counting = std::make_shared<CountingConsole>();
    {
        std::shared_ptr<Console> installedDuringWrap;
        // The callback runs inside the constructor, while services() still returns the outer
        // platform's set. It changes only the set handed to it.
        HeadlessPlatform p(HeadlessPlatform::kDefaultEpoch, [&](Services& s) {
            installedDuringWrap = services().console;
            s.console = counting;
        });
        EXPECT_EQ(installedDuringWrap, outer.console) << "the set is installed only after the wrap";
        EXPECT_EQ(services().console, counting);
        EXPECT_EQ(services().presenter, p.presenter) << "members the wrap left alone are the doubles";
        // The free log function goes through services().console, so the line reaches the wrapper.
        log("one line");
        EXPECT_EQ(counting->lines, 1);
        EXPECT_TRUE(p.console->lines().empty()) << "the covered double is not called";
    }
    // Leaving the inner scope has destroyed p, which puts the outer platform's set back.
    EXPECT_EQ(services().console, outer.console);
    EXPECT_EQ(services().presenter, outer.presenter);
}

TEST(RecordingPresenter, TapsTheLatestOpenAlertWithFieldTexts) {
    HeadlessPlatform p;
    std::vector<std::string> got;
    Alert alert;
    alert.textFields = {{"Username", "", false}, {"Password", "", true}};
    alert.actions = {{"OK", AlertAction::Style::defaultStyle, [&](const auto& texts) { got = texts; }},
                     {"Cancel", AlertAction::Style::cancel, nullptr}};
    p.presenter->presentAlert(PresentationHost::mainWebView, alert, true);
    EXPECT_EQ(p.presenter->openAlerts().size(), 1u);
    EXPECT_FALSE(p.presenter->tapAlertAction("Nope"));
    // One text is given for two fields; the handler still receives one entry per field, the second
    // one empty.
    EXPECT_TRUE(p.presenter->tapAlertAction("OK", {"ann"}));
    EXPECT_EQ(got, (std::vector<std::string>{"ann", ""}));
    EXPECT_TRUE(p.presenter->openAlerts().empty());
    EXPECT_FALSE(p.presenter->tapAlertAction("Cancel")) << "a closed alert takes no second tap";

    // Without a host the alert is counted as dropped and not recorded, so presentations stays at
    // the one from before.
    p.presenter->mainWebViewHost.reset();
    p.presenter->presentAlert(PresentationHost::mainWebView, alert, true);
    EXPECT_EQ(p.presenter->dropped, 1);
    EXPECT_EQ(p.presenter->presentations.size(), 1u);
}

TEST(FakeNetworkMonitor, ReportsOnlyAfterTheStartAndTracksTheLatestConnectivity) {
    HeadlessPlatform p;
    std::vector<NetworkConnectivity> seen;
    // This report is lost, not queued: seen later holds only the two reports made after the start.
    p.network->report(NetworkConnectivity::online);
    EXPECT_FALSE(p.network->lastReportOnline()) << "nothing is reported before the start";
    p.network->start([&](NetworkConnectivity connectivity) { seen.push_back(connectivity); });
    EXPECT_TRUE(seen.empty()) << "the start itself reports nothing";
    p.network->report(NetworkConnectivity::online);
    EXPECT_TRUE(p.network->lastReportOnline());
    p.network->report(NetworkConnectivity::captivePortal);
    EXPECT_FALSE(p.network->lastReportOnline()) << "a network behind a captive portal is not online";
    EXPECT_EQ(seen,
              (std::vector<NetworkConnectivity>{NetworkConnectivity::online, NetworkConnectivity::captivePortal}));
    EXPECT_EQ(p.network->starts(), 1);
}
