/*
 * Checks how links of the twk scheme are read and carried out. A link is matched by its prefix;
 * its query, filled up with configured defaults, becomes the look of the inbox or downloads
 * screen, and a flag and a notice tell observers to raise it. Chat and back links act on the main
 * web view instead and give no notice. The refusal call answers separately whether a link would be
 * taken, with a reason if not. The fixture counts the notices of the shared handler, so handlers
 * built inside a test do not add to that count.
 */
#include "TwkSchemeHandler.h"

#include <map>

#include "TarnwickScreens/Components/MurmelWidget.h"
#include "app/CoreFixture.h"
#include "core/TarnwickCore.h"

namespace twk::app::testing {
namespace {

using Params = std::map<std::string, std::string>;

class SchemeHandler : public CoreTest {
protected:
    TwkSchemeHandler& handler = TwkSchemeHandler::shared();
    int notices = 0;
    // Declared after the counter, so the subscription ends before the counter it writes to is
    // destroyed.
    ui::ObservableObject::Subscription subscription = handler.subscribe([this] { ++notices; });
};

// Values are percent-decoded twice: %2523AABBCC becomes %23AABBCC and then #AABBCC. If the second
// pass fails, the result of the first is kept. A raw hash belongs to the value and does not start
// a fragment, so the parameters after it are still read.
TEST_F(SchemeHandler, QueryIsReadWithRawHashDoubleDecodingAndLaterKeysWinning) {
    struct Case {
        const char* url;
        Params expected;
    } cases[] = {
        {"twk://notification-screen?titleBarBgColor=#FF0000&title=Inbox",
         {{"titleBarBgColor", "#FF0000"}, {"title", "Inbox"}}},
        {"twk://x?c=%2523AABBCC", {{"c", "#AABBCC"}}},  // a hash written as %25 23 arrives as a hash
        {"twk://x?c=%25zz", {{"c", "%zz"}}},            // once-decoded "%zz" cannot be decoded again: kept
        {"twk://x?a=1&a=2", {{"a", "2"}}},
        {"twk://x?flag&title=", {{"title", ""}}},  // no "=": skipped; "=" and nothing: empty
        {"twk://x?t=a+b", {{"t", "a+b"}}},         // "+" is not a blank
        {"twk://x", {}},
        {"twk://x?", {}},
        {"not a url ?a=1", {}},  // does not parse
    };
    for (const auto& c : cases) EXPECT_EQ(fetchQueryParamsFromUrl(c.url), c.expected) << c.url;
}

TEST_F(SchemeHandler, QueryLineIsWrittenOnlyWhenAQueryWasRead) {
    fetchQueryParamsFromUrl("twk://notification-screen");
    EXPECT_TRUE(consoleLines("Query Parameters").empty());
    fetchQueryParamsFromUrl("twk://x?b=2&a=1");
    // Keys are written in sorted order, although the link has b before a.
    EXPECT_EQ(consoleLines("Query Parameters"),
              std::vector<std::string>{"Query Parameters: [\"a\": \"1\", \"b\": \"2\"]"});
}

// The title alone has the maximum length, so the whole link is over it. The result is empty, and
// one console line says why.
TEST_F(SchemeHandler, OverlongLinkIsNotReadForAQuery) {
    const std::string url = "twk://notification-screen?title=" + std::string(kMaxSchemeLinkLength, 'a');
    EXPECT_TRUE(fetchQueryParamsFromUrl(url).empty());
    EXPECT_EQ(consoleLines("Query Parameters: link longer").size(), 1u);
}

// The link is matched by its start, so the XYZ after the screen's name does no harm.
TEST_F(SchemeHandler, InboxLinkSetsTitleBarFromQueryAndConfiguredDefaults) {
    configure().statusBarColor = "#123456";
    handler.handleTwkScheme("twk://notification-screenXYZ?title=Mail&titleBarContentColor=");
    EXPECT_TRUE(handler.showNotificationScreen.get());
    EXPECT_FALSE(handler.showDownloadScreen.get());
    // The background is missing from the query and comes from the configured status bar color. The
    // content color is present but empty, and that empty value is kept instead of the default.
    EXPECT_EQ(handler.notificationScreenConfig, (NotificationScreenConfig{"#123456", "", "Mail"}));
    EXPECT_EQ(notices, 1);
    // Again while raised: a new notice, the new look, the flag unchanged.
    handler.handleTwkScheme("twk://notification-screen");
    EXPECT_EQ(notices, 2);
    // Nothing remains of the first link's title or colors: each link builds the whole look anew
    // from its own query and the defaults.
    EXPECT_EQ(handler.notificationScreenConfig, (NotificationScreenConfig{"#123456", "#111111", "Notifications"}));
}

// A downloads link is ignored, without a notice, while downloads are off, and the refusal gives
// that as the reason.
TEST_F(SchemeHandler, DownloadsLinkNeedsDownloadsSwitchedOnWhenTheHandlerWasFirstUsed) {
    configure();
    handler.handleTwkScheme("twk://download-screen?title=Files");
    EXPECT_FALSE(handler.showDownloadScreen.get());
    EXPECT_EQ(notices, 0);
    // Whoever handed the link over is told why nothing opened.
    EXPECT_EQ(handler.refusal("twk://download-screen?title=Files"),
              "of the app's own scheme for its downloads screen, which the configuration switches off");

    // A handler first used after downloads were switched on.
    TwkSchemeHandler fresh;
    // The new handler already exists when downloads are switched on here, and it still takes the
    // link. The switch is therefore read at first use and not at construction.
    core::TarnwickConfig::sharedConfig->downloadFileManager = core::DownloadFileManager{};
    core::TarnwickConfig::sharedConfig->downloadFileManager->enable = true;
    core::TarnwickConfig::sharedConfig->downloadFileManager->title = "Saved";
    fresh.handleTwkScheme("twk://download-screen?titleBarBgColor=#000000");
    EXPECT_TRUE(fresh.showDownloadScreen.get());
    EXPECT_FALSE(fresh.showNotificationScreen.get());
    // The link gives only the background; the title comes from the downloads configuration.
    EXPECT_EQ(fresh.notificationScreenConfig, (NotificationScreenConfig{"#000000", "#111111", "Saved"}));
    EXPECT_EQ(fresh.refusal("twk://download-screen?title=Files"), std::nullopt);
}

// Links of the scheme that the main web view's navigation meets reach the
// shared handler once it is installed, and nothing is said to be missing.
TEST_F(SchemeHandler, InstalledItTakesTheLinksTheWebEngineMeets) {
    AppServices services;
    // The handler has to be entered before the services are installed, because the next step moves
    // them away.
    installTwkSchemeHandler(services);
    installAppServices(std::move(services));
    auto& installed = TwkSchemeHandler::shared();
    // Goes through the engine's hook and not through the handler itself, to prove that the two are
    // connected.
    engineHooks().handleTwkScheme("twk://notification-screen?title=Inbox");
    EXPECT_TRUE(installed.showNotificationScreen.get());
    EXPECT_EQ(installed.notificationScreenConfig.title, "Inbox");
    EXPECT_TRUE(consoleLines("handleTwkScheme is not available").empty());
}

TEST_F(SchemeHandler, PrefixesAreCaseSensitiveAndOtherLinksDoNothing) {
    configure();
    auto web = std::make_shared<RecordingWebView>();
    core::TarnwickCore::webView = web;
    // Two pages give the view a history to go back in, so a back link taken by mistake would show
    // up in its log.
    web->commit("https://site.test/a");
    web->commit("https://site.test/b");
    for (const char* url : {"twk://GO_BACK", "TWK://notification-screen", "twk://other", "twk://", "",
                            "twk://download-screen", " twk://go_back"}) {
        handler.handleTwkScheme(url);
        // Said to whoever handed the link over, as the end of "a URL ...".
        EXPECT_TRUE(handler.refusal(url)) << url;
    }
    EXPECT_EQ(handler.refusal("twk://other"), "of the app's own scheme that it has no screen for");
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(web->log().empty());
    handler.handleTwkScheme("twk://go_back");
    EXPECT_EQ(web->log(), std::vector<std::string>{"goBack"});
    for (const char* url : {"twk://go_back", "twk://notification-screen?title=Inbox", "twk://vantly-murmel"})
        EXPECT_EQ(handler.refusal(url), std::nullopt) << url;
}

// Without a main web view both links do nothing. Once one is set, the chat opener given to the
// constructor runs, also when a query follows the link.
TEST_F(SchemeHandler, ChatAndBackLinksNeedTheMainWebView) {
    configure();
    int chats = 0;
    TwkSchemeHandler recording([&](platform::WebViewPort&) { ++chats; });
    recording.handleTwkScheme("twk://vantly-murmel");
    recording.handleTwkScheme("twk://go_back");
    EXPECT_EQ(chats, 0);
    core::TarnwickCore::webView = std::make_shared<RecordingWebView>();
    recording.handleTwkScheme("twk://vantly-murmel?x=1");
    EXPECT_EQ(chats, 1);

    // The shared handler opens the chat as the chat button does.
    auto web = std::make_shared<RecordingWebView>();
    core::TarnwickCore::webView = web;
    handler.handleTwkScheme("twk://vantly-murmel");
    ASSERT_EQ(web->scripts().size(), 1u);
    // The widget's script, run once in the main web view, is what opens the chat.
    EXPECT_EQ(web->scripts()[0].script, loadWidgetScript());
    EXPECT_EQ(notices, 0);
}

}  // namespace
}  // namespace twk::app::testing
