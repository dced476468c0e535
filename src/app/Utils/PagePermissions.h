#pragma once

#include <functional>

#include "platform/CapturePermission.h"

namespace twk::app {

// Calls `completion` once with true when the app may record audio. A state that
// is already known answers at once on the calling thread; an undetermined one
// asks the user and answers on the system's queue.
void requestMicrophonePermission(std::function<void(bool)> completion);

// Calls `completion` once with true when the app may capture video; answered
// like requestMicrophonePermission().
void requestCameraPermission(std::function<void(bool)> completion);

// Answers a page's request to capture from the camera, the microphone or both,
// after the system's permission checks; `decisionHandler` is called once, on
// the thread the last answer arrived on. For both, the microphone is asked even
// when the camera was refused, and only two grants give grant. A type this app
// does not know leaves the decision to the web view (prompt).
void manageAppPermission(platform::MediaCaptureType type,
                         std::function<void(platform::PermissionDecision)> decisionHandler);

}  // namespace twk::app
