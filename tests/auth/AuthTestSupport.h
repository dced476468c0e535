#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/headless/HeadlessPlatform.h"

namespace twk::testing {

// Runs the main queue until `done` holds or `seconds` pass (the adapters
// answer from their own threads).
inline bool runUntil(platform::headless::HeadlessPlatform& platform, const std::function<bool()>& done,
                     double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        platform.queue->waitForDueWork(0.02);
        platform.runUntilIdle();
    }
    return true;
}

// The reason the test's environment lacks, as the ctest wrapper set it.
inline const char* missingPackage(const char* variable) { return std::getenv(variable); }

}  // namespace twk::testing
