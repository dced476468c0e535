#include "WebView/WebViewNavigationHandler.h"

#include <set>

#include "CommonUIComponents/Toast.h"
#include "app/WebView/EngineFixture.h"
#include "platform/values/Url.h"

namespace twk::app::testing {
namespace {

using platform::NavigationAction;
using platform::NavigationActionPolicy;
using platform::NavigationType;
using enum core::LinkHandleType;
using Policy = NavigationActionPolicy;

class NavigationPolicy : public EngineTest {
protected:
    NavigationPolicy() {
        core::TarnwickCore::viewController = std::make_shared<int>(0);
        web = std::make_shared<RecordingWebView>();
    }

    // Decides `action` and checks that the handler was answered exactly once,
    // before the call returned.
    std::optional<Policy> decide(const NavigationAction& action) {
        int calls = 0;
        std::optional<Policy> decision;
        WebViewNavigationHandler::webView(*web, action, platform::makeNavigationDecisionHandler([&](Policy p) {
            ++calls;
            decision = p;
        }));
        EXPECT_EQ(calls, 1) << action.request.url.value_or("(no url)");
        return decision;
    }
    std::optional<Policy> decide(const std::string& url) { return decide(RecordingWebView::linkAction(url)); }

    std::vector<std::string> opened() const { return platform.system->openedUrls; }
    std::vector<std::string> inAppBrowser() const {
        std::vector<std::string> urls;
        for (const auto& p : platform.presenter->presentations)
            if (p.kind == decltype(p.kind)::inAppBrowser) urls.push_back(p.url);
        return urls;
    }
    std::size_t styleScripts() const {
        std::size_t n = 0;
        for (const auto& s : web->configuration().userContentController->userScripts())
            n += s.source.find("document.createElement('style')") != std::string::npos;
        return n;
    }

