#include "WebView/WebViewAlertsHandler.h"

#include "WebView/EngineHooks.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::app {

using platform::Alert;
using platform::AlertAction;
using platform::PresentationHost;

namespace {

std::string localized(const char* key) { return platform::services().bundle->localizedString(key); }

// The controller that hosts the main web view, when the core has one and the
// presenter can show on it.
bool mainHostExists() {
    return core::TarnwickCore::viewController && platform::services().presenter->host(PresentationHost::mainWebView);
}

}  // namespace

std::optional<std::string> askingSite(const platform::WebViewPort& webView, const platform::FrameInfo& frame) {
    if (platform::isMainFrameOrSameOrigin(frame, webView)) return std::nullopt;
    if (frame.securityOrigin.protocol.empty()) return std::string(kUnknownSite);
    return platform::originText(frame.securityOrigin);
}

void WebViewAlertsHandler::runJavaScriptAlert(platform::WebViewPort& webView, const std::string& message,
                                              const platform::FrameInfo& frame, platform::AlertCompletion completion) {
    // The page's script waits until its alert has gone, as in a browser: a
    // page cannot heap up alerts, one at a time is on screen. An alert that
    // goes without its button (closed another way, never shown) drops the
    // last copy of the completion, which then answers.
    AlertAction ok{localized(kCommonOk), AlertAction::Style::defaultStyle,
                   [completion](const std::vector<std::string>&) { completion(); }};
    platform::mainQueue().async([ok = std::move(ok), message, origin = askingSite(webView, frame)] {
        Alert alert;
        alert.title = "";
        alert.message = message;
        alert.origin = origin;
        alert.actions.push_back(ok);
        const auto& presenter = platform::services().presenter;
        if (presenter->host(PresentationHost::keyWindowTop))
            presenter->presentAlert(PresentationHost::keyWindowTop, std::move(alert), true);
    });
}

void WebViewAlertsHandler::runJavaScriptConfirm(platform::WebViewPort& webView, const std::string& message,
                                                const platform::FrameInfo& frame,
                                                platform::ConfirmCompletion completion) {
    if (!mainHostExists()) return completion(false);
    Alert alert;
    alert.message = message;
    alert.origin = askingSite(webView, frame);
    alert.actions.push_back({localized(kCommonOk), AlertAction::Style::defaultStyle,
                             [completion](const std::vector<std::string>&) { completion(true); }});
    alert.actions.push_back({localized(kCommonCancel), AlertAction::Style::cancel,
                             [completion](const std::vector<std::string>&) { completion(false); }});
    platform::services().presenter->presentAlert(PresentationHost::mainWebView, std::move(alert), true);
}

void WebViewAlertsHandler::runJavaScriptTextInput(platform::WebViewPort& webView, const std::string& prompt,
                                                  const std::optional<std::string>& defaultText,
                                                  const platform::FrameInfo& frame,
                                                  platform::PromptCompletion completion) {
    if (!mainHostExists()) return completion(std::nullopt);
    Alert alert;
    alert.message = prompt;
    alert.origin = askingSite(webView, frame);
    alert.textFields.push_back({.placeholder = "", .text = defaultText.value_or(""), .secureEntry = false});
    alert.actions.push_back({localized(kCommonSubmit), AlertAction::Style::defaultStyle,
                             [completion, defaultText](const std::vector<std::string>& texts) {
                                 completion(texts.empty() ? defaultText : std::optional<std::string>(texts[0]));
                             }});
    // Cancel-style, so that closing the dialog any other way declines too.
    alert.actions.push_back({localized(kCommonCancel), AlertAction::Style::cancel,
                             [completion](const std::vector<std::string>&) { completion(std::nullopt); }});
    platform::services().presenter->presentAlert(PresentationHost::mainWebView, std::move(alert), true);
}

std::string challengeOrigin(const platform::AuthenticationChallenge& challenge) {
    const bool defaultPort = challenge.port == 0 || (challenge.protocol == "http" && challenge.port == 80) ||
                             (challenge.protocol == "https" && challenge.port == 443);
    std::string text = challenge.protocol.empty() ? "" : challenge.protocol + "://";
    text += challenge.host;
    if (!defaultPort) text += ":" + std::to_string(challenge.port);
    return text;
}

namespace {

// One login prompt's answer, shared by its two buttons. Whatever way the
// prompt goes (a button, or dropped unanswered), the challenge is answered
// once and the login is over afterwards.
struct PendingLogin {
    explicit PendingLogin(platform::AuthChallengeHandler h) : handler(std::move(h)) {}
    ~PendingLogin() { answer(platform::AuthChallengeDisposition::performDefaultHandling, std::nullopt); }
    void answer(platform::AuthChallengeDisposition disposition, std::optional<platform::Credential> credential) {
        if (done) return;
        done = true;
        handler(disposition, std::move(credential));
        core::TarnwickCore::setHttpAuthenticationComplete(true);
    }
    platform::AuthChallengeHandler handler;
    bool done = false;
};

}  // namespace

void showLoginAlert(const platform::AuthenticationChallenge& challenge,
                    platform::AuthChallengeHandler completionHandler) {
    auto pending = std::make_shared<PendingLogin>(std::move(completionHandler));
    if (!mainHostExists()) return;  // `pending` answers with the default handling as it goes
    Alert alert;
    alert.title = kLoginTitle;
    alert.message = kLoginMessage;
    alert.origin = challengeOrigin(challenge);
    alert.textFields.push_back({.placeholder = kLoginUserPlaceholder, .text = "", .secureEntry = false});
    alert.textFields.push_back({.placeholder = kLoginPasswordPlaceholder, .text = "", .secureEntry = true});
    alert.actions.push_back(
        {kLoginOk, AlertAction::Style::defaultStyle, [pending](const std::vector<std::string>& texts) {
             platform::Credential credential;
             credential.user = !texts.empty() ? texts[0] : "";
             credential.password = texts.size() > 1 ? texts[1] : "";
             // Kept in memory for this run only.
             credential.persistence = platform::CredentialPersistence::forSession;
             pending->answer(platform::AuthChallengeDisposition::useCredential, credential);
         }});
    alert.actions.push_back({kLoginCancel, AlertAction::Style::cancel, [pending](const std::vector<std::string>&) {
                                 pending->answer(platform::AuthChallengeDisposition::performDefaultHandling,
                                                 std::nullopt);
                             }});
    platform::services().presenter->presentAlert(PresentationHost::mainWebView, std::move(alert), true);
}

void installDialogHooks(AppServices& services) {
    auto& hooks = services.engineHooks;
    hooks.runJavaScriptAlert = &WebViewAlertsHandler::runJavaScriptAlert;
    hooks.runJavaScriptConfirm = &WebViewAlertsHandler::runJavaScriptConfirm;
    hooks.runJavaScriptTextInput = &WebViewAlertsHandler::runJavaScriptTextInput;
    hooks.showLoginAlert = &showLoginAlert;
}

}  // namespace twk::app
