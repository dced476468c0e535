// What the engine asks a view to decide, each answered through the view's
// delegates: where a navigation may go, whether a page gets a window, the
// page's dialogs, a server's login and a page's capture request.
#include "platform/desktop/web/GtkWebView.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/Services.h"
#include "platform/desktop/web/WebEngineSession.h"
#include "platform/desktop/web/WebViewScripts.h"
#include "platform/values/Characters.h"

namespace twk::platform::desktop {

namespace {

NavigationType navigationTypeOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::linkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::formSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::backForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::formResubmitted;
        default: return NavigationType::other;
    }
}

AuthenticationMethod methodOf(WebKitAuthenticationScheme scheme) {
    switch (scheme) {
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC: return AuthenticationMethod::httpBasic;
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST: return AuthenticationMethod::httpDigest;
        case WEBKIT_AUTHENTICATION_SCHEME_HTML_FORM: return AuthenticationMethod::htmlForm;
        case WEBKIT_AUTHENTICATION_SCHEME_NEGOTIATE: return AuthenticationMethod::negotiate;
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
            return AuthenticationMethod::clientCertificate;
        case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED: return AuthenticationMethod::serverTrust;
        default: return AuthenticationMethod::other;
    }
}

WebKitCredentialPersistence persistenceOf(CredentialPersistence persistence) {
    switch (persistence) {
        case CredentialPersistence::none: return WEBKIT_CREDENTIAL_PERSISTENCE_NONE;
        case CredentialPersistence::permanent: return WEBKIT_CREDENTIAL_PERSISTENCE_PERMANENT;
        default: return WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION;
    }
}

// Two URL texts name the same resource as far as an app-started load goes:
// equal, or equal after the engine's usual normalisation (scheme and host in
// lower case, an empty path written "/").
bool sameLoadUrl(const std::string& a, const std::string& b) {
    if (a == b) return true;
    auto normal = [](const std::string& text) -> std::optional<std::string> {
        auto parsed = GOwned<GUri, g_uri_unref>::adopt(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
        if (!parsed) return std::nullopt;
        GUri* uri = parsed.get();
        std::string scheme = orEmpty(g_uri_get_scheme(uri));
        std::string host = orEmpty(g_uri_get_host(uri));
        for (auto* s : {&scheme, &host})
            for (char& c : *s) c = static_cast<char>(g_ascii_tolower(c));
        std::string path = orEmpty(g_uri_get_path(uri));
        if (path.empty() && !host.empty()) path = "/";
        std::string out = scheme + "://" + host + ":" + std::to_string(g_uri_get_port(uri)) + path + "?" +
                          orEmpty(g_uri_get_query(uri)) + "#" + orEmpty(g_uri_get_fragment(uri));
        return out;
    };
    const auto na = normal(a), nb = normal(b);
    return na && nb && *na == *nb;
}

}  // namespace

std::string shownDialogText(const char* text) {
    if (!text) return {};
    // Measured without reading past the bound: a page may hand over hundreds
    // of megabytes.
    const std::size_t length = strnlen(text, kMaxDialogTextBytes + 1);
    std::string_view view = utf8Prefix(std::string_view(text, length), kMaxDialogTextBytes);
    bool cut = view.size() < length;
    std::size_t lines = 1;
    for (std::size_t i = 0; i < view.size(); ++i)
        if (view[i] == '\n' && ++lines > kMaxDialogTextLines) {
            view = view.substr(0, i);
            cut = true;
            break;
        }
    std::string out(view);
    if (cut) out += "\xE2\x80\xA6";  // …
    return out;
}

// ---------------------------------------------------------------------------
// Navigation policy
// ---------------------------------------------------------------------------

void GtkWebView::markAppNavigation(std::string expectedUrl, int navigationType) {
    appNavigation_ = AppNavigation{std::move(expectedUrl), navigationType};
}

std::optional<GtkWebView::AppNavigation> GtkWebView::takeAppNavigation(const std::string& url, int navigationType) {
    if (!appNavigation_) return std::nullopt;
    const bool byType = appNavigation_->type == WEBKIT_NAVIGATION_TYPE_RELOAD ||
                        appNavigation_->type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
    const bool match = byType ? navigationType == appNavigation_->type
                              : navigationType == WEBKIT_NAVIGATION_TYPE_OTHER && sameLoadUrl(appNavigation_->url, url);
    if (!match) return std::nullopt;
    return std::exchange(appNavigation_, std::nullopt);
}

