#pragma once

#include <optional>
#include <utility>

#include "AppServices.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/headless/HeadlessPlatform.h"

namespace twk::app::testing {

// One test's world, and everything put back as it was when the scope ends:
// - the platform's ports: the headless doubles, or the ports a test brings (a
//   member left empty is its stand-in); ports the test installs later inside
//   the scope are dropped at the end too;
// - fresh app services: every hook, service and shared instance at its
//   default, for the test to fill;
// - the core's statics (main web view, launch data, flags, modules) and the
//   configuration at their launch values, on entry and on exit.
class AppServicesScope {
public:
    // The headless platform.
    AppServicesScope() {
        headless_.emplace();
        enter();
    }
    // `ports` as the platform (the desktop tests' adapters).
    explicit AppServicesScope(platform::Services ports) : previousPorts_(platform::installServices(std::move(ports))) {
        enter();
    }
    ~AppServicesScope() {
        resetCore();
        installAppServices(std::move(previousApp_));
        if (previousPorts_) platform::installServices(std::move(*previousPorts_));
        // headless_, when present, puts the previous ports back as it goes.
    }
    AppServicesScope(const AppServicesScope&) = delete;
    AppServicesScope& operator=(const AppServicesScope&) = delete;

    // The headless platform's doubles (the first constructor only).
    platform::headless::HeadlessPlatform& platform() { return *headless_; }

private:
    static void resetCore() {
        core::TarnwickCore::resetForTesting();
        core::TarnwickConfig::resetForTesting();
    }
    void enter() {
        resetCore();
        previousApp_ = installAppServices(AppServices{});
    }

    std::optional<platform::headless::HeadlessPlatform> headless_;
    std::optional<platform::Services> previousPorts_;
    AppServices previousApp_;
};

}  // namespace twk::app::testing
