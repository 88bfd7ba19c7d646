// Counts read from parameter copies: stack levels and band limits.
#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <limits>

#include "Audio/Graph/CAudioProcessCount.h"
#include "Audio/ParamStorageTestSupport.h"

using ziq::CAudioParamStorage;
using ziq::CAudioProcessCount;
using namespace ziq::test;

// roundCount rounds halves away from zero (2.5 to 3, -2.5 to -3), saturates at the int limits and
// maps NaN to 0.
TEST(CAudioProcessCount, RoundsHalvesAwayFromZeroAndSaturates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double value;
        int count;
    } cases[] = {{2.5, 3},
                 {2.4, 2},
                 {2.6, 3},
                 {0.49, 0},
                 {0.5, 1},
                 {-0.5, -1},
                 {-2.5, -3},
                 {-2.4, -2},
                 {64.0, 64},
                 {1e300, INT_MAX},
                 {-1e300, INT_MIN},
                 {nan, 0},
                 {INFINITY, INT_MAX},
                 {-INFINITY, INT_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(CAudioProcessCount::roundCount(c.value), c.count) << c.value;
}

TEST(CAudioProcessCount, ValueOfAGroup)
{
    CAudioParamStorage s;
    // With no layout set, a count reads as 1.
    EXPECT_EQ(CAudioProcessCount::getCount(s, 3), 1); // no layout yet

    s.setInfo(RealLayout);
    // Before any defaults are set, a group's value reads 0.0.
    EXPECT_EQ(CAudioProcessCount::getGroupValue(s, 0), 0.0); // no defaults: zeros
    const double defaults[] = {4.0, 9.0};
    s.setDefElements(defaults, 2, nullptr);
    apply(s, 1, 0, {2.5, 7.0});
    // Group 1 holds {2.5, 7.0}; its first element, 2.5, rounds to 3.
    EXPECT_EQ(CAudioProcessCount::getCount(s, 1), 3);
    // A group with no elements of its own, a group past the group count and a negative group all
    // fall back to the first default, 4.0.
    EXPECT_EQ(CAudioProcessCount::getCount(s, 0), 4);  // group without elements: first default
    EXPECT_EQ(CAudioProcessCount::getCount(s, 40), 4); // beyond the group count
    EXPECT_EQ(CAudioProcessCount::getCount(s, -1), 4);

    CAudioParamStorage single;
    single.setInfo(layoutOf(1, ziq::CAudioParamStorageInfo::DataReal, true));
    single.setDefElements(defaults, 2, nullptr);
    apply(single, 0, 0, {2.4});
    // In a single-group layout every group index reads that one group: 2.4 rounds to 2.
    for (int g : {0, 1, 5})
        EXPECT_EQ(CAudioProcessCount::getCount(single, g), 2) << g;
}
