/*
 * Exercises the embedded chat from its small value types up to the screen that shows the chat
 * page. Records, message texts, URLs and link decisions are checked as plain functions, without a
 * fixture. The facade and screen tests derive from MurmelTest and drive recorded platform
 * services: a test acts, moves the clock with advance or drains work with runUntilIdle, then reads
 * what the web view, presenter, loader or console recorded. Those records pile up within a test,
 * so later steps either clear them or compare against a count taken before. The remaining tests
 * cover the toast, the events sent by the page and the small exported helpers.
 */
#include <gtest/gtest.h>

#include "VantlyMurmel/ToastUtil.h"
#include "VantlyMurmel/VantlyMurmelEventHandler.h"
#include "app/VantlyMurmel/MurmelFixture.h"
#include "platform/values/Url.h"

namespace twk::app::murmel::testing {
namespace {

namespace fs = std::filesystem;
using platform::NavigationType;
using Kind = platform::headless::RecordingPresenter::Presentation::Kind;

// Arguments run name, email, phone, external id, whatever order the setters take below. A nullopt
// leaves the field absent, which is not the same as an empty string: the message cases show an
// empty name being written out as "name":"" while an absent one leaves no member.
VantlyMurmelUser user(std::optional<std::string> name, std::optional<std::string> email,
                      std::optional<std::string> phone, std::optional<std::string> external) {
    // Setters called out of the member order on purpose.
    return VantlyMurmelUser::Builder()
        .setExternalUserId(std::move(external))
        .setPhoneNumber(std::move(phone))
        .setName(std::move(name))
        .setEmail(std::move(email))
        .build();
}

// --- records ------------------------------------------------------------------

TEST(ChatRecords, ConfigEqualityHashAndTextFollowTheClientIdAlone) {
    // The two configs share a client id but only one gets a chat id and a domain, so equality,
    // hash and text must all ignore those two fields. Equal configs with unequal hashes would
    // break hashed containers.
    VantlyMurmelConfig a("W1"), b("W1");
    a.setChatId("chat");
    a.setDomain("d.example");
    EXPECT_TRUE(a.equals(&b));
    EXPECT_TRUE(a.equals(&a));
    EXPECT_FALSE(a.equals(nullptr));
    EXPECT_FALSE(a == VantlyMurmelConfig("W2"));
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_EQ(a.toString(), "VantlyMurmelConfig(clientId=W1)");
    // A copy under a new client id starts with no chat id and no domain, although its source has
    // both.
    const auto copy = a.copy("W9");
    EXPECT_EQ(copy.clientId(), "W9");
    EXPECT_FALSE(copy.getChatId() || copy.getDomain());

    // h = 31 h + u over UTF-16 units, wrapping in 32 bits.
    const std::vector<std::pair<std::string, std::int32_t>> hashes = {
        {"", 0},
        {"a", 97},
        {"abc", 96354},
        {"hello world", 1794106052},
        {"\xC3\xA9", 233},                      // one unit
        {"\xF0\x9F\x98\x80", 1772899},          // a surrogate pair: 31 * 0xD83D + 0xDE00
        {"widget-12345678901234", -676447226},  // wraps
    };
    // Traced for "abc": 97, then 97 * 31 + 98 = 3105, then 3105 * 31 + 99 = 96354. The non-ASCII
    // rows show that units are counted after conversion to UTF-16: the two UTF-8 bytes of the
    // accented letter form one unit, 233, rather than two steps.
    for (const auto& [text, hash] : hashes) EXPECT_EQ(VantlyMurmelConfig(text).hashCode(), hash) << text;
}

// One builder makes both users. It keeps its fields after build, so the second user still has the
// email set before the first, while the later setter calls must not reach back into the user
// already built. Passing nullopt clears a field.
TEST(ChatRecords, BuilderChainsClearsAndLeavesBuiltUsersAlone) {
    VantlyMurmelUser::Builder builder;
    builder.setName("Ann").setEmail("a@x").setPhoneNumber("1");
    const auto first = builder.build();
    builder.setName(std::nullopt).setExternalUserId("e");
    const auto second = builder.build();
    EXPECT_EQ(first.name(), "Ann");
    EXPECT_FALSE(first.externalUserId());
    EXPECT_FALSE(second.name());
    EXPECT_EQ(second.email(), "a@x");
    EXPECT_EQ(second.externalUserId(), "e");
}

// --- messages -------------------------------------------------------------------

TEST(ChatMessages, MembersKeepTheirOrderAndTextsTravelExactly) {
    // The login flag picks between the two forms of the message: with true the external user id is
    // written, with false it is left out even when the user has one.
    struct Case {
        VantlyMurmelUser user;
        bool login;
        std::string message;
    };
    // The texts are compared as whole strings, so member order counts as well as content: email,
    // name, phoneNumber, externalUserId, which is neither the builder's nor the helper's order. A
    // user without fields still gives an empty login object. The literals are raw, so a backslash
    // in them is a real character of the JSON.
    const std::vector<Case> cases = {
        {user("Ann", "a@x.test", "+44 1", "u-1"), true,
         R"({"type":"vantly_murmel","login":{"email":"a@x.test","name":"Ann","phoneNumber":"+44 1","externalUserId":"u-1"}})"},
        {user("Ann", "a@x.test", "+44 1", "u-1"), false,
         R"({"type":"vantly_murmel","login":{"email":"a@x.test","name":"Ann","phoneNumber":"+44 1"}})"},
        {user(std::nullopt, std::nullopt, std::nullopt, std::nullopt), false, R"({"type":"vantly_murmel","login":{}})"},
        {user("", std::nullopt, std::nullopt, "e"), true,
         R"({"type":"vantly_murmel","login":{"name":"","externalUserId":"e"}})"},
        {user("A \"q\" \\ b\nc", std::nullopt, std::nullopt, std::nullopt), false,
         R"({"type":"vantly_murmel","login":{"name":"A \"q\" \\ b\nc"}})"},
        // Nothing in a value can end the script or its string.
        {user("x\xE2\x80\xA8</script>", std::nullopt, std::nullopt, std::nullopt), false,
         R"({"type":"vantly_murmel","login":{"name":"x\u2028<\/script>"}})"},
    };
    for (const auto& k : cases) EXPECT_EQ(loginMessage(k.user, k.login), k.message);
    EXPECT_EQ(logoutMessage(), R"({"type":"vantly_murmel","logout":true})");
    EXPECT_EQ(tokenMessage("0A1B"), R"({"type":"vantly_murmel","apnsToken":"0A1B"})");
    // The leading spaces belong to the expected script, and the target origin is passed as a
    // single-quoted second argument. The facade tests below compare against the same exact text.
    EXPECT_EQ(
        getJsCodeToPostMessage(logoutMessage(), "https://widget.vantly-murmel.com"),
        R"(         window.postMessage({"type":"vantly_murmel","logout":true}, 'https://widget.vantly-murmel.com'))");
}

