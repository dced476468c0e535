#include "TarnwickScreens/NotificationScreen/NotificationData.h"

#include <cmath>

namespace twk::app {

namespace {

// The whole UTC second a date falls in, as a date's text shows it.
std::optional<double> wholeSecond(const std::optional<double>& date) {
    if (!date) return std::nullopt;
    return std::floor(*date);
}

}  // namespace

bool operator==(const NotificationData& a, const NotificationData& b) {
    return a.title == b.title && a.body == b.body && a.isRead == b.isRead && wholeSecond(a.date) == wholeSecond(b.date);
}

}  // namespace twk::app
