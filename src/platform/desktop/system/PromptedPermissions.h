#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/CapturePermission.h"
#include "platform/TrackingConsentPort.h"

namespace twk::platform {
class BundleInfo;
class Console;
class MainQueue;
class Presenter;
class UserDefaults;
}  // namespace twk::platform

namespace twk::platform::desktop {

class SerialWorker;

// Linux keeps no per-application record of tracking consent or of camera and
// microphone access, and shows no prompt for them. These stand-ins ask the
// user once with an alert through the presenter (so a test script answers it
// like any other), keep the answer in the user defaults, and deliver answers
// on a worker thread of their own, never on the main queue, as the ports
// require. Requests made while the question is on screen wait for that one
// answer. With no window to ask on, a request is answered "not allowed" (the
// tracking request with the undetermined status) and nothing is stored.
// Closing the alert without a button counts as not allowing.
struct PromptDependencies {
    std::shared_ptr<Presenter> presenter{};
    std::shared_ptr<UserDefaults> store{};
    std::shared_ptr<MainQueue> queue{};    // the presenter is main-thread only
    std::shared_ptr<BundleInfo> bundle{};  // the app's name and usage descriptions; may be null
    std::shared_ptr<Console> console{};    // may be null
};

// Keys of the stored answers (Booleans).
inline constexpr const char* kTrackingAllowedKey = "twk.trackingAllowed";
inline constexpr const char* kMicrophoneAllowedKey = "twk.microphoneAllowed";
inline constexpr const char* kCameraAllowedKey = "twk.cameraAllowed";

// The texts of one question.
struct PromptTexts {
    std::string title;
    std::optional<std::string> message;
    std::string denyTitle = "Don't Allow";
    std::string allowTitle = "Allow";
};

PromptTexts trackingPromptTexts(const BundleInfo* bundle);
PromptTexts microphonePromptTexts(const BundleInfo* bundle);
PromptTexts cameraPromptTexts(const BundleInfo* bundle);

// One stored yes/no question (internal to the stand-ins, public for tests).
class StoredQuestion : public std::enable_shared_from_this<StoredQuestion> {
public:
    using Deliver = std::function<void(std::optional<bool> allowed)>;

    StoredQuestion(PromptDependencies deps, std::shared_ptr<SerialWorker> worker, std::string key);
    // The stored answer; absent while the user has not answered.
    std::optional<bool> answer() const;
    // Delivers on the worker, once: the stored answer, else the user's answer
    // to the question (asked on the main queue), else absent when it cannot be asked.
    void request(PromptTexts texts, Deliver deliver);

private:
    void ask(PromptTexts texts);
    void settle(std::optional<bool> allowed, bool keep);

    PromptDependencies deps_;
    std::shared_ptr<SerialWorker> worker_;
    std::string key_;
    mutable std::mutex mutex_;
    std::vector<Deliver> waiting_;
    bool asking_ = false;
};

class PromptedTrackingConsent final : public TrackingConsent {
public:
    explicit PromptedTrackingConsent(PromptDependencies deps);
    TrackingAuthorizationStatus authorizationStatus() const override;
    void requestAuthorization(std::function<void(TrackingAuthorizationStatus)> completion) override;

private:
    PromptDependencies deps_;
    std::shared_ptr<SerialWorker> worker_;
    std::shared_ptr<StoredQuestion> question_;
};

class PromptedCapturePermission final : public CapturePermission {
public:
    explicit PromptedCapturePermission(PromptDependencies deps);
    RecordPermission recordPermission() const override;
    void requestRecordPermission(std::function<void(bool granted)> completion) override;
    CaptureAuthorizationStatus videoAuthorizationStatus() const override;
    void requestVideoAccess(std::function<void(bool granted)> completion) override;

private:
    PromptDependencies deps_;
    std::shared_ptr<SerialWorker> worker_;
    std::shared_ptr<StoredQuestion> microphone_;
    std::shared_ptr<StoredQuestion> camera_;
};

}  // namespace twk::platform::desktop
