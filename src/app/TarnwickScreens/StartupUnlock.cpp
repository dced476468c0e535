/*
 * Reads from the configuration whether an unlock is wanted, answers for a missing biometric module
 * and judges which answers let the app continue.
 */
#include "TarnwickScreens/StartupUnlock.h"

#include "core/TarnwickConfig.h"
#include "platform/Services.h"

namespace twk::app {

bool UnavailableStartupUnlock::showOnLoad() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    return config && config->biometricAuth && config->biometricAuth->enable &&
           config->biometricAuth->showOnLoad.value_or(false);
}

void UnavailableStartupUnlock::start(std::optional<std::string>, Completion completion) {
    platform::logUnavailable("startBiometricAuth");
    if (completion) completion(false, "biometryNotAvailable");
}

bool startupUnlockCountsAsDone(bool success, const std::optional<std::string>& error) {
    // A success ignores the error text; a failure with "userCancel", or with no error, gives
    // false.
    if (success) return true;
    return error && (*error == "biometryNotAvailable" || *error == "biometryNotEnrolled");
}

}  // namespace twk::app
