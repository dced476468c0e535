/*
 * Maps the system's camera and microphone permission states to a yes or no, and that to the
 * decision a page's capture request receives. A known state is answered directly, while an
 * undecided one hands the completion to the permission port, so the answer may come after the
 * function has returned. A request for both runs the two checks one after the other.
 */
#include "Utils/PagePermissions.h"

#include <memory>
#include <utility>

#include "platform/Services.h"

namespace twk::app {

using platform::CaptureAuthorizationStatus;
using platform::MediaCaptureType;
using platform::PermissionDecision;
using platform::RecordPermission;

void requestMicrophonePermission(std::function<void(bool)> completion) {
    auto port = platform::services().capturePermission;
    switch (port->recordPermission()) {
        case RecordPermission::denied: completion(false); return;
        case RecordPermission::granted: completion(true); return;
        case RecordPermission::undetermined: port->requestRecordPermission(std::move(completion)); return;
    }
    // Reached only by a state outside the listed ones; it counts as a refusal, so the caller still
    // gets an answer.
    completion(false);
}

void requestCameraPermission(std::function<void(bool)> completion) {
    auto port = platform::services().capturePermission;
    switch (port->videoAuthorizationStatus()) {
        case CaptureAuthorizationStatus::notDetermined: port->requestVideoAccess(std::move(completion)); return;
        case CaptureAuthorizationStatus::restricted:
        case CaptureAuthorizationStatus::denied: completion(false); return;
        case CaptureAuthorizationStatus::authorized: completion(true); return;
    }
    completion(false);
}

void manageAppPermission(MediaCaptureType type, std::function<void(PermissionDecision)> decisionHandler) {
    // Tested before the handler is moved into `decide`, so it can still be called here.
    if (type != MediaCaptureType::microphone && type != MediaCaptureType::camera &&
        type != MediaCaptureType::cameraAndMicrophone) {
        decisionHandler(PermissionDecision::prompt);
        return;
    }
    auto decide = [handler = std::move(decisionHandler)](bool granted) {
        handler(granted ? PermissionDecision::grant : PermissionDecision::deny);
    };
    if (type == MediaCaptureType::microphone) {
        requestMicrophonePermission(std::move(decide));
    } else if (type == MediaCaptureType::camera) {
        requestCameraPermission(std::move(decide));
    } else {
        // Without `mutable` the captured `decide` would be const and the inner move would copy it.
        requestCameraPermission([decide = std::move(decide)](bool cameraGranted) mutable {
            // Started from the camera's answer, so the two questions do not overlap. Camera
            // refused and microphone granted gives deny.
            requestMicrophonePermission(
                [decide = std::move(decide), cameraGranted](bool micGranted) { decide(cameraGranted && micGranted); });
        });
    }
}

}  // namespace twk::app
