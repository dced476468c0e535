/*
 * Lays out one inbox row from a notification and puts its date into words. The body sends title
 * and body through shownRowText and the date through formattedDateTime, which counts calendar
 * units on a calendar shared by all calls on the same thread. Dates are seconds since 1970 and are
 * multiplied by 1000 where they enter ICU, which counts in milliseconds. The row changes no state
 * itself: taps and long presses are passed to the owner's callbacks.
 */
#include "TarnwickScreens/NotificationScreen/Components/NotificationItemView.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

#include "CommonUIComponents/CustomTextView.h"
#include "Utils/Colors.h"
#include "platform/Services.h"
#include "platform/values/Characters.h"
#include "platform/values/Url.h"

namespace twk::app {

namespace {

// The caller owns the zone. A name ICU does not know gives no null: ICU answers with an unknown
// zone that behaves like GMT.
std::unique_ptr<icu::TimeZone> zoneFor(const std::string& timeZoneId) {
    if (timeZoneId.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneId)));
}

// One calendar per thread, reset to the zone asked for: making a calendar is
// far dearer than setting its zone, and a list draws many age texts at once.
icu::Calendar* calendarIn(const std::string& timeZoneId) {
    thread_local std::unique_ptr<icu::Calendar> calendar;
    UErrorCode status = U_ZERO_ERROR;
    // After a failure the pointer is empty again, so the caller gets null and the next call on
    // this thread tries anew. A calendar once made keeps the locale that was the default at that
    // time.
    if (!calendar) {
        calendar.reset(icu::Calendar::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status)) calendar.reset();
    }
    // The calendar takes ownership of the zone, hence release(). The zone is set on every call
    // because the previous call may have left a different one.
    if (calendar) calendar->adoptTimeZone(zoneFor(timeZoneId).release());
    return calendar.get();
}

// The plural starts at two: counted(1, "hour") is "1 hour ago" and counted(3, "min") is "3 mins
// ago".
std::string counted(int n, const char* unit) { return std::to_string(n) + " " + unit + (n >= 2 ? "s" : "") + " ago"; }

}  // namespace

std::string formattedDateTime(double date) { return formattedDateTime(date, platform::services().clock->now()); }

std::string formattedDateTime(double date, double now, const std::string& timeZoneId) {
    icu::Calendar* calendar = calendarIn(timeZoneId);
    // An infinite or NaN time cannot be placed on a calendar and is worded like a fresh one.
    if (!calendar || !std::isfinite(date) || !std::isfinite(now)) return "now";
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(date * 1000.0, status);
    const UDate target = now * 1000.0;
    int parts[5] = {};
    const UCalendarDateFields fields[5] = {UCAL_YEAR, UCAL_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY, UCAL_MINUTE};
    // Each fieldDifference call also moves the calendar forward by the amount it returns, so the
    // next field counts only what is left; the fields must therefore run from largest to smallest.
    // A date 27 hours back, with no clock change between, gives 0, 0, 1, 3, 0 and reads
    // "yesterday"; 90 minutes give 1 hour and 30 minutes and read "1 hour ago".
    for (int i = 0; i < 5 && U_SUCCESS(status); ++i) parts[i] = calendar->fieldDifference(target, fields[i], status);
    if (U_FAILURE(status)) return "now";
    if (parts[0] > 0) return counted(parts[0], "year");
    if (parts[1] > 0) return counted(parts[1], "month");
    // Days are elapsed days, not changes of date: 23:00 seen at 01:00 the next morning is "2 hours
    // ago", not "yesterday".
    if (parts[2] > 0) return parts[2] == 1 ? "yesterday" : std::to_string(parts[2]) + " days ago";
    if (parts[3] > 0) return counted(parts[3], "hour");
    if (parts[4] > 0) return counted(parts[4], "min");
    // Reached when less than a minute has passed, and also for a date in the future, whose
    // differences are zero or negative.
    return "now";
}

