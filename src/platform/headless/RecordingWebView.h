#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/WebView.h"
#include "platform/WebViewBase.h"

namespace twk::platform::headless {

// What a delegate answered to a callback a test drove: how often the
// completion was called (the port requires exactly once) and the last value.
template <class T>
class Answer {
public:
    Answer() : state_(std::make_shared<State>()) {}
    bool answered() const { return state_->calls > 0; }
    int calls() const { return state_->calls; }
    const std::optional<T>& value() const { return state_->value; }
    void record(T value) const {
        ++state_->calls;
        state_->value = std::move(value);
    }

private:
    struct State {
        int calls = 0;
        std::optional<T> value;
    };
    std::shared_ptr<State> state_;
};

struct Done {
    friend bool operator==(const Done&, const Done&) = default;
};
using ChallengeAnswer = std::pair<AuthChallengeDisposition, std::optional<Credential>>;

class RecordingRefreshControl final : public RefreshControl {
public:
    bool isRefreshing() const override { return refreshing; }
    void endRefreshing() override {
        refreshing = false;
        ++endCount;
    }
    bool refreshing = false;
    int endCount = 0;
    RefreshControlStyle style;
    std::function<void(RefreshControl&)> onRefresh;
};

// A web view without an engine. It records what the app asks of it (scripts,
// loads, agent and settings, in order), keeps a back/forward list, keeps
// script evaluations pending until a test answers them, and lets a test play
// the engine and the page: navigations through the navigation delegate, page
// messages, window requests, dialogs, challenges and capture requests.
class RecordingWebView : public WebViewBase {
public:
    explicit RecordingWebView(WebViewConfiguration configuration = {});

    // --- the port ----------------------------------------------------------
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion = nullptr) override;
    // The pending load's address from load() until it commits or fails, else
    // the current back/forward entry's (as the engines report it).
    std::optional<std::string> url() const override;
    // The main frame of the document shown (a pending load's address is not yet its).
    FrameInfo mainFrame() const override;
    double estimatedProgress() const override { return progress_; }
    void setPreferences(const WebPreferences& preferences) override;
    void setCustomUserAgent(std::optional<std::string> agent) override;
    void reload() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    void setAllowsBackForwardNavigationGestures(bool allowed) override;
    void setResizesWithContainer(bool resizes) override;
    void setBounces(bool bounces) override;
    bool isOnScreen() const override { return onScreen_; }
    std::uint64_t userPresses() const override { return presses_; }
    std::shared_ptr<RefreshControl> addRefreshControl(const RefreshControlStyle& style,
                                                      std::function<void(RefreshControl&)> onRefresh) override;

    // Whether the view says it is shown to the user; true until set.
    void setOnScreen(bool shown) { onScreen_ = shown; }
    // The user pressed a button, Return, Enter or Space in a view of the app.
    void press() { ++presses_; }

    // --- what a test reads -------------------------------------------------
    struct ScriptCall {
        std::string script;
        bool withCompletion = false;
    };
    const std::vector<ScriptCall>& scripts() const { return scripts_; }
    const std::vector<UrlRequest>& loads() const { return loads_; }
    // Every call of the app in order, one line each: "script: ...", "load: <url>",
    // "reload", "goBack", "goForward", "userAgent: <text>" or "userAgent: (none)",
    // "preferences", "bounces: true|false", "refreshControl".
    const std::vector<std::string>& log() const { return log_; }
    int reloadCount() const { return reloadCount_; }
    const WebPreferences& preferences() const { return configuration().preferences; }
    bool allowsBackForwardNavigationGestures() const { return gestures_; }
    bool resizesWithContainer() const { return resizes_; }
    std::shared_ptr<RecordingRefreshControl> refreshControl() const { return refreshControl_; }
    const std::vector<std::string>& backForwardList() const { return history_; }
    using WebViewBase::observerCount;

    // Sets the engine's own agent the web view reports without a page; absent
    // (the default): the app has to ask the page.
    using WebViewBase::setEngineUserAgent;

    // --- answering scripts -------------------------------------------------
    std::size_t pendingScriptCount() const { return pending_.size(); }
    // Answers the oldest pending evaluation of exactly `script`; false when none.
    bool answerScript(const std::string& script, const ScriptResult& result);
    // Answers the oldest pending evaluation, whatever its text; false when none.
    bool answerNextScript(const ScriptResult& result);
    // Takes the oldest pending completion out, so a test can answer it later,
    // even after the web view is gone; none when nothing is pending.
    ScriptCompletion takeNextPendingScript();

