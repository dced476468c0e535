#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Utils/PageRules.h"
#include "core/TarnwickConfigData.h"

namespace twk::app {

// The notification the relay posts for the outside ad service.
inline constexpr const char* kLoadAdsNotification = "LOAD_ADS";

// Tells an ad service outside the app, page by page, to hide its banner and
// to show the banner of the ad rule that matches the page. The rule list is
// copied from the configuration (`admobAds.data`) at the relay's first use and
// never read again. Main thread only.
class AdMobHandler {
public:
    static AdMobHandler& shared();
    virtual ~AdMobHandler() = default;

    // Posts "LOAD_ADS" {"action": "hide"} now and, when a rule matches `url`,
    // its show request {"action": "show", "type", "adId", "position",
    // "isBottomBarVisible"} on the main queue after the rule's delay (whole
    // seconds, 0 when absent or negative, at most kMaxShowDelaySeconds). A
    // rule without `adType` shows nothing. A later call cancels the show
    // request still pending from an earlier one, so a banner meant for one
    // page never shows on the next.
    virtual void loadAd(const std::string& url, bool isBottomBarVisible);

    // The last rule whose pattern occurs in `url`, or none.
    virtual std::optional<core::AdMobData> getMatchingData(const std::string& url);

    // A delay above this (a day) is taken as this, so no rule can hold a
    // timer for ever.
    static constexpr std::int64_t kMaxShowDelaySeconds = 24 * 60 * 60;

protected:
    AdMobHandler() = default;

private:
    friend struct AppServices;  // owns the shared instance
    const std::vector<core::AdMobData>& adMobData();

    std::optional<std::vector<core::AdMobData>> adMobData_;
    PagePatterns patterns_;
    // The number of the latest loadAd call; a pending show request posts only
    // while it is still the latest.
    std::shared_ptr<std::uint64_t> latestRequest_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace twk::app
