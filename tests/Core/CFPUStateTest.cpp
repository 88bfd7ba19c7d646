#include "Core/CFPUState.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

using ziq::CFPUState;

namespace {

// Rounds at run time in the current mode, through the SSE unit (double) and
// the x87 unit (long double); opaque so the compiler cannot fold or move it.
__attribute__((noinline)) double roundSse(double x)
{
    asm volatile("" ::: "memory");
    return std::nearbyint(x);
}

__attribute__((noinline)) long double roundX87(long double x)
{
    asm volatile("" ::: "memory");
    return std::nearbyintl(x);
}

class CFPUStateTest : public testing::TestWithParam<int> {
protected:
    void TearDown() override { fesetround(FE_TONEAREST); }
};

} // namespace

TEST_P(CFPUStateTest, ForcesNearestAndRestoresTheCallersMode)
{
    const int callerMode = GetParam();
    ASSERT_EQ(fesetround(callerMode), 0);
    {
        CFPUState guard;
        EXPECT_EQ(fegetround(), FE_TONEAREST);
        EXPECT_EQ(roundSse(2.5), 2.0);
        EXPECT_EQ(roundSse(-1.7), -2.0);
        EXPECT_EQ(roundX87(2.5L), 2.0L);
        EXPECT_EQ(roundX87(-1.7L), -2.0L);
        {
            CFPUState nested;   // finds nearest, changes and restores nothing
            EXPECT_EQ(fegetround(), FE_TONEAREST);
        }
        EXPECT_EQ(fegetround(), FE_TONEAREST);
    }
    EXPECT_EQ(fegetround(), callerMode);
}

INSTANTIATE_TEST_SUITE_P(Modes, CFPUStateTest,
                         testing::Values(FE_TONEAREST, FE_TOWARDZERO, FE_DOWNWARD, FE_UPWARD));

TEST(CFPUState, GuardLeavesTheRoundingFieldsAsTheCallerHadThem)
{
    ASSERT_EQ(fesetround(FE_TOWARDZERO), 0);
    { CFPUState guard; }
    EXPECT_EQ(roundSse(-1.7), -1.0);
    EXPECT_EQ(roundX87(1.7L), 1.0L);   // the x87 field is restored too
    fesetround(FE_TONEAREST);
}
