#include "WebView/WebViewAlertsHandler.h"

#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "WebView/EngineHooks.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/values/Characters.h"

namespace twk::app {

using platform::Alert;
using platform::AlertAction;
using platform::PresentationHost;

namespace {

// A host name is at most 253 bytes; anything longer is not shown whole.
constexpr std::size_t kMaxShownHostBytes = 253;

std::string localized(const char* key) { return platform::services().bundle->localizedString(key); }

// The controller that hosts the main web view, when the core has one and the
// presenter can show on it.
bool mainHostExists() {
    return core::TarnwickCore::viewController && platform::services().presenter->host(PresentationHost::mainWebView);
}

}  // namespace

std::optional<std::string> askingSite(const platform::WebViewPort& webView, const platform::FrameInfo& frame) {
    if (platform::isMainFrameOrSameOrigin(frame, webView)) return std::nullopt;
    const auto& origin = frame.securityOrigin;
    if (origin.protocol.empty()) return std::string(kUnknownSite);
    // The address as people read one: no scheme for web pages, the port only
    // when it is not the usual one. A host is never longer than a name can be.
    const bool web = origin.protocol == "http" || origin.protocol == "https";
    std::string site = web ? platform::shortenedText(origin.host, kMaxShownHostBytes)
                           : platform::shortenedText(platform::originText(origin), kMaxShownHostBytes);
    if (web && origin.port != 0) site += ":" + std::to_string(origin.port);
    return "An embedded page at " + site + " asks";
}

namespace {

// The alerts of one web view: the one on screen and those waiting their turn.
class AlertTurns : public std::enable_shared_from_this<AlertTurns> {
public:
    // An alert is on its way: asked for, to be handed over a turn later.
    void expect() { ++expected_; }
    void ask(Alert alert) {
        if (expected_ > 0) --expected_;
        if (!showing_) return show(std::move(alert));
        if (waiting_.size() < kMaxWaitingAlerts) {
            waiting_.push_back(std::move(alert));
            return;
        }
        if (droppedLines_ >= kMaxDroppedAlertLines) return;
        ++droppedLines_;
        platform::log("alert: not shown, " + std::to_string(waiting_.size()) + " alerts of the page wait their turn" +
                      (droppedLines_ == kMaxDroppedAlertLines ? " (no more lines until they have gone)" : ""));
    }
    bool idle() const { return !showing_ && waiting_.empty() && expected_ == 0; }

private:
    // Ends its alert's turn once: from the alert's button, or when the alert
    // goes without it (closed some other way, never shown).
    struct Turn {
        Turn(std::weak_ptr<AlertTurns> t, std::weak_ptr<platform::MainQueue> q)
            : turns(std::move(t)), queue(std::move(q)) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        std::weak_ptr<AlertTurns> turns;
        std::weak_ptr<platform::MainQueue> queue;
        bool over = false;
        void end() {
            if (std::exchange(over, true)) return;
            // Not inside whatever closes the alert: the next goes up a turn later.
            if (auto q = queue.lock())
                q->async([turns = turns] {
                    if (auto t = turns.lock()) t->next();
                });
        }
        ~Turn() { end(); }
    };

    void show(Alert alert) {
        showing_ = true;
        auto turn = std::make_shared<Turn>(weak_from_this(), platform::services().mainQueue);
        for (auto& action : alert.actions)
            action.handler = [turn, inner = std::move(action.handler)](const std::vector<std::string>& texts) {
                turn->end();
                if (inner) inner(texts);
            };
        turn.reset();  // held by the alert's button alone
        const auto& presenter = platform::services().presenter;
        if (presenter->host(PresentationHost::keyWindowTop))
            presenter->presentAlert(PresentationHost::keyWindowTop, std::move(alert), true);
    }
    void next();

    bool showing_ = false;
    std::deque<Alert> waiting_;
    int droppedLines_ = 0;
    int expected_ = 0;
};

// Per web view, while any of its alerts is on screen or waiting. Keyed by
// the view's address; a view's own reference tells when it is gone.
struct AlertTurnsEntry {
    std::weak_ptr<const platform::WebViewPort> view;
    bool owned = false;
    std::shared_ptr<AlertTurns> turns;
};
std::map<const platform::WebViewPort*, AlertTurnsEntry>& alertTurnsByView() {
    static std::map<const platform::WebViewPort*, AlertTurnsEntry> entries;
    return entries;
}

void forgetIdleAlertTurns() {
    std::erase_if(alertTurnsByView(), [](const auto& entry) {
        return entry.second.turns->idle() || (entry.second.owned && entry.second.view.expired());
    });
}

std::shared_ptr<AlertTurns> alertTurnsOf(const platform::WebViewPort& webView) {
    forgetIdleAlertTurns();
    auto& entry = alertTurnsByView()[&webView];
    if (!entry.turns) {
        entry.view = webView.weak_from_this();
        entry.owned = !entry.view.expired();
        entry.turns = std::make_shared<AlertTurns>();
    }
    return entry.turns;
}

void AlertTurns::next() {
    showing_ = false;
    if (waiting_.empty()) {
        droppedLines_ = 0;
        forgetIdleAlertTurns();
        return;
    }
    Alert alert = std::move(waiting_.front());
    waiting_.pop_front();
    show(std::move(alert));
}

}  // namespace

void WebViewAlertsHandler::runJavaScriptAlert(platform::WebViewPort& webView, const std::string& message,
                                              const platform::FrameInfo& frame, platform::AlertCompletion completion) {
    AlertAction ok{localized(kCommonOk), AlertAction::Style::defaultStyle, nullptr};
    Alert alert;
    alert.title = "";
    alert.message = message;
    alert.origin = askingSite(webView, frame);
    alert.actions.push_back(std::move(ok));
    auto turns = alertTurnsOf(webView);
    turns->expect();
    platform::mainQueue().async([alert = std::move(alert), turns, completion]() mutable {
        turns->ask(std::move(alert));
        // The page goes on once its alert is on screen (or waits its turn, or
        // was not shown), without waiting for the user.
        platform::mainQueue().async([completion] { completion(); });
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
