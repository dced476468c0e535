#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/CapturePermission.h"
#include "platform/WebChallenges.h"
#include "platform/WebNavigation.h"
#include "platform/WebViewAnswers.h"
#include "platform/WebViewConfiguration.h"

namespace twk::platform {

class WebViewPort;

// Why the engine's process that ran a web view's pages ended.
enum class WebProcessTermination { crashed, exceededMemoryLimit, other };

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
    // The process that ran the web view's pages ended without being asked to:
    // the page is gone and the view stays blank until it loads again. Web
    // views that share the process each get the call.
    virtual void webContentProcessDidTerminate(WebViewPort&, WebProcessTermination) {}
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

}  // namespace twk::platform
