#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/CapturePermission.h"
#include "platform/DeviceInfoPort.h"
#include "platform/NetworkMonitor.h"
#include "platform/Pasteboard.h"
#include "platform/Presenter.h"
#include "platform/ReviewPrompt.h"
#include "platform/SystemServices.h"
#include "platform/TrackingConsentPort.h"

namespace twk::platform::headless {

// Records every presentation. Both hosts exist at first (a 390 x 844 view); a
// test removes one by setting it to absent. A presentation on an absent host is
// not recorded (nothing would be shown) but counted in `dropped`. An alert is
// on screen (Alert::onShown) as it is recorded.
class RecordingPresenter final : public Presenter {
public:
    struct Presentation {
        enum class Kind { shareSheet, alert, inAppBrowser };
        Kind kind;
        PresentationHost host;
        bool animated;
        ShareSheet shareSheet;  // kind shareSheet
        Alert alert;            // kind alert
        std::string url;        // kind inAppBrowser
    };

    std::optional<HostInfo> host(PresentationHost which) const override;
    void presentShareSheet(PresentationHost on, ShareSheet sheet, bool animated) override;
    void presentAlert(PresentationHost on, Alert alert, bool animated) override;
    void presentInAppBrowser(PresentationHost on, const std::string& url, bool animated) override;

    // Taps the button titled `actionTitle` of the latest alert still on screen,
    // with the user's field texts (missing ones keep the fields' own texts), and
    // closes that alert. False when there is no such alert or button.
    bool tapAlertAction(const std::string& actionTitle, std::vector<std::string> fieldTexts = {});
    // The alerts presented and not yet closed by a tap, oldest first.
    std::vector<const Alert*> openAlerts() const;

    std::optional<HostInfo> mainWebViewHost = HostInfo{{390, 844}};
    std::optional<HostInfo> keyWindowTopHost = HostInfo{{390, 844}};
    std::vector<Presentation> presentations;
    int dropped = 0;

private:
    std::vector<std::size_t> open_;  // indexes into presentations
};

// A pasteboard in memory: absent text (nothing, or only an image) is kept
// apart from the empty text.
class MemoryPasteboard final : public Pasteboard {
public:
    std::optional<std::string> string() const override { return text; }
    void setString(const std::string& value) override {
        text = value;
        holdsImage = false;
        ++writes;
    }
    std::optional<std::string> text;
    bool holdsImage = false;
    int writes = 0;
};

// Records what was handed to the system. Every URL can be opened unless
// `canOpen` says otherwise.
class RecordingSystemServices final : public SystemServices {
public:
    bool canOpenUrl(const std::string& url) const override { return canOpen ? canOpen(url) : true; }
    void openUrl(const std::string& url) override { openedUrls.push_back(url); }
    std::string openSettingsUrlString() const override { return settingsUrl; }
    void setIdleTimerDisabled(bool disabled) override {
        idleTimerDisabled = disabled;
        idleTimerChanges.push_back(disabled);
    }
    bool isIdleTimerDisabled() const override { return idleTimerDisabled; }

    std::function<bool(const std::string&)> canOpen;
    std::string settingsUrl = "app-settings:";
    std::vector<std::string> openedUrls;
    bool idleTimerDisabled = false;
    std::vector<bool> idleTimerChanges;
};

// Fixed device facts a test may change. The installation identifier is kept in
// `store` (made with `generate` the first time it is read), so a second double
// over the same store (a restart) reads the same one; `identifierAvailable`
// false makes it absent.
class FakeDeviceInfo final : public DeviceInfo {
public:
    FakeDeviceInfo(std::shared_ptr<UserDefaults> store, std::function<std::string()> generate)
        : store_(std::move(store)), generate_(std::move(generate)) {}
    std::string name() const override { return deviceName; }
    std::string systemVersion() const override { return version; }
    std::optional<std::string> installationIdentifier() const override;
    std::optional<std::string> languageCode() const override { return language; }
    std::string timeZoneIdentifier() const override { return timeZone; }

    std::string deviceName = "Headless Device";
    std::string version = "17.0";
    bool identifierAvailable = true;
    std::optional<std::string> language = "en";
    std::string timeZone = "UTC";

private:
    std::shared_ptr<UserDefaults> store_;
    std::function<std::string()> generate_;
};

// Consent whose prompt a test answers. While the status is not determined a
// request shows the prompt (counted) and waits for answerPrompt(); otherwise it
// answers at once, on the calling thread, with the stored status.
class FakeTrackingConsent final : public TrackingConsent {
public:
    TrackingAuthorizationStatus authorizationStatus() const override;
    void requestAuthorization(std::function<void(TrackingAuthorizationStatus)> completion) override;

    // Stores `answer` and delivers it to every waiting request, on the calling
    // thread (the system's queue, as far as the app can tell).
    void answerPrompt(TrackingAuthorizationStatus answer);
    void setStatus(TrackingAuthorizationStatus value);
    int promptsShown() const;
    std::size_t waiting() const;

private:
    mutable std::mutex mutex_;
    TrackingAuthorizationStatus status_ = TrackingAuthorizationStatus::notDetermined;
    std::vector<std::function<void(TrackingAuthorizationStatus)>> pending_;
    int prompts_ = 0;
};

// Camera and microphone permission whose prompts a test answers. A request
// while the state is undetermined shows a prompt (recorded) and waits; an answer
// stores the new state and is delivered on the calling thread.
class FakeCapturePermission final : public CapturePermission {
public:
    RecordPermission recordPermission() const override;
    void requestRecordPermission(std::function<void(bool)> completion) override;
    CaptureAuthorizationStatus videoAuthorizationStatus() const override;
    void requestVideoAccess(std::function<void(bool)> completion) override;

    void answerMicrophonePrompt(bool granted);
    void answerCameraPrompt(bool granted);
    void setRecordPermission(RecordPermission value);
    void setVideoStatus(CaptureAuthorizationStatus value);

    // "camera" / "microphone" for every prompt shown, in order.
    std::vector<std::string> prompts() const;
    std::size_t waitingMicrophone() const;
    std::size_t waitingCamera() const;

private:
    mutable std::mutex mutex_;
    RecordPermission record_ = RecordPermission::undetermined;
    CaptureAuthorizationStatus video_ = CaptureAuthorizationStatus::notDetermined;
    std::vector<std::function<void(bool)>> micWaiting_, cameraWaiting_;
    std::vector<std::string> prompts_;
};

// One foreground-active window scene at first; records review requests by
// scene identifier.
class FakeReviewPrompt final : public ReviewPrompt {
public:
    FakeReviewPrompt() { scenes.push_back(Scene{"main", Scene::ActivationState::foregroundActive, true}); }
    std::vector<Scene> connectedScenes() const override { return scenes; }
    void requestReview(const Scene& scene) override { requests.push_back(scene.identifier); }

    std::vector<Scene> scenes;
    std::vector<std::string> requests;
};

// A network monitor a test drives. start() keeps the handler and reports
// nothing; report() delivers one connectivity to it on the calling thread (the
// monitor's queue, as far as the app can tell). Reports made before the start
// are not delivered.
class FakeNetworkMonitor final : public NetworkMonitor {
public:
    void start(ConnectivityHandler handler) override;
    bool lastReportOnline() const override;

    void report(NetworkConnectivity connectivity);
    int starts() const;

private:
    mutable std::mutex mutex_;
    ConnectivityHandler handler_;
    bool lastOnline_ = false;
    int starts_ = 0;
};

}  // namespace twk::platform::headless
