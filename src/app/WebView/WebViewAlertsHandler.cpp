#include "WebView/WebViewAlertsHandler.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "Utils/DownloadServices.h"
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

// What a login prompt asks for: the server and the realm that challenged.
struct LoginKey {
    std::string host;
    int port = 0;
    std::string realm;
    friend bool operator==(const LoginKey&, const LoginKey&) = default;
};

// One page dialog on its way. Dropped unshown, it answers its page as
// declined: each completion's own fallback (confirm false, prompt no text,
// the login the default handling, as its Cancel).
struct PageDialog {
    Alert alert{};
    bool isAlert = false;
    std::optional<LoginKey> login{};
    std::string site{};  // the login's server, as its prompt names it
};

// The dialogs of one web view, whatever their kind, in one line in the order
// asked: the one on screen and those waiting their turn. And how the user has
// answered them: a page whose dialogs the user dismisses as fast as a key
// goes down, kMaxQuickAnswersInARow in a row, is declined; and a login the
// user cancelled is not asked again for that server and realm.
class PageDialogQueue : public std::enable_shared_from_this<PageDialogQueue> {
public:
    explicit PageDialogQueue(std::weak_ptr<platform::WebViewPort> view) : view_(std::move(view)) {}

    // An alert is on its way: asked for, to be handed over a turn later.
    void expect() { ++expected_; }
    // `webView`: the view that asks, when it can tell its document.
    void ask(PageDialog dialog, const platform::WebViewPort* webView);
    bool idle() const { return !showing_ && waiting_.empty() && expected_ == 0; }
    // The user acted in the app: a press in a page, or a navigation of the
    // user's. Whatever the page's dialogs were up to is over.
    void userActs();

private:
    // Ends its dialog's turn once: from the dialog's button, or when the
    // dialog goes without it (closed some other way, never shown).
    struct Turn {
        Turn(std::weak_ptr<PageDialogQueue> t, std::weak_ptr<platform::MainQueue> q, std::optional<LoginKey> l,
             std::vector<std::string> f)
            : owner(std::move(t)), queue(std::move(q)), login(std::move(l)), filled(std::move(f)) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        std::weak_ptr<PageDialogQueue> owner;
        std::weak_ptr<platform::MainQueue> queue;
        std::optional<LoginKey> login;
        std::vector<std::string> filled;  // the fields' texts as the page gave them
        std::optional<double> shownAt;    // when it came on screen
        bool over = false;
        // `pressed`: the style of the button that answered, with the fields'
        // texts; none when the dialog went unanswered.
        void end(std::optional<AlertAction::Style> pressed, const std::vector<std::string>& texts = {}) {
            if (std::exchange(over, true)) return;
            if (auto t = owner.lock(); t && pressed) t->answered(login, *pressed, tookTime(texts));
            // Not inside whatever closes the dialog: the next goes up a turn later.
            if (auto q = queue.lock())
                q->async([owner = owner] {
                    if (auto t = owner.lock()) t->next();
                });
        }
        // Whether the user took a person's time over the dialog: typed into
        // it, or had it on screen a while before answering.
        bool tookTime(const std::vector<std::string>& texts) const;
        ~Turn() { end(std::nullopt); }
    };

    void show(PageDialog dialog);
    void next();
    void answered(const std::optional<LoginKey>& login, AlertAction::Style pressed, bool tookTime);
    // Takes in the user's presses and the view's document since last seen.
    void freshen(const platform::WebViewPort& view);
    void startDeclining(std::vector<PageDialog>& declined);
    bool loginCancelled(const LoginKey& login) const {
        return std::find(cancelledLogins_.begin(), cancelledLogins_.end(), login) != cancelledLogins_.end();
    }
    void sayLoginNotAsked(const std::string& site);
    std::size_t waitingAlerts() const {
        return static_cast<std::size_t>(
            std::count_if(waiting_.begin(), waiting_.end(), [](const PageDialog& d) { return d.isAlert; }));
    }

    std::weak_ptr<platform::WebViewPort> view_;
    bool showing_ = false;
    std::deque<PageDialog> waiting_;
    int droppedLines_ = 0;
    int expected_ = 0;

    // The view's document and the user's presses, as last seen.
    bool seen_ = false;
    std::uint64_t document_ = 0;
    std::uint64_t presses_ = 0;
    // Answers in a row that the user gave without taking a person's time.
    int quickInARow_ = 0;
    std::optional<double> lastAsked_;  // when the page last asked, declined or not
    bool declining_ = false;
    // Logins cancelled in the view's document (or since the user last acted).
    std::vector<LoginKey> cancelledLogins_;
    bool loginLineSaid_ = false;
};

// How many servers and realms a spell remembers a cancelled login of.
constexpr std::size_t kMaxCancelledLogins = 16;

double now() { return platform::services().clock ? platform::services().clock->now() : 0; }

