/*
 * Routes a page action to the service that performs it, after reading the payload values that
 * action needs. The result tells the caller whether the action is finished here or still the
 * caller's to apply. Where a required value is missing or mistyped, the action is logged and still
 * reported as handled, so that no screen takes it up.
 */
#include "WebView/IsJSEventHandled.h"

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

// One line for an action dropped because a value it needs is missing or of
// another type; the page itself is told nothing.
void dropped(JSInterfaceEvents event, const char* key, const char* type) {
    platform::log("Page action \"" + std::string(rawValue(event)) + "\" ignored: \"" + key + "\" is missing or not a " +
                  type);
}

bool downloadsSwitchedOn() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    // Downloads count as switched off when the configuration, its download section or the enable
    // value is absent.
    return config && config->downloadFileManager && config->downloadFileManager->enable.value_or(false);
}

bool handleShare(const nlohmann::json& data) {
    const auto url = payloadText(data, "url");
    // A missing type becomes an empty text, so a blob URL without a type goes to shareHandler;
    // only the exact type "file" leaves it to the caller.
    const std::string type = payloadText(data, "type").value_or("");
    // A blob file is fetched through the main web view by the root view.
    if (url && url->starts_with("blob") && type == "file") return false;
    shareHandler(data);
    return true;
}

void handleDownloadFile(const nlohmann::json& data) {
    const bool switchedOn = downloadsSwitchedOn();
    const auto url = payloadText(data, "downloadUrl");
    if (!url) return dropped(JSInterfaceEvents::downloadFile, "downloadUrl", "text");
    if (switchedOn) {
        // The second argument reports whether a view controller exists at this moment. With the
        // switch off, the other download route is taken and needs no such flag.
        downloadServices().startDownload(*url, core::TarnwickCore::viewController != nullptr);
    } else {
        downloadServices().downloadFile(*url, std::nullopt);
    }
}

}  // namespace

bool isJSEventHandled(JSInterfaceEvents event, const nlohmann::json& data) {
    using E = JSInterfaceEvents;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new action that lacks a case.
    switch (event) {
        case E::requestTrackingAuthorization: requestTrackingAuthorization(true); return true;
        case E::trackingConsentStatus: trackingConsentStatus(); return true;
        case E::share: return handleShare(data);
        case E::downloadFile: handleDownloadFile(data); return true;
        case E::deviceInfo: getDeviceInfo(); return true;
        case E::getClipBoardData: getClipBoardData(); return true;
        case E::setClipBoardData: {
            const auto text = payloadText(data, "text");
            // An empty text is dropped like a missing one and never reaches setClipBoardData.
            if (text && !text->empty()) setClipBoardData(*text);
            else dropped(event, "text", "non-empty text");
            return true;
        }
        case E::showAppRating: InAppReviewManager().showAppRating(); return true;
        case E::openAppSettingsPage: openAppSettingsPage(); return true;
        case E::keepScreenOn:
            // The condition tests whether a flag is present, not its value, so an explicit false
            // reaches keepScreenOn as false.
            if (const auto flag = payloadBool(data, "flag")) keepScreenOn(*flag);
            else dropped(event, "flag", "Boolean");
            return true;
        case E::downloadBlob: {
            const auto dataUrl = payloadText(data, "data");
            const auto fileName = payloadText(data, "filename");
            // The chained tests log only the first missing value. "shareId" is optional and is
            // passed on even when absent.
            if (!dataUrl) dropped(event, "data", "text");
            else if (!fileName) dropped(event, "filename", "text");
            else
                downloadServices().convertBase64StringToFileAndStoreIt(*dataUrl, *fileName,
                                                                       payloadText(data, "shareId"));
            return true;
        }
        // An absent add-on name is handed on as none, without a log line.
        case E::getAddOnStatus: getAddOnStatus(payloadText(data, "addOnName")); return true;
        case E::downloadBlobFile: {
            // The key is "fileName" here but "filename" in downloadBlob; the two spellings must
            // stay distinct, since JSON keys are case-sensitive.
            const auto fileName = payloadText(data, "fileName");
            const auto url = payloadText(data, "url");
            if (!fileName) dropped(event, "fileName", "text");
            else if (!url) dropped(event, "url", "text");
            else downloadServices().downloadBlobFile(*url, *fileName);
            return true;
        }
        case E::closeApp: platform::services().process->exit(0); return true;
        case E::firstCallWhenAppStarted: checkFirstCallWhenAppStarted(); return true;
        // These actions are listed only to return false; nothing is read from the payload or
        // logged for them.
        case E::showOfferCard:
        case E::hideOfferCard:
        case E::statusBar:
        case E::showSpinnerLoader:
        case E::hideSpinnerLoader:
        case E::showHideStickyFooter:
        case E::retryLoadWebsite:
        case E::hideFloatingActionButton:
        case E::showFloatingActionButton:
        case E::openNewWindow: return false;
    }
    return false;
}

}  // namespace twk::app
