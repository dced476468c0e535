/*
 * Checks what isJSEventHandled does with a message from a page: the Boolean it returns and the
 * traces it leaves on recorders for replies, downloads, share sheets, pasteboard and console. Most
 * tests go through dispatch, which turns the action name into an event and passes that on with the
 * body. Table tests build a new AppFixture for each row, so recordings of one row cannot leak into
 * the next. One test posts through a real coordinator instead, to see which page a download is
 * attributed to, and the last calls the download and toast services directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WebView/PageActions.h"
#include "WebView/WebViewCoordinator.h"
#include "app/support/AppFixture.h"

using namespace twk::app;
using nlohmann::json;
using twk::app::testing::AppFixture;
using twk::app::testing::AppServicesScope;
using twk::platform::ShareItem;

namespace {

// A body without a text under "action" throws here. An unknown action name fails the expectation
// and returns false, because the && keeps the empty optional from being dereferenced.
bool dispatch(const json& body) {
    const auto event = jsInterfaceEvent(body.at("action").get<std::string>());
    EXPECT_TRUE(event.has_value()) << body.dump();
    return event && isJSEventHandled(*event, body);
}

}  // namespace

TEST(IsJSEventHandled, ScreenActionsAreLeftToTheScreensWithNoEffectHere) {
    for (const char* action : {"showOfferCard", "hideOfferCard", "statusBar", "showSpinnerLoader", "hideSpinnerLoader",
                               "showHideStickyFooter", "retryLoadWebsite", "hideFloatingActionButton",
                               "showFloatingActionButton", "openNewWindow"}) {
        // A new fixture for each name keeps the empty checks below about this action alone.
        AppFixture f;
        // Every name gets the same well-filled body, so a false result cannot be put down to a
        // missing payload.
        const json body = {{"action", action},
                           {"data", "{\"openUrl\":\"https://example.com\"}"},
                           {"color", "#FF0000"},
                           {"show", true}};
        EXPECT_FALSE(dispatch(body)) << action;
        EXPECT_TRUE(f.replies().empty()) << action;
        EXPECT_TRUE(f.downloads->calls.empty()) << action;
        EXPECT_TRUE(f.platform.presenter->presentations.empty()) << action;
        // Not even an "ignored" line is written: leaving an action to the screens is not the same
        // as dropping it.
        EXPECT_TRUE(f.platform.console->lines().empty()) << action;
    }
}

TEST(IsJSEventHandled, EveryOtherActionIsHandledHere) {
    // Each body carries its action's values in the expected types. Only the return value is
    // checked here; the effects have tests of their own below.
    const std::vector<json> bodies = {
        {{"action", "requestTrackingAuthorization"}},
        {{"action", "trackingConsentStatus"}},
        {{"action", "share"}, {"url", "https://example.com"}},
        {{"action", "downloadFile"}, {"downloadUrl", "https://example.com/a.pdf"}},
        {{"action", "deviceInfo"}},
        {{"action", "getClipBoardData"}},
        {{"action", "setClipBoardData"}, {"text", "x"}},
        {{"action", "showAppRating"}},
        {{"action", "openAppSettingsPage"}},
        {{"action", "keepScreenOn"}, {"flag", true}},
        {{"action", "downloadBlob"}, {"data", "data:text/plain;base64,eA=="}, {"filename", "x.txt"}},
        {{"action", "getAddOnStatus"}, {"addOnName", "CALENDER"}},
        {{"action", "downloadBlobFile"}, {"url", "blob:https://example.com/1"}, {"fileName", "x.txt"}},
        {{"action", "closeApp"}},
        {{"action", "firstCallWhenAppStarted"}},
    };
    for (const json& body : bodies) {
        AppFixture f;
        EXPECT_TRUE(dispatch(body)) << body.dump();
    }
}

TEST(IsJSEventHandled, ABodyThatIsNoObjectReadsAsEmpty) {
    AppFixture f;
    // These calls bypass dispatch, since its body.at("action") would throw on a null, a text or an
    // array.
    for (const json& body : {json(nullptr), json("text"), json::array({1, 2})}) {
        EXPECT_TRUE(isJSEventHandled(JSInterfaceEvents::keepScreenOn, body));
        EXPECT_TRUE(isJSEventHandled(JSInterfaceEvents::getAddOnStatus, body));
        EXPECT_TRUE(isJSEventHandled(JSInterfaceEvents::share, body));
    }
    // With no "flag" to read, keepScreenOn leaves the idle timer as it was, yet still counts as
    // handled.
    EXPECT_TRUE(f.platform.system->idleTimerChanges.empty());
    const auto replies = f.replies();
    // Three bodies give three replies, all from getAddOnStatus; keepScreenOn and share send none.
    ASSERT_EQ(replies.size(), 3u);
    // The add-on name is answered as null rather than left out, so the reply keeps its shape even
    // when the request named nothing.
    EXPECT_EQ(replies[0], (json{{"addOnName", nullptr}, {"status", "inactive"}}));
}

TEST(IsJSEventHandled, ShareLeavesOnlyABlobFileToTheRootView) {
    // The body leaves out "action", which the loop adds to every row.
    struct Case {
        json body;
        bool handled;
        std::vector<ShareItem> shared;  // empty: no share sheet
        std::vector<std::string> downloads;
    };
    using K = ShareItem::Kind;
    // The result is false only when the URL begins with lower-case "blob:" and the type is exactly
    // "file". Changing the case of either one leads elsewhere: "BLOB:" with "file" becomes a
    // downloadFile call, while "blob:" with "File" opens the share sheet. Any other URL with type
    // "file" is downloaded, and without that type it is shared, followed by the text if there is
    // one. A URL of 5 is no text and reads as missing, so even type "file" ends in sharing the
    // text.
    const std::vector<Case> cases = {
        {{{"url", "blob:https://example.com/9f1c"}, {"type", "file"}}, false, {}, {}},
        {{{"url", "blob:https://example.com/9f1c"}, {"type", "blob"}},
         true,
         {{K::url, "blob:https://example.com/9f1c"}},
         {}},
        {{{"url", "blob:https://example.com/9f1c"}}, true, {{K::url, "blob:https://example.com/9f1c"}}, {}},
        {{{"url", "BLOB:https://example.com/9f1c"}, {"type", "file"}},
         true,
         {},
         {"downloadFile BLOB:https://example.com/9f1c text=<none>"}},
        {{{"url", "blob:https://example.com/9f1c"}, {"type", "File"}},
         true,
         {{K::url, "blob:https://example.com/9f1c"}},
         {}},
        {{{"url", "https://example.com/report.pdf"}, {"type", "file"}, {"text", "Report"}},
         true,
         {},
         {"downloadFile https://example.com/report.pdf text=Report"}},
        {{{"url", "https://example.com/a"}, {"text", "Look"}},
         true,
         {{K::url, "https://example.com/a"}, {K::text, "Look"}},
         {}},
        // Without a URL the text alone is shared.
        {{{"text", "Only text"}}, true, {{K::text, "Only text"}}, {}},
        {{{"url", 5}, {"type", "file"}, {"text", "Only text"}}, true, {{K::text, "Only text"}}, {}},
    };
    for (const Case& c : cases) {
        AppFixture f;
        json body = c.body;
        body["action"] = "share";
        EXPECT_EQ(dispatch(body), c.handled) << body.dump();
        std::vector<ShareItem> shared;
        // Without a presentation the list stays empty, which is how the table writes "no share
        // sheet"; indexing [0] unguarded would read past the end.
        if (!f.platform.presenter->presentations.empty())
            shared = f.platform.presenter->presentations[0].shareSheet.items;
        EXPECT_EQ(shared, c.shared) << body.dump();
        EXPECT_EQ(f.downloads->calls, c.downloads) << body.dump();
    }
}

TEST(IsJSEventHandled, PayloadValuesCountOnlyWithTheirType) {
    struct Case {
        json body;
        // Values passed to the idle timer, in order; an empty list means it was never touched.
        std::vector<bool> idleTimer;
        std::optional<std::string> clipboard;  // what the pasteboard holds afterwards ("old" at first)
        std::vector<std::string> downloads;
    };
    // No value is converted: the text "true" and the number 1 are no Booleans, and 42 is no text.
    // An empty clipboard text is ignored too, so "old" survives. The two blob actions spell their
    // key differently, "filename" for downloadBlob and "fileName" for downloadBlobFile, and the
    // other's spelling counts as missing. Pages depend on both spellings, so the keys must not be
    // unified.
    const std::vector<Case> cases = {
        {{{"action", "keepScreenOn"}, {"flag", true}}, {true}, "old", {}},
        {{{"action", "keepScreenOn"}, {"flag", false}}, {false}, "old", {}},
        {{{"action", "keepScreenOn"}, {"flag", "true"}}, {}, "old", {}},
        {{{"action", "keepScreenOn"}, {"flag", 1}}, {}, "old", {}},
        {{{"action", "keepScreenOn"}}, {}, "old", {}},
        {{{"action", "setClipBoardData"}, {"text", "copied"}}, {}, "copied", {}},
        {{{"action", "setClipBoardData"}, {"text", ""}}, {}, "old", {}},
        {{{"action", "setClipBoardData"}, {"text", 42}}, {}, "old", {}},
        {{{"action", "setClipBoardData"}}, {}, "old", {}},
        {{{"action", "downloadBlob"}, {"data", "data:image/png;base64,AA=="}, {"filename", "a.png"}},
         {},
         "old",
         {"convertBase64 data:image/png;base64,AA== a.png"}},
        {{{"action", "downloadBlob"}, {"data", "data:image/png;base64,AA=="}, {"fileName", "a.png"}}, {}, "old", {}},
        {{{"action", "downloadBlob"}, {"filename", "a.png"}}, {}, "old", {}},
        {{{"action", "downloadBlobFile"}, {"url", "blob:https://e.com/1"}, {"fileName", "b.txt"}},
         {},
         "old",
         {"downloadBlobFile blob:https://e.com/1 b.txt"}},
        {{{"action", "downloadBlobFile"}, {"url", "blob:https://e.com/1"}, {"filename", "b.txt"}}, {}, "old", {}},
        {{{"action", "downloadBlobFile"}, {"fileName", "b.txt"}}, {}, "old", {}},
        {{{"action", "downloadFile"}, {"downloadUrl", true}}, {}, "old", {}},
    };
    for (const Case& c : cases) {
        AppFixture f;
        // A known starting value tells "left alone" apart from "emptied".
        f.platform.pasteboard->text = "old";
        // True even for the rows whose payload is dropped: the result says whose action it is, not
        // whether it had an effect.
        EXPECT_TRUE(dispatch(c.body)) << c.body.dump();
        EXPECT_EQ(f.platform.system->idleTimerChanges, c.idleTimer) << c.body.dump();
        EXPECT_EQ(f.platform.pasteboard->text, c.clipboard) << c.body.dump();
        EXPECT_EQ(f.downloads->calls, c.downloads) << c.body.dump();
        // None of these actions answers the page, whether the payload was used or ignored.
        EXPECT_TRUE(f.replies().empty()) << c.body.dump();
    }
}

TEST(IsJSEventHandled, DownloadFileFollowsTheDownloadsSwitchReadForEachMessage) {
    // One fixture serves all five messages, because the point is that a change of the
    // configuration takes effect on the next message.
    AppFixture f;
    const json body = {{"action", "downloadFile"}, {"downloadUrl", "https://example.com/a.zip"}};
    EXPECT_TRUE(dispatch(body));  // no downloadFileManager record: off
    f.config().downloadFileManager = twk::core::DownloadFileManager{};
    EXPECT_TRUE(dispatch(body));  // record without `enable`: off
    // From here the same body goes to startDownload instead of downloadFile.
    f.config().downloadFileManager->enable = true;
    EXPECT_TRUE(dispatch(body));
    // Without a view controller the download still starts, but is recorded as "no-toast".
    twk::core::TarnwickCore::viewController.reset();
    EXPECT_TRUE(dispatch(body));
    // Switching off again brings back downloadFile, so the earlier "on" was not remembered.
    f.config().downloadFileManager->enable = false;
    EXPECT_TRUE(dispatch(body));
    // Five messages, five calls: off, off, on with toast, on without, off.
    EXPECT_EQ(f.downloads->calls, (std::vector<std::string>{
                                      "downloadFile https://example.com/a.zip text=<none>",
                                      "downloadFile https://example.com/a.zip text=<none>",
                                      "startDownload https://example.com/a.zip toast",
                                      "startDownload https://example.com/a.zip no-toast",
                                      "downloadFile https://example.com/a.zip text=<none>",
                                  }));
}

// A page's share and download are requests of the page that posted them:
// the coordinator hands down the posting frame's origin (the main frame's or a
// frame of its origin; others are dropped before).
TEST(IsJSEventHandled, ASharesAndADownloadsAskingPageIsThePostingFramesOrigin) {
    AppFixture f;
    auto coordinator = std::make_shared<WebViewCoordinator>();
    f.web->configuration().userContentController->add(coordinator, kTarnwickInterface);
    // Committing a document gives the web view the origin that posting frames are compared with.
    f.web->commit("https://shop.example/cart");
    // Its path differs from the committed page's, but scheme and host agree, so the origin is the
    // same.
    const twk::platform::FrameInfo sameOrigin{false, twk::platform::originOfUrl("https://shop.example/f"),
                                              "https://shop.example/f"};
    // The files lie on cdn.example and the page on shop.example, so a mix-up of the file's origin
    // with the asking page's would show below.
    f.web->postMessage(kTarnwickInterface, {{"action", "share"}, {"type", "file"}, {"url", "https://cdn.example/a"}});
    f.web->postMessage(kTarnwickInterface, {{"action", "downloadFile"}, {"downloadUrl", "https://cdn.example/b"}},
                       sameOrigin);
    // With the switch on, the third message takes the startDownload path, so share, downloadFile
    // and startDownload are each covered once.
    f.config().downloadFileManager = twk::core::DownloadFileManager{};
    f.config().downloadFileManager->enable = true;
    f.web->postMessage(kTarnwickInterface, {{"action", "downloadFile"}, {"downloadUrl", "https://cdn.example/c"}});
    EXPECT_EQ(f.downloads->calls.size(), 3u);
    // Only the origin is handed down: the path /cart of the page and /f of the frame are gone.
    EXPECT_EQ(f.downloads->askingPages,
              (std::vector<std::string>{"https://shop.example", "https://shop.example", "https://shop.example"}));
}

TEST(IsJSEventHandled, CloseAppEndsTheProcessWithStatusZero) {
    AppFixture f;
    EXPECT_TRUE(dispatch({{"action", "closeApp"}}));
    // The exit is recorded on the fixture's process object, which is why the test can go on and
    // look at it.
    EXPECT_EQ(f.platform.process->exitCode, 0);
    EXPECT_TRUE(f.replies().empty());
}

TEST(IsJSEventHandled, DroppedActionsSayWhyOnTheConsole) {
    AppFixture f;
    // The results are not looked at, as both calls return true; the console is the only place
    // where the dropped payload shows.
    dispatch({{"action", "keepScreenOn"}, {"flag", "true"}});
    // "data" is present, so the line must name the one key that is wrong, in the exact spelling
    // the action expects.
    dispatch({{"action", "downloadBlob"}, {"data", "x"}, {"fileName", "a.png"}});
    EXPECT_EQ(f.platform.console->lines(),
              (std::vector<std::string>{
                  "Page action \"keepScreenOn\" ignored: \"flag\" is missing or not a Boolean",
                  "Page action \"downloadBlob\" ignored: \"filename\" is missing or not a text",
              }));
}

TEST(DownloadServices, TheStandInWritesOneLinePerCall) {
    AppServicesScope scope;
    auto& p = scope.platform();
    downloadServices().downloadFile("https://example.com/a", std::nullopt, "https://example.com");
    toastService().show("Hello");
    // The download line holds the call and the URL only; the absent text and the asking page are
    // not printed.
    EXPECT_EQ(p.console->lines(), (std::vector<std::string>{"Downloads unavailable: downloadFile https://example.com/a",
                                                            "Toast unavailable: Hello"}));
}
