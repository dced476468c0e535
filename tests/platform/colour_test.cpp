#include <gtest/gtest.h>

#include <vector>

#include "platform/values/Color.h"

using twk::platform::Color;
using twk::platform::contrastRatio;

// Known pairs, either way round: the extremes, a colour on itself, the light
// grey of the menus on white and on their dark bar, mid grey just short of
// 4.5 on white, and components outside 0 to 1 read as their bounds.
TEST(Colour, ContrastRatioOfKnownPairs) {
    const Color black{0, 0, 0, 1}, white{1, 1, 1, 1};
    const Color grey{0xDC / 255.0, 0xDD / 255.0, 0xDF / 255.0, 1}, bar{0x2A / 255.0, 0x2E / 255.0, 0x37 / 255.0, 1};
    const Color mid{0x77 / 255.0, 0x77 / 255.0, 0x77 / 255.0, 1};
    struct Case {
        Color a, b;
        double ratio;
    };
    for (const auto& c : std::vector<Case>{{black, white, 21},
                                           {bar, bar, 1},
                                           {grey, white, 1.36},
                                           {grey, bar, 10.0},
                                           {mid, white, 4.48},
                                           {{-1, -1, -1, 1}, {2, 2, 2, 1}, 21}}) {
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01);
        EXPECT_EQ(contrastRatio(c.a, c.b), contrastRatio(c.b, c.a));
    }
}
