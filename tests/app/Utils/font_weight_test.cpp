/*
 * Checks how a numeric weight maps to a named font weight by probing both ends of the ranges,
 * where an off-by-one would show.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Utils/FontWeight.h"

using twk::app::fontWeight;
using twk::platform::FontWeight;

TEST(FontWeight, ClosedRangesOfAHundredUpToBold) {
    // The lowest range also takes 0, so it holds 101 values. 999 is still bold, while 1000 and
    // negative numbers fall back to regular, as do the extremes of the 64-bit type.
    const std::pair<std::int64_t, FontWeight> cases[] = {
        {0, FontWeight::ultraLight},
        {100, FontWeight::ultraLight},
        {101, FontWeight::thin},
        {200, FontWeight::thin},
        {201, FontWeight::light},
        {300, FontWeight::light},
        {301, FontWeight::regular},
        {400, FontWeight::regular},
        {401, FontWeight::medium},
        {500, FontWeight::medium},
        {501, FontWeight::semibold},
        {600, FontWeight::semibold},
        {601, FontWeight::bold},
        {700, FontWeight::bold},
        {800, FontWeight::bold},
        {900, FontWeight::bold},
        {999, FontWeight::bold},
        {1000, FontWeight::regular},
        {-1, FontWeight::regular},
        {std::numeric_limits<std::int64_t>::min(), FontWeight::regular},
        {std::numeric_limits<std::int64_t>::max(), FontWeight::regular},
    };
    for (const auto& [weight, expected] : cases) EXPECT_EQ(fontWeight(weight), expected) << weight;
}