    std::shared_ptr<RecordingWebView> web;
};

// What each marker step did, as one text: the first marker that hits acts.
TEST_F(NavigationPolicy, MarkerStepsInOrder) {
    auto& config = configure();
    config.customUrlScheme = "myapp";
    config.globalCssString = "body{}";
    struct Case {
        const char* url;
        const char* effect;
    } cases[] = {
        {"twk://notification-screen?title=x", "twk twk://notification-screen?title=x"},
        {"twk://go_back?tkw-download-file=true", "twk twk://go_back?tkw-download-file=true"},
        {"https://site.test/f.pdf?tkw-download-file=true&x=.ics",
         "download downloadFile https://site.test/f.pdf?tkw-download-file=true&x=.ics text=<none>"},
        {"data:text/calendar;base64,QkVHSU4=", "post webviewNavigation"},
        {"https://site.test/invite.icsx?tel:1", "post webviewNavigation"},  // ".ics" inside a longer word
        {"blob:https://site.test/uuid?filename=a.pdf&tel:1",
         "script fetchBlob('blob:https://site.test/uuid?filename=a.pdf&tel:1')"},
        {"https://site.test/?q=tel:123", "system https://site.test/?q=tel:123"},
        {"mailto:me@site.test", "system mailto:me@site.test"},
        {"sms:+100", "system sms:+100"},
        {"https://site.test/open-url-in-browser", "system https://site.test/open-url-in-browser"},
        {"https://site.test/?loadIn=defaultBrowser&loadIn=customTab",
         "system https://site.test/?loadIn=defaultBrowser&loadIn=customTab"},
        {"https://site.test/open-url-in-custom-tab?myapp.x",
         "browser https://site.test/open-url-in-custom-tab?myapp.x"},
        {"https://site.test/?loadIn=customTab", "browser https://site.test/?loadIn=customTab"},
        {"myapp.https://site.test/a?b=myapp.c", "post openUrl"},
    };
    for (const auto& c : cases) {
        posts.clear();
        twkLinks.clear();
        downloads->calls.clear();
        platform.system->openedUrls.clear();
        platform.presenter->presentations.clear();
        const std::size_t scriptsBefore = web->scripts().size();

        EXPECT_EQ(decide(c.url), Policy::cancel) << c.url;
        std::vector<std::string> effects;
        for (const auto& l : twkLinks) effects.push_back("twk " + l);
        for (const auto& d : downloads->calls) effects.push_back("download " + d);
        for (const auto& p : posts) effects.push_back("post " + p.substr(0, p.find(' ')));
        for (std::size_t i = scriptsBefore; i < web->scripts().size(); ++i)
            effects.push_back("script " + web->scripts()[i].script);
        for (const auto& u : opened()) effects.push_back("system " + u);
        for (const auto& u : inAppBrowser()) effects.push_back("browser " + u);
        EXPECT_EQ(effects, std::vector<std::string>{c.effect}) << c.url;
    }
    EXPECT_EQ(styleScripts(), 0u) << "a marker decision adds no style script";
    EXPECT_TRUE(consoleLines("navigationAction").empty());
}

// A marker acts beyond the frame that navigates, so a frame of another origin
// (an embedded page) may not use one: the navigation is cancelled, nothing
// acts, one console line says why. The main frame and frames of the page's own
// origin keep every marker.
TEST_F(NavigationPolicy, SpecialLinksActOnlyForThePagesOwnFrames) {
    auto& config = configure();
    config.customUrlScheme = "myapp";
    config.downloadFileManager.emplace();
    config.downloadFileManager->enable = true;
    web->commit("https://site.test/home");
    const platform::FrameInfo main{true, platform::originOfUrl("https://site.test/home"), "https://site.test/home"};
    const platform::FrameInfo sameOrigin{false, platform::originOfUrl("https://site.test/widget"),
                                         "https://site.test/widget"};
    const platform::FrameInfo foreign{false, platform::originOfUrl("https://ads.test:8443/f"),
                                      "https://ads.test:8443/f"};
    // What an engine gives for a frame it cannot name.
    const platform::FrameInfo unnamed{false, {}, std::nullopt};

    const char* markers[] = {
        "myapp.javascript:alert(document.cookie)",
        "myapp.https://evil.test/",
        "twk://download-screen",
        "https://site.test/f.pdf?tkw-download-file=true",
        "https://site.test/invite.ics",
        "blob:https://site.test/uuid?filename=a.pdf",
        "tel:+100",
        "https://site.test/?loadIn=defaultBrowser",
        "https://site.test/?loadIn=customTab",
    };
    struct Frames {
        const char* what;
        std::optional<platform::FrameInfo> target, source;
        const char* refusedOrigin;  // null when the markers act
    } frames[] = {
        {"the main frame", main, main, nullptr},
        {"a frame of the page's origin", sameOrigin, sameOrigin, nullptr},
        {"the main frame, started by a frame of the page's origin", main, sameOrigin, nullptr},
        {"a window asked for by the main frame", std::nullopt, main, nullptr},
        {"a frame of another origin", foreign, foreign, "https://ads.test:8443"},
        {"the main frame, started by a frame of another origin", main, foreign, "https://ads.test:8443"},
        {"a window asked for by a frame of another origin", std::nullopt, foreign, "https://ads.test:8443"},
        {"a frame of the page's origin, started by a frame of another origin", sameOrigin, foreign,
         "https://ads.test:8443"},
        {"a frame the engine could not name", unnamed, std::nullopt, "null"},
        {"the main frame, started by a frame the engine could not name", main, unnamed, "null"},
    };
    for (const auto& f : frames) {
        for (const char* url : markers) {
            posts.clear();
            twkLinks.clear();
            downloads->calls.clear();
            platform.system->openedUrls.clear();
            platform.presenter->presentations.clear();
            platform.console->clear();
            const std::size_t scriptsBefore = web->scripts().size();

            NavigationAction action = RecordingWebView::linkAction(url);
            action.request.mainDocumentUrl = "https://site.test/home";
            action.targetFrame = f.target;
            action.sourceFrame = f.source;
            EXPECT_EQ(decide(action), Policy::cancel) << f.what << ": " << url;
            const std::size_t effects = posts.size() + twkLinks.size() + downloads->calls.size() + opened().size() +
                                        inAppBrowser().size() + (web->scripts().size() - scriptsBefore);
            // A phone or browser link that no frame is certain for (the
            // page's own script's, or a frame's) opens with the user's gesture.
            const bool asks = std::string_view(f.refusedOrigin ? f.refusedOrigin : "") == "null" &&
                              (std::string_view(url).starts_with("tel:") ||
                               std::string_view(url).find("defaultBrowser") != std::string_view::npos);
            EXPECT_EQ(effects, f.refusedOrigin && !asks ? 0u : 1u) << f.what << ": " << url;
            EXPECT_TRUE(platform.presenter->openAlerts().empty()) << f.what << ": " << url;
            // One line a spell: the console was cleared, the spell goes on.
            const auto refusals = consoleLines("navigationAction: cancelled");
            if (!f.refusedOrigin || asks) {
                EXPECT_TRUE(refusals.empty()) << f.what << ": " << url;
            } else {
                EXPECT_LE(refusals.size(), 1u) << f.what << ": " << url;
                for (const auto& line : refusals)
                    EXPECT_TRUE(
                        line.starts_with("navigationAction: cancelled a special link from a frame of another "
                                         "origin ("))
                        << line;
            }
        }
    }
    EXPECT_TRUE(web->loads().empty());

    // Without the user's press, such a link is held: nothing opens and nothing
    // asks. The app's own notice names what was held, once a spell and only
    // while the view is the one on screen; one line a spell says why. A press
    // opens it.
    auto toast = std::make_shared<RecordingToast>();
    appServices().toast = toast;
    bool inFront = true;
    appServices().webViewInFront = [&](const platform::WebViewPort&) { return inFront; };
    struct Step {
        const char* what;
        const char* url;
        bool onScreen, inFront, press;
        std::vector<std::string> opened, notices;
    };
    const Step steps[] = {
        {"the view is not on screen", "tel:+100", false, true, false, {}, {}},
        {"another view is in front", "tel:+100", true, false, false, {}, {}},
        {"the view in front", "sms:+100", true, true, false, {}, {"Not opened outside the app: a text message"}},
        {"again: no second notice in the spell", "tel:+200", true, true, false, {}, {}},
        {"the user's press opens it", "tel:+200", true, true, true, {"tel:+200"}, {}},
    };
    platform.console->clear();
    for (const auto& step : steps) {
        platform.system->openedUrls.clear();
        toast->messages.clear();
        web->setOnScreen(step.onScreen);
        inFront = step.inFront;
        NavigationAction script = RecordingWebView::linkAction(step.url, NavigationType::other);
        script.isUserGesture = step.press;
        script.request.mainDocumentUrl = "https://site.test/home";
        script.targetFrame = unnamed;
        script.sourceFrame = unnamed;
        EXPECT_EQ(decide(script), Policy::cancel) << step.what;
        EXPECT_EQ(opened(), step.opened) << step.what;
        EXPECT_EQ(toast->messages, step.notices) << step.what;
        EXPECT_TRUE(platform.presenter->openAlerts().empty()) << step.what;
    }
    const auto held = consoleLines("navigationAction: held");
    ASSERT_EQ(held.size(), 1u) << "one line a spell";
    EXPECT_EQ(held.front(),
              "navigationAction: held tel:+100 outside the app: a phone, mail or message link that no frame is "
              "certain for, without a press of the user");

    // Without a marker a frame of another origin is routed by the rules as before.
    NavigationAction plain = RecordingWebView::linkAction("https://ads.test:8443/next");
    plain.request.mainDocumentUrl = "https://site.test/home";
    plain.targetFrame = foreign;
    plain.sourceFrame = foreign;
    EXPECT_EQ(decide(plain), Policy::allow);
}

TEST_F(NavigationPolicy, MarkersAreCaseSensitiveAndBlobNeedsFilename) {
    for (const char* url : {"https://site.test/?q=TEL:123", "Blob:https://site.test/u?filename=a", "TWK://go_back",
                            "https://site.test/a.ICS", "blob:https://site.test/uuid"}) {
        EXPECT_EQ(decide(url), Policy::allow) << url;
    }
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(twkLinks.empty());
    EXPECT_TRUE(web->scripts().empty());
}

TEST_F(NavigationPolicy, DownloadsGoToTheDownloadManagerWhenEnabled) {
    auto& config = configure();
    config.downloadFileManager.emplace();
    config.downloadFileManager->enable = true;
    web->commit("https://site.test/home");
    decide("https://site.test/f.pdf?tkw-download-file=true");
    core::TarnwickCore::viewController.reset();
    decide("https://site.test/g.pdf?tkw-download-file=true");
    config.downloadFileManager->enable = false;
    decide("https://site.test/h.pdf?tkw-download-file=true");
    EXPECT_EQ(downloads->calls, (std::vector<std::string>{
                                    "startDownload https://site.test/f.pdf?tkw-download-file=true toast",
                                    "startDownload https://site.test/g.pdf?tkw-download-file=true no-toast",
                                    "downloadFile https://site.test/h.pdf?tkw-download-file=true text=<none>",
                                }));
    // Each is a request of the page the link was followed in.
    EXPECT_EQ(downloads->askingPages, std::vector<std::string>(3, "https://site.test/home"));
}

// The deep-link scheme is the link's scheme: it and its "." begin the text and
// only they are cut off. Further in (a host, a path, a query) the same letters
// are part of an ordinary web address, which loads as it is.
TEST_F(NavigationPolicy, CustomSchemeIsTakenOnlyAsTheLinksScheme) {
    auto& config = configure();
    config.customUrlScheme = "greenleaf";
    struct Case {
        const char* url;
        const char* handedOver;  // null: an ordinary link, allowed untouched
    } cases[] = {
        {"greenleaf.open/path?x=1", "open/path?x=1"},
        {"greenleaf.https://www.greenleaf.org/a/greenleaf.b", "https://www.greenleaf.org/a/greenleaf.b"},
        {"https://www.greenleaf.org/events", nullptr},
        {"https://greenleaf.example.com/x", nullptr},
        {"https://a.test/greenleaf.one?to=greenleaf.two", nullptr},
        {"https://a.test/greenleaf/x", nullptr},
        {"Greenleaf.https://a.test/", nullptr},
    };
    for (const auto& c : cases) {
        posts.clear();
        EXPECT_EQ(decide(c.url), c.handedOver ? Policy::cancel : Policy::allow) << c.url;
        std::vector<std::string> expected;
        if (c.handedOver) expected.push_back("openUrl " + nlohmann::json{{"openUrl", c.handedOver}}.dump());
        EXPECT_EQ(posts, expected) << c.url;
    }
    posts.clear();
    config.customUrlScheme = "";
    EXPECT_EQ(decide("https://a.test/x.y"), Policy::allow) << "an empty scheme never hits";
    EXPECT_TRUE(posts.empty());
}

// The system hands a URL to whichever program claims its scheme, so a marker
// in the URL decides nothing about where it may go: only web, mail, phone and
// message URLs reach the system, by a marker or by the rules. Every other one
// is dropped with a console line, and the navigation is still cancelled.
TEST_F(NavigationPolicy, OnlyWebMailPhoneAndMessageUrlsReachTheSystem) {
    configure();
    setRules({{"^ftp:|^gopher:|^MAILTO:", twkExternal}});
    struct Case {
        const char* url;
        bool reachesSystem;
    } cases[] = {
        {"https://site.test/?q=tel:1", true},
        {"http://site.test/open-url-in-browser", true},
        {"HTTPS://site.test/?loadIn=defaultBrowser", true},
        {"mailto:me@site.test", true},
        {"tel:+100", true},
        {"sms:+100", true},
        {"MAILTO:me@site.test", true},  // no marker (markers are case-sensitive); the rules send it out
        {"ssh://host.test/?x=tel:", false},
        {"smb://host.test/share/open-url-in-browser", false},
        {"vscode://file/etc/passwd?loadIn=defaultBrowser", false},
        {"file:///etc/passwd?x=mailto:", false},
        {"javascript:alert(1)//sms:", false},
        {"data:text/html,<b>tel:</b>", false},
        {"x-scheme-handler:tel:1", false},
        {"ftp://files.test/a", false},  // by the rules
        {"gopher://old.test/", false},  // by the rules
    };
    // One line a spell: the first refusal says why, the next of the same kind is quiet.
    bool said = false;
    for (const auto& c : cases) {
        platform.system->openedUrls.clear();
        platform.console->clear();
        EXPECT_EQ(decide(c.url), Policy::cancel) << c.url;
        EXPECT_EQ(opened(), c.reachesSystem ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
        const bool says = !c.reachesSystem && !said;
        said = said || says;
        EXPECT_EQ(consoleLines("openUrlInSystem"),
                  says ? std::vector<std::string>{"openUrlInSystem: dropped a URL that is not http, https, mailto, "
                                                  "tel or sms"}
                       : std::vector<std::string>{})
            << c.url;
    }
    EXPECT_TRUE(said);
}

// The system is handed the address as the engine has it: what decides is its
// scheme, and whom the request comes from. A site's link may hold what a
// strict URL parser refuses; what no engine's address holds (a blank, a
// control character, a byte outside ASCII) and what is far too long are not
// handed on.
TEST_F(NavigationPolicy, OutsideAddressesGoAsTheSiteWroteThem) {
    using enum Requester;
    const std::string notWebOrMessage = "openUrlInSystem: dropped a URL that is not http, https, mailto, tel or sms";
    const std::string notWebFromFrame =
        "openUrlInSystem: dropped a URL that is not http or https from a frame of another origin";
    const std::string notPlain =
        "openUrlInSystem: dropped a URL with a blank, a control character or a character outside ASCII";
    const std::string tooLong = "openUrlInSystem: dropped a URL longer than 32768 bytes";
    const std::string longest = "https://maps.test/?p=" + std::string(kMaxSystemUrlBytes - 21, '|');
    struct Case {
        std::string url;
        Requester requester;
        std::string line;  // empty: handed to the system as it is
    };
    const Case cases[] = {
        {"https://shop.test/sale-50%off", page, ""},
        {"https://shop.test/a%zz", page, ""},
        {"https://shop.test/q?x=%", page, ""},
        {"https://maps.test/a|b", page, ""},
        {"HTTP://maps.test/chart?chd=t:1|2|3#%", foreignFrame, ""},
        {"mailto:sales@shop.test?subject=50%off", page, ""},
        {"tel:+1%2", page, ""},
        {"sms:+100?body=a|b", page, ""},
        {longest, page, ""},
        {longest + "|", page, tooLong},
        {"mailto:sales@shop.test?subject=50%off", foreignFrame, notWebFromFrame},
        {"ssh://host.test/a%zz", page, notWebOrMessage},
        {"file:///etc/passwd?q=%", page, notWebOrMessage},
        {"javascript:alert(1)//https://x.test/%", page, notWebOrMessage},
        {"x-https://shop.test/", page, notWebOrMessage},
        {"/sale-50%off", page, notWebOrMessage},
        {"1https://shop.test/", page, notWebOrMessage},
        {"", page, notWebOrMessage},
        {"tel:+1 00", page, notPlain},
        {"https://shop.test/a b", page, notPlain},
        {"https://shop.test/a\tb", page, notPlain},
        {"https://shop.test/a\n--new-window", page, notPlain},
        {std::string("https://shop.test/a\0b", 21), page, notPlain},
        {"https://shop.test/a\x7f", page, notPlain},
        {"https://shop.test/caf\xc3\xa9", page, notPlain},
        {"https://shop.test/\xe2\x80\xa8x", page, notPlain},
    };
    // From outside the app each refusal says why; from a page's navigation
    // one line a spell of each kind.
    for (const bool fromPage : {false, true}) {
        std::set<std::string> said;
        for (const auto& c : cases) {
            platform.system->openedUrls.clear();
            platform.console->clear();
            if (fromPage) handUrlToSystem(c.url, c.requester);
            else openUrlInSystem(c.url, c.requester);
            const auto shown = c.url.substr(0, 60);
            const auto handed = c.line.empty() ? std::vector<std::string>{c.url} : std::vector<std::string>{};
            // Compared whole, printed short: one address is 32 KiB long.
            EXPECT_TRUE(opened() == handed) << shown << " handed on " << opened().size() << " times";
            const bool says = !c.line.empty() && (!fromPage || said.insert(c.line).second);
            EXPECT_EQ(consoleLines("openUrlInSystem"),
                      says ? std::vector<std::string>{c.line} : std::vector<std::string>{})
                << shown;
        }
    }

    // The same addresses reach the system from a navigation, by the rules and
    // by a marker, whole.
    configure();
    setRules({{"^https?://shop\\.test/", twkExternal}});
    platform.system->openedUrls.clear();
    for (const std::string url : {"https://shop.test/sale-50%off", "https://shop.test/a|b?loadIn=defaultBrowser",
                                  "https://other.test/q?x=%&tel:1"})
        EXPECT_EQ(decide(url), Policy::cancel) << url;
    EXPECT_EQ(opened(),
              (std::vector<std::string>{"https://shop.test/sale-50%off", "https://shop.test/a|b?loadIn=defaultBrowser",
                                        "https://other.test/q?x=%&tel:1"}));
}

TEST_F(NavigationPolicy, InAppBrowserNeedsAHostButCancelsAnyway) {
    configure();
    setRules({{"inapp\\.test", twkInApp}, {"custom\\.test", twkCustom}});
    EXPECT_EQ(decide("https://inapp.test/"), Policy::cancel);
    EXPECT_EQ(decide("https://custom.test/"), Policy::cancel);
    core::TarnwickCore::viewController.reset();
    EXPECT_EQ(decide("https://inapp.test/again"), Policy::cancel);
    EXPECT_EQ(decide("https://site.test/?loadIn=customTab"), Policy::cancel);
    EXPECT_EQ(inAppBrowser(), (std::vector<std::string>{"https://inapp.test/", "https://custom.test/"}));
}

// The in-app browser is given a link as the engine has it, like the system
// opener: a site's address that a strict URL parser refuses opens; a text
// that is no web page's address does not, and says so.
TEST_F(NavigationPolicy, InAppBrowserTakesAddressesAsTheSiteWroteThem) {
    configure();
    setRules({{"^https?://inapp\\.test/", twkInApp}});
    for (const std::string url :
         {"https://inapp.test/sale-50%off", "https://inapp.test/a%zz", "https://inapp.test/q?x=%",
          "https://inapp.test/a|b", "HTTPS://maps.test/chart?chd=t:1|2#%?loadIn=customTab"})
        EXPECT_EQ(decide(url), Policy::cancel) << url;
    EXPECT_EQ(inAppBrowser(), (std::vector<std::string>{"https://inapp.test/sale-50%off", "https://inapp.test/a%zz",
                                                        "https://inapp.test/q?x=%", "https://inapp.test/a|b",
                                                        "HTTPS://maps.test/chart?chd=t:1|2#%?loadIn=customTab"}));

    const std::string longest = "https://maps.test/?p=" + std::string(platform::kMaxAddressBytes - 21, '|');
    openInAppBrowser(longest);
    ASSERT_EQ(inAppBrowser().size(), 6u) << "an address of the longest length opens";
    EXPECT_TRUE(inAppBrowser().back() == longest);

    platform.presenter->presentations.clear();
    platform.console->clear();
    const std::string refused[] = {
        "ftp://inapp.test/a",
        "mailto:a@inapp.test",
        "javascript:alert(1)//https://inapp.test/",
        "https:///a|b",
        "https:inapp.test/a",
        "/a|b",
        "",
        "https://inapp.test/a b",
        "https://inapp.test/a\n--new-window",
        "https://inapp.test/\x7f",
        "https://inapp.test/caf\xc3\xa9",
        longest + "|",
    };
    for (const auto& url : refused) openInAppBrowser(url);
    EXPECT_TRUE(inAppBrowser().empty());
    EXPECT_EQ(consoleLines("openInAppBrowser").size(), 1u) << "one line a spell";
    EXPECT_EQ(consoleLines("openInAppBrowser").front(),
              "openInAppBrowser: dropped a URL that is not an http or https address");
}

TEST_F(NavigationPolicy, RulesRouteEveryOtherLinkAndLogTheType) {
    configure();
    setRules({{"out\\.test", twkExternal}, {"odd\\.test", unlisted}});
    EXPECT_EQ(decide("https://out.test/a"), Policy::cancel);
    EXPECT_EQ(decide("https://site.test/b"), Policy::allow);
    EXPECT_EQ(decide("https://odd.test/c"), Policy::allow) << "a type the app does not name stays in the app";
    EXPECT_EQ(opened(), std::vector<std::string>{"https://out.test/a"});
    EXPECT_EQ(consoleLines("navigationAction"),
              (std::vector<std::string>{"navigationAction twkExternal", "navigationAction twkInternal",
                                        "navigationAction unlisted"}));

    // An iframe loading another document stays, whatever the rules say.
    NavigationAction frame = RecordingWebView::linkAction("https://out.test/ad");
    frame.targetFrame->isMainFrame = false;
    frame.request.mainDocumentUrl = "https://site.test/";
    EXPECT_EQ(decide(frame), Policy::allow);
    // A main-frame back-forward navigation still follows the rules.
    EXPECT_EQ(decide(RecordingWebView::linkAction("https://out.test/b", NavigationType::backForward)), Policy::cancel);
}

// Past the web view's bound on its frames' ways out, a navigation loads in
// the app when the rules keep it there, and goes nowhere else.
TEST_F(NavigationPolicy, ANavigationThatMayNotGoOutsideLoadsOnlyInTheApp) {
    configure();
    setRules({{"out\\.test", twkExternal}, {"inapp\\.test", twkInApp}});
    struct Case {
        const char* url;
        Policy expected;
    };
    for (const auto& c : {Case{"https://out.test/a", Policy::cancel}, Case{"https://inapp.test/b", Policy::cancel},
                          Case{"https://site.test/c", Policy::allow}}) {
        auto action = RecordingWebView::linkAction(c.url);
        action.mayGoOutside = false;
        EXPECT_EQ(decide(action), c.expected) << c.url;
    }
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(inAppBrowser().empty());

    EXPECT_TRUE(platform.presenter->openAlerts().empty()) << "nothing asks";
    EXPECT_EQ(consoleLines("navigationAction: held").size(), 1u) << "one line a spell";

    // The notice past the bound, once a spell, names what was held by what
    // the app reads of the address, never by the page's text.
    auto toast = std::make_shared<RecordingToast>();
    appServices().toast = toast;
    auto spellConsole = std::make_shared<platform::headless::RecordingConsole>();
    platform::services().console = spellConsole;  // a new spell
    const double toastTime = Toast::kFadeInDuration + Toast::kVisibleDelay + Toast::kFadeOutDuration;
    platform.advance(toastTime);  // the notice above gone
    for (int i = 0; i < 3; ++i) {
        auto action = RecordingWebView::linkAction("https://out.test/" + std::to_string(i));
        action.mayGoOutside = false;
        EXPECT_EQ(decide(action), Policy::cancel);
    }
    EXPECT_EQ(toast->messages, std::vector<std::string>{"Not opened outside the app: out.test"});
    EXPECT_TRUE(opened().empty());
    // A new press of the user that acts (a pointer's, a touch's, Return's;
    // typing does not reach the count) ends the spell: an opening held after
    // it (a handler that goes out on a timer carries no press) is said again,
    // line and notice; what follows without a press, once a spell as before.
    // A notice never lands on one still up: the next held opening after it
    // has gone says it.
    const auto holdAfter = [&](int presses, const std::string& url) {
        for (int i = 0; i < presses; ++i) web->press();
        auto action = RecordingWebView::linkAction(url);
        action.mayGoOutside = false;
        EXPECT_EQ(decide(action), Policy::cancel) << url;
    };
    const auto heldLines = [&] {
        const auto lines = spellConsole->lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.starts_with("navigationAction: held "); });
    };
    holdAfter(1, "https://out.test/pay");
    EXPECT_EQ(toast->messages.size(), 1u) << "the notice is still up";
    EXPECT_EQ(heldLines(), 2);
    platform.advance(toastTime);
    holdAfter(0, "https://out.test/3");
    holdAfter(0, "https://out.test/4");
    EXPECT_EQ(toast->messages.size(), 2u) << "said once the one up has gone";
    platform.advance(toastTime);
    holdAfter(0, "https://out.test/5");
    holdAfter(2, "https://out.test/pay");
    EXPECT_EQ(toast->messages, std::vector<std::string>(3, "Not opened outside the app: out.test"));
    EXPECT_EQ(heldLines(), 3);
    EXPECT_TRUE(opened().empty());

