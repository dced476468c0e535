#include "WebView/WebViewAlertsHandler.h"

#include "WebView/MainWebView.h"
#include "WebView/WebViewCoordinator.h"
#include "app/WebView/EngineFixture.h"
#include "platform/PresentationHold.h"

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
        appServices().toast = toast;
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
    std::shared_ptr<RecordingToast> toast = std::make_shared<RecordingToast>();
};

TEST_F(Dialogs, AlertShowsALaterTurnAndThePageGoesOnWithoutWaiting) {
    useStrings({{"common.ok", "Okay"}});
    auto answer = web->alert("Saved <b>\"x\"</b>");
    EXPECT_TRUE(platform.presenter->presentations.empty());
    EXPECT_FALSE(answer.answered());

    platform.runUntilIdle();  // the alert goes up, then the page's call returns
    ASSERT_EQ(platform.presenter->presentations.size(), 1u);
    const auto& p = platform.presenter->presentations.back();
    EXPECT_EQ(p.host, PresentationHost::keyWindowTop);
    EXPECT_EQ(p.alert.title, std::optional<std::string>(""));
    EXPECT_EQ(p.alert.message, std::optional<std::string>("Saved <b>\"x\"</b>"));
    EXPECT_EQ(p.alert.origin, std::nullopt) << "the page's own alert names no site";
    EXPECT_EQ(titles(p.alert), std::vector<std::string>{"Okay"});
    EXPECT_EQ(p.alert.actions[0].style, AlertAction::Style::defaultStyle);

    EXPECT_EQ(answer.calls(), 1) << "the page goes on while the alert is still up";
    EXPECT_EQ(platform.presenter->openAlerts().size(), 1u);
    EXPECT_TRUE(platform.presenter->tapAlertAction("Okay"));
    platform.runUntilIdle();
    EXPECT_EQ(answer.calls(), 1);
    EXPECT_TRUE(platform.presenter->openAlerts().empty());
}

