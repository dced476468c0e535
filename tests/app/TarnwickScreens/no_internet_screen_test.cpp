/*
 * Checks the offline screen on a headless host: which buttons it draws, what a tap does, and when
 * it closes by itself. The fixture holds the connectivity object and records the callbacks, so a
 * test sets the configuration, calls show(), then drives the screen by taps or by connect(). The
 * order matters: a connection set before show() is the starting state, one set afterwards is a
 * change to react to. The last two tests check the downloads link and the offline toast as plain
 * functions, without a screen.
 */
#include "TarnwickScreens/NoInternetScreen.h"

#include <gtest/gtest.h>

#include "TarnwickScreens/OnBoardingScreen/Components/PageView.h"
#include "app/support/AppFixture.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::app::testing {
namespace {

core::Element textElement(std::string value) { return {.type = core::ElementType::text, .value = std::move(value)}; }

class NoInternetScreenTest : public ::testing::Test {
protected:
    NoInternetScreenTest() {
        // Zero insets and a fixed height keep the layout numbers exact: the page's top margin of
        // 25 percent of 800 points comes to 200.
        f.platform.windows->windowList.at(0).safeAreaInsets = {};
        f.platform.windows->windowList.at(0).size = {390, 800};
        f.config().noInternetData = core::NoInternetData{
            .pages = std::vector<core::Page>{{.elements = std::vector<core::Element>{textElement("You are offline")},
                                              .topMarginPercent = 25}},
            .actionButtons = std::vector<core::ButtonData>{{.text = "Retry"}}};
    }
    // Changes to the configuration or to the starting connection have to be made before this call.
    // The screen shares `net` with the test, so later writes reach it.
    void show() {
        host = std::make_unique<ui::HeadlessHost>(
            f.platform,
            NoInternetScreen({.showDownloadScreen = [this](const NotificationScreenConfig& c) { opened.push_back(c); },
                              .onDismiss = [this] { ++dismissed; },
                              .networkManagerService = net}));
        host->settle();
    }
    // The settle after the write lets the screen react to the change; a test that must tap before
    // that happens writes to `net` directly.
    void connect(bool on) {
        net->isConnected.set(on);
        host->settle();
    }