// An id holding & or = must not add parameters of its own: "a&token=x" becomes a%26token%3Dx and
// stays one value. A space becomes %20, not a plus sign, and the unreserved marks -._~ pass
// unchanged. The token and chatId parameters are the literal word null.
TEST(ChatMessages, ThePageUrlCarriesTheClientIdPercentEncoded) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"W123", "https://widget.vantly-murmel.com/?token=null&clientId=W123&chatId=null&domain=vantly-murmel.com"},
        {"a&token=x",
         "https://widget.vantly-murmel.com/?token=null&clientId=a%26token%3Dx&chatId=null&domain=vantly-murmel.com"},
        {"a b#c",
         "https://widget.vantly-murmel.com/?token=null&clientId=a%20b%23c&chatId=null&domain=vantly-murmel.com"},
        {"-._~", "https://widget.vantly-murmel.com/?token=null&clientId=-._~&chatId=null&domain=vantly-murmel.com"},
    };
    for (const auto& [id, url] : cases) EXPECT_EQ(chatPageUrl(id), url) << id;
    // A second argument replaces the page's base address, port and path included, while the query
    // is built as before, with the same domain value.
    EXPECT_EQ(chatPageUrl("W", "http://127.0.0.1:8080/chat/"),
              "http://127.0.0.1:8080/chat/?token=null&clientId=W&chatId=null&domain=vantly-murmel.com");
}

// The flag counts inside userInfo or at the top level, but only as a JSON boolean: the number 1
// and the text "true" are refused. A response that is not an object gives false rather than an
// error. In these nested braces nlohmann reads a list of pairs that start with a string as an
// object.
TEST(ChatMessages, OnlyTheBooleanTrueMarksAChatNotification) {
    const std::vector<std::pair<nlohmann::json, bool>> cases = {
        {{{"userInfo", {{"fromMurmel", true}}}}, true},
        {{{"fromMurmel", true}}, true},
        {{{"userInfo", {{"fromMurmel", 1}}}}, false},
        {{{"userInfo", {{"fromMurmel", "true"}}}}, false},
        {{{"userInfo", {{"fromMurmel", false}}}}, false},
        {{{"userInfo", nlohmann::json::object()}}, false},
        {nlohmann::json::array(), false},
    };
    for (const auto& [response, chat] : cases) EXPECT_EQ(isVantlyMurmelNotification(response), chat) << response;
}

// --- the facade --------------------------------------------------------------------

class FacadeTest : public MurmelTest {
protected:
    // Construction already loads the chat page, so each facade test starts with one recorded load
    // and counts further loads from there.
    VantlyMurmel murmel{VantlyMurmelConfig("W1")};
    // The tail that the posted scripts share: the quoted target origin with the closing
    // parenthesis of postMessage.
    const std::string origin = "'https://widget.vantly-murmel.com')";
};

TEST_F(FacadeTest, LoadsTheChatPageAtOnceAndPostsOnTheMainQueueClock) {
    ASSERT_TRUE(murmel.webView());
    EXPECT_EQ(recording(murmel.webView())->loads().at(0).url, murmel.chatUrl());
    EXPECT_EQ(murmel.chatScreen()->webView(), murmel.webView());

    // The push token is handed over first but arrives last. Login and logout are queued for the
    // next turn of the clock and keep their order, while the token waits ten seconds: nothing more
    // at 9.999, the third script once the last 0.001 has passed.
    murmel.setPushRegistrationToken("AB01");
    // Login answers nullopt on success and an error text on refusal, so nullopt here means the
    // call was accepted, not that the script has already run.
    EXPECT_EQ(murmel.login(user("Ann", std::nullopt, std::nullopt, "u1")), std::nullopt);
    murmel.logout();
    EXPECT_TRUE(scripts(murmel.webView()).empty()) << "never within the call, not even at 0 ms";
    advance(0);
    ASSERT_EQ(scripts(murmel.webView()).size(), 2u);
    EXPECT_EQ(scripts(murmel.webView())[0],
              "         window.postMessage({\"type\":\"vantly_murmel\",\"login\":{\"name\":\"Ann\",\"externalUserId\":"
              "\"u1\"}}, " +
                  origin);
    EXPECT_EQ(scripts(murmel.webView())[1],
              "         window.postMessage({\"type\":\"vantly_murmel\",\"logout\":true}, " + origin);
    advance(9.999);
    EXPECT_EQ(scripts(murmel.webView()).size(), 2u);
    advance(0.001);
    ASSERT_EQ(scripts(murmel.webView()).size(), 3u);
    EXPECT_EQ(scripts(murmel.webView())[2],
              "         window.postMessage({\"type\":\"vantly_murmel\",\"apnsToken\":\"AB01\"}, " + origin);
}

