#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/WebView.h"

namespace twk::app {

// What a page-requested browsing window turned into.
struct PopupWindowResult {
    // The pop-up web view, made with the configuration the opener supplied; none
    // when the address went elsewhere.
    std::shared_ptr<platform::WebViewPort> webView;
    // True when the handler has already handed the address to the system, so
    // the caller must not hand it over a second time.
    bool addressHandedToSystem = false;
    // True when the handler refused the window: the address goes nowhere.
    bool refused = false;
};

// The pop-up window handler of one window request (built with the pop-up
// windows). The coordinator makes one per request and keeps the latest.
class PopupWindowHandler {
public:
    virtual ~PopupWindowHandler() = default;
    virtual PopupWindowResult createWebViewWindow(platform::WebViewPort& opener,
                                                  const platform::WebViewConfiguration& configuration,
                                                  const platform::NavigationAction& action,
                                                  const platform::WindowFeatures& windowFeatures) = 0;
    virtual void closeWebViewWindow(platform::WebViewPort& webView) = 0;
};

// The page overrides object handed to the web view factory (geolocation, print
// and share overrides): its script and the web view it serves.
class OverrideScriptProvider {
public:
    virtual ~OverrideScriptProvider() = default;
    virtual std::string getJavaScripToEvaluate() const = 0;
    virtual void setWebView(std::shared_ptr<platform::WebViewPort> webView) = 0;
    // A web view whose navigation delegate is the coordinator committed a new
    // document (the page's own state is gone).
    virtual void didCommitNavigation(platform::WebViewPort& /*webView*/) {}
};

// Services of subsystems built after the engine, called by the engine; a part
// of the app services (AppServices.h). Each subsystem fills its hooks there when
// it is built. Until then a hook is its stand-in, which writes one console line,
// "<hook> is not available", and answers as the web view would without a
// delegate, so every completion is still called exactly once.
struct EngineHooks {
    // Pop-up windows: a new handler for each window request. `onCloseButton` is
    // to be called when the user closes the pop-up with its own close button.
    std::function<std::shared_ptr<PopupWindowHandler>(std::function<void()> onCloseButton)> makePopupWindowHandler;

    // Page dialogs and HTTP login.
    std::function<void(platform::WebViewPort&, const std::string& message, const platform::FrameInfo&,
                       platform::AlertCompletion)>
        runJavaScriptAlert;
    std::function<void(platform::WebViewPort&, const std::string& message, const platform::FrameInfo&,
                       platform::ConfirmCompletion)>
        runJavaScriptConfirm;
    std::function<void(platform::WebViewPort&, const std::string& prompt, const std::optional<std::string>& defaultText,
                       const platform::FrameInfo&, platform::PromptCompletion)>
        runJavaScriptTextInput;
    // The login prompt for an HTTP Basic challenge of the web view's page;
    // the challenge names the host that asks.
    std::function<void(platform::WebViewPort&, const platform::AuthenticationChallenge&,
                       platform::AuthChallengeHandler)>
        showLoginAlert;

    // The app's own scheme: TwkSchemeHandler::shared().handleTwkScheme(url).
    std::function<void(const std::string& url)> handleTwkScheme;

    // The blob-download script for a blob URL:
    // BlobUrlFileDownloadUtil::shared().getBase64StringFromBlobUrl(blobUrl).
    // The stand-in answers an empty script, which is not run.
    std::function<std::string(const std::string& blobUrl)> getBase64StringFromBlobUrl;
};

// The installed app services' hooks.
EngineHooks& engineHooks();

// Writes the console line of a missing hook.
void logMissingHook(const char* name);

}  // namespace twk::app
