/*
 * Turns a page message into a call on a device service, the main screen or the root view, through
 * a constant table indexed by the action's enum value. A message is offered to isJSEventHandled
 * first, which runs a device-service row at once and answers false when a screen must act. Such a
 * message then goes to applyOnMainScreen or applyOnRootView, which pass the body to the row's
 * other handler. Two compile-time checks keep the table's order and handlers in step with these
 * lookups.
 */
#include "WebView/PageActions.h"

#include <array>
#include <optional>
#include <string>

#include "AddOnStatus.h"
#include "AppReview/InAppReviewManager.h"
#include "ClipBoard.h"
#include "TrackingConsent.h"
#include "Utils/DeviceInfo.h"
#include "Utils/DownloadServices.h"
#include "Utils/ShareHandler.h"
#include "WebView/PagePayload.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::app {

namespace {

using E = JSInterfaceEvents;
using D = PageActionDestination;
using nlohmann::json;

// One line for an action dropped because a value it needs is missing or of
// another type; the page itself is told nothing.
void dropped(E event, const char* key, const char* type) {
    platform::log("Page action \"" + std::string(rawValue(event)) + "\" ignored: \"" + key + "\" is missing or not a " +
                  type);
}

// Off unless the configuration, its download manager and the switch are all there and the switch
// is true; an unset switch counts as off.
bool downloadsSwitchedOn() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    return config && config->downloadFileManager && config->downloadFileManager->enable.value_or(false);
}

// A blob file is fetched through the main web view, which the root view holds.
bool isBlobFileShare(const json& body) {
    // Both tests must hold, and a missing value fails its test: url "blob:x" with type "file" is
    // picked, while the same url with type "image", or with no type, stays with the device
    // service.
    const auto url = payloadText(body, "url");
    return url && url->starts_with("blob") && payloadText(body, "type") == "file";
}

// Does not test for a blob itself, so it relies on isJSEventHandled having turned the message away
// first. A missing text becomes an empty one; a missing url ends the action without a log line.
void shareBlobFile(RootViewActions& root, const json& body) {
    if (const auto url = payloadText(body, "url")) root.shareBlobFile(*url, payloadText(body, "text").value_or(""));
}

// The configuration's switch picks the route: startDownload, which is also told whether the core
// has a view controller, or the plain downloadFile with no second argument. The asking page goes
// along on both.
void downloadFile(const json& body, const std::string& askingPage) {
    const bool switchedOn = downloadsSwitchedOn();
    const auto url = payloadText(body, "downloadUrl");
    if (!url) return dropped(E::downloadFile, "downloadUrl", "text");
    if (switchedOn) downloadServices().startDownload(*url, core::TarnwickCore::viewController != nullptr, askingPage);
    else downloadServices().downloadFile(*url, std::nullopt, askingPage);
}

// Empty text is dropped like missing text, so a page cannot blank the clipboard through this
// action.
void setClipBoard(const json& body, const std::string&) {
    const auto text = payloadText(body, "text");
    if (text && !text->empty()) setClipBoardData(*text);
    else dropped(E::setClipBoardData, "text", "non-empty text");
}

// The condition tests that a Boolean is present, not its value: a flag of false passes and calls
// keepScreenOn(false).
void keepScreenOnAction(const json& body, const std::string&) {
    if (const auto flag = payloadBool(body, "flag")) keepScreenOn(*flag);
    else dropped(E::keepScreenOn, "flag", "Boolean");
}

// The data and the file name are required, and only the first one missing is logged. The share and
// fetch ids are optional and are passed on as none when absent.
void downloadBlob(const json& body, const std::string&) {
    const auto dataUrl = payloadText(body, "data");
    const auto fileName = payloadText(body, "filename");
    if (!dataUrl) dropped(E::downloadBlob, "data", "text");
    else if (!fileName) dropped(E::downloadBlob, "filename", "text");
    else
        downloadServices().convertBase64StringToFileAndStoreIt(*dataUrl, *fileName, payloadText(body, "shareId"),
                                                               payloadText(body, "fetchId"));
}