bool PageDialogQueue::Turn::tookTime(const std::vector<std::string>& texts) const {
    // The page's own texts may come back whole (a field the user left as
    // it was); a change is the user's typing.
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i] != (i < filled.size() ? filled[i] : std::string())) return true;
    return shownAt && now() - *shownAt >= kLeastReadingSeconds;
}

void PageDialogQueue::userActs() {
    quickInARow_ = 0;
    declining_ = false;
    cancelledLogins_.clear();
    loginLineSaid_ = false;
}

void PageDialogQueue::freshen(const platform::WebViewPort& view) {
    const auto document = view.documentNumber();
    const auto presses = view.userPresses();
    if (!std::exchange(seen_, true)) {
        document_ = document;
        presses_ = presses;
        return;
    }
    if (presses != presses_) {
        presses_ = presses;
        userActs();
    }
    // A login is asked again in another document. Nothing else ends there:
    // a page's script can load a document whenever it likes.
    if (document != document_) {
        document_ = document;
        cancelledLogins_.clear();
        loginLineSaid_ = false;
    }
}

void PageDialogQueue::sayLoginNotAsked(const std::string& site) {
    if (std::exchange(loginLineSaid_, true)) return;
    platform::log(
        "login: not asked again for " + platform::blankedLineBreaks(platform::shortenedText(site, 512)) +
        ", whose login the user cancelled: answered so until the user acts in the page or it loads another document");
}

void PageDialogQueue::ask(PageDialog dialog, const platform::WebViewPort* webView) {
    if (dialog.isAlert && expected_ > 0) --expected_;
    if (webView) freshen(*webView);
    // A page that has been quiet a while asks anew: whatever it did before
    // is over, and the user hears it again.
    const double asked = now();
    if (lastAsked_ && asked - *lastAsked_ >= kQuietSpellSeconds) {
        quickInARow_ = 0;
        declining_ = false;
    }
    lastAsked_ = asked;
    if (declining_) return;
    if (dialog.login && loginCancelled(*dialog.login)) return sayLoginNotAsked(dialog.site);
    if (!showing_) return show(std::move(dialog));
    if (!dialog.isAlert || waitingAlerts() < kMaxWaitingAlerts) {
        waiting_.push_back(std::move(dialog));
        return;
    }
    if (droppedLines_ >= kMaxDroppedAlertLines) return;
    ++droppedLines_;
    platform::log("alert: not shown, " + std::to_string(waitingAlerts()) + " alerts of the page wait their turn" +
                  (droppedLines_ == kMaxDroppedAlertLines ? " (no more lines until they have gone)" : ""));
}

void PageDialogQueue::answered(const std::optional<LoginKey>& login, AlertAction::Style pressed, bool tookTime) {
    if (auto view = view_.lock()) freshen(*view);
    // Dropped once this is through: a declined dialog answers its page at once.
    std::vector<PageDialog> declined;
    if (login && pressed == AlertAction::Style::cancel) {
        if (!loginCancelled(*login)) {
            if (cancelledLogins_.size() >= kMaxCancelledLogins) cancelledLogins_.erase(cancelledLogins_.begin());
            cancelledLogins_.push_back(*login);
        }
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (it->login != login) {
                ++it;
                continue;
            }
            sayLoginNotAsked(it->site);
            declined.push_back(std::move(*it));
            it = waiting_.erase(it);
        }
    }
    quickInARow_ = tookTime ? 0 : quickInARow_ + 1;
    if (quickInARow_ >= kMaxQuickAnswersInARow && !declining_) startDeclining(declined);
}

void PageDialogQueue::startDeclining(std::vector<PageDialog>& declined) {
    declining_ = true;
    std::move(waiting_.begin(), waiting_.end(), std::back_inserter(declined));
    waiting_.clear();
    platform::log(kDialogsDeclinedLine);
    // Told where the user looks, once, and in the page's console for its
    // makers; the text is the app's, handed to the page as a string.
    toastService().show(kDialogsDeclinedNotice);
    if (auto view = view_.lock())
        view->evaluateJavaScript("console.warn(" + nlohmann::json(kDialogsDeclinedLine).dump(-1, ' ', true) + ")");
}

void PageDialogQueue::show(PageDialog dialog) {
    showing_ = true;
    std::vector<std::string> filled;
    for (const auto& field : dialog.alert.textFields) filled.push_back(field.text);
    auto turn =
        std::make_shared<Turn>(weak_from_this(), platform::services().mainQueue, dialog.login, std::move(filled));
    for (auto& action : dialog.alert.actions)
        action.handler = [turn, style = action.style,
                          inner = std::move(action.handler)](const std::vector<std::string>& texts) {
            turn->end(style, texts);
            if (inner) inner(texts);
        };
    dialog.alert.onShown = [weak = std::weak_ptr<Turn>(turn)] {
        if (const auto shown = weak.lock(); shown && !shown->shownAt) shown->shownAt = now();
    };
    turn.reset();  // held by the dialog's buttons alone
    // An alert goes over whatever is in front; a question over the main web view.
    const auto on = dialog.isAlert ? PresentationHost::keyWindowTop : PresentationHost::mainWebView;
    const auto& presenter = platform::services().presenter;
    if (presenter->host(on)) presenter->presentAlert(on, std::move(dialog.alert), true);
}

