#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "WebView/EngineHooks.h"
#include "WebView/JSInterfaceEvents.h"
#include "WebView/WebProcessRestart.h"
#include "platform/WebView.h"
#include "ui/Observable.h"

namespace twk::app {

// The name under which the page posts its page actions.
inline constexpr const char* kTarnwickInterface = "tarnwickInterface";

// One page-message body, kept exactly as the page posted it.
struct JSInterfaceEventData {
    nlohmann::json data = nlohmann::json::object();

    JSInterfaceEventData() = default;
    explicit JSInterfaceEventData(nlohmann::json body) : data(std::move(body)) {}
    friend bool operator==(const JSInterfaceEventData&, const JSInterfaceEventData&) = default;
};

// The single object through which the main web view talks to the rest of the
// app: script-message handler, navigation and dialog delegate and observer of
// the main web view (and delegate of the pop-ups it hands out). It publishes
// the current URL, the load progress and the pending page action for the
// screens, and forwards every other callback to the part of the engine that
// owns it. Made once per run with std::make_shared; main thread only.
class WebViewCoordinator : public ui::ObservableObject,
                           public platform::ScriptMessageHandler,
                           public platform::NavigationDelegate,
                           public platform::UIDelegate,
                           public std::enable_shared_from_this<WebViewCoordinator> {
public:
    WebViewCoordinator() = default;
    ~WebViewCoordinator() override;

    // Published: every write notifies the observing views.
    ui::Published<std::optional<std::string>> currentURL{*this};
    ui::Published<double> progress{*this, 0.0};
    ui::Published<JSInterfaceEventData> jsEventData{*this};
    ui::Published<std::optional<JSInterfaceEvents>> jsInterfaceEvent{*this};

    // A pop-up handed out by this coordinator is on screen.
    bool isNewWindowOpen = false;
    // The pop-up window handler of the latest window request.
    std::shared_ptr<PopupWindowHandler> webViewWindowHandler;
    // The page overrides of the main web view, told of every committed document.
    std::weak_ptr<OverrideScriptProvider> pageOverrides;

    // Page messages (userContentController(_:didReceive:)).
    void didReceiveScriptMessage(const platform::ScriptMessage& message) override;

    // Window requests and closing.
    std::shared_ptr<platform::WebViewPort> createWebView(platform::WebViewPort& webView,
                                                         const platform::WebViewConfiguration& configuration,
                                                         const platform::NavigationAction& action,
                                                         const platform::WindowFeatures& windowFeatures) override;
    void webViewDidClose(platform::WebViewPort& webView) override;

    // Load milestones.
    void didFinish(platform::WebViewPort& webView) override;
    void didCommit(platform::WebViewPort& webView) override;
    // A failed load is over: the progress reads 1, so nothing waits on it.
    void didFail(platform::WebViewPort& webView) override;
    // The main web view's process ended: one console line, and its page
    // loads again, at most once in kWebProcessRestartWindowSeconds; an end
    // within them ends as a failed load. (Pop-ups are left as they are.)
    void webContentProcessDidTerminate(platform::WebViewPort& webView, platform::WebProcessTermination reason) override;

    // Pull-to-refresh.
    void refreshWebView(platform::RefreshControl& control);

    // Forwarded callbacks.
    void requestMediaCapturePermission(platform::WebViewPort& webView, const platform::SecurityOrigin& origin,
                                       const platform::FrameInfo& frame, platform::MediaCaptureType type,
                                       platform::PermissionDecisionHandler decisionHandler) override;
    void didReceiveAuthenticationChallenge(platform::WebViewPort& webView,
                                           const platform::AuthenticationChallenge& challenge,
                                           platform::AuthChallengeHandler completionHandler) override;
    void runJavaScriptAlert(platform::WebViewPort& webView, const std::string& message,
                            const platform::FrameInfo& frame, platform::AlertCompletion completion) override;
    void runJavaScriptConfirm(platform::WebViewPort& webView, const std::string& message,
                              const platform::FrameInfo& frame, platform::ConfirmCompletion completion) override;
    void runJavaScriptTextInput(platform::WebViewPort& webView, const std::string& prompt,
                                const std::optional<std::string>& defaultText, const platform::FrameInfo& frame,
                                platform::PromptCompletion completion) override;
    void decidePolicy(platform::WebViewPort& webView, const platform::NavigationAction& action,
                      platform::NavigationDecisionHandler decisionHandler) override;

    // Observation of the main web view's progress and URL.
    void observeValue(platform::WebViewProperty property, platform::WebViewPort& webView);
    // Starts observing `webView` (the main web view); ends any earlier observation.
    void startObserving(platform::WebViewPort& webView);
    void stopObserving();

private:
    std::weak_ptr<platform::WebViewPort> observed_;
    std::vector<platform::WebViewPort::ObserverId> observerIds_;
    WebProcessRestart restart_;
};

}  // namespace twk::app
