#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "AppServices.h"
#include "platform/WebView.h"

namespace twk::app {

// Keys of the dialog button titles in the bundle's string table; a key
// without a text shows the key itself.
inline constexpr const char* kCommonOk = "common.ok";
inline constexpr const char* kCommonCancel = "common.cancel";
inline constexpr const char* kCommonSubmit = "common.submit";

// The fixed texts of the HTTP login prompt.
inline constexpr const char* kLoginTitle = "Authentication Required";
inline constexpr const char* kLoginMessage = "Enter your credentials";
inline constexpr const char* kLoginUserPlaceholder = "Username";
inline constexpr const char* kLoginPasswordPlaceholder = "Password";
inline constexpr const char* kLoginOk = "OK";
inline constexpr const char* kLoginCancel = "Cancel";

// The line a dialog of a frame whose origin is not known shows first.
inline constexpr const char* kUnknownSite = "An embedded page of unknown origin asks";

// The line a script dialog shows first, apart from its message: none for the
// main page's own frames (the main frame or its origin), else the asking
// frame's site in words ("An embedded page at ads.test:8443 asks"; the host,
// with its port when that is not the scheme's default), so that an embedded
// page cannot pass its prompt off as the site's.
std::optional<std::string> askingSite(const platform::WebViewPort& webView, const platform::FrameInfo& frame);

// How many alerts of one web view wait while one of its dialogs is on
// screen; an alert asked for past that is not shown.
inline constexpr std::size_t kMaxWaitingAlerts = 3;
// How many console lines the alerts not shown write while dialogs of one web
// view are on screen or waiting, one each.
inline constexpr int kMaxDroppedAlertLines = 10;
// A page cannot hold the user with its dialogs, and the rule judges the
// person, not the page's pace. A dialog the user took a person's time over
// (on screen kLeastReadingSeconds or more before the answer, time it waited
// or was held back not counted, or typed into) never counts toward a
// decline, so a page may ask any number of questions in a row. Once the user
// has answered kMaxQuickAnswersInARow of a web view's dialogs in a row
// quicker than that (a key pressed again and again), however the page paced
// them and whatever documents it loaded meanwhile, its further dialogs, and
// those waiting, are declined unshown (alert returns, confirm false, prompt
// no text, a login as its Cancel answers it). The decline ends when the user
// presses in a page (WebViewPort::userPresses), navigates (userNavigates),
// or the page asks again kQuietSpellSeconds or more after its last question.
// As it starts, the user is told by the app's toast (kDialogsDeclinedNotice),
// and the app's console and the page's get kDialogsDeclinedLine.
inline constexpr int kMaxQuickAnswersInARow = 4;
inline constexpr double kLeastReadingSeconds = 1;
inline constexpr double kQuietSpellSeconds = 30;
inline constexpr const char* kDialogsDeclinedNotice =
    "The page kept asking: its dialogs are declined until you click in it";
inline constexpr const char* kDialogsDeclinedLine =
    "dialog: the page's dialogs were dismissed as fast as they came: no more are shown until the user clicks in the "
    "page or navigates, or the page has not asked for 30 s";

// The user navigates `webView` (the app's own controls, a link opened from
// outside, never the page's script): a decline of its page's dialogs ends.
void userNavigates(const platform::WebViewPort& webView);

// The page's script dialogs. Every completion is called exactly once: from a
// button, or at once with the declining answer (confirm false, prompt no
// text) when no view controller can present the dialog or the page is
// declined (kMaxQuickAnswersInARow). A dialog of a frame that is not the main
// page's names that frame's site (askingSite). A web view's dialogs, login
// prompts included, come up one at a time, in the order asked.
class WebViewAlertsHandler {
public:
    // Shown on the top-most controller of the key window one main-queue turn
    // later; the page's call returns a further turn later, without waiting
    // for the user (OK only closes the dialog). An alert asked for while a
    // dialog of the web view is up waits its turn (up to kMaxWaitingAlerts
    // alerts) and goes up once those before it have gone; past that it is
    // not shown, with a console line. The page's call returns all the same.
    static void runJavaScriptAlert(platform::WebViewPort& webView, const std::string& message,
                                   const platform::FrameInfo& frame, platform::AlertCompletion completion);
    // "common.ok" answers true, "common.cancel" false.
    static void runJavaScriptConfirm(platform::WebViewPort& webView, const std::string& message,
                                     const platform::FrameInfo& frame, platform::ConfirmCompletion completion);
    // One field holding the default text; "common.submit" answers the field's
    // text, "common.cancel" no text.
    static void runJavaScriptTextInput(platform::WebViewPort& webView, const std::string& prompt,
                                       const std::optional<std::string>& defaultText, const platform::FrameInfo& frame,
                                       platform::PromptCompletion completion);
};

// The site a challenge comes from, as the login prompt names it: scheme, host
// and, when it is not the scheme's default, the port ("https://site.test",
// "http://site.test:8080").
std::string challengeOrigin(const platform::AuthenticationChallenge& challenge);

// The login prompt for an HTTP Basic challenge. OK answers with the typed user
// name and password (kept in memory for the session only); Cancel, and a
// prompt that cannot be presented, leave the challenge to the engine's default
// handling. Either way the login is over afterwards: the core's
// httpAuthenticationComplete becomes true, so nothing that waits for it
// (the splash screen) waits for ever after a cancelled login.
void showLoginAlert(const platform::AuthenticationChallenge& challenge,
                    platform::AuthChallengeHandler completionHandler);
// The same for a challenge of `webView`'s page: the prompt takes its turn
// among the view's dialogs. Once the user cancels the login of a server and
// realm, the view's further challenges of that server and realm, and those
// waiting, are answered as that Cancel answered, unasked, with one console
// line, until the view shows another document or the user presses in a page
// or navigates.
void showLoginAlert(platform::WebViewPort& webView, const platform::AuthenticationChallenge& challenge,
                    platform::AuthChallengeHandler completionHandler);

// Fills the engine's dialog and login-prompt hooks of `services`.
void installDialogHooks(AppServices& services = appServices());

}  // namespace twk::app
