/*
 * Reports the system's tracking consent to the web page, either as it stands now or after asking
 * the user. Both routes shrink the status to one bool, so the page sees the same false for denied,
 * restricted and not yet asked. The immediate route replies before it returns, while the asking
 * route replies from the system's callback.
 */
#include "TrackingConsent.h"

#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::app {

using platform::TrackingAuthorizationStatus;

namespace {

using platform::log;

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
    // Reached only by a value outside the four enumerators, since the switch has no default.
    return "Unknown";
}

void trackingConsentStatus() {
    const bool granted =
        platform::services().trackingConsent->authorizationStatus() == TrackingAuthorizationStatus::authorized;
    core::TarnwickCore::sendDataToWebView({{"type", "trackingConsentStatus"}, {"granted", granted}});
}

void requestTrackingAuthorization(bool flag) {
    const auto& s = platform::services();
    const bool declared = s.bundle->infoValue("NSUserTrackingUsageDescription").has_value();
    log("App Tracking Requested");
    // iOS ends an app that asks without this key, so the request stops here; a waiting page still
    // gets false, but nothing is posted.
    if (!declared) {
        log("NSUserTrackingUsageDescription Empty");
        if (flag) sendRequestReply(false);
        return;
    }
    s.trackingConsent->requestAuthorization([flag](TrackingAuthorizationStatus status) {
        // Runs on the system's queue; the centre, the reply and the console take any thread.
        platform::notificationCenter().post("TRACKING_STATUS_CHANGED");
        if (flag) sendRequestReply(status == TrackingAuthorizationStatus::authorized);
        log(trackingStatusText(status));
    });
}

}  // namespace twk::app