void GtkWebView::openedOutside() {
    if (deciding_) deciding_->opened = true;
}

void GtkWebView::countOpening(const Opening& opening, bool bounded, bool byUser) {
    if (!opening.opened) return;
    if (byUser) frames_.openings().spendGesture();
    else if (bounded) frames_.frameExitOpened();
}

bool GtkWebView::startedByFrame(const NavigationFrames::Guess& guess) const {
    return NavigationFrames::startedByFrame(guess) || (openedByFrame_ && !guess.byUser);
}

bool GtkWebView::mainFrameAsked(const NavigationFrames::Guess& guess) const {
    return !openedByFrame_ && guess.certain && (guess.source ? guess.source->isMainFrame : guess.isMainFrame);
}

bool GtkWebView::gestureStands(bool engineSays) { return engineSays && !frames_.openings().gestureSpent(); }

namespace {

// What the engine itself does with an answer for a document: show what it
// can show, save the rest.
void useResponse(WebKitPolicyDecision* decision) {
    auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* got = webkit_response_policy_decision_get_response(answer);
    SoupMessageHeaders* headers = got ? webkit_uri_response_get_http_headers(got) : nullptr;
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    const bool attachment = disposition && g_str_has_prefix(disposition, "attachment");
    if (!attachment && webkit_response_policy_decision_is_mime_type_supported(answer))
        webkit_policy_decision_use(decision);
    else webkit_policy_decision_download(decision);
}

}  // namespace

bool GtkWebView::decideMainFrameResponse(WebKitResponsePolicyDecision* response) {
    if (!navigationDelegate() || !webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const std::string uri = orEmpty(webkit_uri_request_get_uri(request));
    if (loadUnchecked_) return checkMainLoad(uri, response);
    if (mainDecision_ && mainDecision_->load == mainLoad_ && !mainDecision_->answer &&
        stripUrlTail(mainDecision_->url, false) == stripUrlTail(uri, false)) {
        // The load is being decided: its document waits for the answer.
        mainDecision_->held = GObjectPtr<WebKitPolicyDecision>::ref(WEBKIT_POLICY_DECISION(response));
        return true;
    }
    if (mainDecision_ && mainDecision_->load == mainLoad_ && mainDecision_->answer == NavigationActionPolicy::cancel) {
        // Refused already; the engine had the answer on its way.
        stoppedForDecision_ = true;
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(response));
        return true;
    }
    const auto redirect = frames_.mainFrameRedirected(uri);
    if (!redirect.needsDecision) return false;
    // The main frame's document, after a redirect that was not allowed as
    // the main frame's: decided here, and the engine waits for the answer.
    decideMainLoad(uri, false, response, redirect.ofPageLoad);
    return true;
}

bool GtkWebView::checkMainLoad(const std::string& uri, WebKitResponsePolicyDecision* response) {
    loadUnchecked_ = false;
    const auto load = frames_.mainFrameLoadStarted(uri);
    if (!load.needsDecision || uri.empty() || !navigationDelegate()) return false;
    decideMainLoad(uri, load.byUser, response);
    return response != nullptr;
}

