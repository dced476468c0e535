#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/CapturePermission.h"
#include "platform/values/Color.h"

namespace twk::platform {

// ---------------------------------------------------------------------------
// Answers that a web view waits for
// ---------------------------------------------------------------------------

// A callback the web view hands to a delegate and that must be answered exactly
// once. Copies share one state: the first call wins and later calls are
// ignored. When the last copy goes away unanswered, the fallback answer given
// at construction is delivered, so an engine that waits for an answer (the
// desktop engine answers policy decisions and dialogs asynchronously on the
// GLib main loop) is never left hanging. Safe to answer from any thread.
template <class... Args>
class Completion {
public:
    using Fn = std::function<void(Args...)>;

    Completion() = default;
    // `fallback` is what is answered when every copy is dropped unanswered.
    Completion(Fn fn, Args... fallback)
        : state_(std::make_shared<State>(std::move(fn), std::make_tuple(std::move(fallback)...))) {}

    void operator()(Args... args) const {
        if (!state_ || state_->answered.exchange(true)) return;
        if (state_->fn) state_->fn(std::move(args)...);
    }
    bool answered() const { return state_ && state_->answered.load(); }
    explicit operator bool() const { return state_ != nullptr; }

private:
    struct State {
        State(Fn f, std::tuple<Args...> fb) : fn(std::move(f)), fallback(std::move(fb)) {}
        ~State() {
            if (!answered.exchange(true) && fn) std::apply(fn, std::move(fallback));
        }
        Fn fn;
        std::tuple<Args...> fallback;
        std::atomic<bool> answered{false};
    };
    std::shared_ptr<State> state_;
};

// The result of evaluating a script: its JSON value, or an error text.
struct ScriptResult {
    std::optional<nlohmann::json> value{};
    std::optional<std::string> error{};
};
using ScriptCompletion = std::function<void(const ScriptResult&)>;

// ---------------------------------------------------------------------------
// Requests, frames, navigation actions
// ---------------------------------------------------------------------------

enum class CachePolicy { useProtocolCachePolicy, reloadIgnoringLocalCacheData, returnCacheDataElseLoad };

// A request to load. URL texts are absolute texts as the engine writes them.
struct UrlRequest {
    static constexpr double kDefaultTimeout = 60.0;

    std::optional<std::string> url{};
    // The URL of the main document of the frame tree the request loads into.
    std::optional<std::string> mainDocumentUrl{};
    CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy;
    double timeoutInterval = kDefaultTimeout;
    std::string httpMethod = "GET";