// The key here is "fileName", while downloadBlob reads "filename". Lookups are case-sensitive, so
// the two spellings are not interchangeable.
void downloadBlobFile(const json& body, const std::string&) {
    const auto fileName = payloadText(body, "fileName");
    const auto url = payloadText(body, "url");
    if (!fileName) dropped(E::downloadBlobFile, "fileName", "text");
    else if (!url) dropped(E::downloadBlobFile, "url", "text");
    else downloadServices().downloadBlobFile(*url, *fileName);
}

// The row makers: each sets the destination and its one handler.
constexpr PageAction onDeviceService(E event, PageAction::DeviceServiceHandler handler) {
    // Handlers not named here keep their null default, which the apply functions read as "not
    // mine".
    return {.event = event, .destination = D::deviceService, .deviceService = handler};
}
constexpr PageAction onMainScreen(E event, PageAction::MainScreenHandler handler) {
    return {.event = event, .destination = D::mainScreen, .mainScreen = handler};
}
constexpr PageAction onRootView(E event, PageAction::RootViewHandler handler) {
    return {.event = event, .destination = D::rootView, .rootView = handler};
}
// A device-service action whose messages that `forRootView` picks are the root view's.
constexpr PageAction onDeviceServiceOrRootView(E event, PageAction::DeviceServiceHandler handler,
                                               bool (*forRootView)(const json&), PageAction::RootViewHandler rootView) {
    // The destination stays deviceService although a root view handler is set as well; forRootView
    // decides for each message which of the two runs.
    return {.event = event,
            .destination = D::deviceService,
            .deviceService = handler,
            .rootView = rootView,
            .forRootView = forRootView};
}

// The page actions, one row each, in the actions' declaration order.
constexpr auto kPageActions = std::to_array<PageAction>({
    onMainScreen(E::showOfferCard,
                 [](MainScreenActions& screen, const json& body) {
                     // Without a text "data" nothing is shown or logged, yet applyOnMainScreen
                     // still answers true, since the action was the main screen's.
                     if (const auto card = payloadText(body, "data")) screen.showOfferCard(*card);
                 }),
    onMainScreen(E::hideOfferCard, [](MainScreenActions& screen, const json&) { screen.hideOfferCard(); }),
    onDeviceService(E::requestTrackingAuthorization,
                    [](const json&, const std::string&) { requestTrackingAuthorization(true); }),
    onDeviceService(E::trackingConsentStatus, [](const json&, const std::string&) { trackingConsentStatus(); }),
    onDeviceServiceOrRootView(
        E::share, [](const json& body, const std::string& askingPage) { shareHandler(body, askingPage); },
        isBlobFileShare, shareBlobFile),
    onDeviceService(E::downloadFile, downloadFile),
    onDeviceService(E::deviceInfo, [](const json&, const std::string&) { getDeviceInfo(); }),
    onDeviceService(E::getClipBoardData, [](const json&, const std::string&) { getClipBoardData(); }),
    onDeviceService(E::setClipBoardData, setClipBoard),
    onDeviceService(E::showAppRating, [](const json&, const std::string&) { InAppReviewManager().showAppRating(); }),
    onDeviceService(E::openAppSettingsPage, [](const json&, const std::string&) { openAppSettingsPage(); }),
    onDeviceService(E::keepScreenOn, keepScreenOnAction),
    onDeviceService(E::downloadBlob, downloadBlob),
    onDeviceService(E::downloadBlobFile, downloadBlobFile),
    onMainScreen(E::statusBar,
                 [](MainScreenActions& screen, const json& body) {
                     // The empty check keeps the promise MainScreenActions makes its implementers,
                     // that the colour text is never empty.
                     const auto color = payloadText(body, "color");
                     if (color && !color->empty()) screen.setStatusBarColor(*color);
                 }),
    onMainScreen(E::showSpinnerLoader,
                 [](MainScreenActions& screen, const json&) { screen.setSpinnerLoaderShown(true); }),
    onMainScreen(E::hideSpinnerLoader,
                 [](MainScreenActions& screen, const json&) { screen.setSpinnerLoaderShown(false); }),
    onMainScreen(E::showHideStickyFooter,
                 [](MainScreenActions& screen, const json& body) {
                     if (const auto show = payloadBool(body, "show")) screen.setStickyFooterShown(*show);
                 }),
    onMainScreen(E::retryLoadWebsite, [](MainScreenActions& screen, const json&) { screen.reloadWebsite(); }),
    onMainScreen(E::hideFloatingActionButton,
                 [](MainScreenActions& screen, const json&) { screen.setFloatingActionButtonShown(false); }),
    onMainScreen(E::showFloatingActionButton,
                 [](MainScreenActions& screen, const json&) { screen.setFloatingActionButtonShown(true); }),
    onDeviceService(E::getAddOnStatus,
                    [](const json& body, const std::string&) { getAddOnStatus(payloadText(body, "addOnName")); }),
    onDeviceService(E::closeApp, [](const json&, const std::string&) { platform::services().process->exit(0); }),
    onRootView(E::openNewWindow,
               [](RootViewActions& root, const json& body) { root.openNewWindow(payloadText(body, "data")); }),
    onDeviceService(E::firstCallWhenAppStarted,
                    [](const json&, const std::string&) { checkFirstCallWhenAppStarted(); }),
});

