#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/RefreshControl.h"
#include "platform/UserContent.h"
#include "platform/WebNavigation.h"
#include "platform/WebViewAnswers.h"
#include "platform/WebViewConfiguration.h"
#include "platform/WebViewDelegates.h"

namespace twk::platform {

// Observed properties of a web view.
enum class WebViewProperty { estimatedProgress, url };

// One web view. Every call, and every delegate callback and observer it makes,
// happens on the main thread. Web views are made by the WebViewFactory.
class WebViewPort : public std::enable_shared_from_this<WebViewPort> {
public:
    virtual ~WebViewPort() = default;

    // Runs `script` in the page's main frame. `completion` (optional) is called
    // once on the main queue, never inside this call.
    virtual void evaluateJavaScript(const std::string& script, ScriptCompletion completion = nullptr) = 0;
    // The current URL text: the address of the load under way in the main
    // frame from its start, else that of the document shown; absent before
    // anything loaded, and again when the first load failed.
    virtual std::optional<std::string> url() const = 0;
    // Which document the main frame shows: 0 before the first commit, then a
    // new number for each document committed there (a load, a reload, a move
    // back or forward to another document). The page changing its own address
    // (a fragment, history.pushState or replaceState, a move between such
    // entries) keeps the number, as does a load that has not committed yet.
    virtual std::uint64_t documentNumber() const = 0;
    // Load progress from 0 to 1.
    virtual double estimatedProgress() const = 0;
    // The main frame's latest failed load, as the engine words it, for the
    // navigation delegate's didFail: where and why. Absent where the view
    // cannot tell, and before any load failed.
    struct LoadFailure {
        std::string url;
        std::string reason;
    };
    virtual std::optional<LoadFailure> lastLoadFailure() const { return std::nullopt; }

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

    // Called by the delegate that decides a navigation or a window request of
    // this view, before it answers, when it opened the address outside the
    // app (the system, the in-app browser): the view counts only openings
    // that happened against its bound (NavigationAction::mayGoOutside), never
    // a refusal. Outside a decision it does nothing.
    virtual void openedOutside() {}
    // Whether the view is shown to the user now: in a window that is shown,
    // not beneath the app's screens, and with no window of the app over it
    // (a dialog, the in-app browser). A view that cannot tell says yes.
    virtual bool isOnScreen() const { return true; }
    // How many presses of the user that act on what is on screen (a pointer
    // button or a touch going down; Return, Enter or Space going down that
    // was up, where the focus is not text the user types in, or Return in a
    // field of one line) the app's web views have seen so far: a count that
    // only grows. Typing is not counted, Space and Return in a field of
    // several lines included: it acts on the text it goes into alone. A view
    // that cannot tell says 0.
    virtual std::uint64_t userPresses() const { return 0; }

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

// A message from the main frame, or from a frame of the main document's origin
// of the web view that it came from (see isMainFrameOrSameOrigin).
bool isFromMainFrameOrSameOrigin(const ScriptMessage& message);

}  // namespace twk::platform
