/*
 * Follows a page's share request from its JSON body to a share sheet or a file download.
 * shareItems turns the body into an ordered item list. shareHandler writes one console line, then
 * either starts a download with a toast or presents the sheet over the main web view. The fixture
 * records toasts, downloads, presentations and console lines, so each test can also check that the
 * other path stayed unused.
 */
#include <gtest/gtest.h>

#include "Utils/ShareHandler.h"
#include "app/support/AppFixture.h"

using namespace twk::app;
using nlohmann::json;
using twk::app::testing::AppFixture;
using twk::platform::PopoverAnchor;
using twk::platform::PresentationHost;
using twk::platform::ShareItem;
using K = twk::platform::ShareItem::Kind;

// The order is fixed by the function, not by the body. A value of the wrong type counts as
// missing, and a link that does not parse, such as one with a space in its host, is dropped while
// the text beside it is kept. An empty list means there is nothing to share.
TEST(ShareItems, LinkFirstThenANonEmptyText) {
    struct Case {
        json body;
        std::vector<ShareItem> items;
    };
    const std::vector<Case> cases = {
        {{{"url", "https://example.com/p?q=1"}}, {{K::url, "https://example.com/p?q=1"}}},
        {{{"url", "https://example.com"}, {"text", ""}}, {{K::url, "https://example.com"}}},
        {{{"url", "https://example.com"}, {"text", "Hi"}}, {{K::url, "https://example.com"}, {K::text, "Hi"}}},
        {{{"url", "https://exa mple.com"}, {"text", "Hi"}}, {{K::text, "Hi"}}},
        {{{"url", "https://exa mple.com"}}, {}},
        {{{"text", "Hi"}}, {{K::text, "Hi"}}},
        {{{"text", ""}}, {}},
        {{{"text", true}, {"url", json::array()}}, {}},
        {json::object(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(shareItems(c.body), c.items) << c.body.dump();
}

TEST(ShareHandler, PresentsTheSheetAnimatedAndCentredWithoutArrow) {
    AppFixture f;
    // The host's size decides the popover anchor: 800 by 600 gives the centre point 400, 300
    // expected below.
    f.platform.presenter->mainWebViewHost = twk::platform::HostInfo{{800, 600}};
    shareHandler({{"url", "https://example.com"}, {"text", "Look"}, {"type", "link"}}, "https://example.com");
    ASSERT_EQ(f.platform.presenter->presentations.size(), 1u);
    const auto& shown = f.platform.presenter->presentations[0];
    EXPECT_EQ(shown.host, PresentationHost::mainWebView);
    EXPECT_TRUE(shown.animated);
    EXPECT_EQ(shown.shareSheet.anchor, (PopoverAnchor{{400, 300}, {0, 0}, false}));
    EXPECT_EQ(f.platform.console->lines(),
              std::vector<std::string>{"the type = link, url = https://example.com, text = Look"});
    EXPECT_TRUE(f.toast->messages.empty());
}

// For type "file" the call only starts the download and shows the toast; no sheet is presented by
// the time it returns. The second argument is the asking page, and it is handed on to the
// download.
TEST(ShareHandler, AFileIsDownloadedFirstWithTheToast) {
    AppFixture f;
    shareHandler({{"url", "https://example.com/a.pdf"}, {"type", "file"}}, "https://example.com");
    EXPECT_EQ(f.toast->messages, std::vector<std::string>{"Please wait downloading file to share.."});
    EXPECT_EQ(f.downloads->calls, std::vector<std::string>{"downloadFile https://example.com/a.pdf text=<none>"});
    EXPECT_EQ(f.downloads->askingPages, std::vector<std::string>{"https://example.com"}) << "asked by the page";
    EXPECT_TRUE(f.platform.presenter->presentations.empty());
}

TEST(ShareHandler, WithoutAHostNothingHappens) {
    for (const json& body : {json{{"url", "https://example.com/a.pdf"}, {"type", "file"}},
                             json{{"url", "https://example.com"}, {"text", "x"}}}) {
        AppFixture f;
        // Done after the fixture is set up, so the handler runs with everything but a host. The
        // console line is written before the host is looked for, which is why it is the one trace
        // left by both the file and the sheet request.
        twk::core::TarnwickCore::viewController.reset();
        shareHandler(body, "https://example.com");
        EXPECT_TRUE(f.toast->messages.empty());
        EXPECT_TRUE(f.downloads->calls.empty());
        EXPECT_TRUE(f.platform.presenter->presentations.empty());
        EXPECT_EQ(f.platform.presenter->dropped, 0);
        EXPECT_EQ(f.platform.console->lines().size(), 1u) << "only the share line";
    }
}

TEST(ShareHandler, NothingToShareShowsNothing) {
    AppFixture f;
    // The link does not parse and the text is empty, so no item remains and no sheet opens. The
    // console line still shows the link as the page sent it.
    shareHandler({{"url", "https://exa mple.com"}, {"text", ""}}, "https://example.com");
    EXPECT_TRUE(f.platform.presenter->presentations.empty());
    EXPECT_EQ(f.platform.console->lines(),
              std::vector<std::string>{"the type = , url = https://exa mple.com, text = "});
}

// A page may share a text of many megabytes: the line shows each value whole
// up to the bound and its start, cut at a character boundary, with "..."
// past it. The sheet still gets the whole text.
TEST(ShareHandler, TheLineShowsTheStartOfALongValue) {
    const std::string atBound(kLoggedShareValueBytes, 'a');
    // "é" is two bytes: one that would straddle the bound is left out whole.
    const std::string straddling = std::string(kLoggedShareValueBytes - 1, 'b') + "\xC3\xA9" + "tail";
    const std::string huge(8 * 1024 * 1024, 'c');
    struct Case {
        json body;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{{"text", atBound}}, "the type = , url = nil, text = " + atBound},
        {{{"text", straddling}},
         "the type = , url = nil, text = " + straddling.substr(0, kLoggedShareValueBytes - 1) + "..."},
        {{{"text", huge}, {"url", "https://example.com/" + huge}, {"type", huge}},
         "the type = " + huge.substr(0, kLoggedShareValueBytes) + "..., url = https://example.com/" +
             huge.substr(0, kLoggedShareValueBytes - 20) + "..., text = " + huge.substr(0, kLoggedShareValueBytes) +
             "..."},
    };
    for (const auto& c : cases) {
        AppFixture f;
        shareHandler(c.body, "https://example.com");
        EXPECT_EQ(f.platform.console->lines(), std::vector<std::string>{c.line}) << c.body.dump().substr(0, 80);
        // Stops here on failure, since the next check indexes the first presentation.
        ASSERT_EQ(f.platform.presenter->presentations.size(), 1u);
        // The text is the last item even in the row that also has a link, because links come
        // first.
        EXPECT_EQ(f.platform.presenter->presentations[0].shareSheet.items.back().value,
                  c.body["text"].get<std::string>());
    }
}