// A row is found by the action's value, so the rows follow the actions one to
// one; an action added without its row, or a row without its handler, does
// not build.
constexpr bool rowsFollowTheActions() {
    // Sizes are compared first, so the loop below cannot index past the last row.
    const auto& cases = core::EnumCases<E>::values;
    if (cases.size() != kPageActions.size()) return false;
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (kPageActions[i].event != cases[i].first) return false;
    return true;
}
static_assert(rowsFollowTheActions(), "every page action has one row, in the actions' declaration order");

constexpr bool everyRowHasItsHandler() {
    for (const PageAction& row : kPageActions) {
        // The last branch takes whatever is neither deviceService nor mainScreen, so a new
        // destination would be checked as a root view one until it gets its own case.
        const bool handlerSet = row.destination == D::deviceService ? row.deviceService != nullptr
                                : row.destination == D::mainScreen  ? row.mainScreen != nullptr
                                                                    : row.rootView != nullptr;
        if (!handlerSet) return false;
        // With a picker but no root view handler, isJSEventHandled would turn the message away and
        // applyOnRootView would refuse it too, so nobody would carry it out.
        if (row.forRootView && !row.rootView) return false;
    }
    return true;
}
static_assert(everyRowHasItsHandler(), "every row has the handler of its destination");

}  // namespace

// A value beyond the table makes at() throw std::out_of_range. The reference stays valid for the
// whole run, as the table is static.
const PageAction& pageAction(JSInterfaceEvents event) { return kPageActions.at(static_cast<std::size_t>(event)); }

std::span<const PageAction> pageActions() { return kPageActions; }

bool isJSEventHandled(JSInterfaceEvents event, const nlohmann::json& data, const std::string& askingPage) {
    const PageAction& row = pageAction(event);
    if (row.destination != D::deviceService) return false;
    // Asked before the handler runs, so a message meant for the root view is not also carried out
    // here.
    if (row.forRootView && row.forRootView(data)) return false;
    row.deviceService(data, askingPage);
    return true;
}

bool applyOnMainScreen(JSInterfaceEvents event, const nlohmann::json& body, MainScreenActions& screen) {
    const PageAction& row = pageAction(event);
    // Decided by the handler, not the destination; only onMainScreen sets this one, so both give
    // the same answer.
    if (!row.mainScreen) return false;
    row.mainScreen(screen, body);
    return true;
}

bool applyOnRootView(JSInterfaceEvents event, const nlohmann::json& body, RootViewActions& root) {
    const PageAction& row = pageAction(event);
    // The "share" row passes this test for every share message, blob or not, because forRootView
    // is not asked again. Call this only after isJSEventHandled answered false for the same body.
    if (!row.rootView) return false;
    row.rootView(root, body);
    return true;
}

}  // namespace twk::app
