#include "modules/TarnwickBiometric/BiometricStartupUnlock.h"

#include <memory>
#include <utility>

#include "modules/TarnwickBiometric/BiometricIDAuth.h"
#include "modules/TarnwickBiometric/TarnwickBiometric.h"

namespace twk::app {

bool BiometricStartupUnlock::showOnLoad() { return TarnwickBiometric::shared().showBiometricAuthOnLoad(); }

void BiometricStartupUnlock::start(std::optional<std::string> title, Completion completion) {
    // The module calls back once; the splash's completion is moved into it.
    auto done = std::make_shared<Completion>(std::move(completion));
    // The module answers during the call only when the availability check
    // failed; an answer that comes later is the prompt's.
    auto checking = std::make_shared<bool>(true);
    TarnwickBiometric::shared().startBiometricAuth(
        title, [done, checking](bool success, BiometricType, std::optional<BiometricError> error) {
            if (!*done) return;
            auto call = std::exchange(*done, nullptr);
            // "Cannot ask" lets the app go on, so it counts only from the check
            // made before any prompt. Said by the prompt (a login backend that
            // cannot be reached, say), it is a failed verification.
            if (!*checking && !success &&
                (error == BiometricError::biometryNotAvailable || error == BiometricError::biometryNotEnrolled))
                error = BiometricError::authenticationFailed;
            call(success, error ? twkKey(*error) : std::nullopt);
        });
    *checking = false;
}

}  // namespace twk::app