    friend bool operator==(const UrlRequest&, const UrlRequest&) = default;
};

// A web origin: scheme, host and port (0 when the scheme's default is used).
// An opaque origin (data: documents, sandboxed frames) has an empty protocol.
struct SecurityOrigin {
    std::string protocol{};
    std::string host{};
    int port = 0;
    friend bool operator==(const SecurityOrigin&, const SecurityOrigin&) = default;
};

// The origin of an absolute URL text: scheme and host in lower case, a port
// written as the scheme's default (80, 443) counts as absent. URLs without an
// authority (data:, about:, blob:, ...) have an opaque origin (empty protocol).
SecurityOrigin originOfUrl(std::string_view url);
// Same origin: both not opaque, and equal scheme, host and effective port.
bool isSameOrigin(const SecurityOrigin& a, const SecurityOrigin& b);
// An origin as a script serialises it: "scheme://host[:port]", "null" when opaque.
std::string originText(const SecurityOrigin& origin);

// True when a browser would run `url` as script: its scheme is "javascript"
// in any letter case, once the blanks and control characters that a browser
// strips around a URL, and the tabs and line breaks it drops inside, are gone.
bool isJavaScriptUrl(std::string_view url);

// An engine that cannot tell which frame navigates or posts names it by a
// frame that is not the main frame and has an opaque origin: nothing that
// trusts only the page's own frames trusts it.
struct FrameInfo {
    bool isMainFrame = true;
    SecurityOrigin securityOrigin{};
    std::optional<std::string> url{};  // the frame's current document, when known
};

// Raw values are those of the platform's navigation types.
enum class NavigationType : int {
    linkActivated = 0,
    formSubmitted = 1,
    backForward = 2,
    reload = 3,
    formResubmitted = 4,
    other = -1,
};

struct NavigationAction {
    UrlRequest request{};
    NavigationType navigationType = NavigationType::other;
    // The frame the navigation loads into; absent when it asks for a new window.
    std::optional<FrameInfo> targetFrame{};
    std::optional<FrameInfo> sourceFrame{};
};

enum class NavigationActionPolicy { cancel, allow };

struct WindowFeatures {
    std::optional<double> width{}, height{};
};

// ---------------------------------------------------------------------------
// Challenges and permissions
// ---------------------------------------------------------------------------

enum class AuthenticationMethod { httpBasic, httpDigest, htmlForm, serverTrust, clientCertificate, negotiate, other };

struct AuthenticationChallenge {
    AuthenticationMethod method = AuthenticationMethod::other;
    std::string host{};
    int port = 0;
    std::string realm{};
    std::string protocol{};
};

enum class AuthChallengeDisposition {
    useCredential,
    performDefaultHandling,
    cancelAuthenticationChallenge,
    rejectProtectionSpace
};
enum class CredentialPersistence { none, forSession, permanent };

struct Credential {
    std::string user{};
    std::string password{};
    CredentialPersistence persistence = CredentialPersistence::forSession;
    friend bool operator==(const Credential&, const Credential&) = default;
};

// MediaCaptureType and PermissionDecision: platform/CapturePermission.h.

// Unanswered fallbacks: cancel a navigation, default handling of a challenge,
// deny a capture, close an alert, decline a confirm, no text for a prompt.
using NavigationDecisionHandler = Completion<NavigationActionPolicy>;
using AuthChallengeHandler = Completion<AuthChallengeDisposition, std::optional<Credential>>;
using PermissionDecisionHandler = Completion<PermissionDecision>;
using AlertCompletion = Completion<>;
using ConfirmCompletion = Completion<bool>;
using PromptCompletion = Completion<std::optional<std::string>>;

// Builders that attach the fallback answer listed above.
inline NavigationDecisionHandler makeNavigationDecisionHandler(std::function<void(NavigationActionPolicy)> fn) {
    return {std::move(fn), NavigationActionPolicy::cancel};
}
inline AuthChallengeHandler makeAuthChallengeHandler(
    std::function<void(AuthChallengeDisposition, std::optional<Credential>)> fn) {
    return {std::move(fn), AuthChallengeDisposition::performDefaultHandling, std::nullopt};
}
inline PermissionDecisionHandler makePermissionDecisionHandler(std::function<void(PermissionDecision)> fn) {
    return {std::move(fn), PermissionDecision::deny};
}
inline AlertCompletion makeAlertCompletion(std::function<void()> fn) { return {std::move(fn)}; }
inline ConfirmCompletion makeConfirmCompletion(std::function<void(bool)> fn) { return {std::move(fn), false}; }
inline PromptCompletion makePromptCompletion(std::function<void(std::optional<std::string>)> fn) {
    return {std::move(fn), std::nullopt};
}

// ---------------------------------------------------------------------------
// Configuration
// ---------------------------------------------------------------------------

class WebViewPort;

enum class UserScriptInjectionTime { atDocumentStart, atDocumentEnd };

struct UserScript {
    std::string source{};
    UserScriptInjectionTime injectionTime = UserScriptInjectionTime::atDocumentEnd;
    bool forMainFrameOnly = true;
    friend bool operator==(const UserScript&, const UserScript&) = default;
};

// A message a page posted to a named handler
// (window.webkit.messageHandlers.<name>.postMessage(body)).
struct ScriptMessage {
    std::string name{};
    nlohmann::json body{};
    FrameInfo frame{};                     // the posting frame and its origin
    std::weak_ptr<WebViewPort> webView{};  // the web view whose page posted it
};

// A message from the main frame, or from a frame of the main document's origin
// of the web view that it came from (see isMainFrameOrSameOrigin).
bool isFromMainFrameOrSameOrigin(const ScriptMessage& message);

class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    virtual void didReceiveScriptMessage(const ScriptMessage& message) = 0;
};

// The ordered user scripts and the named message handlers shared by every web
// view made with one configuration (a pop-up shares its opener's). Handlers are
// held strongly, as the platform does. Engines mirror it through listeners;
// scripts added later apply from the next document on.
class UserContentController {
public:
    using Listener = std::function<void(const UserContentController&)>;