void GtkWebView::decideMainLoad(const std::string& uri, bool claimedByUser, WebKitResponsePolicyDecision* response,
                                bool ofPageLoad) {
    // A load that no navigation of the main frame's allowed (a frame, or the
    // page's own script, moving the top window; a navigation whose hint was
    // only a frame's word) is decided by the link rules as a main-frame
    // navigation started by a frame the engine does not name. It is decided
    // at the engine's first word of it, whether or not a server ever answers;
    // kept in the app, the load goes on and its answer is shown as it came
    // (no second request; a form's POST and its answer stay as they are).
    auto decision = std::make_shared<MainLoadDecision>();
    decision->load = mainLoad_;
    decision->url = uri;
    if (response) decision->held = GObjectPtr<WebKitPolicyDecision>::ref(WEBKIT_POLICY_DECISION(response));
    mainDecision_ = decision;

    NavigationAction action;
    action.request.url = uri;
    action.request.mainDocumentUrl = uri;
    if (response)
        if (const char* method =
                webkit_uri_request_get_http_method(webkit_response_policy_decision_get_request(response)))
            action.request.httpMethod = method;
    action.navigationType = NavigationType::other;
    auto frames = NavigationFrames::actionFrames({true, std::nullopt, false}, false, mainFrame());
    action.targetFrame = std::move(frames.target);
    action.sourceFrame = std::move(frames.source);
    auto opening = std::make_shared<Opening>();
    auto shared = shared_;
    auto handler = makeNavigationDecisionHandler(
        [decision, shared, ofPageLoad, view = weak_from_this()](NavigationActionPolicy policy) {
            shared->onMain([decision, policy, ofPageLoad, view] {
                if (decision->answer) return;
                decision->answer = policy;
                // Let go of here, on the main loop, once answered.
                const auto held = std::move(decision->held);
                auto base = view.lock();
                auto* self = base ? static_cast<GtkWebView*>(base.get()) : nullptr;
                const bool current = self && decision->load == self->mainLoad_;
                if (policy == NavigationActionPolicy::allow) {
                    if (current) self->frames_.mainFrameLoadAllowed(decision->url, ofPageLoad);
                    if (held) useResponse(held.get());
                    else if (current && decision->failed)
                        if (auto delegate = self->navigationDelegate())
                            guarded("load failure", [&] { delegate->didFail(*self); });
                    return;
                }
                if (current && !decision->failed) {
                    // The load ends here as one the app stopped, not as a failure,
                    // whether or not its server has answered yet.
                    self->stoppedForDecision_ = true;
                    if (!held) webkit_web_view_stop_loading(self->view_.get());
                }
                if (held) webkit_policy_decision_ignore(held.get());
            });
        });
    // Not inside the engine's signal: the delegate may load into this view.
    // The press is looked at and spent in the turn the delegate decides: two
    // loads of one press are never both taken for it.
    shared_->later(
        [view = weak_from_this(), action = std::move(action), handler, opening, claimedByUser, ofPageLoad]() mutable {
            if (auto base = view.lock())
                guarded("navigation decision", [&] {
                    auto* self = static_cast<GtkWebView*>(base.get());
                    // One opening per press of the user.
                    const bool byUser = self->gestureStands(claimedByUser);
                    action.isUserGesture = byUser;
                    // Without the user (and not a redirect of the page's own
                    // load), the app's bound says whether it may leave the app.
                    const bool bounded = !byUser && !ofPageLoad;
                    action.mayGoOutside = !(bounded && self->frames_.frameExitsSpent());
                    self->askDelegate(
                        opening, [&] { self->navigationDelegateOrDefault()->decidePolicy(*self, action, handler); });
                    self->countOpening(*opening, bounded, byUser);
                });
        });
}

NavigationAction GtkWebView::navigationAction(WebKitNavigationAction* action, bool newWindow,
                                              const NavigationFrames::Guess& guess) const {
    NavigationAction out;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string uri = orEmpty(webkit_uri_request_get_uri(request));
    if (!uri.empty()) out.request.url = uri;
    if (const char* method = webkit_uri_request_get_http_method(request)) out.request.httpMethod = method;
    out.navigationType = navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
    out.isUserGesture = webkit_navigation_action_is_user_gesture(action);
    // A window's first document is the main document of its own frame tree.
    out.request.mainDocumentUrl = newWindow || guess.isMainFrame ? out.request.url : url();
    auto frames = NavigationFrames::actionFrames(guess, newWindow, mainFrame());
    out.targetFrame = std::move(frames.target);
    out.sourceFrame = std::move(frames.source);
    return out;
}