// Gives an empty string when ICU cannot make a formatter. The formatter is built anew on each
// call, unlike the calendar above.
std::string formatted(double date, const std::string& format) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(format), status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    formatter.format(date * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The cut comes first, so the two later passes work on a bounded text however long the input is.
// Isolation comes last, so neither the cut nor an added break can fall inside what it produces.
std::string shownRowText(const std::string& text) {
    return platform::isolatedForDisplay(
        platform::withBreaksInLongWords(platform::shortenedText(text, kShownRowTextBytes), kShownRowWordCharacters));
}

ui::Node NotificationItemView::body(ui::Context&) const {
    const NotificationData& n = args.notification;
    // A notification without the flag counts as unread.
    const bool read = n.isRead.value_or(false);
    const auto textSize = static_cast<std::int64_t>(fontSize);

    // Title and body come from a push server: their direction controls are
    // taken out and right-to-left text is isolated, so neither can show
    // itself or the row in another order than it is stored; and what is laid
    // out is bounded, so that no text holds the interface while it is.
    std::vector<ui::Node> column;
    // An absent or empty text adds no node, so it leaves no gap of the column's spacing either.
    if (n.title && !n.title->empty())
        column.push_back(ui::Node(CustomTextView({.textColor = "#111111",
                                                  .text = shownRowText(*n.title),
                                                  .fontWeight = read ? 400 : 600,
                                                  .fontSize = textSize,
                                                  .textColorOpacity = 1.0,
                                                  .multilineTextAlignment = ui::TextAlignment::leading}))
                             .frame({.maxWidth = ui::infinity, .alignment = ui::Alignment::leading}));
    if (n.body && !n.body->empty())
        column.push_back(ui::Node(CustomTextView({.textColor = "#111111",
                                                  .text = shownRowText(*n.body),
                                                  .fontWeight = 400,
                                                  .fontSize = textSize,
                                                  .textColorOpacity = read ? 0.5 : 1.0,
                                                  .multilineTextAlignment = ui::TextAlignment::leading}))
                             .frame({.maxWidth = ui::infinity, .alignment = ui::Alignment::leading}));
    // An address that does not parse adds no picture. The picture takes 55 % of the screen width,
    // 220 points of 400, and its height follows from its own proportions.
    if (n.imageUrl && !n.imageUrl->empty() && platform::Url::parse(*n.imageUrl))
        column.push_back(ui::RemoteImage(*n.imageUrl)
                             .resizable()
                             .aspectRatio(ui::ContentMode::fit)
                             .cornerRadius(20)
                             .clipShape({.kind = ui::ShapeKind::roundedRectangle, .cornerRadius = 20})
                             .frame({.width = 0.55 * args.screenWidth, .alignment = ui::Alignment::center}));

    ui::Node age = ui::Empty();
    ui::Node spacer = ui::Empty();
    // The spacer pushes the age to the trailing edge, so it is added only together with it.
    if (n.date) {
        spacer = ui::Spacer();
        age = ui::Node(CustomTextView({.textColor = "#111111",
                                       .text = formattedDateTime(*n.date),
                                       .fontWeight = 400,
                                       .fontSize = 12,
                                       .textColorOpacity = 0.5}))
                  .frame({.alignment = ui::Alignment::topTrailing});
    }

    // The dot is drawn for read and unread rows alike; the difference shows in the background, the
    // title's weight and the body's opacity. The negative top padding moves the text column up by
    // 3 points.
    auto line = ui::HStack({.alignment = ui::VerticalAlignment::top, .spacing = 10},
                           ui::Circle().fill(ui::colors::red).frame({.width = 8, .height = 8}),
                           ui::VStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 4}, std::move(column))
                               .padding(ui::Edge::top, -3),
                           std::move(spacer), std::move(age))
                    .padding(ui::horizontalEdges)
                    .padding(ui::verticalEdges);
    const auto background = colorFromHexString(read ? kRowBackgroundRead : kRowBackgroundUnread, 1.0);
    // The gesture closures hold copies of the callbacks, so they do not depend on this view value
    // still being there. Either callback may be empty.
    auto onTap = args.onSingleTap;
    auto onLongPress = args.onLongPress;
    auto row = ui::ZStack({.alignment = ui::Alignment::leading}, ui::ColorView(background), std::move(line));
    if (!args.accessibilityId.empty()) row = std::move(row).accessibilityId(args.accessibilityId);
    return std::move(row)
        .onTap([onTap] {
            if (onTap) onTap();
        })
        .onLongPress({.minimumDuration = 0.5, .maximumDistance = 10, .action = [onLongPress] {
                          if (onLongPress) onLongPress();
                      }});
}

}  // namespace twk::app
