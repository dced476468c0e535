/*
 * Shows a window the page asked for and carries its closing back to the presenter. The page's text
 * becomes a NewWindowRequest, withNewWindowLink() puts a NewWindow for it behind a navigation
 * link, and body() lays the web view screen and the bands over each other. On the way back, a
 * closing address reaches onCloseReport(), which calls the handlers copied from the link. The
 * request text travels unchanged from fromData() to the window result.
 */
#include "TarnwickScreens/NewWindow.h"

#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "Utils/SafeAreaEdges.h"
#include "WebView/PagePayload.h"
#include "core/TarnwickConfig.h"

namespace twk::app {

// Runs as the default initialiser of NewWindow::Args. withNewWindowLink() passes no colour, so the
// lookup is repeated each time the link builds a window.
std::string defaultNewWindowStatusBarColor() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    return config ? config->statusBarColor.value_or("") : "";
}

nlohmann::json newWindowResult(const std::string& callbackUrl, const std::string& newWindowData) {
    return {{"callbackUrl", callbackUrl}, {"newWindowData", newWindowData}};
}

void NewWindow::onCloseReport(const std::optional<std::string>& address) const {
    // A navigation without an address never matches a closing rule.
    if (!address) return;
    const bool reload = args.config ? args.config->reloadAfterCloseWindow.value_or(false) : false;
    // Complete before either handler runs. Both handlers are optional, so the callback still gets
    // its result when reloadSite is empty.
    const auto result = newWindowResult(*address, args.newWindowData);
    if (args.reloadSite) args.reloadSite(reload);
    if (args.callback) args.callback(result);
}

ui::Node NewWindow::body(ui::Context& context) const {
    auto statusBarColor = context.state("statusBarColor", args.statusBarColor);
    const auto self = args;
    // Owns a copy of the arguments and builds a temporary NewWindow from it for each report, so a
    // late navigation does not depend on this view object still existing.
    auto closeHandler = [self](const std::optional<std::string>& address) { NewWindow(self).onCloseReport(address); };

    ui::Node content =
        ui::VStack(ui::Node(NewWindowScreen({.urlString = args.config ? args.config->openUrl.value_or("") : "",
                                             .config = args.config,
                                             .callback = closeHandler}))
                       .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity}));
    // The keyboard has no safe area of its own here, so only the bottom inset
    // can pad the content.
    if (args.showBottomNotchBar && isBottomNotchSupported())
        content = std::move(content).padding(ui::Edge::bottom, firstWindowBottomInset());
    else content = std::move(content).padding(ui::EdgeSet{}, 0);
    content = std::move(content).accessibilityId(kNewWindowContentId);

    return ui::ZStack(std::move(content), StatusBarAndBottomNotch({.showStatusBar = !args.isStatusBarHidden,
                                                                   .showBottomNotchBar = args.showBottomNotchBar,
                                                                   .statusBarColor = statusBarColor.binding()}))
        .ignoresSafeArea(args.ignoredEdges)
        .statusBarHidden(args.isStatusBarHidden)
        .navigationBarHidden(true);
}

NewWindowRequest NewWindowRequest::fromEventData(const JSInterfaceEventData& eventData) {
    return fromData(payloadText(eventData.data, "data"));
}

// The text is stored whatever the decoding yields. A request can therefore hold text and still
// open nothing, because opensWindow() looks only at config.
NewWindowRequest NewWindowRequest::fromData(const std::optional<std::string>& data) {
    NewWindowRequest request;
    if (!data) return request;
    request.newWindowData = *data;
    request.config = getNewWindowConfig(request.newWindowData);
    return request;
}

ui::Node withNewWindowLink(ui::Node content, NewWindowLink link) {
    const bool opens = link.request && link.request->opensWindow();
    auto flag = link.showNewWindow;
    // `opens` is fixed when the link is built, while the flag is read on every get. With the flag
    // true and no openUrl, the getter gives false; a write always goes straight through to the
    // flag.
    ui::Binding<bool> active([flag, opens] { return opens && flag.get(); }, [flag](bool value) { flag.set(value); });
    // Copied before the capture below moves `link` away.
    auto request = link.request;
    return std::move(content).navigationLink(active, [link = std::move(link), request]() -> ui::Node {
        if (!request || !request->opensWindow()) return ui::Empty();
        return NewWindow({.newWindowData = request->newWindowData,
                          .config = request->config,
                          .showBottomNotchBar = link.showBottomNotchBar,
                          .ignoredEdges = link.ignoredEdges,
                          .isStatusBarHidden = link.isStatusBarHidden,
                          .callback = link.callback,
                          .reloadSite = link.reloadSite});
    });
}

}  // namespace twk::app