void GtkWebView::decide(WebKitPolicyDecision* decision, int type) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    const std::string uri = orEmpty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    const auto app =
        newWindow ? std::nullopt : takeAppNavigation(uri, webkit_navigation_action_get_navigation_type(action));

    // The frame guessed (filled below, on the main thread, before the
    // delegate is asked). An allowed navigation of the main frame is
    // remembered, for the answer to the main frame's load to be checked
    // against; an allowed request for a new window is followed by the
    // engine's request for the window itself, which must name the same
    // frame. A refused one leaves nothing behind for a later request.
    struct Guessed {
        std::optional<NavigationFrames::Guess> guess;
        std::shared_ptr<Opening> opening = std::make_shared<Opening>();
    };
    auto guessed = std::make_shared<Guessed>();
    auto shared = shared_;
    auto handler = makeNavigationDecisionHandler([held = sharedRef(decision), shared, guessed, view = weak_from_this(),
                                                  uri, newWindow](NavigationActionPolicy policy) {
        shared->onMain([held, policy, guessed, view, uri, newWindow] {
            // Let go of here, on the main loop, once answered.
            const auto decision = std::move(*held);
            auto base = view.lock();
            auto* self = base && guessed->guess ? static_cast<GtkWebView*>(base.get()) : nullptr;
            if (policy == NavigationActionPolicy::allow) {
                if (self) {
                    const auto& guess = *guessed->guess;
                    if (newWindow) self->windowGuess_ = {uri, guess};
                    else self->frames_.allowed(uri, guess.isMainFrame, self->startedByFrame(guess), guess.byUser);
                }
                webkit_policy_decision_use(decision.get());
            } else {
                webkit_policy_decision_ignore(decision.get());
            }
        });
    });
    if (app) {
        guessed->guess = NavigationFrames::Guess{true, std::nullopt, true};
        navigationDelegateOrDefault()->decidePolicy(*this, navigationAction(action, false, *guessed->guess), handler);
        return;
    }

    // Let the pages' hints that were sent before this navigation started
    // arrive: a script round trip through the web process comes back after
    // them. Until it does the decision waits, as the engine allows. The call
    // under way now has returned by then: it is taken as it stands.
    struct Pending {
        std::weak_ptr<WebViewPort> view;
        GObjectPtr<WebKitPolicyDecision> decision;
        NavigationDecisionHandler handler;
        std::string uri;
        bool newWindow, redirect;
        std::optional<FrameInfo> caller;
        std::shared_ptr<Guessed> guessed;
    };
    auto* pending = new Pending{weak_from_this(), GObjectPtr<WebKitPolicyDecision>::ref(decision),
                                handler,          uri,
                                newWindow,        static_cast<bool>(webkit_navigation_action_is_redirect(action)),
                                frames_.caller(), guessed};
    // The script throws: a value it returned would come back as a script
    // value, whose reading starts a script engine in this process.
    webkit_web_view_evaluate_javascript(
        view_.get(), "throw 0", -1, kBridgeWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            // Only its arrival matters: the hints sent before it are in.
            const auto value = GObjectPtr<JSCValue>::adopt(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
            if (auto base = p->view.lock()) {
                auto* self = static_cast<GtkWebView*>(base.get());
                guarded("navigation decision", [&] {
                    auto* navigation = webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(p->decision.get()));
                    auto guess = p->newWindow ? self->frames_.guessWindowRequest(p->uri)
                                              : self->frames_.guess(p->uri, p->redirect, p->caller);
                    // The main frame's own, for sure: the site's navigation,
                    // never bounded and with no press to spend. Anything
                    // else that has the engine's word that the user started
                    // it is neither counted nor bounded, once: one press
                    // opens one address outside or one window, and what
                    // follows it without a new press is no longer the user's.
                    const bool free = self->mainFrameAsked(guess);
                    const bool claimed = webkit_navigation_action_is_user_gesture(navigation) || guess.byUser;
                    guess.byUser = free ? claimed : self->gestureStands(claimed);
                    // Past the bound, what frames start without the user may
                    // still load in the view, but goes nowhere else.
                    const bool bounded = self->startedByFrame(guess);
                    p->guessed->guess = guess;
                    auto request = self->navigationAction(navigation, p->newWindow, guess);
                    if (!free && !guess.byUser) request.isUserGesture = false;
                    request.mayGoOutside = !(bounded && self->frames_.frameExitsSpent());
                    self->askDelegate(p->guessed->opening, [&] {
                        self->navigationDelegateOrDefault()->decidePolicy(*self, request, p->handler);
                    });
                    self->countOpening(*p->guessed->opening, bounded, guess.byUser && !free);
                });
            }
            // A view gone meanwhile drops the handler, which cancels.
        },
        pending);
}