// Absent, empty and whitespace-only ids are all refused with the same text. The single script
// found at the end is the one from setUser, which proves that none of the three refused logins
// left a message queued.
TEST_F(FacadeTest, LoginRefusesABlankExternalIdAndPostsNothing) {
    for (const auto& external :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(" \t\n")})
        EXPECT_EQ(murmel.login(user("Ann", "a@x", std::nullopt, external)),
                  "external user id cannot be null for login");
    // setUser uses the form of the message without the external id, so "u1" is missing from the
    // posted text although the user carries it. That is also why it needs no check for a blank id.
    murmel.setUser(user("Ann", std::nullopt, std::nullopt, "u1"));
    advance(0);
    EXPECT_EQ(scripts(murmel.webView()),
              std::vector<std::string>{"         window.postMessage({\"type\":\"vantly_murmel\",\"login\":{\"name\":"
                                       "\"Ann\"}}, " +
                                       origin});
}

TEST_F(FacadeTest, AChatNotificationShowsTheChatAndLoadsOnlyAWebDeepLink) {
    // An int is enough as a controller here, since these calls depend only on the handle not being
    // null.
    auto viewController = std::make_shared<int>(0);
    const auto loads = [&] { return recording(murmel.webView())->loads().size(); };
    // With the number 1 as its flag the notification is not a chat one, so even a good web link
    // neither shows the screen nor loads. The one load counted is the page loaded at construction.
    murmel.handleVantlyMurmelNotification({{"userInfo", {{"fromMurmel", 1}, {"deepLink", "https://x.test/"}}}},
                                          viewController);
    EXPECT_FALSE(window->presented.get());
    EXPECT_EQ(loads(), 1u);

    // Showing the chat and following the link are separate steps: a blank link or a javascript:
    // address still brings up the screen but leaves the load count at 1. Only the https link after
    // them raises it to 2.
    murmel.handleVantlyMurmelNotification({{"userInfo", {{"fromMurmel", true}, {"deepLink", "  "}}}}, viewController);
    EXPECT_EQ(window->presented.get(), murmel.chatScreen());
    EXPECT_EQ(loads(), 1u);
    murmel.handleVantlyMurmelNotification({{"userInfo", {{"fromMurmel", true}, {"deepLink", "javascript:alert(1)"}}}},
                                          viewController);
    EXPECT_EQ(loads(), 1u);
    murmel.handleVantlyMurmelNotification(
        {{"userInfo", {{"fromMurmel", true}, {"deepLink", "https://chat.vantly-murmel.com/c/7"}}}}, viewController);
    ASSERT_EQ(loads(), 2u);
    EXPECT_EQ(recording(murmel.webView())->loads()[1].url, "https://chat.vantly-murmel.com/c/7");
}

// Without a controller nothing is presented. Two calls with different controllers still end with
// the one screen that belongs to the facade.
TEST_F(FacadeTest, ShowingTwiceKeepsTheOneScreenAndNeedsAController) {
    murmel.showConversation(nullptr);
    EXPECT_FALSE(window->presented.get());
    murmel.showConversation(std::make_shared<int>(0));
    murmel.showConversation(std::make_shared<int>(0));
    EXPECT_EQ(window->presented.get(), murmel.chatScreen());
    EXPECT_TRUE(murmel.chatScreen()->viewLoaded());
}

// --- the chat screen ------------------------------------------------------------