    // --- playing the engine ------------------------------------------------
    // Asks the navigation delegate (allow when there is none). The decision,
    // or none while the delegate has not answered.
    Answer<NavigationActionPolicy> decidePolicy(const NavigationAction& action);
    // A whole navigation: decision, then, when allowed, commit and finish.
    Answer<NavigationActionPolicy> navigate(const NavigationAction& action);
    // A new document at `url`: puts it in a new back/forward entry (dropping
    // the forward entries), ends a pending load, notifies the URL observers
    // and calls didCommit.
    void commit(const std::string& url, double progress = 0.1);
    // The page changes its own address to `url` without a new document
    // (history.pushState, a fragment): a new entry of the same document, the
    // URL observers notified, nothing committed. Nothing without a document.
    void sameDocument(const std::string& url);
    // Progress 1, observers, then didFinish.
    void finish();
    // The main-frame load fails: a pending load ends (the URL is the shown
    // document's again), then didFail (the progress stays as it was). With a
    // `reason`, lastLoadFailure() tells it and the address the load was for.
    void fail(std::optional<std::string> reason = std::nullopt);
    std::optional<LoadFailure> lastLoadFailure() const override { return lastFailure_; }
    // The process running the pages ends: the delegate's webContentProcessDidTerminate.
    void terminateWebContentProcess(WebProcessTermination reason = WebProcessTermination::crashed);
    void setEstimatedProgress(double progress);
    // A main-frame navigation to `url` that the user started (a link tapped),
    // its main document being `url`.
    static NavigationAction linkAction(const std::string& url, NavigationType type = NavigationType::linkActivated);

    // --- playing the page --------------------------------------------------
    // (mainFrame(): the main frame of the current document, with its origin.)
    // The page posts `body` to the handler `name`; false when none is registered.
    bool postMessage(const std::string& name, nlohmann::json body, std::optional<FrameInfo> frame = std::nullopt);
    // The page asks for a new window (window.open, target=_blank); the UI
    // delegate's web view, or none.
    std::shared_ptr<WebViewPort> requestWindow(const NavigationAction& action, const WindowFeatures& features = {});
    void closeByPage();  // window.close()
    Answer<Done> alert(const std::string& message, std::optional<FrameInfo> frame = std::nullopt);
    Answer<bool> confirm(const std::string& message, std::optional<FrameInfo> frame = std::nullopt);
    Answer<std::optional<std::string>> prompt(const std::string& prompt, std::optional<std::string> defaultText,
                                              std::optional<FrameInfo> frame = std::nullopt);
    Answer<ChallengeAnswer> challenge(const AuthenticationChallenge& challenge);
    Answer<PermissionDecision> requestMediaCapture(MediaCaptureType type,
                                                   std::optional<FrameInfo> frame = std::nullopt);
    // The user pulls the refresh control; false when there is none.
    bool pullToRefresh();

protected:
    void loadRequest(const UrlRequest& request) override;

private:
    // Moves to entry `index`; another document's entry commits a new document.
    void moveTo(std::size_t index);
    void setPending(std::optional<std::string> url);

    std::vector<std::string> history_;
    // For each entry, the document it belongs to (entries of one document share it).
    std::vector<std::uint64_t> documentOf_;
    std::uint64_t documentsMade_ = 0;
    std::size_t current_ = 0;  // index into history_, meaningful when it is not empty
    std::optional<std::string> pendingLoad_;
    std::optional<LoadFailure> lastFailure_;
    double progress_ = 0;
    bool gestures_ = false, resizes_ = false, onScreen_ = true;
    std::uint64_t presses_ = 0;
    std::shared_ptr<RecordingRefreshControl> refreshControl_;
    std::vector<ScriptCall> scripts_;
    std::deque<std::pair<std::string, ScriptCompletion>> pending_;
    std::vector<UrlRequest> loads_;
    std::vector<std::string> log_;
    int reloadCount_ = 0;
};

// Makes RecordingWebViews and remembers them (weakly, so a test can drop one).
class RecordingWebViewFactory final : public WebViewFactory {
public:
    std::shared_ptr<WebViewPort> makeWebView(const WebViewConfiguration& configuration) override;
    void replaceSharedUrlCache(const UrlCacheSettings& settings) override { sharedUrlCache = settings; }
    // The cache last put in place; none while the engine's own is in use.
    std::optional<UrlCacheSettings> sharedUrlCache;
    // The most recent web view still alive, or none.
    std::shared_ptr<RecordingWebView> last() const;
    std::size_t madeCount() const { return made_.size(); }
    // The engine's own agent each web view made from now on reports.
    std::optional<std::string> engineAgent;

private:
    std::vector<std::weak_ptr<RecordingWebView>> made_;
};

}  // namespace twk::platform::headless