// A page that asks for alerts in a loop (each call returns at once) has one
// on screen at a time; a few wait their turn, in order, and the rest are not
// shown, each with a line, the lines bounded too. Every call returns.
TEST_F(Dialogs, AlertsOfAWebViewTakeTurnsAndAPileOfThemIsBounded) {
    const int asked = 200;
    std::vector<platform::headless::Answer<platform::headless::Done>> answers;
    for (int i = 0; i < asked; ++i) {
        answers.push_back(web->alert("alert " + std::to_string(i)));
        platform.runUntilIdle();
        EXPECT_EQ(platform.presenter->openAlerts().size(), 1u) << i;
    }
    for (const auto& a : answers) EXPECT_EQ(a.calls(), 1);
    ASSERT_EQ(platform.presenter->presentations.size(), 1u);
    EXPECT_EQ(lastAlert().message, std::optional<std::string>("alert 0"));
    const auto lines = platform.console->lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kMaxDroppedAlertLines));
    EXPECT_EQ(lines.front(), "alert: not shown, 3 alerts of the page wait their turn");
    EXPECT_EQ(lines.back(),
              "alert: not shown, 3 alerts of the page wait their turn (no more lines until they have gone)");

    // Another web view's alert is not held up by this one's.
    auto other = std::make_shared<RecordingWebView>();
    other->setUIDelegate(coordinator);
    other->commit("https://site.test/");
    auto otherAnswer = other->alert("other view");
    platform.runUntilIdle();
    EXPECT_EQ(otherAnswer.calls(), 1);
    EXPECT_EQ(lastAlert().message, std::optional<std::string>("other view"));
    ASSERT_TRUE(platform.presenter->tapAlertAction("common.ok"));

    // Each one gone lets the next that waits go up, in the order asked.
    std::vector<std::string> shown;
    while (platform.presenter->tapAlertAction("common.ok")) {
        platform.runUntilIdle();
        for (const auto* alert : platform.presenter->openAlerts()) shown.push_back(alert->message.value_or(""));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"alert 1", "alert 2", "alert 3"}));
    EXPECT_TRUE(platform.presenter->openAlerts().empty());

    // (Four answered in a row: the page is declined until the user acts in it.)
    web->press();
    // An alert that goes without its button (never shown, its window closed)
    // lets the next go up too; once all have gone, the lines start again.
    web->alert("goes");
    platform.runUntilIdle();
    web->alert("waits");
    platform.runUntilIdle();
    platform.presenter->presentations.clear();
    platform.runUntilIdle();
    ASSERT_EQ(platform.presenter->presentations.size(), 1u);
    EXPECT_EQ(lastAlert().message, std::optional<std::string>("waits"));
    platform.console->clear();
    for (int i = 0; i < 4; ++i) web->alert("more");
    platform.runUntilIdle();
    EXPECT_EQ(platform.console->lines().size(), 1u);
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
         "An embedded page at ads.test:8443 asks"},
        {"a frame of another origin, on the usual port",
         FrameInfo{false, originOfUrl("https://ads.test/"), "https://ads.test/"}, "An embedded page at ads.test asks"},
        {"a frame of an unknown origin", FrameInfo{false, {}, std::nullopt}, kUnknownSite},
    };
    for (const auto& c : cases) {
        web->press();  // the user acts in the page between the cases
        auto alerted = web->alert("!", c.frame);
        platform.runUntilIdle();
        EXPECT_EQ(lastAlert().origin, c.site) << "alert, " << c.name;
        EXPECT_TRUE(platform.presenter->tapAlertAction("common.ok"));
        platform.runUntilIdle();  // the next goes up a turn later
        web->confirm("?", c.frame);
        EXPECT_EQ(lastAlert().origin, c.site) << "confirm, " << c.name;
        EXPECT_TRUE(platform.presenter->tapAlertAction("common.cancel"));
        platform.runUntilIdle();  // the next goes up a turn later
        web->prompt("Password?", std::nullopt, c.frame);
        EXPECT_EQ(lastAlert().origin, c.site) << "prompt, " << c.name;
        EXPECT_TRUE(platform.presenter->tapAlertAction("common.cancel"));
        platform.runUntilIdle();  // the next goes up a turn later
        EXPECT_EQ(lastAlert().message, std::optional<std::string>("Password?")) << "the page's text is kept";
    }
    // A window that a frame of another origin opened is not the page's either.
    web->markOpenedByForeignFrame();
    web->confirm("?", FrameInfo{true, originOfUrl("https://site.test/"), "https://site.test/"});
    EXPECT_EQ(lastAlert().origin, std::optional<std::string>("An embedded page at site.test asks"));
}

TEST_F(Dialogs, ConfirmAndPromptAnswerFromTheirButtons) {
    useStrings({{"common.ok", "OK"}, {"common.cancel", "Cancel"}, {"common.submit", "Submit"}});
    struct Case {
        const char* tapped;
        bool expected;
    } confirms[] = {{"OK", true}, {"Cancel", false}};
    for (const auto& c : confirms) {
        web->press();
        auto answer = web->confirm("Delete?");
        const auto& alert = lastAlert();
        EXPECT_EQ(platform.presenter->presentations.back().host, PresentationHost::mainWebView);
        EXPECT_FALSE(alert.title.has_value());
        EXPECT_EQ(alert.message, std::optional<std::string>("Delete?"));
        EXPECT_EQ(titles(alert), (std::vector<std::string>{"OK", "Cancel"}));
        EXPECT_EQ(alert.actions[1].style, AlertAction::Style::cancel);
        ASSERT_TRUE(platform.presenter->tapAlertAction(c.tapped));
        platform.runUntilIdle();  // the next goes up a turn later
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
        web->press();
        auto answer = web->prompt("Name?", c.defaultText);
        const auto& alert = lastAlert();
        EXPECT_FALSE(alert.title.has_value());
        EXPECT_EQ(alert.message, std::optional<std::string>("Name?"));
        ASSERT_EQ(alert.textFields.size(), 1u);
        EXPECT_EQ(alert.textFields[0].text, c.defaultText.value_or(""));
        EXPECT_EQ(titles(alert), (std::vector<std::string>{"Submit", "Cancel"}));
        ASSERT_TRUE(platform.presenter->tapAlertAction(c.tapped, c.typed));
        platform.runUntilIdle();  // the next goes up a turn later
        EXPECT_EQ(answer.calls(), 1);
        EXPECT_EQ(answer.value(), std::optional<std::optional<std::string>>(c.expected)) << c.tapped;
    }
}