// ---------------------------------------------------------------------------
// Windows, dialogs, logins and capture
// ---------------------------------------------------------------------------

GtkWidget* GtkWebView::createPopup(WebKitNavigationAction* action) {
    auto ui = uiDelegate();
    if (!ui) return nullptr;
    // The frame that asked: the one guessed when the same request was allowed
    // as a new-window navigation (a link or form aimed at a new window), else
    // (a script's window.open, which asks for no such decision) the frame
    // whose script is inside window.open, or a guess now.
    const std::string uri = orEmpty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    auto guess = windowGuess_ && windowGuess_->first == uri ? windowGuess_->second : frames_.guessWindowRequest(uri);
    windowGuess_.reset();
    // As for a navigation (decide): the main frame's own window is free; any
    // other takes the user's press once, or meets the bound.
    const bool free = mainFrameAsked(guess);
    const bool claimed = webkit_navigation_action_is_user_gesture(action) || guess.byUser;
    guess.byUser = free ? claimed : gestureStands(claimed);
    const bool byFrame = startedByFrame(guess);
    auto request = navigationAction(action, true, guess);
    if (!free && !guess.byUser) request.isUserGesture = false;
    // Past the bound, a window that frames ask for without the user may
    // still open in the app, but its address goes nowhere else.
    request.mayGoOutside = !(byFrame && frames_.frameExitsSpent());
    auto offered = configuration();
    offered.relatedWebView = weak_from_this();
    auto opening = std::make_shared<Opening>();
    std::shared_ptr<GtkWebView> popup;
    askDelegate(opening, [&] {
        popup = std::dynamic_pointer_cast<GtkWebView>(ui->createWebView(*this, offered, request, WindowFeatures{}));
    });
    // A window of the app is an opening of the press as much as one outside.
    if (popup) opening->opened = true;
    countOpening(*opening, byFrame && !popup, guess.byUser && !free);
    if (!popup) return nullptr;  // sent outside, or refused
    if (!popup->popup_ || popup->openerView_ != view_.get()) {
        g_warning("web view: a page's window must be made by the factory with the configuration offered for it");
        return nullptr;
    }
    // A window is as certain as whoever opened it: one that a frame (or the
    // page's own script in a page with frames) opened is that frame's for
    // its whole life, whatever it shows and whoever pressed: everything its
    // pages do without the user counts against the bound.
    popup->openedByFrame_ = openedByFrame_ || !free;
    // The engine takes its own reference on return; keep the view alive until
    // then even if the delegate did not keep it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
        new std::shared_ptr<GtkWebView>(popup),
        [](gpointer d) { delete static_cast<std::shared_ptr<GtkWebView>*>(d); });
    return GTK_WIDGET(popup->view_.get());
}

bool GtkWebView::runDialog(WebKitScriptDialog* dialog) {
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        // The platform's web view lets a page go without asking.
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return true;
    }
    const std::string message = shownDialogText(webkit_script_dialog_get_message(dialog));
    // The frame whose script is inside the dialog call; a call that did not
    // say so (a page that reached the engine's own function some other way)
    // is not taken for the main page's.
    const FrameInfo frame = frames_.caller().value_or(FrameInfo{false, {}, std::nullopt});
    auto ui = uiDelegateOrDefault();
    auto shared = shared_;
    // Closing a dialog inside the signal that opened it breaks the engine's
    // own clean-up after the signal: the answer always waits for a later turn.
    auto finish = [held = sharedRef<WebKitScriptDialog, webkit_script_dialog_unref, webkit_script_dialog_ref>(dialog),
                   shared](std::function<void(WebKitScriptDialog*)> set) {
        shared->later([held, set] {
            // Let go of here, on the main loop, once answered.
            const auto dialog = std::move(*held);
            if (set) set(dialog.get());
            webkit_script_dialog_close(dialog.get());
        });
    };
    switch (type) {
        case WEBKIT_SCRIPT_DIALOG_ALERT: {
            auto completion = makeAlertCompletion([finish] { finish(nullptr); });
            ui->runJavaScriptAlert(*this, message, frame, completion);
            break;
        }
        case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
            auto completion = makeConfirmCompletion([finish](bool confirmed) {
                finish(
                    [confirmed](WebKitScriptDialog* d) { webkit_script_dialog_confirm_set_confirmed(d, confirmed); });
            });
            ui->runJavaScriptConfirm(*this, message, frame, completion);
            break;
        }
        case WEBKIT_SCRIPT_DIALOG_PROMPT: {
            std::optional<std::string> defaultText;
            if (const char* text = webkit_script_dialog_prompt_get_default_text(dialog))
                defaultText = shownDialogText(text);
            auto completion = makePromptCompletion([finish](std::optional<std::string> text) {
                finish([text](WebKitScriptDialog* d) {
                    if (text) webkit_script_dialog_prompt_set_text(d, text->c_str());
                });
            });
            ui->runJavaScriptTextInput(*this, message, defaultText, frame, completion);
            break;
        }
        default: {
            auto completion = makeAlertCompletion([finish] { finish(nullptr); });
            completion();
            break;
        }
    }
    return true;
}

