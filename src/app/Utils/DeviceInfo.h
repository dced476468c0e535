#pragma once

#include <nlohmann/json.hpp>

namespace twk::app {

// The eleven-key device-information reply, all values texts; a fact the
// system cannot give is the empty text.
nlohmann::json deviceInfoReply();

// Sends deviceInfoReply() to the page.
void getDeviceInfo();

// Opens this application's page in the system settings, when the system can.
void openAppSettingsPage();

// True keeps the screen on (the idle timer is disabled) until set again.
void keepScreenOn(bool flag);

// Replies {"type": "firstCallWhenAppStarted", "result": <flag>} with the core's
// first-call flag as it stood, then clears the flag: true once per run.
void checkFirstCallWhenAppStarted();

}  // namespace twk::app
