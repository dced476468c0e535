#pragma once

#include <functional>
#include <optional>
#include <string>

namespace twk::app {

// The start-up unlock the splash runs: what the splash needs of the biometric
// module. Main thread only.
class StartupUnlock {
public:
    // The answer: success, and the failure's reply name when there is one
    // ("authenticationFailed", "userCancel", "userFallback",
    // "biometryNotAvailable", "biometryNotEnrolled", "biometryLockout",
    // "unknown").
    using Completion = std::function<void(bool success, std::optional<std::string> error)>;

    virtual ~StartupUnlock() = default;
    // Whether the configuration asks for the unlock at start-up.
    virtual bool showOnLoad() = 0;
    // Shows the platform's prompt (`title` as its reason; the module's own
    // texts when absent) and calls `completion` exactly once: on the main
    // thread after the prompt, or at once when no check can be made.
    virtual void start(std::optional<std::string> title, Completion completion) = 0;
};

// Until the biometric module is plugged in: asks for the unlock as the
// configuration says (`biometricAuth` with `enable` and `showOnLoad`), and
// answers every start at once as a device without biometrics would (no
// success, "biometryNotAvailable"), writing "startBiometricAuth is not
// available".
class UnavailableStartupUnlock final : public StartupUnlock {
public:
    bool showOnLoad() override;
    void start(std::optional<std::string> title, Completion completion) override;
};

// Whether an answer lets the app go on: a success, or a device that cannot
// check at all (no biometrics, none enrolled). Every other failure, and an
// unknown error or a failure without an error, keeps the app locked.
bool startupUnlockCountsAsDone(bool success, const std::optional<std::string>& error);

}  // namespace twk::app
