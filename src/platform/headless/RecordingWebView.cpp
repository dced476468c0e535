/*
 * Simulates a browser view by keeping its visible state in plain data and letting the caller
 * trigger what an engine or page would do. App calls are logged; a load just becomes pending until
 * commit() or fail() ends it, and scripts wait in a queue for an answer. `history_` and
 * `documentOf_` run in parallel, with `current_` as the index into both, so each change to one
 * must be matched in the other. Callbacks that need a reply hand the delegate a completion that
 * writes into a shared `Answer`.
 */
#include "platform/headless/RecordingWebView.h"

#include <algorithm>

namespace twk::platform::headless {

RecordingWebView::RecordingWebView(WebViewConfiguration configuration) : WebViewBase(std::move(configuration)) {}

void RecordingWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    scripts_.push_back({script, completion != nullptr});
    log_.push_back("script: " + script);
    // A script without a completion is logged but does not enter the queue, so answerScript()
    // cannot find it.
    if (completion) pending_.emplace_back(script, std::move(completion));
}

std::optional<std::string> RecordingWebView::url() const {
    if (pendingLoad_) return pendingLoad_;
    if (history_.empty()) return std::nullopt;
    return history_[current_];
}

FrameInfo RecordingWebView::mainFrame() const {
    if (history_.empty()) return FrameInfo{true, SecurityOrigin{}, std::nullopt};
    // Read from the history rather than url(), which may already give the address of a load that
    // has not committed.
    const auto& shown = history_[current_];
    return FrameInfo{true, originOfUrl(shown), shown};
}

void RecordingWebView::setPending(std::optional<std::string> url) {
    const auto before = this->url();
    pendingLoad_ = std::move(url);
    // Observers hear of a change in the visible address, not in the pending one: loading B while A
    // is shown notifies, loading A again does not, and a failed load of B notifies as A returns.
    if (this->url() != before) notify(WebViewProperty::url);
}

void RecordingWebView::setPreferences(const WebPreferences& preferences) {
    WebViewBase::setPreferences(preferences);
    log_.push_back("preferences");
}

void RecordingWebView::setCustomUserAgent(std::optional<std::string> agent) {
    // Logged first, because the next line moves the text out of `agent`.
    log_.push_back("userAgent: " + (agent ? *agent : std::string("(none)")));
    WebViewBase::setCustomUserAgent(std::move(agent));
}

void RecordingWebView::loadRequest(const UrlRequest& request) {
    loads_.push_back(request);
    log_.push_back("load: " + request.url.value_or(""));
    // A request with no address or an empty one is still recorded, but leaves url() and any
    // earlier pending load as they were.
    if (request.url && !request.url->empty()) setPending(request.url);
}

void RecordingWebView::reload() {
    ++reloadCount_;
    log_.push_back("reload");
}

bool RecordingWebView::canGoBack() const { return !history_.empty() && current_ > 0; }

bool RecordingWebView::canGoForward() const { return !history_.empty() && current_ + 1 < history_.size(); }

void RecordingWebView::goBack() {
    // Logged even when there is no earlier entry and the call has no further effect.
    log_.push_back("goBack");
    if (canGoBack()) moveTo(current_ - 1);
}

void RecordingWebView::goForward() {
    log_.push_back("goForward");
    if (canGoForward()) moveTo(current_ + 1);
}

void RecordingWebView::moveTo(std::size_t index) {
    // Otherwise url() would go on giving the pending address instead of the entry moved to.
    pendingLoad_.reset();
    // Compared before `current_` changes. Committing A, changing its address to A#x and committing
    // B gives documents 1, 1, 2: going back from B commits a document, while going from A#x to A
    // just notifies of the address.
    if (documentOf_[index] != documentOf_[current_]) documentCommitted();
    current_ = index;
    notify(WebViewProperty::url);
}

void RecordingWebView::setAllowsBackForwardNavigationGestures(bool allowed) { gestures_ = allowed; }

void RecordingWebView::setResizesWithContainer(bool resizes) { resizes_ = resizes; }

void RecordingWebView::setBounces(bool bounces) {
    WebViewBase::setBounces(bounces);
    log_.push_back(std::string("bounces: ") + (bounces ? "true" : "false"));
}

