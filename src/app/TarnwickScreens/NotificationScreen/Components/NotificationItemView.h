#pragma once

#include <functional>
#include <string>

#include "TarnwickScreens/NotificationScreen/NotificationData.h"
#include "ui/Ui.h"

namespace twk::app {

// One inbox row: a red dot, the title, the body and an optional picture, and
// the notification's age at the trailing edge. Unread rows have a warm
// background, a semibold title and a full-strength body. A tap and a long
// press (0.5 s, at most 10 points of movement) go to the owner.
struct NotificationItemView : ui::View {
    struct Args {
        NotificationData notification{};
        double screenWidth = 0;
        std::function<void()> onSingleTap{};
        std::function<void()> onLongPress{};
        // Names the row for accessibility (and for tests and the runner's taps).
        std::string accessibilityId{};
    };
    explicit NotificationItemView(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
    double fontSize = 15;
};

// How long ago `date` was, by the user's calendar in the user's time zone,
// measured against the clock port's now: "now", "N min(s) ago", "N hour(s)
// ago", "yesterday", "N days ago", "N month(s) ago", "N year(s) ago"; only the
// largest unit shows.
std::string formattedDateTime(double date);
// The same against `now` in the time zone `timeZoneId` (an IANA name; the
// user's zone when empty).
std::string formattedDateTime(double date, double now, const std::string& timeZoneId = "");

// `date` written with the ICU pattern `format` in the user's locale and zone.
std::string formatted(double date, const std::string& format = "dd MMM yyyy");

inline constexpr const char* kRowBackgroundRead = "#FFFFFF";
inline constexpr const char* kRowBackgroundUnread = "#FFF7F5";

}  // namespace twk::app
