#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace twk::platform {

// An error reported by a platform service: its domain and code.
struct PlatformError {
    std::string domain;
    int code = 0;
    friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

// The local-authentication service's error domain and the codes it reports.
inline constexpr const char* kLAErrorDomain = "LAErrorDomain";
namespace LAErrorCode {
inline constexpr int authenticationFailed = -1;
inline constexpr int userCancel = -2;
inline constexpr int userFallback = -3;
inline constexpr int systemCancel = -4;
inline constexpr int passcodeNotSet = -5;
inline constexpr int biometryNotAvailable = -6;
inline constexpr int biometryNotEnrolled = -7;
inline constexpr int biometryLockout = -8;
}  // namespace LAErrorCode

// Policies: 1 biometrics only, 2 the device owner (biometrics with the
// owner's password as fallback).
inline constexpr int kLAPolicyDeviceOwnerAuthenticationWithBiometrics = 1;
inline constexpr int kLAPolicyDeviceOwnerAuthentication = 2;

// Biometry kinds as the service reports them: 0 none, 1 a fingerprint,
// 2 a face; other values may come.
inline constexpr int kLABiometryNone = 0;
inline constexpr int kLABiometryTouchID = 1;
inline constexpr int kLABiometryFaceID = 2;

// One authentication context: asks whether a policy can be evaluated, and
// evaluates it with a prompt the system shows. The titles live on the context.
class LocalAuthenticationContext {
public:
    virtual ~LocalAuthenticationContext() = default;

    // Synchronous. `error` receives what the service reports for this check
    // (cleared when it reports nothing).
    virtual bool canEvaluatePolicy(int policy, std::optional<PlatformError>& error) = 0;
    // The biometry the device offers, known after canEvaluatePolicy.
    virtual int biometryType() const = 0;
    // Shows the prompt with `localizedReason` as its reason line and returns at
    // once. `reply` is called exactly once, on a thread of the service's
    // choosing (not necessarily the main thread).
    virtual void evaluatePolicy(int policy, const std::string& localizedReason,
                                std::function<void(bool success, std::optional<PlatformError> error)> reply) = 0;

    // The label of the prompt's fallback button; absent lets the service choose.
    const std::optional<std::string>& localizedFallbackTitle() const { return fallbackTitle_; }
    void setLocalizedFallbackTitle(std::optional<std::string> title) { fallbackTitle_ = std::move(title); }
    const std::optional<std::string>& localizedCancelTitle() const { return cancelTitle_; }
    void setLocalizedCancelTitle(std::optional<std::string> title) { cancelTitle_ = std::move(title); }

private:
    std::optional<std::string> fallbackTitle_;
    std::optional<std::string> cancelTitle_;
};

class LocalAuthentication {
public:
    virtual ~LocalAuthentication() = default;
    virtual std::shared_ptr<LocalAuthenticationContext> makeContext() = 0;
};

}  // namespace twk::platform
