#pragma once

#include <string>

#include "platform/TrackingConsentPort.h"

namespace twk::app {

// The console word for a tracking status: "Not Determined", "Restricted",
// "Denied", "Authorized", or "Unknown" for any other value.
std::string trackingStatusText(platform::TrackingAuthorizationStatus status);

// Replies {"type": "trackingConsentStatus", "granted": <authorized>}.
void trackingConsentStatus();

// Asks the user for tracking consent when the app declares why it wants it
// (the "NSUserTrackingUsageDescription" Info key). Every answer posts
// "TRACKING_STATUS_CHANGED" and logs the status; with `flag` the page gets
// {"type": "requestTrackingConsent", "granted": <authorized>}. The answer is
// handled on the queue the system delivers it on.
void requestTrackingAuthorization(bool flag);

}  // namespace twk::app
