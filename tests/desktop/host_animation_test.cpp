// The curves the GTK host plays animations with, against a clock of the test's.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "ui/gtk/HostAnimation.h"

namespace twk::platform::desktop {
namespace {

using Curve = ui::Animation::Curve;

TEST(HostAnimation, TimingCurvesAreTheStandardCubics) {
    struct Case {
        Curve curve;
        double progress, eased;
    };
    const Case cases[] = {
        {Curve::easeIn, 0.5, 0.3153},   {Curve::easeIn, 0.25, 0.0935}, {Curve::easeOut, 0.5, 0.6847},
        {Curve::easeOut, 0.75, 0.9065}, {Curve::easeInOut, 0.5, 0.5},  {Curve::easeInOut, 0.25, 0.1291},
        {Curve::linear, 0.3, 0.3},      {Curve::easeIn, 0, 0},         {Curve::easeOut, 1, 1},
        {Curve::easeInOut, -0.5, 0},    {Curve::easeIn, 1.5, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(easedProgress(c.curve, c.progress), c.eased, 5e-4)
            << "curve " << static_cast<int>(c.curve) << " at " << c.progress;
}

TEST(HostAnimation, ATimedMoveStartsAtItsFirstStepAndEndsOnTime) {
    Motion m(0);
    m.moveTo(1, ui::Animation{Curve::easeIn, 0.5});
    EXPECT_EQ(m.value(), 0) << "nothing moves before the first frame";
    ASSERT_TRUE(m.step(100.0));
    EXPECT_EQ(m.value(), 0) << "the first frame is the start";
    ASSERT_TRUE(m.step(100.25));
    EXPECT_NEAR(m.value(), 0.3153, 1e-3);
    EXPECT_FALSE(m.step(100.5));
    EXPECT_EQ(m.value(), 1);
    EXPECT_FALSE(m.running());

    // No animation: there at once.
    m.moveTo(0.25, std::nullopt);
    EXPECT_EQ(m.value(), 0.25);
    EXPECT_FALSE(m.running());
}

TEST(HostAnimation, ASpringOvershootsALittleAndComesToRestAtItsTarget) {
    // The sheet's spring: response 0.35 s, damping fraction 0.78.
    Motion m(532);
    m.moveTo(100, ui::Animation::interactiveSpring(0.35, 0.78, 0));
    double lowest = 532, t = 0;
    m.step(t);
    while (m.step(t += 1.0 / 60)) lowest = std::min(lowest, m.value());
    EXPECT_EQ(m.value(), 100);
    EXPECT_LT(lowest, 100) << "under-damped: it passes its target";
    EXPECT_GT(lowest, 100 - 0.05 * 432) << "by a few per cent of the way";
    EXPECT_LT(t, 1.5) << "and settles within a second or so";

    // Critically and over-damped springs never pass their target.
    for (double damping : {1.0, 1.5}) {
        Motion s(0);
        s.moveTo(10, ui::Animation::spring(0.5, damping));
        double highest = 0, u = 0;
        s.step(u);
        while (s.step(u += 1.0 / 60)) highest = std::max(highest, s.value());
        EXPECT_LE(highest, 10) << "damping " << damping;
        EXPECT_EQ(s.value(), 10);
    }
}

TEST(HostAnimation, RetargetingKeepsTheValueAndASpringsSpeed) {
    // A spring turned round mid-flight goes on from where it is, as fast as it was.
    Motion spring(100);
    spring.moveTo(250, ui::Animation::interactiveSpring(0.35, 0.78, 0));
    spring.step(0);
    spring.step(0.1);
    const double value = spring.value(), speed = spring.velocity();
    ASSERT_GT(speed, 0);
    spring.moveTo(100, ui::Animation::interactiveSpring(0.35, 0.78, 0));
    EXPECT_EQ(spring.value(), value);
    spring.step(0.1);
    EXPECT_EQ(spring.value(), value) << "no jump at the turn";
    spring.step(0.1 + 1e-4);
    EXPECT_NEAR((spring.value() - value) / 1e-4, speed, std::abs(speed) * 0.01) << "nor a change of speed";

    // A timed move re-aimed midway runs its new course from the present value.
    Motion fade(0);
    fade.moveTo(1, ui::Animation{Curve::linear, 1.0});
    fade.step(0);
    fade.step(0.5);
    ASSERT_NEAR(fade.value(), 0.5, 1e-9);
    fade.moveTo(0, ui::Animation{Curve::linear, 1.0});
    fade.step(0.5);
    EXPECT_NEAR(fade.value(), 0.5, 1e-9);
    fade.step(1.0);
    EXPECT_NEAR(fade.value(), 0.25, 1e-9);

    // The same target again leaves a move under way alone.
    fade.moveTo(0, ui::Animation{Curve::easeIn, 5.0});
    fade.step(1.25);
    EXPECT_NEAR(fade.value(), 0.125, 1e-9);
    // A change without animation during a move ends it there.
    fade.moveTo(0.75, std::nullopt);
    EXPECT_EQ(fade.value(), 0.75);
    EXPECT_FALSE(fade.running());
}

TEST(HostAnimation, ARepeatingMoveStartsOverEachCycleAndNeverRests) {
    struct Case {
        const char* what;
        double from;
        bool autoreverses;
        std::vector<std::pair<double, double>> samples;  // seconds after the start, value
    };
    const Case cases[] = {
        {"a turn from 0, again and again", 0, false, {{0, 0}, {0.45, 180}, {1.125, 90}, {1.35, 180}, {90.45, 180}}},
        {"from 90 each cycle is shorter, in the same time", 90, false, {{0, 90}, {0.45, 225}, {1.35, 225}}},
        {"back and forth", 0, true, {{0, 0}, {0.45, 180}, {1.125, 270}, {1.575, 90}, {2.025, 90}}},
    };
    for (const Case& c : cases) {
        Motion m(c.from);
        m.moveTo(360, ui::Animation::linear(0.9).repeatForever(c.autoreverses));
        for (const auto& [t, value] : c.samples) {
            EXPECT_TRUE(m.step(1000 + t)) << c.what << " at " << t;
            EXPECT_NEAR(m.value(), value, 1e-6) << c.what << " at " << t;
        }
        // The same target again leaves it turning; another target without an
        // animation ends it there.
        m.moveTo(360, std::nullopt);
        EXPECT_TRUE(m.running()) << c.what;
        m.moveTo(0, std::nullopt);
        EXPECT_FALSE(m.running()) << c.what;
        EXPECT_EQ(m.value(), 0) << c.what;
    }
}

}  // namespace
}  // namespace twk::platform::desktop
