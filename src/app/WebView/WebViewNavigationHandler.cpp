#include "WebView/WebViewNavigationHandler.h"

#include <algorithm>
#include <string_view>

#include "ExternalInternalUrlHandler.h"
#include "Utils/DownloadServices.h"
#include "WebView/EngineHooks.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/Url.h"

namespace twk::app {

using core::LinkHandleType;
using platform::NavigationActionPolicy;

namespace {

bool contains(std::string_view text, std::string_view marker) { return text.find(marker) != std::string_view::npos; }
bool beginsWith(std::string_view text, std::string_view marker) { return text.substr(0, marker.size()) == marker; }

bool isUserAction(platform::NavigationType type) {
    return type == platform::NavigationType::linkActivated || type == platform::NavigationType::formSubmitted;
}

using platform::log;

// The marker steps. True when a marker hit: the step has acted and answered.
bool decideByMarkers(platform::WebView& webView, const platform::NavigationAction& action, const std::string& url,
                     const std::optional<core::TarnwickConfigData>& config, bool hasHost,
                     platform::NavigationDecisionHandler& decisionHandler) {
    // 1. The app's own scheme.
    if (beginsWith(url, "twk://")) {
        engineHooks().handleTwkScheme(url);
        decisionHandler(NavigationActionPolicy::cancel);
        return true;
    }
    // 2. File downloads.
    if (contains(url, "tkw-download-file=true")) {
        const bool downloadsEnabled =
            config && config->downloadFileManager && config->downloadFileManager->enable.value_or(false);
        if (downloadsEnabled) downloadServices().startDownload(url, hasHost);
        else downloadServices().downloadFile(url, std::nullopt);
        decisionHandler(NavigationActionPolicy::cancel);
        return true;
    }
    // 3. Calendar files.
    if (contains(url, "data:text/calendar") || contains(url, ".ics")) {
        core::TarnwickCore::notifyWebviewNavigation(url);
        decisionHandler(NavigationActionPolicy::cancel);
        return true;
    }
    // 4. Blob downloads: the page fetches the blob and posts it back.
    if (beginsWith(url, "blob") && contains(url, "filename")) {
        const std::string script = engineHooks().getBase64StringFromBlobUrl(url);
        if (!script.empty()) webView.evaluateJavaScript(script);
        decisionHandler(NavigationActionPolicy::cancel);
        return true;
    }
    // 5. System apps and the default browser.
    for (std::string_view marker : {"open-url-in-browser", "loadIn=defaultBrowser", "tel:", "mailto:", "sms:"}) {
        if (contains(url, marker)) {
            openUrlInSystem(*action.request.url);
            decisionHandler(NavigationActionPolicy::cancel);
            return true;
        }
    }
    // 6. The in-app browser.
    if (contains(url, "open-url-in-custom-tab") || contains(url, "loadIn=customTab")) {
        openInAppBrowser(url);
        decisionHandler(NavigationActionPolicy::cancel);
        return true;
    }
    // 7. The configured deep-link scheme, anywhere in the text: its first
    // occurrence with the "." after it is cut out and the rest handed over.
    if (config && config->customUrlScheme && !config->customUrlScheme->empty()) {
        const std::string search = *config->customUrlScheme + ".";
        if (const auto at = url.find(search); at != std::string::npos) {
            decisionHandler(NavigationActionPolicy::cancel);
            std::string openUrl = url;
            openUrl.erase(at, search.size());
            core::TarnwickCore::notifyOpenUrl(openUrl);
            return true;
        }
    }
    return false;
}

}  // namespace

void WebViewNavigationHandler::webView(platform::WebView& webView, const platform::NavigationAction& action,
                                       platform::NavigationDecisionHandler decisionHandler) {
    // A request without URL has nothing to test or route; the engine loads
    // nothing for it either way.
    if (!action.request.url) {
        decisionHandler(NavigationActionPolicy::allow);
        return;
    }
    const std::string& url = *action.request.url;
    const auto& config = core::TarnwickConfig::sharedConfig;
    const bool hasHost = core::TarnwickCore::viewController != nullptr;

    if (decideByMarkers(webView, action, url, config, hasHost, decisionHandler)) return;

    const bool userAction = isUserAction(action.navigationType);
    const bool mainFrame = action.targetFrame && action.targetFrame->isMainFrame;
    const auto linkType =
        ExternalInternalUrlHandler::shared().getLinkHandleType(action.request, mainFrame, userAction, true);
    const bool subFrameToOtherDocument = !mainFrame && action.request.mainDocumentUrl != url;
    const bool loadInSameView = !subFrameToOtherDocument && config && config->openLinkInSameWebview.value_or(false) &&
                                !action.targetFrame;

    log("navigationAction " + std::string(linkHandleTypeName(linkType)));

    switch (linkType) {
        case LinkHandleType::twkExternal:
            openUrlInSystem(url);
            decisionHandler(NavigationActionPolicy::cancel);
            break;
        case LinkHandleType::twkInApp:
        case LinkHandleType::twkCustom:
            openInAppBrowser(url);
            decisionHandler(NavigationActionPolicy::cancel);
            break;
        case LinkHandleType::twkInternal:
            if (loadInSameView) {
                webView.load(action.request);
                decisionHandler(NavigationActionPolicy::cancel);
            } else {
                decisionHandler(NavigationActionPolicy::allow);
            }
            break;
    }
    injectCss(webView, config);
}

std::string templateLiteralEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\' || c == '`' || c == '$') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string WebViewNavigationHandler::styleScriptSource(const std::string& css) {
    return "  var style = document.createElement('style');\n"
           "  style.innerHTML = `" +
           templateLiteralEscaped(css) +
           "`;\n"
           "  document.head.appendChild(style);";
}

void WebViewNavigationHandler::injectCss(platform::WebView& webView,
                                         const std::optional<core::TarnwickConfigData>& appConfig) {
    if (!appConfig || !appConfig->globalCssString || appConfig->globalCssString->empty()) return;
    platform::UserScript script{styleScriptSource(*appConfig->globalCssString),
                                platform::UserScriptInjectionTime::atDocumentEnd, true};
    auto& controller = webView.configuration().userContentController;
    if (!controller) return;
    // One copy is enough: every later document of this web view gets the style
    // sheet from it. Adding one per decision would grow without bound.
    const auto& scripts = controller->userScripts();
    if (std::find(scripts.begin(), scripts.end(), script) != scripts.end()) return;
    controller->addUserScript(std::move(script));
}

void openUrlInSystem(const std::string& url) {
    platform::services().system->openUrl(url);
}

void openInAppBrowser(const std::string& urlText) {
    if (!core::TarnwickCore::viewController) return;
    const auto url = platform::Url::parse(urlText);
    if (!url) return;
    platform::services().presenter->presentInAppBrowser(platform::PresentationHost::mainWebView,
                                                        url->absoluteString(), true);
}

}  // namespace twk::app
