// The GTK host's gesture arithmetic, without a display.
#include <gtest/gtest.h>

#include "ui/gtk/HostGestures.h"

namespace twk::platform::desktop::host {
namespace {

// The expected factor is the minimum duration in milliseconds divided by the press time, held
// between 0.5 and 2: 0.75 s at 500 ms gives 750 / 500 = 1.5, while 0.1 s gives 0.2, raised to 0.5.
// A press time of zero must give the upper bound, not an infinite factor.
TEST(HostGestures, ALongPressDelayIsTheMinimumDurationOverGtksTimeWithinItsBounds) {
    struct Case {
        double minimumDuration;
        int pressTimeMs;
        double factor;
    };
    const Case cases[] = {
        {0.5, 500, 1.0}, {0.75, 500, 1.5}, {0.3, 400, 0.75}, {0.1, 500, 0.5},
        {5.0, 500, 2.0}, {0.5, 0, 2.0},    {0.0, 500, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(longPressDelayFactor(c.minimumDuration, c.pressTimeMs), c.factor)
            << c.minimumDuration << " s at " << c.pressTimeMs << " ms";
}

// A negative vx moves to the next page and a positive one to the page before. The speed of 100
// itself still counts, 99 does not, and a vertical speed above the sideways one cancels the swipe.
TEST(HostGestures, ASwipeTurnsOnePageWhenFastAndMostlySideways) {
    struct Case {
        const char* what;
        double vx, vy;
        std::size_t current, count;
        std::optional<std::size_t> page;
    };
    const Case cases[] = {
        {"to the left: the next page", -300, 20, 1, 3, 2},
        {"to the right: the one before", 300, -20, 1, 3, 0},
        {"just fast enough", -100, 0, 0, 2, 1},
        {"too slow", -99, 0, 0, 2, std::nullopt},
        {"mostly vertical", -300, 301, 0, 2, std::nullopt},
        {"past the last page", -300, 0, 2, 3, std::nullopt},
        {"before the first page", 300, 0, 0, 3, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(swipedPage(c.vx, c.vy, c.current, c.count), c.page) << c.what;
}

// The location is the start plus the translation: 10 - 3 = 7 and 20 + 7.5 = 27.5.
TEST(HostGestures, ADragValueIsMeasuredFromWhereItStarted) {
    const ui::DragValue v = dragValue({10, 20}, -3, 7.5);
    EXPECT_EQ(v.translation, (Size{-3, 7.5}));
    EXPECT_EQ(v.startLocation, (Point{10, 20}));
    EXPECT_EQ(v.location, (Point{7, 27.5}));
}

}  // namespace
}  // namespace twk::platform::desktop::host
