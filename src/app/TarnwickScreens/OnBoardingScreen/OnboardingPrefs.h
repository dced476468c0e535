#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/TarnwickConfigData.h"

namespace twk::app {

// Whether the onboarding pages show when the splash ends, and the four stored
// keys that remember when the user last left them. The configured onboarding
// settings are copied once, at the first use of the instance, and never
// refreshed; the keys live in the user defaults.
class OnboardingPrefs {
public:
    static constexpr const char* kShowOnAppUpdateKey = "showOnAppUpdate";
    static constexpr const char* kVersionCodeKey = "versionCode";
    static constexpr const char* kVersionKey = "version";
    static constexpr const char* kLastShowTimeStampKey = "lastShowTimeStamp";

    // The process's one instance (an app service, made fresh by a test scope).
    static OnboardingPrefs& shared();

    // Takes the onboarding settings from the configuration at first use.
    OnboardingPrefs() = default;
    // Uses `onBoardingData` as the settings (tests).
    explicit OnboardingPrefs(std::optional<core::Onboarding> onBoardingData);
    virtual ~OnboardingPrefs() = default;
    OnboardingPrefs(const OnboardingPrefs&) = delete;
    OnboardingPrefs& operator=(const OnboardingPrefs&) = delete;

    // Writes the four keys; nothing without onboarding settings.
    virtual void storeOnBoardingPrefs();
    // The display rule; reads the keys, writes nothing.
    virtual bool shouldShowOnBoardingScreen();

private:
    const std::optional<core::Onboarding>& onBoardingData();

    std::once_flag copied_;
    std::optional<core::Onboarding> onBoardingData_{};
};

// The build number: "CFBundleVersion" of the bundle's information, read as an
// optional sign and decimal digits only, within the signed 64-bit range; 0 for
// anything else (absent, not text, "1.0.3", out of range).
std::int64_t getCurrentVersionCode();
std::int64_t parseVersionCode(std::string_view text);

// Whole days since 1970-01-01 00:00 UTC of the platform clock: seconds divided
// by 86400, truncated toward zero.
std::int64_t currentDayNumber();

}  // namespace twk::app
