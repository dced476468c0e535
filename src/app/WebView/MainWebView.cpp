#include "WebView/MainWebView.h"

#include "WebView/WebViewAlertsHandler.h"
#include "WebView/WebViewCoordinator.h"
#include "WebView/WebViewNavigationHandler.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/WebNavigation.h"
#include "platform/values/Characters.h"
#include "platform/values/Url.h"

namespace twk::app {

namespace {

// The longest scheme a console line names: a sender's text is not copied into it whole.
constexpr std::size_t kMaxNamedSchemeBytes = 32;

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
    // A web address goes as it was written, also what a strict parser
    // refuses ("50%off", "a|b"), as the engine takes it from a link; any
    // other text only when it parses.
    if (!platform::isWebAddressText(*url) && !platform::Url::parse(*url)) return;
    platform::UrlRequest request;
    request.url = *url;
    // Loaded for the user (the app's controls, a link from outside), never
    // for the page's script.
    userNavigates(webView);
    webView.load(request);
}

std::optional<std::string> openedUrlRefusal(const std::string& url) {
    if (platform::isWebAddressText(url)) return std::nullopt;
    // Decided by the scheme and the host, as a link in the page is; the
    // reason says which of them, or what else, refused it.
    const std::string scheme = platform::absoluteUrlScheme(url).value_or("");
    if (scheme != "http" && scheme != "https") {
        // A scheme is named only when it is short enough to be one.
        const bool named = !scheme.empty() && scheme.size() <= kMaxNamedSchemeBytes;
        return "that is not http or https" + (named ? " (scheme \"" + scheme + "\")" : std::string());
    }
    if (url.size() > platform::kMaxAddressBytes)
        return "longer than " + std::to_string(platform::kMaxAddressBytes) + " bytes";
    if (!platform::isPlainAddressText(url)) return "with a blank, a control character or a character outside ASCII";
    return "without a host";
}

bool acceptsOpenedUrl(const std::string& url) {
    const auto refusal = openedUrlRefusal(url);
    if (refusal) platform::log("openUrl: dropped a URL " + *refusal);
    return !refusal;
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
