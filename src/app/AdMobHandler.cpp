/*
 * Answers a page change with a hide notification at once and at most one show notification later.
 * The call takes a new number, looks the page up in a rule list kept from the shared
 * configuration, and leaves a closure on the main queue that posts only while its number is still
 * the latest.
 */
#include "AdMobHandler.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/RawValue.h"
#include "core/TarnwickConfig.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Services.h"

namespace twk::app {

const std::vector<core::AdMobData>& AdMobHandler::adMobData() {
    // An absent configuration is kept as an empty list, so the configuration must be in place
    // before the first lookup.
    if (!adMobData_) {
        const auto& config = core::TarnwickConfig::sharedConfig;
        adMobData_ = config && config->admobAds && config->admobAds->data ? *config->admobAds->data
                                                                          : std::vector<core::AdMobData>{};
    }
    return *adMobData_;
}

std::optional<core::AdMobData> AdMobHandler::getMatchingData(const std::string& url) {
    const auto& rules = adMobData();
    const auto found = patterns_.find(
        rules.size(), [&](std::size_t i) { return rules[i].regex ? &*rules[i].regex : nullptr; }, url,
        PagePatterns::Winner::last);
    if (!found) return std::nullopt;
    return rules[*found];
}

void AdMobHandler::loadAd(const std::string& url, bool isBottomBarVisible) {
    // The number rises before the lookup, so a page without a rule also cancels what is pending:
    // call 1 waits, call 2 matches nothing, and call 1's closure then finds 2 instead of 1 and
    // stops.
    const std::uint64_t request = ++*latestRequest_;
    platform::services().notifications->post(kLoadAdsNotification, {{"action", "hide"}});
    const auto rule = getMatchingData(url);
    if (!rule) return;
    const auto delay = std::clamp<std::int64_t>(rule->initialShowDelay.value_or(0), 0, kMaxShowDelaySeconds);
    // The closure owns a copy of the rule and a share of the counter, so it does not need the
    // handler itself.
    platform::mainQueue().asyncAfter(
        static_cast<double>(delay), [rule = *rule, isBottomBarVisible, request, latest = latestRequest_] {
            if (*latest != request || !rule.adType) return;
            nlohmann::json show{
                {"action", "show"},
                {"type", rule.adType->rawValue},
                {"adId", rule.adId.value_or("")},
                // An unlisted position reaches the listener as the empty text: no place it names.
                {"position", std::string(core::rawValue(rule.position.value_or(core::AdPosition::bottom)))},
                {"isBottomBarVisible", isBottomBarVisible},
            };
            platform::services().notifications->post(kLoadAdsNotification, std::move(show));
        });
}

}  // namespace twk::app
