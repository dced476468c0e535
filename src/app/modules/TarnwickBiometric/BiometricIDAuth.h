#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/LocalAuthentication.h"

namespace twk::app {

// The kind of biometry the device offers.
enum class BiometricType { none, touchID, faceID, unknown };

// Why an availability check or a prompt failed. The order is the identity.
enum class BiometricError {
    authenticationFailed,
    userCancel,
    userFallback,
    biometryNotAvailable,
    biometryNotEnrolled,
    biometryLockout,
    unknown,
};

inline constexpr std::array<BiometricError, 7> kAllBiometricErrors = {BiometricError::authenticationFailed,
                                                                      BiometricError::userCancel,
                                                                      BiometricError::userFallback,
                                                                      BiometricError::biometryNotAvailable,
                                                                      BiometricError::biometryNotEnrolled,
                                                                      BiometricError::biometryLockout,
                                                                      BiometricError::unknown};

// The sentence for the user. Never absent.
std::optional<std::string> errorDescription(BiometricError error);
// The reply name for the page: the case's own name. Never absent.
std::optional<std::string> twkKey(BiometricError error);

// One device-owner check: whether the policy can be evaluated, then at most
// one prompt. Made per use.
class BiometricIDAuth : public std::enable_shared_from_this<BiometricIDAuth> {
public:
    struct Args {
        int policy = platform::kLAPolicyDeviceOwnerAuthentication;
        std::optional<std::string> localizedReason = std::string();
        std::optional<std::string> localizedFallbackTitle = std::string();
    };
    using CheckCompletion = std::function<void(bool, BiometricType, std::optional<BiometricError>)>;
    using PromptCompletion = std::function<void(bool, std::optional<BiometricError>)>;

    static std::shared_ptr<BiometricIDAuth> make();
    static std::shared_ptr<BiometricIDAuth> make(Args args);

    // Calls `completion` once, before returning, on the caller's thread.
    void canEvaluate(const CheckCompletion& completion);
    // Shows the prompt and returns at once; `completion` runs once, later, on
    // the main queue. The authenticator stays alive until then.
    void evaluate(PromptCompletion completion);

    const std::shared_ptr<platform::LocalAuthenticationContext>& context() const { return context_; }
    int policy() const { return policy_; }
    const std::string& localizedReason() const { return localizedReason_; }

    // `platformType` is the authentication port's biometry kind; on the desktop, 1 (a fingerprint) when the
    // owner's login service uses a fingerprint module, else 0, and never 2 (a face).
    static BiometricType biometricType(int platformType);
    static BiometricError biometricError(const platform::PlatformError& error);

private:
    explicit BiometricIDAuth(Args args);

    std::shared_ptr<platform::LocalAuthenticationContext> context_;
    int policy_;
    std::string localizedReason_;
    std::optional<platform::PlatformError> error_;
};

}  // namespace twk::app
