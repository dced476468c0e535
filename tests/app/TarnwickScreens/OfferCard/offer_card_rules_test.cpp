/*
 * Checks the two rules behind an offer card: whether it is due to be shown, and how large its
 * media is drawn. The schedule tests pass a card to checkOfferCardScheduled and read back the date
 * it keeps in the headless platform's defaults, moving the headless clock to let time pass. The
 * rule takes only the card as argument, so each of these tests builds a HeadlessPlatform before
 * calling it. The remaining tests call wholeUnitsBetween and getOfferCardSize directly with
 * explicit values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TarnwickScreens/OfferCard/OfferCardRules.h"
#include "platform/headless/HeadlessPlatform.h"

using namespace twk;
using namespace twk::app;

namespace {

constexpr double kHour = 3600;
constexpr double kDay = 86400;

// The schedule is set even when the duration or unit is missing, so such a card has an incomplete
// schedule, a different case from having none at all.
OfferCardConfig scheduled(std::optional<std::string> id, std::optional<std::int64_t> duration,
                          std::optional<std::string> unit) {
    OfferCardConfig c;
    c.id = std::move(id);
    c.schedule = OfferSchedule{duration, std::move(unit)};
    return c;
}

class OfferCardSchedule : public ::testing::Test {
protected:
    platform::headless::HeadlessPlatform p;
    double start = p.clock->now();
    std::optional<double> stored(const std::string& id) { return p.defaults->date("offerCard" + id); }
    // Offsets count from the fixture's start, not from the current time: at(3 * kHour) followed by
    // at(4 * kHour) moves the clock on by one hour.
    void at(double secondsAfterStart) { p.clock->setNow(start + secondsAfterStart); }
};

TEST_F(OfferCardSchedule, TheFirstRequestShowsAndRecordsTheShowing) {
    EXPECT_TRUE(checkOfferCardScheduled(scheduled("spring", 2, "hours")));
    EXPECT_EQ(stored("spring"), start);
    EXPECT_EQ(p.defaults->snapshot().size(), 1u) << p.defaults->snapshot().dump();
}

// A second request some time after the first showing: due or not, and whether
// the showing is recorded again.
TEST_F(OfferCardSchedule, ASecondRequestIsDueOnceWholeUnitsHavePassed) {
    struct Case {
        std::int64_t duration;
        const char* unit;
        double after;  // seconds after the first showing
        bool due;
    };
    // Several rows sit on either side of a limit: 30 hours are 108000 seconds, so 29 * 3600 + 3599
    // = 107999 is refused and one second more is due. A duration of zero or below is met at once,
    // since no elapsed time already counts as 0 units.
    const std::vector<Case> cases = {
        {2, "hours", 1 * kHour, false},
        {2, "hours", 2 * kHour - 1, false},
        {2, "hours", 2 * kHour, true},
        {2, "hours", 25 * kHour, true},
        {30, "hours", 29 * kHour + 3599, false},
        {30, "hours", 30 * kHour, true},
        {90, "minutes", 89 * 60 + 59, false},
        {90, "minutes", 90 * 60, true},
        {1, "days", 23 * kHour, false},
        {1, "days", kDay, true},
        {0, "days", 0, true},
        {-5, "minutes", 0, true},
        {1, "Days", 0, true},  // an unknown unit never holds a card back
        {1, "weeks", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.duration) + " after " + std::to_string(c.after));
        p.defaults->remove("offerCardcard");
        at(0);
        ASSERT_TRUE(checkOfferCardScheduled(scheduled("card", c.duration, c.unit)));
        at(c.after);
        EXPECT_EQ(checkOfferCardScheduled(scheduled("card", c.duration, c.unit)), c.due);
        EXPECT_EQ(stored("card"), c.due ? start + c.after : start) << "recorded only when shown";
    }
}

TEST_F(OfferCardSchedule, EachShowingRestartsTheInterval) {
    const auto card = scheduled("x", 2, "hours");
    EXPECT_TRUE(checkOfferCardScheduled(card));
    at(3 * kHour);
    EXPECT_TRUE(checkOfferCardScheduled(card));
    at(4 * kHour);
    EXPECT_FALSE(checkOfferCardScheduled(card)) << "one hour after the last showing";
    at(5 * kHour);
    EXPECT_TRUE(checkOfferCardScheduled(card));
}

TEST_F(OfferCardSchedule, CardsWithoutIdOrCompleteScheduleAreAlwaysDueAndRecordNothing) {
    p.defaults->setDate("offerCardx", start);  // a showing of the same id, kept untouched
    const std::vector<OfferCardConfig> cards = {scheduled(std::nullopt, 1, "days"),
                                                scheduled("x", std::nullopt, "days"), scheduled("x", 1, std::nullopt),
                                                OfferCardConfig{.id = "x"}};
    // Asking twice at the same moment shows that a first request does not hold back the second.
    // The count after the loop stays at the one entry set above, so no card added a key of its
    // own.
    for (const auto& card : cards)
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(checkOfferCardScheduled(card));
    EXPECT_EQ(p.defaults->snapshot().size(), 1u);
    EXPECT_EQ(stored("x"), start);
}

TEST_F(OfferCardSchedule, AStoredDateInTheFutureHoldsTheCardUntilAWholeUnitAfterIt) {
    p.defaults->setDate("offerCardx", start + 2 * kDay);  // the clock went back
    const auto card = scheduled("x", 1, "days");
    EXPECT_FALSE(checkOfferCardScheduled(card));
    at(2 * kDay + 23 * kHour);
    EXPECT_FALSE(checkOfferCardScheduled(card));
    at(3 * kDay);
    EXPECT_TRUE(checkOfferCardScheduled(card));
}

TEST_F(OfferCardSchedule, AValueOfAnotherTypeUnderTheKeyIsReplacedWithTheDate) {
    // Read as a date the string gives nothing, so the five-day interval has no starting point and
    // the card shows as on a first request.
    p.defaults->setString("offerCardx", "yesterday");
    EXPECT_TRUE(checkOfferCardScheduled(scheduled("x", 5, "days")));
    EXPECT_EQ(stored("x"), start);
}

TEST(OfferCardScheduleUnits, DaysAreCountedByTheUsersCalendarAndTimeZone) {
    // Berlin moves its clocks forward in the night to 2026-03-29: from noon on
    // the 28th to noon on the 29th is one calendar day but only 23 hours.
    const double noon28 = 1774695600;  // 2026-03-28T11:00:00Z, 12:00 in Berlin
    const double noon29 = 1774778400;  // 2026-03-29T10:00:00Z, 12:00 in Berlin
    // The two moments are 82800 seconds apart, which is 23 hours. Berlin still counts a day
    // because the wall clock reads noon both times, while UTC sees 11:00 to 10:00 on the next day
    // and counts none.
    EXPECT_EQ(wholeUnitsBetween(noon28, noon29, "days", "Europe/Berlin"), 1);
    EXPECT_EQ(wholeUnitsBetween(noon28, noon29, "days", "UTC"), 0);
    EXPECT_EQ(wholeUnitsBetween(noon28, noon29, "hours", "Europe/Berlin"), 23);
    EXPECT_EQ(wholeUnitsBetween(noon29, noon28, "days", "Europe/Berlin"), -1) << "truncated toward zero";
    EXPECT_EQ(wholeUnitsBetween(0, -90, "minutes", "UTC"), -1);
    EXPECT_EQ(wholeUnitsBetween(0, 59, "minutes", "UTC"), 0);
    // An unknown unit gives no number at all, which is different from 0 units: 0 would hold back a
    // card with a duration of 1, yet the schedule table expects such a card to be due.
    EXPECT_FALSE(wholeUnitsBetween(0, kDay, "Days", "UTC"));
}

TEST(OfferCardScheduleUnits, TheRuleUsesTheDevicesTimeZone) {
    platform::headless::HeadlessPlatform p;
    p.device->timeZone = "Europe/Berlin";
    p.clock->setNow(1774695600);
    const auto card = scheduled("x", 1, "days");
    ASSERT_TRUE(checkOfferCardScheduled(card));
    p.clock->setNow(1774778400);
    EXPECT_TRUE(checkOfferCardScheduled(card)) << "a calendar day has passed in Berlin";
}

// ---- Size rule -----------------------------------------------------------------

TEST(OfferCardSizeRule, Table) {
    struct Case {
        double sw, sh, w0, h0;
        OfferCardSize size;
        double width, height;
    };
    using S = OfferCardSize;
    // The portrait figures for a small card follow from half the screen width: 800x400 on 390x844
    // gives 195x97.5, the height is raised to a fifth of the screen, 168.8, and the 2:1 ratio
    // makes the width 337.6. Media of 200x500 is held the other way, from 487.5 down to 422.
    const std::vector<Case> cases = {
        // portrait: the height is held between a fifth and a half of the screen
        {390, 844, 800, 400, S::small, 337.6, 168.8},
        {390, 844, 800, 400, S::fullWidth, 390, 195},
        {390, 844, 200, 500, S::small, 168.8, 422},
        {390, 844, 200, 500, S::fullWidth, 168.8, 422},
        {390, 844, 300, 400, S::small, 195, 260},
        // landscape: half the screen height, a small card's width held to half the screen
        {844, 390, 800, 400, S::small, 390, 195},
        {844, 390, 800, 200, S::small, 422, 105.5},
        {844, 390, 800, 200, S::fullWidth, 780, 195},
        {844, 390, 900, 200, S::fullWidth, 877.5, 195},
        // full screen: fitted inside the screen
        {390, 844, 200, 500, S::fullScreen, 337.6, 844},
        {844, 390, 800, 200, S::fullScreen, 844, 211},
        {390, 844, 1000, 500, S::fullScreen, 390, 195},
        {844, 390, 1000, 500, S::fullScreen, 780, 390},
        {844, 390, 3000, 500, S::fullScreen, 844, 140.6666666666667},
        {390, 844, 500, 2000, S::fullScreen, 211, 844},
        // a square screen takes the landscape branch
        {600, 600, 400, 300, S::small, 300, 225},
        {600, 600, 400, 300, S::fullWidth, 400, 300},
        {600, 600, 400, 300, S::fullScreen, 600, 450},
        {500, 500, 400, 400, S::fullScreen, 500, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "screen " << c.sw << "x" << c.sh << " media " << c.w0 << "x" << c.h0
                                          << " size " << rawValue(c.size));
        // The function takes the height of the screen before its width, the reverse of the order
        // in Case. Both are doubles, so a swap would compile and only show as different sizes.
        const auto out = getOfferCardSize({c.w0, c.h0}, c.sh, c.sw, c.size);
        EXPECT_NEAR(out.width, c.width, 1e-9);
        EXPECT_NEAR(out.height, c.height, 1e-9);
    }
}

TEST(OfferCardSizeRule, MediaOrScreensWithoutUsableSidesGiveThePlaceholderNeverNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        platform::Size media;
        double sh, sw;
    };
    // The last row has sides that are positive and finite, but 1e300 / 1e-320 overflows to
    // infinity, so checking the sides alone is not enough and the computed ratio matters too.
    const std::vector<Case> cases = {
        {{0, 0}, 844, 390},     {{0, 400}, 844, 390},        {{400, 0}, 844, 390}, {{-1, 400}, 844, 390},
        {{nan, 400}, 844, 390}, {{400, inf}, 844, 390},      {{800, 400}, 0, 390}, {{800, 400}, 844, 0},
        {{800, 400}, nan, 390}, {{1e-320, 1e300}, 844, 390},
    };
    for (auto size : {OfferCardSize::small, OfferCardSize::fullWidth, OfferCardSize::fullScreen})
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.media.width << "x" << c.media.height << " on " << c.sw << "x" << c.sh
                                              << " " << rawValue(size));
            // Exact equality catches NaN as well, because NaN compares unequal to everything,
            // including itself.
            EXPECT_EQ(getOfferCardSize(c.media, c.sh, c.sw, size), (platform::Size{0, 0}));
        }
}

}  // namespace
