#include "WebView/WebViewCoordinator.h"

#include "Utils/PagePermissions.h"
#include "WebView/PageActions.h"
#include "WebView/WebViewNavigationHandler.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/values/BoundedJson.h"

namespace twk::app {

using platform::AuthChallengeDisposition;

WebViewCoordinator::~WebViewCoordinator() {
    // The main web view's content controller holds its message handler
    // strongly, so by now the registration is gone; what is left to end are
    // the observations.
    stopObserving();
}

void WebViewCoordinator::didReceiveScriptMessage(const platform::ScriptMessage& message) {
    if (message.name != kTarnwickInterface) return;
    // Page actions are taken only from the main frame or from a frame of the
    // main frame's own origin.
    if (!platform::isFromMainFrameOrSameOrigin(message)) {
        const auto webView = message.webView.lock();
        platform::log(webView && webView->openedByForeignFrame()
                          ? "tarnwickInterface: dropped a message from a window opened by a frame of another origin"
                          : "tarnwickInterface: dropped a message from a frame of another origin (" +
                                platform::originText(message.frame.securityOrigin) + ")");
        return;
    }
    const nlohmann::json& body = message.body;
    if (!body.is_object()) return;
    // The actions copy the body, and a copy recurses: a body nested past the
    // bound never gets that far, whichever adapter let it through.
    if (!platform::jsonDepthWithin(body)) {
        platform::log("tarnwickInterface: dropped a message nested deeper than " +
                      std::to_string(platform::kMaxJsonDepth) + " levels");
        return;
    }

    // A body without a text "action" names no known action; like any unknown
    // action it goes whole to the core, for the add-on modules.
    std::string action;
    if (auto it = body.find("action"); it != body.end() && it->is_string()) action = it->get<std::string>();
    const auto event = app::jsInterfaceEvent(action);
    if (!event) {
        core::TarnwickCore::notifyJSInterfaceCall(body, message.frame, message.webView);
        return;
    }
    // The action's row in the page-action table says where it goes: a device
    // service answers it here; a screen's action is published for the screens.
    if (isJSEventHandled(*event, body, platform::originText(message.frame.securityOrigin))) return;

    // The action first, then its body: a view reacting to the action finds the
    // matching body.
    jsInterfaceEvent = event;
    jsEventData = JSInterfaceEventData(body);
}

std::shared_ptr<platform::WebViewPort> WebViewCoordinator::createWebView(
    platform::WebViewPort& webView, const platform::WebViewConfiguration& configuration,
    const platform::NavigationAction& action, const platform::WindowFeatures& windowFeatures) {
    std::weak_ptr<WebViewCoordinator> weakSelf = weak_from_this();
    auto onCloseButton = [weakSelf] {
        if (auto self = weakSelf.lock()) self->isNewWindowOpen = false;
    };
    PopupWindowResult result;
    webViewWindowHandler = engineHooks().makePopupWindowHandler(onCloseButton);
    if (webViewWindowHandler)
        result = webViewWindowHandler->createWebViewWindow(webView, configuration, action, windowFeatures);

    // A window stands where the frame that opened it stood: one opened by a
    // frame of another origin (or from such a window) gets none of the page's
    // own actions, special links or outside schemes.
    const auto requester = requesterOf(webView, action);
    if (result.webView) {
        if (requester == Requester::foreignFrame) result.webView->markOpenedByForeignFrame();
        isNewWindowOpen = true;
        result.webView->setNavigationDelegate(weakSelf);
        result.webView->setUIDelegate(weakSelf);
        return result.webView;
    }
    // The address reaches the system exactly once.
    if (!result.addressHandedToSystem && !result.refused && action.request.url) {
        const std::string url = *action.request.url;
        if (!action.mayGoOutside) holdOutside(webView, url, HeldBecause::pastBound, requester);
        else if (handUrlToSystem(url, requester)) webView.openedOutside();
    }
    return nullptr;
}

void WebViewCoordinator::webViewDidClose(platform::WebViewPort& webView) {
    isNewWindowOpen = false;
    if (webViewWindowHandler) webViewWindowHandler->closeWebViewWindow(webView);
}

void WebViewCoordinator::didFinish(platform::WebViewPort& webView) {
    if (!isNewWindowOpen) currentURL = webView.url();
}

void WebViewCoordinator::didCommit(platform::WebViewPort& webView) {
    if (!isNewWindowOpen) progress = webView.estimatedProgress();
    if (auto overrides = pageOverrides.lock()) overrides->didCommitNavigation(webView);
}

void WebViewCoordinator::didFail(platform::WebViewPort& webView) {
    if (!isNewWindowOpen) progress = 1.0;
    // The page stays as it was, or blank, and nothing else tells the one who
    // runs the site whether the network or the site failed it.
    if (observed_.lock().get() != &webView) return;
    const auto failure = webView.lastLoadFailure();
    platform::log("Main page load failed: " + (failure ? failure->url + ": " + failure->reason : "no reason given"));
}

void WebViewCoordinator::webContentProcessDidTerminate(platform::WebViewPort& webView,
                                                       platform::WebProcessTermination reason) {
    if (observed_.lock().get() != &webView) return;
    const std::string cause = terminationText(reason);
    const auto page = webView.url();
    if (page && restart_.mayRestart()) {
        platform::log("Web page process " + cause + "; loading the page again");
        webView.reload();
        return;
    }
    platform::log(page ? "Web page process " + cause + " again soon after the page was loaded again; left blank"
                       : "Web page process " + cause + " before a page was shown");
    // As after a failed load of the main web view: nothing waits on the page.
    progress = 1.0;
}

void WebViewCoordinator::refreshWebView(platform::RefreshControl& control) {
    if (auto& webView = core::TarnwickCore::webView) webView->reload();
    control.endRefreshing();
}

void WebViewCoordinator::requestMediaCapturePermission(platform::WebViewPort&, const platform::SecurityOrigin&,
                                                       const platform::FrameInfo&, platform::MediaCaptureType type,
                                                       platform::PermissionDecisionHandler decisionHandler) {
    manageAppPermission(type, [decisionHandler](platform::PermissionDecision decision) { decisionHandler(decision); });
}

void WebViewCoordinator::didReceiveAuthenticationChallenge(platform::WebViewPort& webView,
                                                           const platform::AuthenticationChallenge& challenge,
                                                           platform::AuthChallengeHandler completionHandler) {
    if (challenge.method != platform::AuthenticationMethod::httpBasic) {
        completionHandler(AuthChallengeDisposition::performDefaultHandling, std::nullopt);
        return;
    }
    core::TarnwickCore::setHttpAuthenticationComplete(false);
    engineHooks().showLoginAlert(webView, challenge, completionHandler);
}

void WebViewCoordinator::runJavaScriptAlert(platform::WebViewPort& webView, const std::string& message,
                                            const platform::FrameInfo& frame, platform::AlertCompletion completion) {
    engineHooks().runJavaScriptAlert(webView, message, frame, completion);
}

void WebViewCoordinator::runJavaScriptConfirm(platform::WebViewPort& webView, const std::string& message,
                                              const platform::FrameInfo& frame,
                                              platform::ConfirmCompletion completion) {
    engineHooks().runJavaScriptConfirm(webView, message, frame, completion);
}

void WebViewCoordinator::runJavaScriptTextInput(platform::WebViewPort& webView, const std::string& prompt,
                                                const std::optional<std::string>& defaultText,
                                                const platform::FrameInfo& frame,
                                                platform::PromptCompletion completion) {
    engineHooks().runJavaScriptTextInput(webView, prompt, defaultText, frame, completion);
}

void WebViewCoordinator::decidePolicy(platform::WebViewPort& webView, const platform::NavigationAction& action,
                                      platform::NavigationDecisionHandler decisionHandler) {
    WebViewNavigationHandler::webView(webView, action, std::move(decisionHandler));
}

void WebViewCoordinator::observeValue(platform::WebViewProperty property, platform::WebViewPort& webView) {
    switch (property) {
        case platform::WebViewProperty::estimatedProgress: progress = webView.estimatedProgress(); break;
        case platform::WebViewProperty::url: currentURL = webView.url(); break;
    }
}

void WebViewCoordinator::startObserving(platform::WebViewPort& webView) {
    stopObserving();
    std::weak_ptr<WebViewCoordinator> weakSelf = weak_from_this();
    for (auto property : {platform::WebViewProperty::estimatedProgress, platform::WebViewProperty::url}) {
        observerIds_.push_back(webView.addObserver(property, [weakSelf, property](platform::WebViewPort& observed) {
            if (auto self = weakSelf.lock()) self->observeValue(property, observed);
        }));
    }
    observed_ = webView.weak_from_this();
}

void WebViewCoordinator::stopObserving() {
    if (auto webView = observed_.lock())
        for (auto id : observerIds_) webView->removeObserver(id);
    observerIds_.clear();
    observed_.reset();
}

}  // namespace twk::app
