#include "WebView/MainWebView.h"

#include "WebView/WebViewCoordinator.h"
#include "WebView/WebViewNavigationHandler.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/values/Characters.h"
#include "platform/values/Url.h"

namespace twk::app {

namespace {

void addScript(platform::UserContentController& controller, std::string source) {
    controller.addUserScript({std::move(source), platform::UserScriptInjectionTime::atDocumentEnd, true});
}

}  // namespace

std::string retryPageLoadScript() {
    return "function retryPageLoad() {\n"
           "  window.webkit.messageHandlers.tarnwickInterface.postMessage({action: \"retryLoadWebsite\"});\n"
           "}";
}

void loadUrl(platform::WebViewPort& webView, const std::optional<std::string>& url) {
    if (!url || url->empty()) return;
    const auto parsed = platform::Url::parse(*url);
    if (!parsed) return;
    platform::UrlRequest request;
    request.url = parsed->absoluteString();
    webView.load(request);
}

bool acceptsOpenedUrl(const std::string& url) {
    const auto parsed = platform::Url::parse(url);
    std::string scheme = parsed && parsed->scheme() ? *parsed->scheme() : std::string();
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (scheme == "http" || scheme == "https") return true;
    platform::log("openUrl: dropped a URL that is not http or https" +
                  (scheme.empty() ? std::string() : " (scheme \"" + scheme + "\")"));
    return false;
}

void applyUserAgentRule(platform::WebViewPort& webView, const std::optional<core::CustomUserAgent>& record) {
    if (record && record->type == core::UserAgentType::custom) {
        if (record->value && !record->value->empty()) webView.setCustomUserAgent(*record->value);
        return;
    }
    const std::string suffix = record ? record->value.value_or("") : kDefaultUserAgentSuffix;
    if (suffix.empty()) return;
    // Known without a page: set before the first load, so its request carries it.
    if (auto engine = webView.engineUserAgent()) {
        webView.setCustomUserAgent(*engine + " " + suffix);
        return;
    }
    std::weak_ptr<platform::WebViewPort> weakWebView = webView.weak_from_this();
    webView.evaluateJavaScript("navigator.userAgent", [weakWebView, suffix](const platform::ScriptResult& result) {
        if (result.error || !result.value || !result.value->is_string()) return;
        if (auto alive = weakWebView.lock()) alive->setCustomUserAgent(result.value->get<std::string>() + " " + suffix);
    });
}

std::shared_ptr<platform::WebViewPort> createWebView(std::shared_ptr<OverrideScriptProvider> javascriptOverride,
                                                     std::shared_ptr<void> viewController,
                                                     const std::shared_ptr<WebViewCoordinator>& coordinator,
                                                     const std::optional<std::string>& url) {
    // 1. The configuration, read once.
    const auto config = core::TarnwickConfig::sharedConfig;

    // 2. Preferences, attached once the web view exists.
    platform::WebPreferences preferences;
    preferences.javaScriptEnabled = true;
    preferences.javaScriptCanOpenWindowsAutomatically = true;

    // 3-5. Configuration and user scripts, in their order.
    platform::WebViewConfiguration configuration;
    configuration.limitsNavigationsToAppBoundDomains = true;
    auto controller = std::make_shared<platform::UserContentController>();
    addScript(*controller, retryPageLoadScript());
    if (config && config->globalCssString && !config->globalCssString->empty())
        addScript(*controller, WebViewNavigationHandler::styleScriptSource(*config->globalCssString));
    if (config && config->globalJsString && !config->globalJsString->empty())
        addScript(*controller, *config->globalJsString);
    if (javascriptOverride) addScript(*controller, javascriptOverride->getJavaScripToEvaluate());
    configuration.userContentController = controller;
    configuration.allowsInlineMediaPlayback = true;

    // 6. An empty process-wide URL cache when caching is off.
    if (config && config->disableCaching.value_or(false)) platform::services().webViews->replaceSharedUrlCache({});

    // 7. The core makes the web view and keeps it.
    auto webView = core::TarnwickCore::getWebView(std::move(viewController), configuration);
    if (!webView) return nullptr;

    // 8. User agent.
    applyUserAgentRule(*webView, config ? config->customUserAgent : std::nullopt);

    // 9. The override object registers its handlers on the web view.
    if (javascriptOverride) javascriptOverride->setWebView(webView);

    // 10. Resizes with its container.
    webView->setResizesWithContainer(true);

    // 11. The coordinator as message handler and delegates.
    webView->configuration().userContentController->add(coordinator, kTarnwickInterface);
    webView->setNavigationDelegate(coordinator);
    webView->setUIDelegate(coordinator);
    coordinator->pageOverrides = javascriptOverride;

    // 12. Preferences.
    webView->setPreferences(preferences);

    // 13. Progress and URL observed by the coordinator.
    coordinator->startObserving(*webView);

    // 14. Pull-to-refresh, or no over-scrolling.
    if (config && config->enablePullToRefresh.value_or(false)) {
        platform::RefreshControlStyle style;
        style.tintColor = platform::Color{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1.0};  // dark grey
        style.centredHorizontally = true;
        style.topOffset = -40;
        std::weak_ptr<WebViewCoordinator> weakCoordinator = coordinator;
        webView->addRefreshControl(style, [weakCoordinator](platform::RefreshControl& control) {
            if (auto c = weakCoordinator.lock()) c->refreshWebView(control);
        });
        webView->setBounces(true);
    } else if (config && config->disableWebViewOverScrolling.value_or(false)) {
        webView->setBounces(false);
    }

    // 15. First page: the given URL unchanged, or the trimmed launch URL.
    if (url && !url->empty()) {
        loadUrl(*webView, url);
    } else if (const auto& current = core::TarnwickConfig::sharedConfig) {
        loadUrl(*webView, std::string(platform::trimmedWhiteSpace(current->launchUrl)));
    } else {
        platform::log("No configuration loaded: the main web view has no launch URL to open");
    }

    // 16. Back and forward swipes.
    webView->setAllowsBackForwardNavigationGestures(true);
    return webView;
}

}  // namespace twk::app