TEST_F(Dialogs, MissingStringsShowTheirKeys) {
    useStrings(nlohmann::json::object());
    web->confirm("?");
    EXPECT_EQ(titles(lastAlert()), (std::vector<std::string>{"common.ok", "common.cancel"}));
    ASSERT_TRUE(platform.presenter->tapAlertAction("common.cancel"));
    platform.runUntilIdle();  // the next goes up a turn later
    web->prompt("?", std::nullopt);
    EXPECT_EQ(titles(lastAlert()), (std::vector<std::string>{"common.submit", "common.cancel"}));
    ASSERT_TRUE(platform.presenter->tapAlertAction("common.cancel"));
    platform.runUntilIdle();  // the next goes up a turn later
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
    // Nor does it hold up the next alert once there is a window to show on.
    platform.presenter->keyWindowTopHost = platform::HostInfo{{390, 844}};
    web->alert("now");
    platform.runUntilIdle();
    EXPECT_EQ(platform.presenter->presentations.size(), 1u);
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

    platform.runUntilIdle();  // the next goes up a turn later
    EXPECT_EQ(challenge.calls(), 1);
    EXPECT_EQ(challenge.value()->first, AuthChallengeDisposition::useCredential);
    EXPECT_EQ(challenge.value()->second,
              (platform::Credential{"ann", "s3cret", platform::CredentialPersistence::forSession}));
    EXPECT_TRUE(core::TarnwickCore::httpAuthenticationComplete());

    // Both fields left empty: an empty user name and password.
    platform.runUntilIdle();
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
    platform.runUntilIdle();  // the next goes up a turn later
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
    auto dropped = web->challenge({.method = AuthenticationMethod::httpBasic, .host = "other.test"});
    EXPECT_FALSE(core::TarnwickCore::httpAuthenticationComplete());
    platform.presenter->presentations.clear();
    EXPECT_EQ(dropped.calls(), 1);
    EXPECT_EQ(dropped.value()->first, AuthChallengeDisposition::performDefaultHandling);
    EXPECT_TRUE(core::TarnwickCore::httpAuthenticationComplete());
}

// One line per web view, whatever the kind, in the order asked: alerts do
// not wait apart from the questions, and a login prompt does not jump ahead
// of a waiting alert.
TEST_F(Dialogs, DialogsOfAWebViewComeUpInTheOrderAskedWhateverTheirKind) {
    using Asks = std::function<void()>;
    std::vector<platform::headless::Answer<bool>> confirms;
    std::vector<platform::headless::Answer<platform::headless::ChallengeAnswer>> logins;
    const Asks alert1 = [&] { web->alert("1"); };
    const Asks alert2 = [&] { web->alert("2"); };
    const Asks confirm3 = [&] { confirms.push_back(web->confirm("3")); };
    const Asks login = [&] {
        logins.push_back(web->challenge({.method = AuthenticationMethod::httpBasic, .host = "site.test"}));
    };
    const Asks prompt4 = [&] { web->prompt("4", std::nullopt); };
    struct Case {
        const char* name;
        std::vector<Asks> asked;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"alert(1); alert(2); confirm(3)", {alert1, alert2, confirm3}, {"1", "2", "3"}},
        {"alert(1); a login; alert(2)", {alert1, login, alert2}, {"1", "Enter your credentials", "2"}},
        {"confirm(3); alert(1); prompt(4)", {confirm3, alert1, prompt4}, {"3", "1", "4"}},
    };
    for (const auto& c : cases) {
        web->press();
        platform.presenter->presentations.clear();
        for (const auto& ask : c.asked) {
            ask();
            platform.runUntilIdle();
        }
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            platform.runUntilIdle();
            const auto open = platform.presenter->openAlerts();
            ASSERT_EQ(open.size(), 1u) << c.name << ": one at a time";
            shown.push_back(open[0]->message.value_or(""));
            ASSERT_TRUE(platform.presenter->tapAlertAction(open[0]->actions[0].title)) << c.name;
        }
        EXPECT_EQ(shown, c.shown) << c.name;
    }
    for (const auto& answer : confirms) EXPECT_EQ(answer.value(), true) << "each confirm was answered by the user";
}

