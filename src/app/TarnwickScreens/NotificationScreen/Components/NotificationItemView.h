#pragma once

#include <cstddef>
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

// What a row lays out of a title or a body: its start, at most this many bytes
// (cut at a character, with "..."), with a break opportunity after each
// `kShownRowWordCharacters` characters of a longer word. A label lays out a
// long word in time that grows with its square, and a row's texts come from a
// push server or a file on disk.
inline constexpr std::size_t kShownRowTextBytes = 1024;
inline constexpr std::size_t kShownRowWordCharacters = 24;

// `text` as a row shows it: bounded as above, its direction controls taken
// out and right-to-left text isolated.
std::string shownRowText(const std::string& text);

inline constexpr const char* kRowBackgroundRead = "#FFFFFF";
inline constexpr const char* kRowBackgroundUnread = "#FFF7F5";

}  // namespace twk::app
