/*
 * Decides whether a card is due and how large its media is drawn. The schedule part keeps one date
 * per card id in user defaults: checkOfferCardScheduled reads it, lets wholeUnitsBetween count the
 * units since then, and stores the current date when the card is due. The size part is pure
 * arithmetic and shares no state with the schedule.
 */
#include "TarnwickScreens/OfferCard/OfferCardRules.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

#include "platform/Services.h"

namespace twk::app {

std::string offerCardTimeKey(const std::string& id) { return "offerCard" + id; }

void storeOfferCardTime(const std::string& key) {
    platform::services().userDefaults->setDate(key, platform::services().clock->now());
}

std::optional<long long> wholeUnitsBetween(double fromSeconds, double toSeconds, const std::string& unit,
                                           const std::string& timeZoneId) {
    UCalendarDateFields field;
    double unitSeconds = 0;
    if (unit == "days") {
        field = UCAL_DATE;
        unitSeconds = 86400;
    } else if (unit == "hours") {
        field = UCAL_HOUR_OF_DAY;
        unitSeconds = 3600;
    } else if (unit == "minutes") {
        field = UCAL_MINUTE;
        unitSeconds = 60;
    } else {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneId)), icu::Locale::getDefault(), status));
    if (U_SUCCESS(status) && calendar) {
        // The calendar works in milliseconds, the stored dates in seconds.
        calendar->setTime(fromSeconds * 1000.0, status);
        // Counting on the calendar makes a day run to the same local time on the next date. Across
        // a 23-hour clock-change day that gives 1, where elapsed time would give 82800 / 86400,
        // truncated to 0.
        const int32_t count = calendar->fieldDifference(toSeconds * 1000.0, field, status);
        if (U_SUCCESS(status)) return count;
    }
    // The calendar could not count (a span beyond its range): plain elapsed time.
    return static_cast<long long>(std::trunc((toSeconds - fromSeconds) / unitSeconds));
}

// Asking has a side effect: a true answer restarts the interval, so a second call right after it
// counts 0 units and returns false for any duration of 1 or more. Ask once per intended showing.
bool checkOfferCardScheduled(const OfferCardConfig& config) {
    if (!config.id || !config.schedule || !config.schedule->duration || !config.schedule->unit) return true;
    const std::string key = offerCardTimeKey(*config.id);
    auto& services = platform::services();
    const auto stored = services.userDefaults->date(key);
    if (!stored) {
        storeOfferCardTime(key);
        return true;
    }
    const auto count = wholeUnitsBetween(*stored, services.clock->now(), *config.schedule->unit,
                                         services.device->timeZoneIdentifier());
    // A refusal leaves the stored date alone, so the interval runs from the last true answer. With
    // 3 days stored at Monday 10:00, Thursday 09:59 counts 2 and is refused, 10:00 counts 3 and is
    // due. An unknown unit has no count and makes the card due.
    if (count && *count < *config.schedule->duration) return false;
    storeOfferCardTime(key);
    return true;
}

// The height comes before the width in the parameters; both are doubles, so swapped arguments
// compile and flip the orientation.
platform::Size getOfferCardSize(platform::Size originalSize, double screenHeight, double screenWidth,
                                OfferCardSize size) {
    const double w0 = originalSize.width, h0 = originalSize.height, sh = screenHeight, sw = screenWidth;
    const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
    if (!usable(w0) || !usable(h0) || !usable(sh) || !usable(sw)) return {};
    const double ratioH = h0 / w0;
    const double ratioW = w0 / h0;
    const bool portrait = sh > sw;
    double width = 0, height = 0;
    // Fills one side of the screen and falls back to the other if the result overflows, so the
    // whole media fits.
    if (size == OfferCardSize::fullScreen) {
        if (portrait) {
            width = sw;
            height = ratioH * sw;
            if (height > sh) {
                height = sh;
                width = ratioW * sh;
            }
        } else {
            height = sh;
            width = ratioW * sh;
            if (width > sw) {
                width = sw;
                height = ratioH * sw;
            }
        }
    } else if (portrait) {
        // Starts from the width, then holds the height between 20% and 50% of the screen,
        // recomputing the width each time. On a 400 x 800 screen, small 1000 x 500 media starts at
        // 200 x 100, is raised to height 160 and ends 320 wide.
        width = size == OfferCardSize::small ? sw * 0.5 : sw;
        height = ratioH * width;
        if (height > sh * 0.5) {
            height = sh * 0.5;
            width = ratioW * height;
        } else if (height < sh * 0.2) {
            height = sh * 0.2;
            width = ratioW * height;
        }
    } else {
        // Starts from half the height, and only a small card has its width capped. On an 800 x 400
        // screen, 1200 x 400 media gets 600 x 200, which a small card cuts to 400 x 133.3.
        height = sh / 2.0;
        width = ratioW * height;
        if (width > sw * 0.5 && size == OfferCardSize::small) {
            width = sw * 0.5;
            height = ratioH * width;
        }
    }
    // Extreme aspect ratios can still overflow or vanish; such media has no usable size.
    if (!usable(width) || !usable(height)) return {};
    return {width, height};
}

}  // namespace twk::app