TEST(ChatLinkPolicy, FollowedLinksLeaveTheChatOthersLoadInPlace) {
    using D = LinkDecision;
    struct Case {
        NavigationType type;
        std::string url;
        D decision;
    };
    // The cases follow the order of the decision. A navigation that is not a followed link stays
    // in place, whatever its address. A followed link is then searched for the text download=true,
    // case-sensitively and anywhere, so "predownload=trueish" and a path segment match but
    // "Download=true" does not. What remains opens in the browser if it is an http or https
    // address in any letter case, and is dropped if it has another scheme, white space, no host or
    // too many bytes. The long case exceeds the limit by its 16-byte prefix.
    const std::vector<Case> cases = {
        {NavigationType::other, "https://widget.vantly-murmel.com/?download=true", D::allowInPlace},
        {NavigationType::formSubmitted, "https://x.test/f?a=1&download=true", D::allowInPlace},
        {NavigationType::reload, "https://x.test/", D::allowInPlace},
        {NavigationType::backForward, "mailto:a@x.test", D::allowInPlace},
        {NavigationType::linkActivated, "https://x.test/f?id=1&download=true", D::download},
        {NavigationType::linkActivated, "https://x.test/f?predownload=trueish", D::download},
        {NavigationType::linkActivated, "https://x.test/download=true/f", D::download},
        {NavigationType::linkActivated, "https://x.test/f?Download=true", D::openInBrowser},
        {NavigationType::linkActivated, "https://widget.vantly-murmel.com/help", D::openInBrowser},
        {NavigationType::linkActivated, "HTTP://x.test/", D::openInBrowser},
        // As the engine has them: what a strict URL parser refuses opens too.
        {NavigationType::linkActivated, "https://x.test/sale-50%off", D::openInBrowser},
        {NavigationType::linkActivated, "https://x.test/a%zz", D::openInBrowser},
        {NavigationType::linkActivated, "https://x.test/q?x=%", D::openInBrowser},
        {NavigationType::linkActivated, "https://maps.test/a|b", D::openInBrowser},
        {NavigationType::linkActivated, "https://x.test/a b", D::drop},
        {NavigationType::linkActivated, "https://x.test/a\r\nb", D::drop},
        {NavigationType::linkActivated, "https:///a|b", D::drop},
        {NavigationType::linkActivated, "https://x.test/?" + std::string(platform::kMaxAddressBytes, 'a'), D::drop},
        {NavigationType::linkActivated, "mailto:a@x.test", D::drop},
        {NavigationType::linkActivated, "tel:+441", D::drop},
        {NavigationType::linkActivated, "javascript:alert(1)", D::drop},
        {NavigationType::linkActivated, "myapp://open", D::drop},
        {NavigationType::linkActivated, "", D::drop},
    };
    for (const auto& k : cases) EXPECT_EQ(chatLinkDecision(k.type, k.url), k.decision) << k.url;

    // Only the form with a leading ampersand is cut, at each place it occurs: both go from the
    // first address, and the parameters around them close up. As the first and only parameter,
    // after the question mark, the marker stays in the address.
    EXPECT_EQ(downloadFileUrl("https://x.test/f?id=1&download=true&b=2&download=true"), "https://x.test/f?id=1&b=2");
    EXPECT_EQ(downloadFileUrl("https://x.test/f?download=true"), "https://x.test/f?download=true");
}

class ChatScreenTest : public MurmelTest {
protected:
    ChatScreenTest() {
        screen = MurmelViewController::make("https://widget.vantly-murmel.com/?token=null", nullptr);
        web = recording(screen->webView());
        // Commits the page so that it counts as arrived. The restart test relies on this: a
        // committed page is reloaded after its process ends, while one that never came is loaded
        // from its address again.
        web->commit("https://widget.vantly-murmel.com/?token=null");
    }
    std::optional<platform::NavigationActionPolicy> tap(const std::string& url) {
        return web->decidePolicy(RecordingWebView::linkAction(url)).value();
    }
    // Picks the in-app browser out of the presentations, which also hold share sheets, and keeps
    // the order in which the addresses were opened.
    std::vector<std::string> browsed() {
        std::vector<std::string> out;
        for (const auto& p : platform.presenter->presentations)
            if (p.kind == Kind::inAppBrowser) out.push_back(p.url);
        return out;
    }
    std::shared_ptr<MurmelViewController> screen;
    std::shared_ptr<RecordingWebView> web;
};

TEST_F(ChatScreenTest, TappedLinksGoToTheBrowserOrTheDownloadAndAreCancelled) {
    // The chat page loads in the background from the start: while the chat
    // is not shown, it raises no browser over another screen, by a link or a
    // message, and says so once a spell.
    for (int i = 0; i < 5; ++i) {
        // The navigation is cancelled even though no browser opens; otherwise the link would load
        // inside the chat page itself.
        EXPECT_EQ(tap("https://x.test/early"), platform::NavigationActionPolicy::cancel);
        EXPECT_TRUE(
            web->postMessage(kMurmelInterface, {{"action", "OPEN_IN_CUSTOM_TAB"}, {"url", "https://x.test/m"}}));
    }
    EXPECT_TRUE(browsed().empty());
    // Five links and five messages were refused, ten in all, yet they leave a single line.
    EXPECT_EQ(consoleLines("Chat link not opened: the chat screen is not shown").size(), 1u);
    screen->present(true);
    EXPECT_EQ(tap("https://x.test/page"), platform::NavigationActionPolicy::cancel);
    EXPECT_EQ(tap("mailto:a@x.test"), platform::NavigationActionPolicy::cancel);
    EXPECT_EQ(browsed(), std::vector<std::string>{"https://x.test/page"});
    EXPECT_EQ(platform.presenter->presentations[0].host, platform::PresentationHost::keyWindowTop);

    EXPECT_EQ(tap("https://files.test/f?id=2&download=true"), platform::NavigationActionPolicy::cancel);
    ASSERT_EQ(window->toasts.get().size(), 1u);
    EXPECT_EQ(window->toasts.get()[0].message, "File Downloading...");
    EXPECT_EQ(window->toasts.get()[0].duration, 3.0);
    // The toast is there as soon as the link is decided, but the request reaches the loader only
    // after the queued work has run. Reading the requests before this call would find none.
    platform.runUntilIdle();
    ASSERT_EQ(platform.urlLoader->requests.size(), 1u);
    EXPECT_EQ(platform.urlLoader->requests[0].url, "https://files.test/f?id=2");

    // The same marker in a reload does not start a download, because the navigation type is looked
    // at before the address.
    auto reload = RecordingWebView::linkAction("https://x.test/?download=true", NavigationType::reload);
    EXPECT_EQ(web->decidePolicy(reload).value(), platform::NavigationActionPolicy::allow);

    // A file's address goes as the chat page wrote it, also what a strict
    // parser refuses; only a web address is fetched.
    struct Case {
        const char* link;
        const char* fetched;  // none: nothing, with a line
    } cases[] = {
        {"https://files.test/a|b?id=3&download=true", "https://files.test/a|b?id=3"},
        {"https://files.test/sale-50%off.pdf?download=true", "https://files.test/sale-50%off.pdf?download=true"},
        {"https://files.test/f?id=%zz&download=true", "https://files.test/f?id=%zz"},
        {"ftp://files.test/f?id=4&download=true", nullptr},
        {"https://files.test/a b?download=true", nullptr},
    };
    // Both recorders are emptied for each row, so a row sees only its own request and lines. The
    // ftp row shows that the marker is matched before the scheme: the link is taken as a download
    // and then refused at the fetch, with a line. Unlike the line about the hidden screen, this
    // one comes again for the next refused link.
    for (const auto& c : cases) {
        platform.urlLoader->requests.clear();
        platform.console->clear();
        EXPECT_EQ(tap(c.link), platform::NavigationActionPolicy::cancel) << c.link;
        platform.runUntilIdle();
        if (c.fetched) {
            ASSERT_EQ(platform.urlLoader->requests.size(), 1u) << c.link;
            EXPECT_EQ(platform.urlLoader->requests[0].url, c.fetched);
            EXPECT_TRUE(platform.console->lines().empty()) << c.link;
        } else {
            EXPECT_TRUE(platform.urlLoader->requests.empty()) << c.link;
            EXPECT_EQ(platform.console->lines(),
                      std::vector<std::string>{"Chat download not started (not a web address)"})
                << c.link;
        }
    }
}