    AppFixture f;
    std::shared_ptr<ConnectivityStatus> net = std::make_shared<ConnectivityStatus>();
    // Declared after `f`, so it is destroyed before the platform it was built on.
    std::unique_ptr<ui::HeadlessHost> host;
    std::vector<NotificationScreenConfig> opened;
    int dismissed = 0;
};

TEST_F(NoInternetScreenTest, RetryOnlyWhenTheFirstActionButtonHasAText) {
    struct Case {
        const char* name;
        std::optional<std::vector<core::ButtonData>> buttons;
        bool retry;
    };
    // Only the first button counts, and only whether it has a text at all: an empty string still
    // gives Retry, while a first button without a text hides it even though the second one has
    // one.
    const Case cases[] = {
        {"none", std::nullopt, false},
        {"empty list", std::vector<core::ButtonData>{}, false},
        {"first without text", std::vector<core::ButtonData>{{}, {.text = "Retry"}}, false},
        {"first with empty text", std::vector<core::ButtonData>{{.text = ""}}, true},
        {"first with text", std::vector<core::ButtonData>{{.text = "Retry"}}, true},
    };
    for (const auto& c : cases) {
        AppFixture fresh;
        fresh.config().noInternetData = core::NoInternetData{.actionButtons = c.buttons};
        ui::HeadlessHost h(fresh.platform, NoInternetScreen({.networkManagerService = net}));
        h.settle();
        EXPECT_EQ(h.exists(ui::byId(kRetryButtonId)), c.retry) << c.name;
        // None of the cases configures a download manager, so this button must be absent
        // throughout.
        EXPECT_FALSE(h.exists(ui::byId(kOfflineDownloadsButtonId))) << c.name;
    }
}

TEST_F(NoInternetScreenTest, RetryOnlineReloadsThenClosesOfflineDoesNothing) {
    show();
    EXPECT_EQ(host->find(ui::byId(kOfflineContentId)).modifier<ui::Padding>()->length, 200);
    // Nothing has set the connection yet, so this tap happens offline and neither reloads nor
    // closes.
    host->tap(ui::byText("Retry"));
    EXPECT_EQ(f.web->reloadCount(), 0);
    EXPECT_EQ(dismissed, 0);

    net->isConnected.set(true);  // no rebuild yet: the tap reads the monitor itself
    host->tap(ui::byText("Retry"));
    EXPECT_EQ(f.web->reloadCount(), 1);
    EXPECT_EQ(dismissed, 1);
    host->settle();
    EXPECT_EQ(dismissed, 1) << "the returning connection closes it only once";
}

TEST_F(NoInternetScreenTest, AnImageTheAppDoesNotHaveLeavesNoSlot) {
    // The image goes between two texts, so two texts and no image node show that the page is drawn
    // on past it.
    f.config().noInternetData->pages->front().elements->push_back(
        {.type = core::ElementType::image, .fileName = "not-packaged"});
    f.config().noInternetData->pages->front().elements->push_back(textElement("Try again later"));
    show();
    EXPECT_FALSE(host->exists(ui::byId(kPageElementImageId))) << host->dump();
    EXPECT_EQ(host->count(ui::byId(kPageElementTextId)), 2u);
}

TEST_F(NoInternetScreenTest, ClosedOnceWhenConnectivityComesBackWithoutReloading) {
    show();
    // This writes the state the screen started in, so nothing changes. The step from offline to
    // online closes the screen, and a second round of off and on leaves the count at 1.
    connect(false);
    EXPECT_EQ(dismissed, 0);
    connect(true);
    EXPECT_EQ(dismissed, 1);
    connect(false);
    connect(true);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(f.web->reloadCount(), 0);
}

TEST_F(NoInternetScreenTest, StartingOnlineIsNoChange) {
    // Set before the screen exists, so there is no step from offline to online for it to see.
    net->isConnected.set(true);
    show();
    EXPECT_EQ(dismissed, 0);
}

TEST_F(NoInternetScreenTest, RetryWithoutAMainWebViewStillCloses) {
    // The web view is shared state and is cleared before the tap: Retry then has nothing to reload
    // and must still close the screen.
    core::TarnwickCore::webView.reset();
    net->isConnected.set(true);
    show();
    host->tap(ui::byText("Retry"));
    EXPECT_EQ(dismissed, 1);
}

TEST_F(NoInternetScreenTest, TheDownloadsButtonOpensTheDownloadsScreenWithItsTitleBar) {
    f.config().noInternetData->actionButtons.reset();
    f.config().downloadFileManager = core::DownloadFileManager{.enable = true};
    show();
    EXPECT_FALSE(host->exists(ui::byId(kRetryButtonId)));
    host->tap(ui::byText("Open Offline Downloads"));  // offline too
    // Only `enable` is configured, so bar colour, content colour and title are the defaults, the
    // same three values that the default link carries.
    EXPECT_EQ(opened, (std::vector<NotificationScreenConfig>{{"#ff745c", "#ffffff", "Downloads"}}));
    EXPECT_EQ(dismissed, 0);
}

TEST(OfflineDownloadsLink, DefaultsAreByteIdenticalAndAnyTitleReadsBack) {
    // The default link keeps its # signs unescaped, so the whole text is compared here and not
    // just the parameters read back from it.
    EXPECT_EQ(offlineDownloadsLink(std::nullopt),
              "twk://download-screen?title=Downloads&titleBarContentColor=#ffffff&titleBarBgColor=#ff745c");
    EXPECT_EQ(offlineDownloadsLink(core::DownloadFileManager{}), offlineDownloadsLink(std::nullopt));
    // Each group of characters could break the link: & and = would split parameters, # would cut
    // the query short, + could turn into a space, and "50%25 off" would come back as "50% off" if
    // its percent sign were not escaped. The empty title must come back empty and not as
    // Downloads.
    for (const std::string title :
         {"My files", "A&B=C", "100%", "50%25 off", "Files #1", "Dateien \xC3\xBC", "?x/y", "a+b", ""}) {
        const auto link = offlineDownloadsLink(core::DownloadFileManager{
            .title = title, .titleBarBgColor = "#123456", .titleBarContentColor = "red & blue"});
        const auto params = queryParamsOfLink(link);
        EXPECT_EQ(params,
                  (std::map<std::string, std::string>{
                      {"title", title}, {"titleBarBgColor", "#123456"}, {"titleBarContentColor", "red & blue"}}))
            << link;
    }
    EXPECT_TRUE(queryParamsOfLink("not a url").empty());
}

TEST(OfflineToast, ShowsLaterAndOnlyWithoutConfiguredOfflineElements) {
    struct Case {
        const char* name;
        std::optional<core::TarnwickConfigData> config;
        bool toast;
    };
    const auto withOffline = [](std::optional<std::vector<core::Page>> pages) {
        core::TarnwickConfigData c;
        c.noInternetData = core::NoInternetData{.pages = std::move(pages)};
        return c;
    };
    // Only elements on the first page count as a configured offline page, and an empty list there
    // counts as none.
    const Case cases[] = {
        {"no configuration", std::nullopt, true},
        {"no offline data", core::TarnwickConfigData{}, true},
        {"no pages", withOffline(std::nullopt), true},
        {"first page without elements", withOffline(std::vector<core::Page>{{}}), true},
        {"first page with an empty list",
         withOffline(std::vector<core::Page>{{.elements = std::vector<core::Element>{}}}), true},
        {"elements on the second page only",
         withOffline(std::vector<core::Page>{{}, {.elements = std::vector<core::Element>{textElement("x")}}}), true},
        {"elements on the first page",
         withOffline(std::vector<core::Page>{{.elements = std::vector<core::Element>{textElement("x")}}}), false},
    };
    for (const auto& c : cases) {
        AppFixture fresh;
        // Assigned to the shared optional itself, because the first case needs no configuration at
        // all.
        core::TarnwickConfig::sharedConfig = c.config;
        showNoInternetToast();
        EXPECT_TRUE(fresh.toast->messages.empty()) << c.name << ": shown inside the call";
        fresh.platform.runUntilIdle();
        EXPECT_EQ(fresh.toast->messages.size(), c.toast ? 1u : 0u) << c.name;
        if (c.toast) {
            EXPECT_EQ(fresh.toast->messages.at(0), "Please check your network connection");
        }
    }
}

}  // namespace
}  // namespace twk::app::testing