    void addUserScript(UserScript script);
    void removeAllUserScripts();
    const std::vector<UserScript>& userScripts() const { return scripts_; }

    // False (and nothing changes) when a handler of that name exists already.
    bool add(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name);
    void removeScriptMessageHandler(const std::string& name);
    std::shared_ptr<ScriptMessageHandler> handler(const std::string& name) const;
    std::vector<std::string> handlerNames() const;

    // Called after every change. Returns an id for removeListener.
    std::uint64_t addListener(Listener listener);
    void removeListener(std::uint64_t id);

private:
    void changed();
    std::vector<UserScript> scripts_;
    std::vector<std::pair<std::string, std::shared_ptr<ScriptMessageHandler>>> handlers_;
    std::vector<std::pair<std::uint64_t, Listener>> listeners_;
    std::uint64_t nextListener_ = 1;
};

struct WebPreferences {
    bool javaScriptEnabled = true;
    bool javaScriptCanOpenWindowsAutomatically = false;
    friend bool operator==(const WebPreferences&, const WebPreferences&) = default;
};

// Copies share the user content controller, like the platform's configuration.
struct WebViewConfiguration {
    WebPreferences preferences;
    bool limitsNavigationsToAppBoundDomains = false;
    bool allowsInlineMediaPlayback = false;
    std::shared_ptr<UserContentController> userContentController = std::make_shared<UserContentController>();
    // Set on the configuration offered for a page-requested window: the opener,
    // which engines that tie a new window to its opener need.
    std::weak_ptr<WebViewPort> relatedWebView{};
};

// ---------------------------------------------------------------------------
// Delegates
// ---------------------------------------------------------------------------

// What the web view asks while loading. Every default answers as the platform
// does for a delegate that does not implement the call.
class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;
    virtual void decidePolicy(WebViewPort&, const NavigationAction&, NavigationDecisionHandler decisionHandler) {
        decisionHandler(NavigationActionPolicy::allow);
    }
    virtual void didCommit(WebViewPort&) {}
    virtual void didFinish(WebViewPort&) {}
    // A main-frame load ended in failure (no didFinish follows).
    virtual void didFail(WebViewPort&) {}
    virtual void didReceiveAuthenticationChallenge(WebViewPort&, const AuthenticationChallenge&,
                                                   AuthChallengeHandler completionHandler) {
        completionHandler(AuthChallengeDisposition::performDefaultHandling, std::nullopt);
    }
};

// What the page asks of the app's chrome.
class UIDelegate {
public:
    virtual ~UIDelegate() = default;
    // A page asks for a new browsing window. The result must be made with
    // `configuration`; none refuses the window.
    virtual std::shared_ptr<WebViewPort> createWebView(WebViewPort&, const WebViewConfiguration&,
                                                       const NavigationAction&, const WindowFeatures&) {
        return nullptr;
    }
    virtual void webViewDidClose(WebViewPort&) {}
    virtual void runJavaScriptAlert(WebViewPort&, const std::string&, const FrameInfo&, AlertCompletion completion) {
        completion();
    }
    virtual void runJavaScriptConfirm(WebViewPort&, const std::string&, const FrameInfo&,
                                      ConfirmCompletion completion) {
        completion(false);
    }
    virtual void runJavaScriptTextInput(WebViewPort&, const std::string& /*prompt*/,
                                        const std::optional<std::string>& /*defaultText*/, const FrameInfo&,
                                        PromptCompletion completion) {
        completion(std::nullopt);
    }
    virtual void requestMediaCapturePermission(WebViewPort&, const SecurityOrigin&, const FrameInfo&, MediaCaptureType,
                                               PermissionDecisionHandler decisionHandler) {
        decisionHandler(PermissionDecision::prompt);
    }
};

// Observed properties of a web view.
enum class WebViewProperty { estimatedProgress, url };

// The pull-to-refresh control on a web view's scroll area.
class RefreshControl {
public:
    virtual ~RefreshControl() = default;
    virtual bool isRefreshing() const = 0;
    virtual void endRefreshing() = 0;
};

struct RefreshControlStyle {
    Color tintColor{};
    bool centredHorizontally = true;
    double topOffset = 0;  // from the scroll area's top edge; negative is above it
};

// ---------------------------------------------------------------------------
// The web view
// ---------------------------------------------------------------------------