std::shared_ptr<RefreshControl> RecordingWebView::addRefreshControl(const RefreshControlStyle& style,
                                                                    std::function<void(RefreshControl&)> onRefresh) {
    refreshControl_ = std::make_shared<RecordingRefreshControl>();
    refreshControl_->style = style;
    refreshControl_->onRefresh = std::move(onRefresh);
    log_.push_back("refreshControl");
    return refreshControl_;
}

bool RecordingWebView::answerScript(const std::string& script, const ScriptResult& result) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.first == script; });
    if (it == pending_.end()) return false;
    auto completion = std::move(it->second);
    // Removed before it is called, because the completion may evaluate another script, and adding
    // to the deque would invalidate `it`.
    pending_.erase(it);
    completion(result);
    return true;
}

bool RecordingWebView::answerNextScript(const ScriptResult& result) {
    if (pending_.empty()) return false;
    auto completion = std::move(pending_.front().second);
    pending_.pop_front();
    completion(result);
    return true;
}

ScriptCompletion RecordingWebView::takeNextPendingScript() {
    if (pending_.empty()) return nullptr;
    auto completion = std::move(pending_.front().second);
    pending_.pop_front();
    return completion;
}

Answer<NavigationActionPolicy> RecordingWebView::decidePolicy(const NavigationAction& action) {
    Answer<NavigationActionPolicy> answer;
    // Copies of an `Answer` share one state, so the copy held by the handler fills in the returned
    // one, even if the delegate replies after this method has returned.
    auto handler = makeNavigationDecisionHandler([answer](NavigationActionPolicy p) { answer.record(p); });
    navigationDelegateOrDefault()->decidePolicy(*this, action, handler);
    return answer;
}

Answer<NavigationActionPolicy> RecordingWebView::navigate(const NavigationAction& action) {
    auto answer = decidePolicy(action);
    // Checked once. If the delegate has not answered yet, the value is empty and nothing is
    // committed; a later `allow` does not resume the navigation.
    if (answer.value() == NavigationActionPolicy::allow && action.request.url) {
        commit(*action.request.url);
        finish();
    }
    return answer;
}

void RecordingWebView::commit(const std::string& url, double progress) {
    if (!history_.empty()) {
        // Drops the forward entries: with three entries and `current_` at 1, two remain, and the
        // new one becomes index 2.
        history_.resize(current_ + 1);
        documentOf_.resize(current_ + 1);
    }
    history_.push_back(url);
    documentOf_.push_back(++documentsMade_);
    current_ = history_.size() - 1;
    // Reset directly rather than through setPending(), which could notify as well; the address is
    // announced once, after history and document are up to date.
    pendingLoad_.reset();
    documentCommitted();
    notify(WebViewProperty::url);
    setEstimatedProgress(progress);
    if (auto delegate = navigationDelegate()) delegate->didCommit(*this);
}

void RecordingWebView::sameDocument(const std::string& url) {
    if (history_.empty()) return;  // no document, no page to change its address
    // The new entry takes over this number, which is how moveTo() knows that no new document is
    // involved. A pending load is left alone, so url() keeps giving its address.
    const auto document = documentOf_[current_];
    history_.resize(current_ + 1);
    documentOf_.resize(current_ + 1);
    history_.push_back(url);
    documentOf_.push_back(document);
    current_ = history_.size() - 1;
    notify(WebViewProperty::url);
}

void RecordingWebView::finish() {
    setEstimatedProgress(1.0);
    if (auto delegate = navigationDelegate()) delegate->didFinish(*this);
}

void RecordingWebView::fail(std::optional<std::string> reason) {
    // Must come before the pending load is cleared, while url() still gives the address that
    // failed. Without a reason, the previously recorded failure stays.
    if (reason) lastFailure_ = LoadFailure{url().value_or(""), *reason};
    setPending(std::nullopt);
    if (auto delegate = navigationDelegate()) delegate->didFail(*this);
}

void RecordingWebView::terminateWebContentProcess(WebProcessTermination reason) {
    if (auto delegate = navigationDelegate()) delegate->webContentProcessDidTerminate(*this, reason);
}

void RecordingWebView::setEstimatedProgress(double progress) {
    progress_ = progress;
    notify(WebViewProperty::estimatedProgress);
}

