#include "TrackingConsent.h"

#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::app {

using platform::TrackingAuthorizationStatus;

namespace {

void log(const std::string& line) {
    if (auto console = platform::services().console) console->log(line);
}

void sendRequestReply(bool granted) {
    core::TarnwickCore::sendDataToWebView({{"type", "requestTrackingConsent"}, {"granted", granted}});
}

}  // namespace

std::string trackingStatusText(TrackingAuthorizationStatus status) {
    switch (status) {
        case TrackingAuthorizationStatus::notDetermined: return "Not Determined";
        case TrackingAuthorizationStatus::restricted: return "Restricted";
        case TrackingAuthorizationStatus::denied: return "Denied";
        case TrackingAuthorizationStatus::authorized: return "Authorized";
    }
    return "Unknown";
}

void trackingConsentStatus() {
    auto consent = platform::services().trackingConsent;
    const bool granted = consent && consent->authorizationStatus() == TrackingAuthorizationStatus::authorized;
    core::TarnwickCore::sendDataToWebView({{"type", "trackingConsentStatus"}, {"granted", granted}});
}

void requestTrackingAuthorization(bool flag) {
    const auto& s = platform::services();
    const bool declared = s.bundle && s.bundle->infoValue("NSUserTrackingUsageDescription").has_value();
    log("App Tracking Requested");
    if (!declared || !s.trackingConsent) {
        log(declared ? "Tracking consent is not available on this system" : "NSUserTrackingUsageDescription Empty");
        if (flag) sendRequestReply(false);
        return;
    }
    s.trackingConsent->requestAuthorization([flag](TrackingAuthorizationStatus status) {
        // Runs on the system's queue; the centre, the reply and the console take any thread.
        if (auto centre = platform::services().notifications) centre->post("TRACKING_STATUS_CHANGED");
        if (flag) sendRequestReply(status == TrackingAuthorizationStatus::authorized);
        log(trackingStatusText(status));
    });
}

}  // namespace twk::app