TEST_F(ChatScreenTest, OnlyThePagesOwnFramesCloseTheChatOrOpenTheBrowser) {
    screen->present(true);
    // Each post must be delivered, also when its body is then ignored, so the checks below rest on
    // what the screen did and not on this result. Without a frame the message counts as the chat
    // page's own.
    const auto post = [&](nlohmann::json body, std::optional<platform::FrameInfo> frame = std::nullopt) {
        EXPECT_TRUE(web->postMessage(kMurmelInterface, std::move(body), frame));
    };
    post(R"({"action":"BACK"})");  // a JSON text, not an object
    // Action names match exactly: a lower-case name does nothing, and neither does a value that is
    // not a string.
    post({{"action", "back"}});
    post({{"action", 1}});
    // The same two actions that work for the page are sent from a frame of another origin and must
    // neither close the chat nor open its address.
    platform::FrameInfo ad{false, platform::originOfUrl("https://ads.test/"), "https://ads.test/"};
    post({{"action", "BACK"}}, ad);
    post({{"action", "OPEN_IN_CUSTOM_TAB"}, {"url", "https://ads.test/win"}}, ad);
    EXPECT_TRUE(screen->isPresented());

    // Five requests, two openings: the plain address, and the one with a stray percent sign and a
    // bar, passed on unchanged. The sms: address, the one with a line break and the message
    // without an address open nothing and leave no error behind.
    post({{"action", "OPEN_IN_CUSTOM_TAB"}, {"url", "https://help.test/a"}});
    post({{"action", "OPEN_IN_CUSTOM_TAB"}, {"url", "https://help.test/sale-50%off|b"}});
    post({{"action", "OPEN_IN_CUSTOM_TAB"}, {"url", "sms:123"}});
    post({{"action", "OPEN_IN_CUSTOM_TAB"}, {"url", "https://help.test/a\nb"}});
    post({{"action", "OPEN_IN_CUSTOM_TAB"}});
    EXPECT_EQ(browsed(), (std::vector<std::string>{"https://help.test/a", "https://help.test/sale-50%off|b"}));

    // Closing does not discard the page: after the next present the load count is still 1, so the
    // conversation is not started over.
    post({{"action", "BACK"}});
    EXPECT_FALSE(screen->isPresented());
    // Shown again, the same screen and page.
    screen->present(true);
    EXPECT_TRUE(screen->isPresented());
    EXPECT_EQ(web->loads().size(), 1u);
}

// The chat page shares the main page's web process and goes with it: made
// again when the chat is next shown, or at once when it is on show (once in
// the window, as the main page).
TEST_F(ChatScreenTest, ThePageIsMadeAgainAfterItsProcessEnded) {
    // An end while hidden is only remembered; the next present reloads once and clears that mark,
    // so closing and showing again keeps the count at 1.
    web->terminateWebContentProcess();
    EXPECT_EQ(web->reloadCount(), 0) << "nothing while the chat is not shown";
    screen->present(true);
    EXPECT_EQ(web->reloadCount(), 1);
    screen->backButtonTapped();
    screen->present(true);
    EXPECT_EQ(web->reloadCount(), 1) << "once per end";

    // On show: at once, then not again within the window.
    advance(kWebProcessRestartWindowSeconds);
    web->terminateWebContentProcess();
    EXPECT_EQ(web->reloadCount(), 2);
    web->terminateWebContentProcess();
    EXPECT_EQ(web->reloadCount(), 2);
    screen->backButtonTapped();
    screen->present(true);
    EXPECT_EQ(web->reloadCount(), 3) << "shown again by the user";

    // A chat page that never came is loaded from its address.
    auto blank = MurmelViewController::make("https://widget.vantly-murmel.com/?token=null", nullptr);
    auto blankWeb = recording(blank->webView());
    // The first load fails before anything is committed, so there is no page to reload. Presenting
    // therefore loads the address a second time: two loads, no reload.
    blankWeb->fail();
    blankWeb->terminateWebContentProcess();
    blank->present(true);
    EXPECT_EQ(blankWeb->loads().size(), 2u);
    EXPECT_EQ(blankWeb->reloadCount(), 0);
}

