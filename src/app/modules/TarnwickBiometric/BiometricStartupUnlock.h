#pragma once

#include "TarnwickScreens/StartupUnlock.h"

namespace twk::app {

// The splash's start-up unlock, answered by the biometric module: the
// configuration's `showOnLoad` and the module's own prompt, its errors
// passed on by their reply names. "biometryNotAvailable" and
// "biometryNotEnrolled" (which let the app go on) pass only from the
// availability check; from the prompt they arrive as "authenticationFailed".
class BiometricStartupUnlock final : public StartupUnlock {
public:
    bool showOnLoad() override;
    void start(std::optional<std::string> title, Completion completion) override;
};

}  // namespace twk::app