void PageDialogQueue::next() {
    showing_ = false;
    if (waiting_.empty()) {
        droppedLines_ = 0;
        return;
    }
    PageDialog dialog = std::move(waiting_.front());
    waiting_.pop_front();
    show(std::move(dialog));
}

// Per web view, while the view lives (a view the app does not own by a
// shared pointer: while any of its dialogs is on screen or waiting). Keyed by
// the view's address; a view's own reference tells when it is gone.
struct PageDialogQueueEntry {
    std::weak_ptr<platform::WebViewPort> view;
    bool owned = false;
    std::shared_ptr<PageDialogQueue> queue;
};
std::map<const platform::WebViewPort*, PageDialogQueueEntry>& pageDialogQueuesByView() {
    // Never destroyed: a question still waiting as the process ends is not
    // answered on the user's behalf, nor after the services have gone.
    static auto* entries = new std::map<const platform::WebViewPort*, PageDialogQueueEntry>;
    return *entries;
}

std::shared_ptr<PageDialogQueue> pageDialogQueueOf(platform::WebViewPort& webView) {
    std::erase_if(pageDialogQueuesByView(), [](const auto& entry) {
        return entry.second.owned ? entry.second.view.expired() : entry.second.queue->idle();
    });
    auto& entry = pageDialogQueuesByView()[&webView];
    if (!entry.queue) {
        entry.view = webView.weak_from_this();
        entry.owned = !entry.view.expired();
        entry.queue = std::make_shared<PageDialogQueue>(entry.view);
    }
    return entry.queue;
}

}  // namespace

void userNavigates(const platform::WebViewPort& webView) {
    const auto entry = pageDialogQueuesByView().find(&webView);
    if (entry != pageDialogQueuesByView().end() && entry->second.queue) entry->second.queue->userActs();
}

void WebViewAlertsHandler::runJavaScriptAlert(platform::WebViewPort& webView, const std::string& message,
                                              const platform::FrameInfo& frame, platform::AlertCompletion completion) {
    AlertAction ok{localized(kCommonOk), AlertAction::Style::defaultStyle, nullptr};
    Alert alert;
    alert.title = "";
    alert.message = message;
    alert.origin = askingSite(webView, frame);
    alert.actions.push_back(std::move(ok));
    auto queue = pageDialogQueueOf(webView);
    queue->expect();
    platform::mainQueue().async(
        [alert = std::move(alert), queue, view = webView.weak_from_this(), completion]() mutable {
            // (A view the app does not share is not asked about its document.)
            queue->ask({.alert = std::move(alert), .isAlert = true}, view.lock().get());
            // The page goes on once its alert is on screen (or waits its turn,
            // or was not shown), without waiting for the user.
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
    pageDialogQueueOf(webView)->ask({.alert = std::move(alert)}, &webView);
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
    pageDialogQueueOf(webView)->ask({.alert = std::move(alert)}, &webView);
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

Alert loginAlert(const platform::AuthenticationChallenge& challenge, const std::shared_ptr<PendingLogin>& pending) {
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
    return alert;
}

}  // namespace

void showLoginAlert(const platform::AuthenticationChallenge& challenge,
                    platform::AuthChallengeHandler completionHandler) {
    auto pending = std::make_shared<PendingLogin>(std::move(completionHandler));
    if (!mainHostExists()) return;  // `pending` answers with the default handling as it goes
    platform::services().presenter->presentAlert(PresentationHost::mainWebView, loginAlert(challenge, pending), true);
}

void showLoginAlert(platform::WebViewPort& webView, const platform::AuthenticationChallenge& challenge,
                    platform::AuthChallengeHandler completionHandler) {
    auto pending = std::make_shared<PendingLogin>(std::move(completionHandler));
    if (!mainHostExists()) return;
    pageDialogQueueOf(webView)->ask({.alert = loginAlert(challenge, pending),
                                     .login = LoginKey{challenge.host, challenge.port, challenge.realm},
                                     .site = challengeOrigin(challenge)},
                                    &webView);
}

void installDialogHooks(AppServices& services) {
    auto& hooks = services.engineHooks;
    hooks.runJavaScriptAlert = &WebViewAlertsHandler::runJavaScriptAlert;
    hooks.runJavaScriptConfirm = &WebViewAlertsHandler::runJavaScriptConfirm;
    hooks.runJavaScriptTextInput = &WebViewAlertsHandler::runJavaScriptTextInput;
    hooks.showLoginAlert = [](platform::WebViewPort& webView, const platform::AuthenticationChallenge& challenge,
                              platform::AuthChallengeHandler completion) {
        showLoginAlert(webView, challenge, std::move(completion));
    };
}

}  // namespace twk::app
