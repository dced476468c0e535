#pragma once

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

// What a dialog of a frame whose origin is not known shows as the site that asks.
inline constexpr const char* kUnknownSite = "an embedded page of unknown origin";

// The site a script dialog shows apart from its message: none for the main
// page's own frames (the main frame or its origin), else the asking frame's
// origin, so that an embedded page cannot pass its prompt off as the site's.
std::optional<std::string> askingSite(const platform::WebViewPort& webView, const platform::FrameInfo& frame);

// The page's script dialogs. Every completion is called exactly once: from a
// button, or at once with the declining answer (confirm false, prompt no
// text) when no view controller can present the dialog. A dialog of a frame
// that is not the main page's names that frame's site (askingSite).
class WebViewAlertsHandler {
public:
    // Shown on the top-most controller of the key window one main-queue turn
    // later; the page's call returns once the alert has gone (OK, or closed
    // any other way), so a page has one alert on screen at a time.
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

// Fills the engine's dialog and login-prompt hooks of `services`.
void installDialogHooks(AppServices& services = appServices());

}  // namespace twk::app
