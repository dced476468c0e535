#include "WebView/WebViewAlertsHandler.h"

#include "WebView/WebViewCoordinator.h"
#include "app/WebView/EngineFixture.h"

namespace twk::app::testing {
namespace {

using platform::AlertAction;
using platform::AuthChallengeDisposition;
using platform::AuthenticationMethod;
using platform::PresentationHost;

// The main web view with the coordinator as its delegate and the dialog hooks
// installed, as the app wires them.
class Dialogs : public EngineTest {
protected:
    Dialogs() {
        installDialogHooks();
        web = std::make_shared<RecordingWebView>();
        web->setNavigationDelegate(coordinator);
        web->setUIDelegate(coordinator);
        core::TarnwickCore::viewController = std::make_shared<int>(0);
        web->commit("https://site.test/");
    }
    const platform::Alert& lastAlert() const { return platform.presenter->presentations.back().alert; }
    std::vector<std::string> titles(const platform::Alert& alert) const {
        std::vector<std::string> out;
        for (const auto& a : alert.actions) out.push_back(a.title);
        return out;
    }
    void useStrings(nlohmann::json strings) {
        platform::services().bundle =
            std::make_shared<platform::BundleInfo>(nlohmann::json::object(), std::move(strings));
    }

    std::shared_ptr<WebViewCoordinator> coordinator = std::make_shared<WebViewCoordinator>();
    std::shared_ptr<RecordingWebView> web;
};

TEST_F(Dialogs, AlertShowsALaterTurnAndThePageWaitsUntilItHasGone) {
    useStrings({{"common.ok", "Okay"}});
    auto answer = web->alert("Saved <b>\"x\"</b>");
    EXPECT_TRUE(platform.presenter->presentations.empty());
    EXPECT_FALSE(answer.answered());

    platform.runUntilIdle();  // the alert goes up
    ASSERT_EQ(platform.presenter->presentations.size(), 1u);
    const auto& p = platform.presenter->presentations.back();
    EXPECT_EQ(p.host, PresentationHost::keyWindowTop);
    EXPECT_EQ(p.alert.title, std::optional<std::string>(""));
    EXPECT_EQ(p.alert.message, std::optional<std::string>("Saved <b>\"x\"</b>"));
    EXPECT_EQ(p.alert.origin, std::nullopt) << "the page's own alert names no site";
    EXPECT_EQ(titles(p.alert), std::vector<std::string>{"Okay"});
    EXPECT_EQ(p.alert.actions[0].style, AlertAction::Style::defaultStyle);

    // The page waits while the alert is up: an alert loop cannot heap them up.
    EXPECT_EQ(answer.calls(), 0);
    EXPECT_EQ(platform.presenter->openAlerts().size(), 1u);
    EXPECT_TRUE(platform.presenter->tapAlertAction("Okay"));
    platform.runUntilIdle();
    EXPECT_EQ(answer.calls(), 1);

    // An alert that goes away without its button (its window closed, or
    // never shown) still lets the page go on, once.
    auto dropped = web->alert("gone");
    platform.runUntilIdle();
    EXPECT_EQ(dropped.calls(), 0);
    platform.presenter->presentations.clear();
    EXPECT_EQ(dropped.calls(), 1);
}

// A dialog names the site that asks when it is not the main page's own, so
// an embedded page cannot ask for the site's password as the site.
TEST_F(Dialogs, DialogsOfFramesOfOtherSitesNameTheSite) {
    using platform::FrameInfo;
    using platform::originOfUrl;
    struct Case {
        const char* name;
        FrameInfo frame;
        std::optional<std::string> site;
    } cases[] = {
        {"the main frame", FrameInfo{true, originOfUrl("https://site.test/"), "https://site.test/"}, std::nullopt},
        {"a frame of the page's origin", FrameInfo{false, originOfUrl("https://site.test/"), "https://site.test/f"},
         std::nullopt},
        {"a frame of another origin", FrameInfo{false, originOfUrl("https://ads.test:8443/"), "https://ads.test:8443/"},
         "https://ads.test:8443"},
        {"a frame of an unknown origin", FrameInfo{false, {}, std::nullopt}, kUnknownSite},
    };
    for (const auto& c : cases) {
        auto alerted = web->alert("!", c.frame);
        platform.runUntilIdle();
        EXPECT_EQ(lastAlert().origin, c.site) << "alert, " << c.name;
        EXPECT_TRUE(platform.presenter->tapAlertAction("common.ok"));
        web->confirm("?", c.frame);
        EXPECT_EQ(lastAlert().origin, c.site) << "confirm, " << c.name;
        EXPECT_TRUE(platform.presenter->tapAlertAction("common.cancel"));
        web->prompt("Password?", std::nullopt, c.frame);
        EXPECT_EQ(lastAlert().origin, c.site) << "prompt, " << c.name;
        EXPECT_TRUE(platform.presenter->tapAlertAction("common.cancel"));
        EXPECT_EQ(lastAlert().message, std::optional<std::string>("Password?")) << "the page's text is kept";
    }
    // A window that a frame of another origin opened is not the page's either.
    web->markOpenedByForeignFrame();
    web->confirm("?", FrameInfo{true, originOfUrl("https://site.test/"), "https://site.test/"});
    EXPECT_EQ(lastAlert().origin, std::optional<std::string>("https://site.test"));
}

TEST_F(Dialogs, ConfirmAndPromptAnswerFromTheirButtons) {
    useStrings({{"common.ok", "OK"}, {"common.cancel", "Cancel"}, {"common.submit", "Submit"}});
    struct Case {
        const char* tapped;
        bool expected;
    } confirms[] = {{"OK", true}, {"Cancel", false}};
    for (const auto& c : confirms) {
        auto answer = web->confirm("Delete?");
        const auto& alert = lastAlert();
        EXPECT_EQ(platform.presenter->presentations.back().host, PresentationHost::mainWebView);
        EXPECT_FALSE(alert.title.has_value());
        EXPECT_EQ(alert.message, std::optional<std::string>("Delete?"));
        EXPECT_EQ(titles(alert), (std::vector<std::string>{"OK", "Cancel"}));
        EXPECT_EQ(alert.actions[1].style, AlertAction::Style::cancel);
        ASSERT_TRUE(platform.presenter->tapAlertAction(c.tapped));
        EXPECT_EQ(answer.calls(), 1);
        EXPECT_EQ(answer.value(), c.expected) << c.tapped;
    }

    struct PromptCase {
        std::optional<std::string> defaultText;
        const char* tapped;
        std::vector<std::string> typed;
        std::optional<std::string> expected;
    } prompts[] = {
        {std::nullopt, "Submit", {}, ""},          // empty field, empty text
        {"Ann", "Submit", {}, "Ann"},              // the default text stands
        {"Ann", "Submit", {"Bea"}, "Bea"},         // what the user typed
        {"Ann", "Cancel", {"Bea"}, std::nullopt},  // no text
    };
    for (const auto& c : prompts) {
        auto answer = web->prompt("Name?", c.defaultText);
        const auto& alert = lastAlert();
        EXPECT_FALSE(alert.title.has_value());
        EXPECT_EQ(alert.message, std::optional<std::string>("Name?"));
        ASSERT_EQ(alert.textFields.size(), 1u);
        EXPECT_EQ(alert.textFields[0].text, c.defaultText.value_or(""));
        EXPECT_EQ(titles(alert), (std::vector<std::string>{"Submit", "Cancel"}));
        ASSERT_TRUE(platform.presenter->tapAlertAction(c.tapped, c.typed));
        EXPECT_EQ(answer.calls(), 1);
        EXPECT_EQ(answer.value(), std::optional<std::optional<std::string>>(c.expected)) << c.tapped;
    }
}

TEST_F(Dialogs, MissingStringsShowTheirKeys) {
    useStrings(nlohmann::json::object());
    web->confirm("?");
    EXPECT_EQ(titles(lastAlert()), (std::vector<std::string>{"common.ok", "common.cancel"}));
    web->prompt("?", std::nullopt);
    EXPECT_EQ(titles(lastAlert()), (std::vector<std::string>{"common.submit", "common.cancel"}));
    web->alert("!");
    platform.runUntilIdle();
    EXPECT_EQ(titles(lastAlert()), std::vector<std::string>{"common.ok"});
}

TEST_F(Dialogs, EveryCompletionIsCalledOnceWhenNothingCanPresent) {
    // No view controller in the core: confirm and prompt decline at once.
    core::TarnwickCore::viewController.reset();
    auto confirmed = web->confirm("?");
    auto prompted = web->prompt("?", "x");
    EXPECT_EQ(confirmed.calls(), 1);
    EXPECT_EQ(confirmed.value(), false);
    EXPECT_EQ(prompted.calls(), 1);
    EXPECT_EQ(prompted.value(), std::optional<std::optional<std::string>>(std::in_place, std::nullopt));

    // A view controller but no host to show on: the same.
    core::TarnwickCore::viewController = std::make_shared<int>(1);
    platform.presenter->mainWebViewHost.reset();
    platform.presenter->keyWindowTopHost.reset();
    EXPECT_EQ(web->confirm("?").value(), false);
    EXPECT_EQ(web->prompt("?", "x").calls(), 1);

    // The alert without a key window shows nothing and still returns.
    auto alerted = web->alert("!");
    platform.runUntilIdle();
    EXPECT_EQ(alerted.calls(), 1);
    EXPECT_TRUE(platform.presenter->presentations.empty());
    EXPECT_EQ(platform.presenter->dropped, 0);
}

TEST_F(Dialogs, LoginPromptNamesTheHostAndAnswersWithTheTypedCredential) {
    auto challenge = web->challenge({.method = AuthenticationMethod::httpBasic,
                                     .host = "intranet.test",
                                     .port = 8443,
                                     .realm = "Staff",
                                     .protocol = "https"});
    EXPECT_FALSE(core::TarnwickCore::httpAuthenticationComplete());
    const auto& p = platform.presenter->presentations.back();
    EXPECT_EQ(p.host, PresentationHost::mainWebView);
    EXPECT_EQ(p.alert.title, std::optional<std::string>("Authentication Required"));
    EXPECT_EQ(p.alert.message, std::optional<std::string>("Enter your credentials"));
    EXPECT_EQ(p.alert.origin, std::optional<std::string>("https://intranet.test:8443"));
    ASSERT_EQ(p.alert.textFields.size(), 2u);
    EXPECT_EQ(p.alert.textFields[0].placeholder, "Username");
    EXPECT_FALSE(p.alert.textFields[0].secureEntry);
    EXPECT_EQ(p.alert.textFields[1].placeholder, "Password");
    EXPECT_TRUE(p.alert.textFields[1].secureEntry);
    EXPECT_EQ(titles(p.alert), (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(p.alert.actions[1].style, AlertAction::Style::cancel);
    EXPECT_FALSE(challenge.answered());

    ASSERT_TRUE(platform.presenter->tapAlertAction("OK", {"ann", "s3cret"}));
    EXPECT_EQ(challenge.calls(), 1);
    EXPECT_EQ(challenge.value()->first, AuthChallengeDisposition::useCredential);
    EXPECT_EQ(challenge.value()->second,
              (platform::Credential{"ann", "s3cret", platform::CredentialPersistence::forSession}));
    EXPECT_TRUE(core::TarnwickCore::httpAuthenticationComplete());

    // Both fields left empty: an empty user name and password.
    auto empty = web->challenge({.method = AuthenticationMethod::httpBasic, .host = "intranet.test"});
    platform.presenter->tapAlertAction("OK");
    EXPECT_EQ(empty.value()->second, (platform::Credential{"", "", platform::CredentialPersistence::forSession}));
}

TEST_F(Dialogs, CancelledOrUnpresentableLoginGetsDefaultHandlingAndEndsTheWait) {
    std::vector<bool> flagWrites;
    platform.notifications->addObserver(
        core::NotificationNames::httpAuthenticationCompleteChanged,
        [&](const platform::Notification& n) { flagWrites.push_back(n.userInfo["value"]); });

    auto cancelled = web->challenge({.method = AuthenticationMethod::httpBasic, .host = "site.test"});
    ASSERT_TRUE(platform.presenter->tapAlertAction("Cancel", {"typed", "ignored"}));
    EXPECT_EQ(cancelled.calls(), 1);
    EXPECT_EQ(*cancelled.value(),
              (platform::headless::ChallengeAnswer{AuthChallengeDisposition::performDefaultHandling, std::nullopt}));
    EXPECT_EQ(flagWrites, (std::vector<bool>{false, true}));

    // No view controller: no prompt, the same answer at once.
    core::TarnwickCore::viewController.reset();
    auto unshown = web->challenge({.method = AuthenticationMethod::httpBasic, .host = "site.test"});
    EXPECT_EQ(unshown.calls(), 1);
    EXPECT_EQ(unshown.value()->first, AuthChallengeDisposition::performDefaultHandling);
    EXPECT_TRUE(core::TarnwickCore::httpAuthenticationComplete());

    // A prompt that goes away without any button (its alert dropped) answers too.
    core::TarnwickCore::viewController = std::make_shared<int>(1);
    auto dropped = web->challenge({.method = AuthenticationMethod::httpBasic, .host = "site.test"});
    EXPECT_FALSE(core::TarnwickCore::httpAuthenticationComplete());
    platform.presenter->presentations.clear();
    EXPECT_EQ(dropped.calls(), 1);
    EXPECT_EQ(dropped.value()->first, AuthChallengeDisposition::performDefaultHandling);
    EXPECT_TRUE(core::TarnwickCore::httpAuthenticationComplete());
}

TEST(ChallengeOrigin, KeepsOnlyAPortThatIsNotTheDefault) {
    using C = platform::AuthenticationChallenge;
    EXPECT_EQ(challengeOrigin(C{.host = "a.test", .port = 443, .protocol = "https"}), "https://a.test");
    EXPECT_EQ(challengeOrigin(C{.host = "a.test", .port = 80, .protocol = "http"}), "http://a.test");
    EXPECT_EQ(challengeOrigin(C{.host = "a.test", .port = 8080, .protocol = "http"}), "http://a.test:8080");
    EXPECT_EQ(challengeOrigin(C{.host = "a.test", .port = 443, .protocol = "http"}), "http://a.test:443");
    EXPECT_EQ(challengeOrigin(C{.host = "a.test"}), "a.test");
}

}  // namespace
}  // namespace twk::app::testing