    const std::string longHost(kMaxHeldSiteCharacters + 1, 'a');
    struct Named {
        const char* what;
        std::string url;
        Requester requester;
        bool inAppBrowser;
        std::optional<std::string> name;
    };
    const Named named[] = {
        {"a web address", "https://out.test/a?b=c", Requester::page, false, "out.test"},
        {"a user name that reads like a host",
         "http://secure.bank.example.com-login-" + std::string(500, 'x') + ":pw@127.0.0.1:8080/x", Requester::page,
         false, "127.0.0.1"},
        {"port dropped, host in lower case", "HTTPS://Out.Test:8443/", Requester::foreignFrame, false, "out.test"},
        {"an address literal", "http://[::1]:8080/", Requester::page, true, "[::1]"},
        {"a site of one label past the bound", "https://" + longHost + "/", Requester::page, false, "a web page"},
        {"a host that the engine takes with punctuation in it", "https://(bank.example.com)(checked-by-your-bank)/",
         Requester::page, false, "a web page"},
        {"a host that reads like a sentence", "https://www.bank.example.com,verified!call+1-900-555-0199/login",
         Requester::page, false, "a web page"},
        {"brackets around a name, not an address", "http://[bank.example.com]/", Requester::page, false, "a web page"},
        {"labels of the page's choosing past the bound",
         "https://www.bank.example.com.secure-login.account-verify.session-check.evil.example/a", Requester::page,
         false,
         "\xE2\x80\xA6"
         "session-check.evil.example"},
        // A cut name keeps 32 characters: a longer host is cut to them, as
        // a whole host of 33 to 64 characters would wrap in the notice with
        // the page's labels on its first line.
        {"a host of a cut name's length", "https://" + std::string(19, 'a') + ".evil.example/", Requester::page, false,
         std::string(19, 'a') + ".evil.example"},
        {"a host one past it", "https://" + std::string(20, 'a') + ".evil.example/", Requester::page, false,
         "\xE2\x80\xA6"
         "evil.example"},
        {"a host of 61 characters with the page's labels before the site",
         "https://www.bank.example.com-secure-login-account-verify.evil.example/", Requester::page, false,
         "\xE2\x80\xA6"
         "evil.example"},
        {"a host of 42 characters with labels that fit", "https://login.www.bank.account-verify.evil.example/",
         Requester::page, false,
         "\xE2\x80\xA6"
         "bank.account-verify.evil.example"},
        {"a host of 64 characters", "https://" + std::string(51, 'a') + ".evil.example/", Requester::page, false,
         "\xE2\x80\xA6"
         "evil.example"},
        {"a site of 45 characters is its whole host: nothing to cut",
         "https://a-long-registrable-domain-of-the-shop.example/", Requester::page, false,
         "a-long-registrable-domain-of-the-shop.example"},
        {"a site longer than the bound", "https://www." + std::string(60, 'a') + ".example/", Requester::page, false,
         "a web page"},
        {"a host under a suffix of two labels",
         "https://login.secure.account-verify.session-check.payments.shop.example.co.uk/", Requester::page, false,
         "\xE2\x80\xA6"
         "payments.shop.example.co.uk"},
        {"a short host under a suffix of two labels", "https://shop.example.co.uk/", Requester::page, false,
         "shop.example.co.uk"},
        {"punycode as the engine gives it", "https://xn--bcher-kva.example/", Requester::page, false,
         "xn--bcher-kva.example"},
        {"an IPv6 literal", "https://[2001:db8:85a3::8a2e:370:7334]:8443/", Requester::page, false,
         "[2001:db8:85a3::8a2e:370:7334]"},
        {"a phone call", "tel:+100", Requester::page, false, "a phone call"},
        {"a text message", "sms:+100?body=Your%20bank%20account%20is%20locked", Requester::page, false,
         "a text message"},
        {"an e-mail", "mailto:shop@example.test?subject=Please%20call%20us%20now", Requester::page, false, "an e-mail"},
        {"a frame of another origin's e-mail would not open", "mailto:a@b.test", Requester::foreignFrame, false,
         std::nullopt},
        {"the in-app browser opens web addresses only", "tel:+100", Requester::page, true, std::nullopt},
        {"another scheme", "javascript:alert(1)//https://x.test/", Requester::page, false, std::nullopt},
        {"no host", "https:/path", Requester::page, false, std::nullopt},
        {"a blank in the text", "https://out.test/a b", Requester::page, false, std::nullopt},
        {"too long to hand on", "https://out.test/" + std::string(1 << 20, 'a'), Requester::page, false, std::nullopt},
    };
    for (const auto& n : named) EXPECT_EQ(heldOpeningName(n.url, n.requester, n.inAppBrowser), n.name) << n.what;
}

TEST_F(NavigationPolicy, SameViewLoadingForWindowRequests) {
    auto& config = configure();
    NavigationAction newWindow = RecordingWebView::linkAction("https://site.test/next");
    newWindow.targetFrame.reset();

    // Setting missing or false: allowed, the window request goes on to the pop-up handling.
    EXPECT_EQ(decide(newWindow), Policy::allow);
    config.openLinkInSameWebview = false;
    EXPECT_EQ(decide(newWindow), Policy::allow);

    config.openLinkInSameWebview = true;
    EXPECT_EQ(decide(newWindow), Policy::cancel);
    ASSERT_EQ(web->loads().size(), 1u);
    EXPECT_EQ(web->loads()[0], newWindow.request);

    // The load comes back with the main frame as target: allowed.
    EXPECT_EQ(decide(RecordingWebView::linkAction("https://site.test/next")), Policy::allow);

    // Another main document: a sub-frame navigation to another document, allowed.
    newWindow.request.mainDocumentUrl = "https://site.test/";
    setRules({{"site", twkExternal}});
    EXPECT_EQ(decide(newWindow), Policy::allow);
    EXPECT_EQ(web->loads().size(), 1u);
    EXPECT_TRUE(opened().empty());
}

TEST_F(NavigationPolicy, StyleSheetIsAddedOnceAfterRuleDecisions) {
    auto& config = configure();
    setRules({{"out\\.test", twkExternal}});
    decide("https://site.test/a");
    EXPECT_EQ(styleScripts(), 0u) << "no style text, no script";

    config.globalCssString = "a{color:red}";
    decide("https://out.test/");  // opened outside the app: still adds the style script
    decide("https://site.test/b");
    decide("https://site.test/c");
    ASSERT_EQ(styleScripts(), 1u) << "repeated decisions do not pile up copies";
    const auto& script = web->configuration().userContentController->userScripts().back();
    EXPECT_EQ(script.source,
              "  var style = document.createElement('style');\n"
              "  style.innerHTML = `a{color:red}`;\n"
              "  document.head.appendChild(style);");
    EXPECT_EQ(script.injectionTime, platform::UserScriptInjectionTime::atDocumentEnd);
    EXPECT_TRUE(script.forMainFrameOnly);

    config.globalCssString = "b{}";
    decide("https://site.test/d");
    EXPECT_EQ(styleScripts(), 2u) << "a changed style sheet is added";
}

TEST_F(NavigationPolicy, StyleTextCannotLeaveItsTemplateLiteral) {
    struct Case {
        const char* css;
        const char* literal;
    } cases[] = {
        {"a{}` ; alert(1); `", "a{}\\` ; alert(1); \\`"},
        {"p::before{content:'${x}'}", "p::before{content:'\\${x}'}"},
        {"i::after{content:'\\f101'}", "i::after{content:'\\\\f101'}"},
        {"plain\nlines", "plain\nlines"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(templateLiteralEscaped(c.css), c.literal) << c.css;
        EXPECT_NE(WebViewNavigationHandler::styleScriptSource(c.css).find(std::string("`") + c.literal + "`;"),
                  std::string::npos);
    }
}

TEST_F(NavigationPolicy, RequestWithoutUrlIsAllowedUntouched) {
    configure().globalCssString = "a{}";
    NavigationAction action;
    EXPECT_EQ(decide(action), Policy::allow);
    EXPECT_EQ(styleScripts(), 0u);
    EXPECT_TRUE(consoleLines("navigationAction").empty());
}

}  // namespace
}  // namespace twk::app::testing