// One web view. Every call, and every delegate callback and observer it makes,
// happens on the main thread. Web views are made by the WebViewFactory.
class WebViewPort : public std::enable_shared_from_this<WebViewPort> {
public:
    virtual ~WebViewPort() = default;

    // Runs `script` in the page's main frame. `completion` (optional) is called
    // once on the main queue, never inside this call.
    virtual void evaluateJavaScript(const std::string& script, ScriptCompletion completion = nullptr) = 0;
    // The current URL text, absent before anything loaded.
    virtual std::optional<std::string> url() const = 0;
    // Load progress from 0 to 1.
    virtual double estimatedProgress() const = 0;

    // The configuration the web view was made with; its user content controller
    // is live (scripts and handlers added later take effect).
    virtual WebViewConfiguration& configuration() = 0;
    virtual void setPreferences(const WebPreferences& preferences) = 0;

    // Absent: the engine's own agent. Present (even empty): replaces it.
    virtual std::optional<std::string> customUserAgent() const = 0;
    virtual void setCustomUserAgent(std::optional<std::string> agent) = 0;
    // The engine's own agent, when the web view knows it without asking a page
    // (which takes a script round trip and, on some engines, a script engine
    // in this process); absent: only the page can tell.
    virtual std::optional<std::string> engineUserAgent() const { return std::nullopt; }

    // Loads `request` in the main frame. A javascript: URL is refused with a
    // console line and never reaches the engine: loaded into the main frame it
    // would run as the page itself, with its origin, cookies and message
    // handlers, whoever supplied it.
    void load(const UrlRequest& request);
    virtual void reload() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;

    // Delegates are held weakly.
    virtual void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) = 0;
    virtual void setUIDelegate(std::weak_ptr<UIDelegate> delegate) = 0;
    virtual std::shared_ptr<NavigationDelegate> navigationDelegate() const = 0;
    virtual std::shared_ptr<UIDelegate> uiDelegate() const = 0;

    // Called after the property changed, with its new value readable on the web view.
    using ObserverId = std::uint64_t;
    virtual ObserverId addObserver(WebViewProperty property, std::function<void(WebViewPort&)> observer) = 0;
    virtual void removeObserver(ObserverId id) = 0;

    // A window opened by a frame the app does not take as the page's own (see
    // isMainFrameOrSameOrigin) stands where that frame stood: none of its
    // frames, main frame included, is the page's own, nor are those of the
    // windows it opens in turn. Set once, by whoever hands the window out,
    // before its first navigation; never cleared.
    void markOpenedByForeignFrame() { openedByForeignFrame_ = true; }
    bool openedByForeignFrame() const { return openedByForeignFrame_; }

    // Presentation.
    virtual void setAllowsBackForwardNavigationGestures(bool allowed) = 0;
    virtual void setResizesWithContainer(bool resizes) = 0;  // flexible width and height
    virtual void setBounces(bool bounces) = 0;
    virtual bool bounces() const = 0;
    // Adds a pull-to-refresh control; `onRefresh` runs on each pull.
    virtual std::shared_ptr<RefreshControl> addRefreshControl(const RefreshControlStyle& style,
                                                              std::function<void(RefreshControl&)> onRefresh) = 0;

protected:
    // The engine's load, for every request that load() lets through.
    virtual void loadRequest(const UrlRequest& request) = 0;

private:
    bool openedByForeignFrame_ = false;
};

// The frames whose requests the app takes as the page's own: the main frame of
// `webView`, and any frame of its main document's origin. A frame of another
// origin (an embedded page, an advertisement) is not trusted, nor is any
// subframe while the web view shows no document, nor any frame of a window
// opened by an untrusted frame.
bool isMainFrameOrSameOrigin(const FrameInfo& frame, const WebViewPort& webView);

// The process-wide cache of loaded resources.
struct UrlCacheSettings {
    std::size_t memoryCapacity = 0;
    std::size_t diskCapacity = 0;
    std::optional<std::string> diskPath{};
    friend bool operator==(const UrlCacheSettings&, const UrlCacheSettings&) = default;
};

// Makes web views; installed in Services.
class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    virtual std::shared_ptr<WebViewPort> makeWebView(const WebViewConfiguration& configuration) = 0;
    // Replaces the process-wide URL cache for the rest of the run.
    virtual void replaceSharedUrlCache(const UrlCacheSettings& settings) = 0;
};

}  // namespace twk::platform