NavigationAction RecordingWebView::linkAction(const std::string& url, NavigationType type) {
    NavigationAction action;
    action.request.url = url;
    action.request.mainDocumentUrl = url;
    action.navigationType = type;
    action.targetFrame = FrameInfo{true, originOfUrl(url), url};
    action.isUserGesture = true;
    return action;
}

bool RecordingWebView::postMessage(const std::string& name, nlohmann::json body, std::optional<FrameInfo> frame) {
    auto handler = configuration().userContentController->handler(name);
    if (!handler) return false;
    // The message refers to the web view weakly, so a handler that stores it does not keep the
    // view alive.
    ScriptMessage message{name, std::move(body), frame ? *frame : mainFrame(), weak_from_this()};
    handler->didReceiveScriptMessage(message);
    return true;
}

std::shared_ptr<WebViewPort> RecordingWebView::requestWindow(const NavigationAction& action,
                                                             const WindowFeatures& features) {
    // A copy, so naming this view as the related one does not change its own configuration.
    auto offered = configuration();
    offered.relatedWebView = weak_from_this();
    return uiDelegateOrDefault()->createWebView(*this, offered, action, features);
}

void RecordingWebView::closeByPage() {
    if (auto delegate = uiDelegate()) delegate->webViewDidClose(*this);
}

Answer<Done> RecordingWebView::alert(const std::string& message, std::optional<FrameInfo> frame) {
    Answer<Done> answer;
    auto completion = makeAlertCompletion([answer] { answer.record(Done{}); });
    uiDelegateOrDefault()->runJavaScriptAlert(*this, message, frame ? *frame : mainFrame(), completion);
    return answer;
}

Answer<bool> RecordingWebView::confirm(const std::string& message, std::optional<FrameInfo> frame) {
    Answer<bool> answer;
    auto completion = makeConfirmCompletion([answer](bool v) { answer.record(v); });
    uiDelegateOrDefault()->runJavaScriptConfirm(*this, message, frame ? *frame : mainFrame(), completion);
    return answer;
}

Answer<std::optional<std::string>> RecordingWebView::prompt(const std::string& prompt,
                                                            std::optional<std::string> defaultText,
                                                            std::optional<FrameInfo> frame) {
    Answer<std::optional<std::string>> answer;
    auto completion = makePromptCompletion([answer](std::optional<std::string> v) { answer.record(std::move(v)); });
    uiDelegateOrDefault()->runJavaScriptTextInput(*this, prompt, defaultText, frame ? *frame : mainFrame(), completion);
    return answer;
}

Answer<ChallengeAnswer> RecordingWebView::challenge(const AuthenticationChallenge& challenge) {
    Answer<ChallengeAnswer> answer;
    auto completion = makeAuthChallengeHandler([answer](AuthChallengeDisposition d, std::optional<Credential> c) {
        answer.record({d, std::move(c)});
    });
    navigationDelegateOrDefault()->didReceiveAuthenticationChallenge(*this, challenge, completion);
    return answer;
}

Answer<PermissionDecision> RecordingWebView::requestMediaCapture(MediaCaptureType type,
                                                                 std::optional<FrameInfo> frame) {
    Answer<PermissionDecision> answer;
    auto handler = makePermissionDecisionHandler([answer](PermissionDecision d) { answer.record(d); });
    // Resolved once, so that the origin and the frame given to the delegate belong together.
    const auto f = frame ? *frame : mainFrame();
    uiDelegateOrDefault()->requestMediaCapturePermission(*this, f.securityOrigin, f, type, handler);
    return answer;
}

bool RecordingWebView::pullToRefresh() {
    if (!refreshControl_) return false;
    // Set before the callback, so an `onRefresh` that ends refreshing at once leaves the flag
    // false.
    refreshControl_->refreshing = true;
    if (refreshControl_->onRefresh) refreshControl_->onRefresh(*refreshControl_);
    return true;
}

std::shared_ptr<WebViewPort> RecordingWebViewFactory::makeWebView(const WebViewConfiguration& configuration) {
    auto webView = std::make_shared<RecordingWebView>(configuration);
    webView->setEngineUserAgent(engineAgent);
    // Expired entries are not removed, so madeCount() also counts web views that are gone, while
    // last() skips them.
    made_.push_back(webView);
    return webView;
}

std::shared_ptr<RecordingWebView> RecordingWebViewFactory::last() const {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        if (auto w = it->lock()) return w;
    return nullptr;
}

}  // namespace twk::platform::headless
