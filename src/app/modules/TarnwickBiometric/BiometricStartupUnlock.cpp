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
    TarnwickBiometric::shared().startBiometricAuth(
        title, [done](bool success, BiometricType, std::optional<BiometricError> error) {
            if (!*done) return;
            auto call = std::exchange(*done, nullptr);
            call(success, error ? twkKey(*error) : std::nullopt);
        });
}

}  // namespace twk::app