TEST_F(ChatScreenTest, ADownloadSavesOnly200AndSharesWhileTheChatIsUp) {
    screen->present(true);
    // Runs one download to its end: queue it, let the request go out, answer with a body, status
    // and suggested name, then let the result be handled. The DownloadManager is a temporary that
    // is gone before the answer arrives, so a pending download must not depend on that object.
    const auto download = [&](int status, const std::string& name) {
        DownloadManager().downloadFile("https://files.test/f", "https://files.test/chat", screen);
        platform.runUntilIdle();
        platform.urlLoader->finish(platform.folders->root(), std::string("body ") + name, status, name);
        platform.runUntilIdle();
    };
    // Success means exactly 200: a 204 is a success code in HTTP, yet it too brings up no share
    // sheet.
    download(404, "missing.txt");
    download(204, "empty.txt");
    EXPECT_TRUE(platform.presenter->presentations.empty());
    EXPECT_FALSE(fs::exists(documents() / "missing.txt"));
    EXPECT_EQ(consoleLines("Chat download failed: HTTP 404").size(), 1u);

    // The stream is a temporary, closed at the end of this statement, so the old content is on
    // disk before the download replaces it.
    std::ofstream(documents() / "report.txt") << "old";
    download(200, "report.txt");
    EXPECT_EQ(read(documents() / "report.txt"), "body report.txt") << "a file of the same name is replaced";
    ASSERT_EQ(platform.presenter->presentations.size(), 1u);
    EXPECT_EQ(
        platform.presenter->presentations[0].shareSheet.items,
        (std::vector<platform::ShareItem>{{platform::ShareItem::Kind::file, (documents() / "report.txt").string()}}));

    // A folder already holds the first name, so the file is saved with an underscore in front. In
    // the second name each slash becomes an underscore and one more is put in front:
    // "../../escape.txt" turns into "_.._.._escape.txt" and stays in the documents folder. The
    // last check looks two levels up, where the raw name would have led.
    fs::create_directories(documents() / "Downloads");
    download(200, "Downloads");
    download(200, "../../escape.txt");
    EXPECT_TRUE(fs::is_directory(documents() / "Downloads")) << "a folder is never replaced";
    EXPECT_EQ(read(documents() / "_Downloads"), "body Downloads") << "never in the downloads folder's place";
    EXPECT_EQ(read(documents() / "_.._.._escape.txt"), "body ../../escape.txt");
    EXPECT_FALSE(fs::exists(documents().parent_path().parent_path() / "escape.txt"));

    // Closed before the answer came: the file is saved, no share sheet shows.
    const auto shown = platform.presenter->presentations.size();
    DownloadManager().downloadFile("https://files.test/f", "https://files.test/chat", screen);
    platform.runUntilIdle();
    screen->backButtonTapped();
    platform.urlLoader->finish(platform.folders->root(), std::string("late"), 200, "late.txt");
    platform.runUntilIdle();
    EXPECT_EQ(read(documents() / "late.txt"), "late");
    EXPECT_EQ(platform.presenter->presentations.size(), shown);
}

TEST_F(ChatScreenTest, TheDownloadCarriesOnlyCookiesAnHttpClientWouldSend) {
    // The request goes to files.test. The exact host and its dotted form match. The other three
    // guard against looser tests: "parent" would pass a bare suffix match, "contains" a search for
    // the host inside the domain, and "sub" belongs to a host below the one asked.
    platform.cookies->cookies = {{"own", "1", "files.test", "/", false, false, {}},
                                 {"dotted", "2", ".files.test", "/", false, false, {}},
                                 {"parent", "3", "test", "/", false, false, {}},
                                 {"contains", "4", "files.test.evil.example", "/", false, false, {}},
                                 {"sub", "5", "cdn.files.test", "/", false, false, {}}};
    DownloadManager().downloadFile("https://files.test/f", "https://www.files.test/chat", screen);
    platform.runUntilIdle();
    ASSERT_EQ(platform.urlLoader->requests.size(), 1u);
    std::vector<std::string> names;
    for (const auto& c : platform.urlLoader->requests[0].cookies) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"own", "dotted"}));
    EXPECT_EQ(platform.urlLoader->requests[0].queue, "https://www.files.test") << "the asking page's queue";
}

