/*
 * Runs the web view of a page-requested window and reports navigations that match a closing rule.
 * body() creates the coordinator first, because makeUIView() installs it as the navigation
 * delegate, then the web view, and loads the address on appearance. Navigations then reach
 * decidePolicy(), which tests the address with matchCloseWindowUrl(), reports a match and leaves
 * the decision to WebViewNavigationHandler.
 */
#include "TarnwickScreens/NewWindowScreen.h"

#include "WebView/MainWebView.h"
#include "WebView/WebViewNavigationHandler.h"
#include "core/TarnwickConfig.h"
#include "platform/Services.h"
#include "platform/values/Regex.h"

namespace twk::app {

// The first matching rule ends the search. A rule without a regex is skipped, not treated as
// matching everything: of two rules where only the second has one, only the second is tested. An
// empty rule list gives false.
bool matchCloseWindowUrl(const std::optional<std::string>& url, const std::optional<NewWindowConfig>& config) {
    if (!url || !config || !config->closeWindow) return false;
    for (const auto& rule : *config->closeWindow) {
        if (!rule.regex) continue;
        if (platform::Regex::search(*rule.regex, *url)) return true;
    }
    return false;
}

void NewWindowScreen::Coordinator::decidePolicy(platform::WebViewPort& webView,
                                                const platform::NavigationAction& action,
                                                platform::NavigationDecisionHandler decisionHandler) {
    const std::optional<std::string>& address = action.request.url;
    // Nothing records that a report was made, so each matching navigation reports again, before
    // its decision is taken.
    if (matchCloseWindowUrl(address, config) && screenVisibility) screenVisibility(address);
    // A matching navigation is still decided like any other.
    WebViewNavigationHandler::webView(webView, action, std::move(decisionHandler));
}

std::shared_ptr<NewWindowScreen::Coordinator> NewWindowScreen::makeCoordinator() const {
    auto callback = args.callback;
    // This wrapper is never empty, even when the callback is, so the callback has to be tested
    // inside it. Capturing a copy keeps the coordinator independent of this view object.
    return std::make_shared<Coordinator>(args, args.config, [callback](const std::optional<std::string>& url) {
        if (callback) callback(url);
    });
}

std::shared_ptr<platform::WebViewPort> NewWindowScreen::makeUIView(
    const std::shared_ptr<Coordinator>& coordinator) const {
    const auto config = core::TarnwickConfig::sharedConfig;
    auto webView = platform::services().webViews->makeWebView(platform::WebViewConfiguration{});
    if (!webView) return nullptr;
    webView->setNavigationDelegate(coordinator);
    webView->setAllowsBackForwardNavigationGestures(true);
    webView->setResizesWithContainer(true);
    // The window's own user agent wins. Only without one is the app-wide rule applied, with
    // nullopt when no configuration is loaded.
    if (args.config && args.config->userAgent) webView->setCustomUserAgent(*args.config->userAgent);
    else applyUserAgentRule(*webView, config ? config->customUserAgent : std::nullopt);
    return webView;
}

void NewWindowScreen::updateUIView(platform::WebViewPort& webView) const { loadUrl(webView, args.urlString); }

namespace {
// The window's web view, kept with the screen's identity.
struct WindowWebView {
    std::shared_ptr<platform::WebViewPort> webView;
};
}  // namespace

ui::Node NewWindowScreen::body(ui::Context& context) const {
    auto coordinator = context.stateObject<Coordinator>("coordinator", [this] { return makeCoordinator(); });
    auto holder = context.stateObject<WindowWebView>(
        "webView", [&] { return std::make_shared<WindowWebView>(WindowWebView{makeUIView(coordinator)}); });
    auto webView = holder->webView;
    // The holder exists even when makeUIView() returned null, so the pointer inside it is what
    // needs the test.
    if (!webView) return ui::Empty();
    // The address is loaded once, when the window's web view comes on screen:
    // a redraw of the screens around it must not take the window back to its
    // first page.
    return ui::PlatformView("WebView", webView)
        .accessibilityId(kNewWindowWebViewId)
        .onAppear([url = args.urlString, webView] { loadUrl(*webView, url); });
}

}  // namespace twk::app