// The rule judges the person, not the page's pace. A dialog the user took a
// person's time over (up kLeastReadingSeconds or more before the answer, or
// typed into) never counts toward a decline, so a page that asks any number
// of questions in a row, each answered so, gets every one. Answers as quick
// as a key pressed again and again free the user after
// kMaxQuickAnswersInARow, whatever the page's pacing, reloads or navigations
// by script. Time a dialog was held back (by the start-up lock) is not time
// on screen.
TEST_F(Dialogs, OnlyTheUsersQuickAnswersCountTowardADeclineNeverThePagesPace) {
    using platform::headless::ChallengeAnswer;
    auto hold = std::make_shared<platform::PresentationHold>();
    bool locked = false;
    hold->holdWhile([&locked] { return locked; });
    platform::services().presenter = hold->presenter(platform.presenter);

    enum class Kind { confirm, prompt, login };
    enum class ByScript { nothing, reload, navigate };
    struct Case {
        const char* name;
        Kind kind;
        int asked;          // questions the page asks, each once the one before is answered
        double pageWaits;   // seconds from an answer to the next question
        ByScript byScript;  // what the page does before a question, every `every` questions
        int every;
        double heldSeconds;  // each question held back by the start-up lock first
        double userTakes;    // seconds each is on screen before the user's answer
        bool types;          // the user types into its fields
        int answeredByUser;  // the questions shown before the rest are declined
    };
    const Case cases[] = {
        {"a checkout: six confirms, each answered after 2.5 s", Kind::confirm, 6, 0, ByScript::nothing, 0, 0, 2.5,
         false, 6},
        {"a form: six prompts, each typed into at once", Kind::prompt, 6, 0, ByScript::nothing, 0, 0, 0.3, true, 6},
        {"five wrong passwords typed, then a sixth login", Kind::login, 6, 0, ByScript::nothing, 0, 0, 0.5, true, 6},
        {"asks 2.1 s after each answer, dismissed at once", Kind::confirm, 12, 2.1, ByScript::nothing, 0, 0, 0.2, false,
         kMaxQuickAnswersInARow},
        {"asks 20 s after each answer, dismissed at once", Kind::confirm, 12, 20, ByScript::nothing, 0, 0, 0.2, false,
         kMaxQuickAnswersInARow},
        {"reloads after every 4th answer, dismissed at once", Kind::confirm, 12, 0, ByScript::reload, 4, 0, 0.2, false,
         kMaxQuickAnswersInARow},
        {"navigates by script before each question, dismissed at once", Kind::confirm, 12, 0.5, ByScript::navigate, 1,
         0, 0.2, false, kMaxQuickAnswersInARow},
        {"prompts submitted at once as the page filled them", Kind::prompt, 12, 0, ByScript::nothing, 0, 0, 0.2, false,
         kMaxQuickAnswersInARow},
        {"held 10 s by the start-up lock each, then dismissed at once", Kind::confirm, 12, 0, ByScript::nothing, 0, 10,
         0.2, false, kMaxQuickAnswersInARow},
    };
    const ChallengeAnswer declinedLogin{AuthChallengeDisposition::performDefaultHandling, std::nullopt};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web->press();  // the user acts in the page between the cases
        int shown = 0;
        for (int i = 0; i < c.asked; ++i) {
            if (i > 0) platform.advance(c.pageWaits);
            if (c.every > 0 && i > 0 && i % c.every == 0) {
                if (c.byScript == ByScript::reload) web->commit(web->url().value_or("https://site.test/"));
                if (c.byScript == ByScript::navigate) web->commit("https://site.test/step-" + std::to_string(i));
            }
            const std::string n = std::to_string(i);
            locked = c.heldSeconds > 0;
            platform::headless::Answer<bool> confirmed;
            platform::headless::Answer<std::optional<std::string>> prompted;
            platform::headless::Answer<ChallengeAnswer> login;
            if (c.kind == Kind::confirm) confirmed = web->confirm("Step " + n + "?");
            if (c.kind == Kind::prompt) prompted = web->prompt("Field " + n + "?", "filled " + n);
            if (c.kind == Kind::login)
                login =
                    web->challenge({.method = AuthenticationMethod::httpBasic, .host = "shop.test", .realm = "Shop"});
            platform.runUntilIdle();
            if (c.heldSeconds > 0) {
                platform.advance(c.heldSeconds);
                locked = false;
                hold->showHeld();
            }
            if (platform.presenter->openAlerts().empty()) {
                // Declined unshown, answered at once.
                switch (c.kind) {
                    case Kind::confirm: EXPECT_EQ(confirmed.value(), false) << i; break;
                    case Kind::prompt:
                        EXPECT_EQ(prompted.value(), std::make_optional(std::optional<std::string>())) << i;
                        break;
                    case Kind::login: EXPECT_EQ(login.value(), declinedLogin) << i; break;
                }
                continue;
            }
            ++shown;
            platform.advance(c.userTakes);
            const std::vector<std::string> typed = !c.types ? std::vector<std::string>{}
                                                   : c.kind == Kind::login
                                                       ? std::vector<std::string>{"ann", "wrong " + n}
                                                       : std::vector<std::string>{"typed " + n};
            const char* button = c.kind == Kind::login ? "OK" : c.kind == Kind::prompt ? "common.submit" : "common.ok";
            ASSERT_TRUE(platform.presenter->tapAlertAction(button, typed)) << i;
            platform.runUntilIdle();
            switch (c.kind) {
                case Kind::confirm: EXPECT_EQ(confirmed.value(), true) << i; break;
                case Kind::prompt:
                    EXPECT_EQ(prompted.value(),
                              std::make_optional(std::make_optional(c.types ? typed[0] : "filled " + n)))
                        << i;
                    break;
                case Kind::login:
                    ASSERT_TRUE(login.answered()) << i;
                    EXPECT_EQ(login.value()->first, AuthChallengeDisposition::useCredential) << i;
                    break;
            }
        }
        EXPECT_EQ(shown, c.answeredByUser);
    }
}