// A link followed in the chat page leaves the chat view, from the chat page's
// own frames whether the user or a script followed it. A download link is the
// asking frame's request: it carries the file's cookies only to the chat
// page's own site, none to another site's. A frame of another origin (or one
// the engine cannot name) downloads nothing, and reaches the in-app browser
// only with the user's click.
TEST_F(ChatScreenTest, ALinkLeavesTheChatFromItsOwnFramesAndNothingComesOfAForeignScript) {
    screen->present(true);
    // Each file host has one cookie of its own, so the names in the effect show whether cookies
    // were sent. For files.test the expected effect is a bare "download": the cookie exists but is
    // withheld, because that host is another site than the chat page's.
    platform.cookies->cookies = {{"files", "1", "files.test", "/", false, false, {}},
                                 {"widget", "2", "cdn.vantly-murmel.com", "/", false, false, {}}};
    const std::string chatPage = "https://widget.vantly-murmel.com/?token=null";
    // A frame inside the page that shares its origin; it gets the same results as the page itself.
    const platform::FrameInfo chatFrame{false, platform::originOfUrl(chatPage), chatPage};
    const platform::FrameInfo ad{false, platform::originOfUrl("https://ads.test/"), "https://ads.test/frame"};
    // With neither an origin nor an address this frame cannot be matched to the chat page, so it
    // is treated like a frame of another origin.
    const platform::FrameInfo unknown{false, {}, std::nullopt};
    const bool user = true, script = false;
    struct Case {
        std::string label, url;
        std::optional<platform::FrameInfo> source;  // none: the chat page itself
        bool gesture;
        std::string effect;  // "download <cookie names>", "browser", or "" for nothing
    };
    const std::vector<Case> cases = {
        {"another site's file", "https://files.test/f?download=true", std::nullopt, user, "download"},
        {"the chat site's file", "https://cdn.vantly-murmel.com/f?download=true", std::nullopt, user,
         "download widget"},
        {"from a frame of the chat page's origin", "https://cdn.vantly-murmel.com/g?download=true", chatFrame, user,
         "download widget"},
        {"clicked by the chat page's script", "https://cdn.vantly-murmel.com/f?download=true", std::nullopt, script,
         "download widget"},
        {"another site's file clicked by the chat page's script", "https://files.test/f?download=true", std::nullopt,
         script, "download"},
        {"clicked by a script of a frame of the chat page's origin", "https://cdn.vantly-murmel.com/g?download=true",
         chatFrame, script, "download widget"},
        {"from a frame of another origin", "https://files.test/f?download=true", ad, user, ""},
        {"from a frame the engine cannot name", "https://files.test/f?download=true", unknown, user, ""},
        {"clicked by a script of a frame of another origin", "https://files.test/f?download=true", ad, script, ""},
        {"a web link the user follows", "https://help.test/a", std::nullopt, user, "browser"},
        {"a web link the chat page's script follows", "https://help.test/b", std::nullopt, script, "browser"},
        {"a web link a script of the chat page's frame follows", "https://help.test/c", chatFrame, script, "browser"},
        {"a web link the user follows in a frame of another origin", "https://ads.test/d", ad, user, "browser"},
        {"a web link a script of a frame of another origin follows", "https://ads.test/e", ad, script, ""},
        {"a web link a script of a frame the engine cannot name follows", "https://ads.test/f", unknown, script, ""},
    };
    for (const auto& c : cases) {
        platform.urlLoader->requests.clear();
        platform.presenter->presentations.clear();
        // Toasts are not cleared between the cases, unlike requests and presentations, so the
        // count before the link is kept and only the difference is checked.
        const auto toasts = window->toasts.get().size();
        auto action = RecordingWebView::linkAction(c.url);
        // A link without a source frame acts on the main frame; otherwise the frame is both source
        // and target, so the link stays within the frame it came from.
        action.targetFrame = c.source ? *c.source : web->mainFrame();
        action.sourceFrame = c.source;
        action.isUserGesture = c.gesture;
        EXPECT_EQ(web->decidePolicy(action).value(), platform::NavigationActionPolicy::cancel) << c.label;
        platform.runUntilIdle();
        // Builds the observed effect as text to compare with the expected one. A request adds
        // "download" and its cookie names, so "download widget" means one request with that one
        // cookie; two requests would show the word twice. The form "browser?" means that a browser
        // opened with a wrong address or more than once, which matches no expected effect.
        std::string effect;
        for (const auto& request : platform.urlLoader->requests) {
            effect += "download";
            for (const auto& cookie : request.cookies) effect += " " + cookie.name;
        }
        if (!browsed().empty()) effect += browsed() == std::vector<std::string>{c.url} ? "browser" : "browser?";
        EXPECT_EQ(effect, c.effect) << c.label;
        // Only a download that really starts shows the toast; a refused one stays silent to the
        // user and leaves its trace in the console.
        EXPECT_EQ(window->toasts.get().size(), toasts + (c.effect.starts_with("download") ? 1 : 0)) << c.label;
    }
    // Two cases have a download link in the ads.test frame, one clicked by the user and one by a
    // script, and together they leave one line.
    EXPECT_EQ(
        consoleLines("Chat download not started: the link is in a frame of another origin (https://ads.test)").size(),
        1u)
        << "one line a spell";
    EXPECT_EQ(consoleLines("Chat link not opened: a script of a frame of another origin (https://ads.test) followed it")
                  .size(),
              1u);
}

// --- the toast -------------------------------------------------------------------

TEST_F(MurmelTest, TheChatToastShowsAtOnceFadesOverItsDurationAndGoes) {
    // The two toasts overlap and run on their own durations. The shorter one goes at 0.5 seconds;
    // the longer one is still there at 0.5 + 2.49 = 2.99 and goes at 3.0. Alpha reaches its end
    // value with the first turn of the clock, while the toast itself stays listed until its
    // duration is over.
    showToast("File Downloading...", 3.0);
    showToast("second", 0.5);
    ASSERT_EQ(window->toasts.get().size(), 2u);
    EXPECT_EQ(window->toasts.get()[0].alpha, 1.0);
    advance(0);
    EXPECT_EQ(window->toasts.get()[0].alpha, 0.0) << "the fade starts at once";
    advance(0.5);
    ASSERT_EQ(window->toasts.get().size(), 1u);
    EXPECT_EQ(window->toasts.get()[0].message, "File Downloading...");
    advance(2.49);
    EXPECT_EQ(window->toasts.get().size(), 1u);
    advance(0.01);
    EXPECT_TRUE(window->toasts.get().empty());

    MurmelWindow::makeKey(nullptr);
    showToast("nowhere", 1);
    EXPECT_TRUE(window->toasts.get().empty()) << "no key window, no toast";
}

