/*
 * Turns web view calls into output lines and keeps the script evaluations that wait for an answer.
 * A script goes through replyData first: a reply to the page is printed as data and completed at
 * once, while another script with a completion gets an id and waits in pending_ until answer() is
 * called with it. The factory prints each creation and remembers its web views weakly, so that the
 * runner can find the live ones.
 */
#include "sim/ReportingWebView.h"

#include <atomic>
#include <string_view>

#include "core/TarnwickCore.h"
#include "platform/values/BoundedJson.h"

namespace twk::sim {

using nlohmann::json;

namespace {
// Shared by all web views, so an id names one evaluation across the whole run and the runner can
// offer it to each view in turn.
std::atomic<long long> nextId{1};
}

std::optional<json> replyData(const std::string& script) {
    const std::string function(core::kPageReplyFunction);
    const std::string prefix = "window." + function + " && window." + function + "(";
    // A reply to the page that asked first checks the document's origin.
    std::string_view rest = script;
    // With F as the function name, a checked reply reads: location.origin === "..." && window.F &&
    // window.F(data). The 4 is the length of " && ", so rest then starts at the prefix, like an
    // unchecked reply.
    if (rest.starts_with("location.origin === ")) {
        const auto call = rest.find(" && " + prefix);
        if (call == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(call + 4);
    }
    if (!rest.starts_with(prefix) || rest.empty() || rest.back() != ')') return std::nullopt;
    // A reply wraps what it answers in a few levels of its own, so the bound
    // leaves room above the input's; a reply deeper still is printed as the
    // script it is.
    const auto data = rest.substr(prefix.size(), rest.size() - prefix.size() - 1);
    return platform::parseBoundedJson(data, 2 * platform::kMaxJsonDepth).value;
}

void ReportingWebView::evaluateJavaScript(const std::string& script, platform::ScriptCompletion completion) {
    if (auto data = replyData(script)) {
        emit({{"port", "page"}, {"call", "reply"}, {"data", *data}});
        // The base class records the script without the completion, which is called here instead,
        // so it runs once.
        RecordingWebView::evaluateJavaScript(script, nullptr);
        if (completion) completion(platform::ScriptResult{});
        return;
    }
    json line = {{"port", "webView"}, {"call", "evaluate"}, {"script", script}};
    if (completion) {
        const long long id = nextId++;
        line["id"] = id;
        // Stored before the line is printed, so the id can be answered as soon as it is visible.
        pending_[id] = std::move(completion);
    }
    emit(line);
    RecordingWebView::evaluateJavaScript(script, nullptr);
}

void ReportingWebView::emit(json line) {
    // Without a host name the key is left out, not printed as null.
    if (host_) line["host"] = *host_;
    out_.emit(line);
}

bool ReportingWebView::answer(long long id, const platform::ScriptResult& result) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return false;
    // Moved out and erased before the call, so a completion that evaluates more scripts finds this
    // id already gone, and a second answer with it returns false.
    auto completion = std::move(it->second);
    pending_.erase(it);
    completion(result);
    return true;
}

void ReportingWebView::setCustomUserAgent(std::optional<std::string> agent) {
    emit({{"port", "webView"}, {"call", "userAgent"}, {"value", agent ? json(*agent) : json()}});
    RecordingWebView::setCustomUserAgent(std::move(agent));
}

void ReportingWebView::loadRequest(const platform::UrlRequest& request) {
    emit({{"port", "webView"}, {"call", "load"}, {"url", request.url ? json(*request.url) : json()}});
    RecordingWebView::loadRequest(request);
}

void ReportingWebView::reload() {
    emit({{"port", "webView"}, {"call", "reload"}});
    RecordingWebView::reload();
}

void ReportingWebView::goBack() {
    emit({{"port", "webView"}, {"call", "goBack"}});
    RecordingWebView::goBack();
}

void ReportingWebView::goForward() {
    emit({{"port", "webView"}, {"call", "goForward"}});
    RecordingWebView::goForward();
}

std::shared_ptr<platform::WebViewPort> ReportingWebViewFactory::makeWebView(
    const platform::WebViewConfiguration& configuration) {
    // The chat screen's web view is the one that hears the chat page.
    std::optional<std::string> host;
    // Decided once, at creation: a chat handler added to the controller later does not give the
    // web view a host name.
    if (configuration.userContentController->handler(kChatHandler)) host = kChatHost;
    auto webView = std::make_shared<ReportingWebView>(out_, configuration, host);
    json scripts = json::array();
    for (const auto& s : configuration.userContentController->userScripts()) scripts.push_back(s.source);
    json line = {{"port", "webView"}, {"call", "create"}, {"userScripts", scripts}};
    if (host) line["host"] = *host;
    out_.emit(line);
    // Kept as a weak pointer, so this list does not prolong a web view's life.
    made_.push_back(webView);
    return webView;
}

void ReportingWebViewFactory::replaceSharedUrlCache(const platform::UrlCacheSettings&) {
    out_.emit({{"port", "webView"}, {"call", "replaceUrlCache"}});
}

std::vector<std::shared_ptr<ReportingWebView>> ReportingWebViewFactory::alive() const {
    std::vector<std::shared_ptr<ReportingWebView>> out;
    for (const auto& w : made_)
        if (auto s = w.lock()) out.push_back(s);
    return out;
}

}  // namespace twk::sim
