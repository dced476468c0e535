#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/headless/RecordingWebView.h"
#include "sim/SimOutput.h"

namespace twk::sim {

// The chat page's message handler, and the host name its web view prints.
inline constexpr const char* kChatHandler = "MurmelInterface";
inline constexpr const char* kChatHost = "chat";

// The headless web view, printing every call the app makes into it. A script
// evaluation that wants an answer gets an id; the scenario answers it with
// {"op":"scriptResult","id":N,...}. A reply to the page (the core's reply
// script) is printed as the reply's data instead of as a script.
class ReportingWebView final : public platform::headless::RecordingWebView {
public:
    ReportingWebView(SimOutput& out, platform::WebViewConfiguration configuration,
                     std::optional<std::string> host = std::nullopt)
        : RecordingWebView(std::move(configuration)), out_(out), host_(std::move(host)) {}

    // The name this web view's lines carry under "host" (the chat screen's
    // web view: "chat"); none for the main web view and pop-ups.
    const std::optional<std::string>& host() const { return host_; }

    void evaluateJavaScript(const std::string& script, platform::ScriptCompletion completion = nullptr) override;
    void setCustomUserAgent(std::optional<std::string> agent) override;
    void reload() override;
    void goBack() override;
    void goForward() override;

    // Hands the answer to evaluation `id`; false when there is no such pending one.
    bool answer(long long id, const platform::ScriptResult& result);

protected:
    void loadRequest(const platform::UrlRequest& request) override;

private:
    void emit(nlohmann::json line);

    SimOutput& out_;
    std::optional<std::string> host_;
    std::map<long long, platform::ScriptCompletion> pending_;
};

class ReportingWebViewFactory final : public platform::WebViewFactory {
public:
    explicit ReportingWebViewFactory(SimOutput& out) : out_(out) {}
    std::shared_ptr<platform::WebViewPort> makeWebView(const platform::WebViewConfiguration& configuration) override;
    void replaceSharedUrlCache(const platform::UrlCacheSettings& settings) override;
    // Every web view made and still alive, newest last.
    std::vector<std::shared_ptr<ReportingWebView>> alive() const;

private:
    SimOutput& out_;
    std::vector<std::weak_ptr<ReportingWebView>> made_;
};

// The data of a reply script made by the core, or none for any other script.
std::optional<nlohmann::json> replyData(const std::string& script);

}  // namespace twk::sim