namespace {

void answerChallenge(WebKitAuthenticationRequest* r, AuthChallengeDisposition disposition,
                     const std::optional<Credential>& credential) {
    switch (disposition) {
        case AuthChallengeDisposition::useCredential:
            if (credential) {
                auto c = GOwned<WebKitCredential, webkit_credential_free>::adopt(webkit_credential_new(
                    credential->user.c_str(), credential->password.c_str(), persistenceOf(credential->persistence)));
                webkit_authentication_request_authenticate(r, c.get());
            } else {
                webkit_authentication_request_authenticate(r, nullptr);
            }
            break;
        case AuthChallengeDisposition::performDefaultHandling:
            // A stored credential when the engine has one; no prompt
            // of the engine's own.
            webkit_authentication_request_authenticate(r, webkit_authentication_request_get_proposed_credential(r));
            break;
        case AuthChallengeDisposition::cancelAuthenticationChallenge: webkit_authentication_request_cancel(r); break;
        case AuthChallengeDisposition::rejectProtectionSpace:
            webkit_authentication_request_authenticate(r, nullptr);
            break;
    }
}

}  // namespace

bool GtkWebView::authenticate(WebKitAuthenticationRequest* request) {
    AuthenticationChallenge challenge;
    challenge.method = methodOf(webkit_authentication_request_get_scheme(request));
    challenge.host = orEmpty(webkit_authentication_request_get_host(request));
    challenge.port = static_cast<int>(webkit_authentication_request_get_port(request));
    challenge.realm = orEmpty(webkit_authentication_request_get_realm(request));
    if (auto origin = GOwned<WebKitSecurityOrigin, webkit_security_origin_unref>::adopt(
            webkit_authentication_request_get_security_origin(request)))
        challenge.protocol = orEmpty(webkit_security_origin_get_protocol(origin.get()));

    // The address loaded again after a dropped login: the user has answered already.
    if (replayedLogin_ && replayedLogin_->answer && replayedLogin_->host == challenge.host &&
        replayedLogin_->port == challenge.port && replayedLogin_->realm == challenge.realm &&
        !webkit_authentication_request_is_retry(request)) {
        const auto replayed = std::exchange(replayedLogin_, nullptr);
        answerChallenge(request, replayed->answer->first, replayed->answer->second);
        return true;
    }

    // The engine may give up on the request (the load was stopped) before the
    // delegate answers; an answer after that is dropped, unless it was the
    // login of a load the engine dropped as it started.
    struct State {
        explicit State(WebKitAuthenticationRequest* r) : request(GObjectPtr<WebKitAuthenticationRequest>::ref(r)) {}
        ~State() { g_signal_handler_disconnect(request.get(), handler); }
        GObjectPtr<WebKitAuthenticationRequest> request;
        bool cancelled = false;
        gulong handler = 0;
        std::weak_ptr<WebViewPort> view;
        unsigned load = 0;
        bool duringLoad = false;
        AuthenticationChallenge challenge;
        std::weak_ptr<LostLogin> lost;
    };
    auto state = std::make_shared<State>(request);
    state->view = weak_from_this();
    state->load = mainLoad_;
    state->duringLoad = provisionalLoad_;
    state->challenge = challenge;
    state->handler = g_signal_connect(request, "cancelled", G_CALLBACK(+[](WebKitAuthenticationRequest*, gpointer d) {
                                          auto* state = static_cast<State*>(d);
                                          state->cancelled = true;
                                          auto base = state->view.lock();
                                          auto* self = base ? static_cast<GtkWebView*>(base.get()) : nullptr;
                                          // Dropped with no start of a load seen since it came, while the
                                          // view is loading: the start of the load it belongs to drops it.
                                          if (self && !state->duringLoad && state->load == self->mainLoad_ &&
                                              webkit_web_view_is_loading(self->view_.get())) {
                                              self->loginLost(state->load + 1, state->challenge.host,
                                                              state->challenge.port, state->challenge.realm);
                                              state->lost = self->lostLogin_;
                                          }
                                      }),
                                      state.get());
    auto shared = shared_;
    auto completion = makeAuthChallengeHandler([state, shared](AuthChallengeDisposition disposition,
                                                               std::optional<Credential> credential) {
        shared->onMain([state, disposition, credential] {
            if (!state->cancelled) {
                answerChallenge(state->request.get(), disposition, credential);
                return;
            }
            if (auto lost = state->lost.lock()) {
                lost->answer.emplace(disposition, credential);
                if (auto base = state->view.lock())
                    guarded("authentication", [&] { static_cast<GtkWebView*>(base.get())->loadAgainForLostLogin(); });
            }
        });
    });
    navigationDelegateOrDefault()->didReceiveAuthenticationChallenge(*this, challenge, completion);
    return true;
}

