#pragma once

#include <optional>
#include <string>

#include "TarnwickScreens/OfferCard/OfferCardConfig.h"
#include "platform/Geometry.h"

namespace twk::app {

// ---- Show-again schedule -----------------------------------------------------

// The user-defaults key of a card's last showing: "offerCard" followed by its id.
std::string offerCardTimeKey(const std::string& id);

// Stores the clock's current date under `key` (replacing any value).
void storeOfferCardTime(const std::string& key);

// Whole `unit`s ("days", "hours" or "minutes") from `fromSeconds` to
// `toSeconds` (seconds since 1970), truncated toward zero (negative when `to`
// is earlier), as the user's calendar counts them in the time zone
// `timeZoneId`; absent for any other unit text.
std::optional<long long> wholeUnitsBetween(double fromSeconds, double toSeconds, const std::string& unit,
                                           const std::string& timeZoneId);

// True when the card is due now. A card with an id and a complete schedule
// records its showing (the current date under its key) whenever the answer is
// true; any other card is always due and records nothing.
bool checkOfferCardScheduled(const OfferCardConfig& config);

// ---- Size rule ---------------------------------------------------------------

// The size at which media of `originalSize` is shown on a screen of
// `screenWidth` x `screenHeight` points for the card size `size`. The screen is
// portrait only when its height is strictly greater than its width. Media or a
// screen with a side that is zero, negative or not finite has no usable
// answer: the result is 0 x 0 (the card's placeholder), never NaN or infinite.
platform::Size getOfferCardSize(platform::Size originalSize, double screenHeight, double screenWidth,
                                OfferCardSize size);

}  // namespace twk::app