// A page the user has dismissed again and again is declined until the user
// presses in a page, navigates, or the page has been quiet a while: its
// reloads and navigations by script, and questions it keeps asking, free
// nothing. As the declining starts the user is told once, on screen, and the
// page's console and the app's get a line.
TEST_F(Dialogs, ADeclinedPageIsFreedByTheUserOrAQuietSpellAndTheUserIsToldOnce) {
    const std::string line =
        "dialog: the page's dialogs were dismissed as fast as they came: no more are shown until the user clicks in "
        "the page or navigates, or the page has not asked for 30 s";
    struct Case {
        const char* name;
        std::function<void()> freesThePage;
    } cases[] = {
        {"the user presses in the page", [&] { web->press(); }},
        {"the user navigates",
         [&] {
             loadUrl(*web, "https://site.test/chosen");
             web->commit("https://site.test/chosen");
         }},
        {"the page has been quiet a while", [&] { platform.advance(kQuietSpellSeconds); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.console->clear();
        platform.presenter->presentations.clear();
        toast->messages.clear();
        const auto scriptsBefore = web->scripts().size();
        // An alert loop: one up, three waiting, the rest not shown.
        for (int i = 0; i < 50; ++i) {
            web->alert("flood " + std::to_string(i));
            platform.runUntilIdle();
        }
        int answers = 0;
        while (!platform.presenter->openAlerts().empty()) {
            ASSERT_TRUE(platform.presenter->tapAlertAction("common.ok"));
            ++answers;
            web->alert("flood again");  // the loop goes on as the user answers
            platform.runUntilIdle();
        }
        EXPECT_EQ(answers, kMaxQuickAnswersInARow) << "the user is free after a few answers";
        // Nothing the page does by itself frees it: reloading, going to
        // another page, asking again and again.
        const auto declined = [&](const char* what) {
            auto alerted = web->alert("more");
            auto confirmed = web->confirm("more?");
            auto prompted = web->prompt("more?", "x");
            platform.runUntilIdle();
            EXPECT_TRUE(platform.presenter->openAlerts().empty()) << what;
            EXPECT_EQ(alerted.calls(), 1) << what;
            EXPECT_EQ(confirmed.value(), false) << what;
            EXPECT_EQ(prompted.value(), std::optional<std::optional<std::string>>(std::in_place, std::nullopt)) << what;
        };
        declined("at once");
        web->commit(web->url().value_or(""));
        declined("after a reload by script");
        web->commit("https://site.test/elsewhere");
        declined("after a navigation by script");
        for (int i = 0; i < 6; ++i) {
            platform.advance(kQuietSpellSeconds * 2 / 3);
            declined("asking every 20 s");
        }
        // Told once: the app's toast and one line in each console.
        EXPECT_EQ(toast->messages, std::vector<std::string>{kDialogsDeclinedNotice});
        const auto lines = platform.console->lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1);
        std::vector<std::string> pageLines;
        for (auto i = scriptsBefore; i < web->scripts().size(); ++i) {
            const auto& script = web->scripts()[i].script;
            const std::string call = "console.warn(";
            ASSERT_TRUE(script.starts_with(call) && script.ends_with(")")) << script;
            pageLines.push_back(nlohmann::json::parse(script.substr(call.size(), script.size() - call.size() - 1)));
        }
        EXPECT_EQ(pageLines, std::vector<std::string>{line}) << "the page's console, the text passed as data";

        c.freesThePage();
        auto asked = web->confirm("asked again?");
        ASSERT_EQ(platform.presenter->openAlerts().size(), 1u);
        ASSERT_TRUE(platform.presenter->tapAlertAction("common.ok"));
        EXPECT_EQ(asked.value(), true);
        web->press();
        platform.runUntilIdle();
    }

    // A page that asks once every quiet spell, the user answering each at
    // once: never declined.
    platform.console->clear();
    for (int i = 0; i < 3 * kMaxQuickAnswersInARow; ++i) {
        auto asked = web->confirm("still there?");
        ASSERT_TRUE(platform.presenter->tapAlertAction("common.ok")) << i;
        EXPECT_EQ(asked.value(), true) << i;
        platform.runUntilIdle();
        platform.advance(kQuietSpellSeconds);
    }
    EXPECT_TRUE(platform.console->lines().empty());
}

// A login prompt the user cancelled is not asked again for that server and
// realm, in that web view, until it shows another document or the user
// presses in a page: the challenges waiting and those that come are answered
// as the Cancel was (default handling), with one line; another realm is
// still asked.
TEST_F(Dialogs, ALoginTheUserCancelledIsNotAskedAgainForThatServerAndRealm) {
    using platform::headless::ChallengeAnswer;
    const platform::AuthenticationChallenge staff{.method = AuthenticationMethod::httpBasic,
                                                  .host = "intranet.test",
                                                  .port = 443,
                                                  .realm = "Staff",
                                                  .protocol = "https"};
    auto guests = staff;
    guests.realm = "Guests";
    const ChallengeAnswer asCancelled{AuthChallengeDisposition::performDefaultHandling, std::nullopt};
    // A page of 300 images behind the login: a challenge each, at once.
    std::vector<platform::headless::Answer<ChallengeAnswer>> images;
    for (int i = 0; i < 300; ++i) images.push_back(web->challenge(staff));
    auto other = web->challenge(guests);
    ASSERT_EQ(platform.presenter->openAlerts().size(), 1u);
    ASSERT_TRUE(platform.presenter->tapAlertAction("Cancel"));
    platform.runUntilIdle();
    for (const auto& image : images) EXPECT_EQ(image.value(), asCancelled);
    auto later = web->challenge(staff);
    EXPECT_EQ(later.value(), asCancelled) << "not asked again";
    const auto lines = platform.console->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "login: not asked again for https://intranet.test, whose login the user cancelled: answered so until "
              "the user acts in the page or it loads another document");
    // The other realm is asked.
    ASSERT_EQ(platform.presenter->openAlerts().size(), 1u);
    ASSERT_TRUE(platform.presenter->tapAlertAction("OK", {"ann", "pw"}));
    EXPECT_EQ(other.value()->first, AuthChallengeDisposition::useCredential);
    platform.runUntilIdle();
    // Another document: asked again.
    web->commit("https://site.test/again");
    auto again = web->challenge(staff);
    EXPECT_FALSE(again.answered());
    EXPECT_EQ(platform.presenter->openAlerts().size(), 1u);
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
