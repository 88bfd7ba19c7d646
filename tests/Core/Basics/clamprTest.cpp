// clampr: a value held within a range; NaN never passes.
#include "Core/Basics/clampr.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ziq;

TEST(Clampr, ClamprHoldsTheRangeAndTurnsNaNIntoTheLowerBound)
{
    struct Case {
        double value, low, high, expected;
    };
    Case const cases[] = {
        {5, 0, 1, 1},   {-2, 0, 1, 0}, {0.3, 0, 1, 0.3}, {std::numeric_limits<double>::quiet_NaN(), 0, 1, 0},
        {0.5, 1, 0, 1}, // low above high: below low gives low, the rest high
        {-1, 1, 0, 1},
    };
    for (Case const& c : cases)
        EXPECT_EQ(clampr<double>(c.value, c.low, c.high), c.expected) << c.value;
}
