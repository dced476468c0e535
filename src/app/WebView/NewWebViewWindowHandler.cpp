/*
 * Opens, draws and closes the pop-up windows that pages ask for. The handler decides whether an
 * address belongs in the app, makes the web view and puts it on the shared layer, whose window
 * list the overlay draws with a toolbar above each page. Each layer entry owns its handler while
 * the handler holds the layer only weakly, so removing the entry can release the handler. A window
 * must be on the layer before its toolbar can be attached.
 */
#include "WebView/NewWebViewWindowHandler.h"

#include <algorithm>

#include "ExternalInternalUrlHandler.h"
#include "WebView/WebViewAlertsHandler.h"
#include "WebView/WebViewNavigationHandler.h"
#include "core/TarnwickCore.h"
#include "core/TarnwickIcons.h"
#include "platform/Services.h"

namespace twk::app {

namespace {

// What a screen reader calls the toolbar's buttons: their icons alone say
// "arrow left" and "times".
std::optional<std::string> popupButtonLabel(const std::string& id) {
    if (id == kPopupBackButtonId) return "Back";
    if (id == kPopupForwardButtonId) return "Forward";
    if (id == kPopupCloseButtonId) return "Close";
    return std::nullopt;
}

// The close button's action, the window's own way of being dismissed.
std::function<void()> popupCloseAction(const PopupWindowLayer::Window& window) {
    if (!window.toolbar) return {};
    for (const auto& item : window.toolbar->items)
        if (item.id == kPopupCloseButtonId) return item.action;
    return {};
}

}  // namespace

ui::Node popupToolbarNode(const PopupToolbar& toolbar) {
    std::vector<ui::Node> items;
    for (const auto& item : toolbar.items) {
        if (item.kind == PopupToolbarItem::Kind::flexibleSpace) {
            items.push_back(ui::Spacer());
            continue;
        }
        // An icon that cannot be found leaves an empty label, but the button keeps its action and
        // its accessibility name.
        const auto image =
            core::TarnwickIcons::imageForIconIdentifier(item.icon, kPopupToolbarIconSize, platform::Color{0, 0, 0, 1});
        ui::Node label = image ? ui::RenderedImage(*image).resizable().frame(
                                     {.width = kPopupToolbarIconSize, .height = kPopupToolbarIconSize})
                               : ui::Empty();
        items.push_back(ui::Button(item.action, std::move(label))
                            .fixedSize()
                            .accessibility({.label = popupButtonLabel(item.id)})
                            .accessibilityId(item.id));
    }
    return ui::HStack(ui::HStackArgs{.spacing = 0}, std::move(items))
        .frame({.maxWidth = ui::infinity})
        .frame({.height = kPopupToolbarHeight})
        .background(platform::Color{0.97, 0.97, 0.97, 1})
        .accessibilityId(kPopupToolbarId);
}

// --- the layer ---------------------------------------------------------------

void PopupWindowLayer::addWebView(std::shared_ptr<platform::WebViewPort> webView, std::shared_ptr<void> owner) {
    // The list is changed as a copy and assigned whole, so the layer goes from one complete list
    // to the next.
    auto list = *windows;
    // The id gives the overlay a stable identity for the window, whatever its position in the
    // list. The toolbar starts as null and comes with setToolbar; the owner is held to keep the
    // handler alive as long as the entry exists.
    list.push_back({nextId_++, std::move(webView), nullptr, std::move(owner)});
    windows = std::move(list);
}

void PopupWindowLayer::setToolbar(const platform::WebViewPort& webView, std::shared_ptr<const PopupToolbar> toolbar) {
    auto list = *windows;
    // Windows are matched by the web view's address. One that is not on the layer yet gets no
    // toolbar, and none is kept for later.
    for (auto& window : list)
        if (window.webView.get() == &webView) window.toolbar = toolbar;
    windows = std::move(list);
}

bool PopupWindowLayer::removeWebView(const platform::WebViewPort& webView) {
    auto list = *windows;
    const auto before = list.size();
    std::erase_if(list, [&](const Window& w) { return w.webView.get() == &webView; });
    // An unknown web view returns false and leaves the list unassigned.
    if (list.size() == before) return false;
    windows = std::move(list);
    return true;
}

ui::Node PopupWindowOverlay::body(ui::Context& context) const {
    if (!args.layer) return ui::Empty();
    context.observe(args.layer);
    const auto& list = *args.layer->windows;
    // The toolbar sits below the top safe area; the page under it reaches the
    // bottom and side edges.
    return ui::ZStack(ui::ForEach(
        list, [](const PopupWindowLayer::Window& w) { return static_cast<long long>(w.id); },
        [](const PopupWindowLayer::Window& w) {
            // Until the toolbar arrives, a spacer of the same height holds its place, so the page
            // below does not move.
            return ui::VStack(ui::VStackArgs{.spacing = 0},
                              w.toolbar ? popupToolbarNode(*w.toolbar)
                                        : ui::Node(ui::Spacer().frame({.height = kPopupToolbarHeight})),
                              ui::PlatformView("WebView", w.webView)
                                  .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
                                  .accessibilityId(kPopupWebViewId))
                .ignoresSafeArea({ui::Edge::bottom, ui::Edge::leading, ui::Edge::trailing})
                .onExitCommand(popupCloseAction(w));
        }));
}

// --- the handler -------------------------------------------------------------

NewWebViewWindowHandler::NewWebViewWindowHandler(std::shared_ptr<PopupWindowLayer> host,
                                                 std::function<void()> onCloseButton)
    : viewController(core::TarnwickCore::viewController), host_(host), onCloseButton_(std::move(onCloseButton)) {}

// Gives no host when the core had no view controller at the time this handler was constructed,
// even if the layer still exists.
std::shared_ptr<PopupWindowLayer> NewWebViewWindowHandler::hostView() const {
    return viewController ? host_.lock() : nullptr;
}

// The result tells the caller what is left to do. A web view means the window is open. Without
// one, a true second value means the address was treated as an outside link here, a true third
// value means it was held or refused, and neither means that the caller hands the address to the
// system.
PopupWindowResult NewWebViewWindowHandler::createWebViewWindow(platform::WebViewPort& opener,
                                                               const platform::WebViewConfiguration& configuration,
                                                               const platform::NavigationAction& action,
                                                               const platform::WindowFeatures&) {
    const auto type = ExternalInternalUrlHandler::shared().getLinkHandleType(action.request, true, true, false);
    // Past the app's bound on openings outside, a window opens in the app, or
    // its address is held.
    if (!action.mayGoOutside && type != core::LinkHandleType::twkInternal) {
        if (action.request.url)
            holdOutside(opener, *action.request.url, HeldBecause::pastBound, requesterOf(opener, action));
        return {nullptr, false, true};
    }
    switch (type) {
        case core::LinkHandleType::twkExternal:
            // The opener is told of an outside opening only when the hand-over reports success.
            if (action.request.url && handUrlToSystem(*action.request.url, requesterOf(opener, action)))
                opener.openedOutside();
            return {nullptr, true};
        case core::LinkHandleType::twkInternal: break;
        default: return {nullptr, false};  // the coordinator hands the address to the system
    }
    // No screen to lay a pop-up on: the caller hands the address to the system.
    auto host = hostView();
    if (!host) return {nullptr, false};
    // Checked before a web view is made, so a refused window costs none. The limit counts every
    // window on the layer, whichever handler opened it.
    if (host->windows->size() >= kMaxOpenPopupWindows) {
        const std::string line =
            "popup: refused a window: " + std::to_string(kMaxOpenPopupWindows) + " windows are open";
        platform::logOncePerSpell(line, line);
        return {nullptr, false, true};
    }

    auto webView = platform::services().webViews->makeWebView(configuration);
    if (!webView) return {nullptr, false};
    webView->setCustomUserAgent(std::string(kPopupUserAgent));
    // These steps depend on each other: the toolbar step attaches to popupWebView, and setToolbar
    // finds only windows already on the layer. Passing this handler as owner keeps it alive after
    // the caller lets go.
    popupWebView = webView;
    host->addWebView(webView, shared_from_this());
    appendPopupWebViewToolbar();
    return {webView, false};
}

void NewWebViewWindowHandler::closeWebViewWindow(platform::WebViewPort& webView) {
    auto keepAlive = shared_from_this();  // the layer may hold the last reference
    // The layer keeps each pop-up with its own toolbar: removing the web view
    // removes that toolbar too, also for an earlier pop-up that this handler
    // did not make.
    if (auto host = host_.lock()) host->removeWebView(webView);
    // Compared first, because the web view may be one this handler does not currently hold. The
    // reset can destroy the web view, so the reference must not be used after it.
    if (popupWebView.get() == &webView) {
        popupWebView.reset();
        popupWebviewToolbar.reset();
    }
}

void NewWebViewWindowHandler::appendPopupWebViewToolbar() {
    auto toolbar = std::make_shared<PopupToolbar>();
    const PopupToolbarItem space{};
    toolbar->items = {
        space,
        getUIBarButton(kPopupBackIcon, kPopupBackButtonId, &NewWebViewWindowHandler::onBackButtonPressed),
        space,
        getUIBarButton(kPopupForwardIcon, kPopupForwardButtonId, &NewWebViewWindowHandler::onForwardButtonPressed),
        space,
        getUIBarButton(kPopupCloseIcon, kPopupCloseButtonId, &NewWebViewWindowHandler::closePopupWebview),
        space};
    popupWebviewToolbar = toolbar;
    if (auto host = host_.lock(); host && popupWebView) host->setToolbar(*popupWebView, toolbar);
}

// Binds a button to one of the handler's methods. The weak pointer avoids a cycle through the
// toolbar, which the handler itself holds; locking it keeps the handler alive for the whole call,
// even when closing removes the layer's reference.
PopupToolbarItem NewWebViewWindowHandler::getUIBarButton(const std::string& icon, const std::string& id,
                                                         void (NewWebViewWindowHandler::*action)()) {
    // The toolbar lives in the layer, which keeps this handler while the pop-up shows.
    std::weak_ptr<NewWebViewWindowHandler> weakSelf = weak_from_this();
    return {PopupToolbarItem::Kind::button, icon, id, [weakSelf, action] {
                if (auto self = weakSelf.lock()) ((*self).*action)();
            }};
}

void NewWebViewWindowHandler::onBackButtonPressed() {
    if (!popupWebView || !popupWebView->canGoBack()) return;
    // Marked as the user's navigation before it starts, so that the mark is in place when the page
    // begins to load.
    userNavigates(*popupWebView);
    popupWebView->goBack();
}

void NewWebViewWindowHandler::onForwardButtonPressed() {
    if (!popupWebView || !popupWebView->canGoForward()) return;
    userNavigates(*popupWebView);
    popupWebView->goForward();
}

void NewWebViewWindowHandler::closePopupWebview() {
    // A second press finds no web view and does nothing, so the callback runs once per closed
    // window.
    if (!popupWebView) return;
    // Removing the window can drop the layer's reference to this handler, and onCloseButton_ is
    // still read after that.
    auto keepAlive = shared_from_this();
    closeWebViewWindow(*popupWebView);
    // Runs after the window has left the layer. Closing through closeWebViewWindow alone does not
    // call it.
    if (onCloseButton_) onCloseButton_();
}

void installPopupWindowHook(std::shared_ptr<PopupWindowLayer> layer, AppServices& services) {
    // The hook holds the layer strongly, so the layer lives at least as long as the hook, while
    // the handlers it makes refer to it weakly. They must be made as shared pointers, since
    // opening a window calls shared_from_this.
    services.engineHooks.makePopupWindowHandler = [layer](std::function<void()> onCloseButton) {
        return std::make_shared<NewWebViewWindowHandler>(layer, std::move(onCloseButton));
    };
}

}  // namespace twk::app