TEST(ChatToastLook, TheBoxHasItsOwnNumbers) {
    const auto box = chatToastBox({1, "File Downloading...", 1, 3.0});
    EXPECT_EQ(box.args<ui::TextArgs>().text, "File Downloading...");
    std::vector<std::pair<ui::EdgeSet, double>> paddings;
    // Paddings are compared as an ordered list, so moving one in the box's construction fails the
    // test even with the same numbers. A padding without a length is read as -1, which no expected
    // entry has.
    for (const auto& p : box.all<ui::Padding>()) paddings.emplace_back(p->edges, p->length.value_or(-1));
    EXPECT_EQ(paddings, (std::vector<std::pair<ui::EdgeSet, double>>{{ui::verticalEdges, 10},
                                                                     {ui::horizontalEdges, 20},
                                                                     {ui::horizontalEdges, 32},
                                                                     {ui::EdgeSet{ui::Edge::top}, 72},
                                                                     {ui::EdgeSet{ui::Edge::bottom}, 72}}));
    EXPECT_EQ(box.modifier<ui::CornerRadius>()->radius, 20);
    EXPECT_EQ(kChatToastBackground, (platform::Color{1.0 / 3, 1.0 / 3, 1.0 / 3, 1}));
}

// --- chat-page events and the other exported types -------------------------------

TEST_F(MurmelTest, TheEventReaderActsOnTwoEventsAndDropsWhatDoesNotDecode) {
    std::vector<std::string> saved;
    int notified = 0;
    MurmelInterfaceImpl bridge(std::make_shared<VantlyMurmelEventHandler>(
        [&](const std::string& token) { saved.push_back(token); }, [&] { ++notified; }));
    // Twelve texts and one absent input give one saved token, one notification and five dropped
    // lines, so six calls pass with neither an effect nor a line. Unknown members, even nested
    // ones, do not stop an event, but a missing or null token saves nothing. The event name must
    // match exactly: of the two spellings of the notification event one counts. The last text
    // nests 300 arrays, which must not bring the reader down.
    const std::vector<std::string> inputs = {
        R"({"event":"save_user_token","token":"t-1","extra":[1,{"x":null}]})",
        R"({"event":"save_user_token"})",
        R"({"event":"save_user_token","token":null})",
        R"({"event":"notification_token","fcmToken":"f","apnsToken":"a"})",
        R"({"event":"Notification_Token"})",
        R"({"event":"other","token":"t-2"})",
        R"({"token":"t-3"})",
        R"({"event":"save_user_token","token":5})",
        R"([1,2])",
        R"({"event":"save_user_token",})",
        "not json",
        std::string(300, '[') + std::string(300, ']'),
    };
    for (const auto& input : inputs) bridge.observerEvent(input);
    bridge.observerEvent(std::nullopt);
    EXPECT_EQ(saved, std::vector<std::string>{"t-1"});
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(consoleLines("Chat event dropped: ").size(), 5u);
}

TEST(ChatEvents, EventDataEqualsHashesAndPrintsByItsFields) {
    EventData a{"save_user_token", "t", std::nullopt, std::nullopt};
    EventData b = a;
    EXPECT_EQ(a, b);
    // An empty token is a value and an absent one is not, so the two events differ.
    b.apnsToken = "";
    EXPECT_NE(a, b);
    // 31^3 * hash(event) + 31^2 * hash(token), absent fields 0.
    const auto h = static_cast<std::uint32_t>(textHash("save_user_token")) * 29791u +
                   static_cast<std::uint32_t>(textHash("t")) * 961u;
    EXPECT_EQ(a.hashCode(), static_cast<std::int32_t>(h));
    EXPECT_EQ(a.toString(), "EventData(event=save_user_token, token=t, fcmToken=null, apnsToken=null)");
    // Encoding leaves absent fields out, while the printed form above shows them as null. Decoding
    // the short form must give the absent fields back, or the round trip below would not compare
    // equal.
    EXPECT_EQ(a.encode(), R"({"event":"save_user_token","token":"t"})");
    EXPECT_EQ(EventData::decode(a.encode()), a);
}

TEST_F(MurmelTest, LinkClassifierAndPlatformName) {
    const auto& handler = UrlHandler::shared();
    // Compares addresses: both accessors must return the same object, not two equal ones.
    EXPECT_EQ(&handler, &UrlHandler::urlHandler());
    EXPECT_TRUE(handler.shouldOpenInternally("https://widget.vantly-murmel.com/x"));
    EXPECT_TRUE(handler.shouldOpenInternally("https://a.test/?next=vantly-murmel.com"));
    EXPECT_FALSE(handler.shouldOpenInternally("https://widget.Vantly-Murmel.com/"));
    // Each call makes an object of its own, so the pointers differ while the names agree.
    const auto p1 = getPlatform(), p2 = getPlatform();
    EXPECT_NE(p1, p2);
    EXPECT_EQ(p1->name(), p2->name());
    EXPECT_EQ(Greeting().greet(), "Hello, " + p1->name() + "!");
}

}  // namespace
}  // namespace twk::app::murmel::testing
