/*
 * Decides whether the onboarding pages are due and records the facts that decision rests on.
 * `storeOnBoardingPrefs` writes them to the user defaults, and `shouldShowOnBoardingScreen` later
 * compares them with the configured version, the running build number and the current day. Both
 * work from the settings fixed by `onBoardingData()`.
 */
#include "TarnwickScreens/OnBoardingScreen/OnboardingPrefs.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "AppServices.h"
#include "core/TarnwickConfig.h"
#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/Services.h"
#include "platform/UserDefaults.h"

namespace twk::app {

OnboardingPrefs& OnboardingPrefs::shared() { return *appServices().onboardingPrefs; }

OnboardingPrefs::OnboardingPrefs(std::optional<core::Onboarding> onBoardingData) {
    // Spending the flag here keeps `onBoardingData()` from replacing the given settings later,
    // even when they are absent.
    std::call_once(copied_, [&] { onBoardingData_ = std::move(onBoardingData); });
}

const std::optional<core::Onboarding>& OnboardingPrefs::onBoardingData() {
    // The flag is spent even if no configuration is loaded yet, and the settings then stay absent.
    // The configuration must therefore be in place before the first call.
    std::call_once(copied_, [this] {
        const auto& config = core::TarnwickConfig::sharedConfig;
        if (config) onBoardingData_ = config->onboarding;
    });
    return onBoardingData_;
}

void OnboardingPrefs::storeOnBoardingPrefs() {
    const auto& data = onBoardingData();
    if (!data) return;
    auto& defaults = *platform::services().userDefaults;
    defaults.setBool(kShowOnAppUpdateKey, data->showOnAppUpdate.value_or(false));
    defaults.setInteger(kVersionCodeKey, getCurrentVersionCode());
    defaults.setInteger(kVersionKey, data->version.value_or(1));
    defaults.setInteger(kLastShowTimeStampKey, currentDayNumber());
}

bool OnboardingPrefs::shouldShowOnBoardingScreen() {
    const auto& data = onBoardingData();
    if (!data || !data->pages) return false;
    if (data->pages->empty()) return false;
    // Tested before the stored keys, so it outranks them, but not the empty page list above.
    if (data->showAlways.value_or(false)) return true;
    const auto& defaults = *platform::services().userDefaults;
    const long long lastShown = defaults.integer(kLastShowTimeStampKey);
    const long long storedVersionCode = defaults.integer(kVersionCodeKey);
    const long long storedVersion = defaults.integer(kVersionKey);
    // With version 2 stored, a configured 3 shows the pages and a configured 2 goes on to the next
    // rules.
    if (!data->version || *data->version != storedVersion) return true;
    // The flag is the one stored when the keys were last written, not the one in the current
    // settings.
    if (defaults.boolValue(kShowOnAppUpdateKey) && getCurrentVersionCode() != storedVersionCode) return true;
    if (!data->onboardingShowInterval) return false;
    // Exact equality, as the rule is written: a missed day does not count later.
    // A difference beyond the 64-bit range (a tampered key) equals no interval.
    std::int64_t elapsed = 0;
    if (__builtin_sub_overflow(currentDayNumber(), static_cast<std::int64_t>(lastShown), &elapsed)) return false;
    // With day 19000 stored and an interval of 7, day 19007 gives true and day 19008 gives false.
    return elapsed == *data->onboardingShowInterval;
}

std::int64_t parseVersionCode(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    // `std::from_chars` accepts a leading minus but no plus, so the sign is taken off here and
    // only a minus is put back.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return 0;
    // This also rejects a second sign: "+-5" would otherwise be parsed as -5.
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    // Parse with the sign so that the lowest 64-bit value is in range.
    std::string signedText = negative ? "-" : "";
    signedText.append(digits);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (error != std::errc() || end != signedText.data() + signedText.size()) return 0;
    return value;
}

std::int64_t getCurrentVersionCode() {
    const auto value = platform::services().bundle->infoValue("CFBundleVersion");
    if (!value || !value->is_string()) return 0;
    return parseVersionCode(value->get_ref<const std::string&>());
}

std::int64_t currentDayNumber() {
    const double days = std::trunc(platform::services().clock->now() / 86400.0);
    // A clock far outside any real date is clamped rather than overflowing.
    if (!(days > static_cast<double>(std::numeric_limits<std::int64_t>::min()))) return 0;
    // The negated test above also catches NaN, which fails every ordered comparison. Here `>=` is
    // needed because the 64-bit maximum rounds up to 2^63 as a double, a value the cast below
    // could not hold.
    if (days >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(days);
}

}  // namespace twk::app
