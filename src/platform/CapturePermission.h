#pragma once

#include <functional>

namespace twk::platform {

// What a page asks to capture, and the answer handed back to the web view.
enum class MediaCaptureType { camera, microphone, cameraAndMicrophone };
enum class PermissionDecision { prompt, grant, deny };

// The system's record of whether the app may record audio.
enum class RecordPermission { undetermined, denied, granted };
// The system's record of whether the app may capture video.
enum class CaptureAuthorizationStatus { notDetermined, restricted, denied, authorized };

// Camera and microphone permission. The state readers answer at once on the
// calling thread. A request shows the system's prompt and delivers the user's
// answer once on a queue of the system's choosing (not the main queue).
class CapturePermission {
public:
    virtual ~CapturePermission() = default;

    virtual RecordPermission recordPermission() const = 0;
    virtual void requestRecordPermission(std::function<void(bool granted)> completion) = 0;

    virtual CaptureAuthorizationStatus videoAuthorizationStatus() const = 0;
    virtual void requestVideoAccess(std::function<void(bool granted)> completion) = 0;
};

}  // namespace twk::platform
