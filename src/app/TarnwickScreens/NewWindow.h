#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "TarnwickScreens/NewWindowScreen.h"
#include "Utils/NewWindowConfig.h"
#include "WebView/WebViewCoordinator.h"
#include "ui/Ui.h"

namespace twk::app {

// The configured status-bar colour, read now; "" without a configuration or colour.
std::string defaultNewWindowStatusBarColor();

// The full-screen view of a page-requested window: the window's web view under
// the status-bar and bottom-notch bands. Each closing report of the web view
// becomes two calls, always in this order: `reloadSite` with the request's
// "reloadAfterCloseWindow" (false when absent), then `callback` with the
// window result {"callbackUrl": address, "newWindowData": request text}. The
// container never hides itself: the root view does, on the result.
struct NewWindow : ui::View {
    struct Args {
        std::string newWindowData{};  // the request text exactly as the page sent it
        std::optional<NewWindowConfig> config{};
        bool showBottomNotchBar = false;
        ui::EdgeSet ignoredEdges{};
        bool isStatusBarHidden = false;
        std::function<void(const nlohmann::json& result)> callback{};
        std::function<void(bool reload)> reloadSite{};
        std::string statusBarColor = defaultNewWindowStatusBarColor();
    };
    explicit NewWindow(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;

    // The close handler given to the window's web view.
    void onCloseReport(const std::optional<std::string>& address) const;

    Args args;
};

// The window result of one closing report.
nlohmann::json newWindowResult(const std::string& callbackUrl, const std::string& newWindowData);

// Accessibility id of the container's content stack.
inline constexpr const char* kNewWindowContentId = "newWindowContent";

// ---------------------------------------------------------------------------
// The presenting side, for the root view
// ---------------------------------------------------------------------------

// A page-requested window as the root view keeps it: decoded once, when the
// "openNewWindow" action arrives, and kept while the window is shown, so a
// later page message neither changes nor closes an open window.
struct NewWindowRequest {
    std::string newWindowData{};  // the "data" text, "" when it is missing or not text
    std::optional<NewWindowConfig> config{};

    // The request of an "openNewWindow" body: its "data" entry, decoded only
    // when it is a text.
    static NewWindowRequest fromEventData(const JSInterfaceEventData& eventData);
    // The request of that "data" entry, already read (none: missing or not a text).
    static NewWindowRequest fromData(const std::optional<std::string>& data);
    // Only a request that decoded and names an address opens a window.
    bool opensWindow() const { return config && config->openUrl.has_value(); }
    friend bool operator==(const NewWindowRequest&, const NewWindowRequest&) = default;
};

struct NewWindowLink {
    ui::Binding<bool> showNewWindow{};          // the root view's window flag
    std::optional<NewWindowRequest> request{};  // the kept request
    bool showBottomNotchBar = false;
    ui::EdgeSet ignoredEdges{};
    bool isStatusBarHidden = false;
    std::function<void(const nlohmann::json& result)> callback{};  // the window-result handler
    std::function<void(bool reload)> reloadSite{};                 // the reload handler
};

// Adds the hidden navigation link that pushes the window over `content` while
// the flag is set and the kept request opens a window. A request that opens no
// window pushes nothing and leaves the flag as it is.
ui::Node withNewWindowLink(ui::Node content, NewWindowLink link);

}  // namespace twk::app
