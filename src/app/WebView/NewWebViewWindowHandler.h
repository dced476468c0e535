#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppServices.h"
#include "WebView/EngineHooks.h"
#include "platform/WebView.h"
#include "ui/Ui.h"

namespace twk::app {

// The user agent of every pop-up window, whatever the configuration says.
inline constexpr const char* kPopupUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_7_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/18.3 Mobile/15E148 Safari/604.1";

// The pop-up toolbar's fixed look.
inline constexpr double kPopupToolbarHeight = 50;
inline constexpr double kPopupToolbarIconSize = 32;
inline constexpr const char* kPopupBackIcon = "fas fa-arrow-left";
inline constexpr const char* kPopupForwardIcon = "fas fa-arrow-right";
inline constexpr const char* kPopupCloseIcon = "fas fa-times";

// The most pop-up windows open at once. Each costs its own web view (some 10 MB
// in the app, several times that in the engine's processes), and a page can
// ask for windows in a loop without the user doing anything; a person follows
// a handful of stacked windows at most. A request past the bound is refused.
inline constexpr std::size_t kMaxOpenPopupWindows = 5;

// Accessibility ids of the pop-up's parts.
inline constexpr const char* kPopupToolbarId = "popupToolbar";
inline constexpr const char* kPopupBackButtonId = "popupBack";
inline constexpr const char* kPopupForwardButtonId = "popupForward";
inline constexpr const char* kPopupCloseButtonId = "popupClose";
inline constexpr const char* kPopupWebViewId = "popupWebView";

// One item of the pop-up toolbar: a flexible space, or a button showing an
// icon of the icon framework (none when the identifier is unknown).
struct PopupToolbarItem {
    enum class Kind { flexibleSpace, button };
    Kind kind = Kind::flexibleSpace;
    std::string icon{};
    std::string id{};
    std::function<void()> action{};
};

struct PopupToolbar {
    std::vector<PopupToolbarItem> items;
};

// The toolbar as view nodes: the items in a row, 50 high, as wide as offered.
ui::Node popupToolbarNode(const PopupToolbar& toolbar);

// Where pop-up windows are laid: over the screen that hosts the main web view.
// Each window is a web view with its toolbar above it; a later window lies
// over an earlier one. Main thread only.
class PopupWindowLayer : public ui::ObservableObject {
public:
    struct Window {
        std::uint64_t id = 0;
        std::shared_ptr<platform::WebViewPort> webView;
        std::shared_ptr<const PopupToolbar> toolbar;  // none once the toolbar is removed
        std::shared_ptr<void> owner;                  // kept while the window is shown
    };

    void addWebView(std::shared_ptr<platform::WebViewPort> webView, std::shared_ptr<void> owner);
    void setToolbar(const platform::WebViewPort& webView, std::shared_ptr<const PopupToolbar> toolbar);
    // Removes the window of `webView` (with its toolbar); false when none shows it.
    bool removeWebView(const platform::WebViewPort& webView);

    ui::Published<std::vector<Window>> windows{*this};

private:
    std::uint64_t nextId_ = 1;
};

// Draws the layer's windows, newest on top; nothing while there is none.
struct PopupWindowOverlay : ui::View {
    struct Args {
        std::shared_ptr<PopupWindowLayer> layer{};
    };
    explicit PopupWindowOverlay(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The pop-up window of one window request: by the link rules, either a pop-up
// web view with a toolbar (back, forward, close) laid over the main web view's
// screen, or the address handed to the system.
class NewWebViewWindowHandler : public PopupWindowHandler,
                                public std::enable_shared_from_this<NewWebViewWindowHandler> {
public:
    // `host` is where pop-ups are laid; it counts only while the core has a
    // view controller (read now). `onCloseButton` runs after the close button
    // removed the pop-up.
    NewWebViewWindowHandler(std::shared_ptr<PopupWindowLayer> host, std::function<void()> onCloseButton);

    PopupWindowResult createWebViewWindow(platform::WebViewPort& opener,
                                          const platform::WebViewConfiguration& configuration,
                                          const platform::NavigationAction& action,
                                          const platform::WindowFeatures& windowFeatures) override;
    void closeWebViewWindow(platform::WebViewPort& webView) override;

    void appendPopupWebViewToolbar();
    PopupToolbarItem getUIBarButton(const std::string& icon, const std::string& id,
                                    void (NewWebViewWindowHandler::*action)());
    void onBackButtonPressed();
    void onForwardButtonPressed();
    void closePopupWebview();

    const std::shared_ptr<void> viewController;
    std::shared_ptr<platform::WebViewPort> popupWebView;
    std::shared_ptr<const PopupToolbar> popupWebviewToolbar;

private:
    std::shared_ptr<PopupWindowLayer> hostView() const;

    std::weak_ptr<PopupWindowLayer> host_;
    std::function<void()> onCloseButton_;
};

// Fills the engine's pop-up window hook of `services`: pop-ups laid on `layer`.
void installPopupWindowHook(std::shared_ptr<PopupWindowLayer> layer, AppServices& services = appServices());

}  // namespace twk::app