void GtkWebView::loginLost(unsigned load, std::string host, int port, std::string realm) {
    lostLogin_ = std::make_shared<LostLogin>();
    lostLogin_->load = load;
    lostLogin_->host = std::move(host);
    lostLogin_->port = port;
    lostLogin_->realm = std::move(realm);
}

void GtkWebView::loadAgainForLostLogin() {
    if (!lostLogin_ || !lostLogin_->url || !lostLogin_->answer) return;
    replayedLogin_ = std::exchange(lostLogin_, nullptr);
    loadRequest(UrlRequest{.url = *replayedLogin_->url});
}

void GtkWebView::noteNavigationMethod(WebKitNavigationPolicyDecision* decision) {
    WebKitURIRequest* request =
        webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(decision));
    const char* method = webkit_uri_request_get_http_method(request);
    std::string url = orEmpty(webkit_uri_request_get_uri(request));
    // A page may navigate its frames to addresses of any length (data: ones
    // of megabytes); a server's login is never asked for such a one, and one
    // not kept is taken as no GET.
    if (url.size() > kMaxAskedNavigationBytes) return;
    askedNavigations_.push_back({std::move(url), !method || g_ascii_strcasecmp(method, "GET") == 0});
    if (askedNavigations_.size() > kAskedNavigationsKept) askedNavigations_.pop_front();
}

bool GtkWebView::askedAsGet(const std::string& url) const {
    // The latest navigation to that address decides; one not asked about
    // (or long gone) is taken as no GET.
    for (auto it = askedNavigations_.rbegin(); it != askedNavigations_.rend(); ++it)
        if (it->url == url) return it->get;
    return false;
}

bool GtkWebView::requestPermission(WebKitPermissionRequest* request) {
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return false;  // the engine's default: denied
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    // Screen capture is no camera or microphone request: the engine's default denies it.
    if (!audio && !video) return false;
    const auto type = audio && video ? MediaCaptureType::cameraAndMicrophone
                      : video        ? MediaCaptureType::camera
                                     : MediaCaptureType::microphone;
    auto shared = shared_;
    auto handler = makePermissionDecisionHandler([held = sharedRef(request), shared](PermissionDecision decision) {
        shared->onMain([held, decision] {
            // Let go of here, on the main loop, once answered.
            const auto request = std::move(*held);
            // Linux has no system prompt to fall back on: asking again is a denial.
            if (decision == PermissionDecision::grant) webkit_permission_request_allow(request.get());
            else webkit_permission_request_deny(request.get());
        });
    });
    // The engine names neither the requesting frame nor its origin: the main
    // frame's stand in.
    const auto frame = mainFrame();
    uiDelegateOrDefault()->requestMediaCapturePermission(*this, frame.securityOrigin, frame, type, handler);
    return true;
}

}  // namespace twk::platform::desktop
