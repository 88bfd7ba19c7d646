/*
 * Checks that a CFPUState guard sets both the SSE and the x87 rounding fields to round-to-nearest
 * while it lives, and gives each unit back its own previous field when it is destroyed, leaving
 * every other control bit alone. The first tests set the mode through fesetround, which sets both
 * units alike. The later ones write the MXCSR and the x87 control word directly, so the two units
 * can hold different modes. Every check rounds through the noinline helpers to see the mode
 * actually in effect, and the fixtures put the modes back in TearDown so a failed expectation
 * cannot leak a mode into later tests.
 */
#include "Core/Basics/CFPUState.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <ostream>

#include <xmmintrin.h>

using ziq::CFPUState;

namespace {

// Rounds at run time in the current mode, through the SSE unit (double) and
// the x87 unit (long double); opaque so the compiler cannot fold or move it.
__attribute__((noinline)) double roundSse(double x)
{
    // The empty asm with a memory clobber acts as a compiler barrier, so nearbyint is neither
    // folded at compile time nor moved across the guard's change of mode.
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
    // This also runs after an ASSERT has ended the test early, so the next parameter starts from
    // nearest.
    void TearDown() override { fesetround(FE_TONEAREST); }
};

} // namespace

TEST_P(CFPUStateTest, ForcesNearestAndRestoresTheCallersMode)
{
    const int callerMode = GetParam();
    // fesetround returns 0 on success; the ASSERT stops the case if the platform refuses the mode.
    ASSERT_EQ(fesetround(callerMode), 0);
    {
        CFPUState guard;
        EXPECT_EQ(fegetround(), FE_TONEAREST);
        // These values tell the modes apart: 2.5 gives 2 only for nearest-even or toward zero/down
        // (upward gives 3), and -1.7 gives -2 for nearest or downward but -1 toward zero.
        EXPECT_EQ(roundSse(2.5), 2.0);
        EXPECT_EQ(roundSse(-1.7), -2.0);
        EXPECT_EQ(roundX87(2.5L), 2.0L);
        EXPECT_EQ(roundX87(-1.7L), -2.0L);
        {
            CFPUState nested; // finds nearest, changes and restores nothing
            EXPECT_EQ(fegetround(), FE_TONEAREST);
        }
        EXPECT_EQ(fegetround(), FE_TONEAREST);
    }
    EXPECT_EQ(fegetround(), callerMode);
}

// FE_TONEAREST is among the values so the case where the guard has nothing to change is covered
// too.
INSTANTIATE_TEST_SUITE_P(Modes, CFPUStateTest, testing::Values(FE_TONEAREST, FE_TOWARDZERO, FE_DOWNWARD, FE_UPWARD));

TEST(CFPUState, GuardLeavesTheRoundingFieldsAsTheCallerHadThem)
{
    ASSERT_EQ(fesetround(FE_TOWARDZERO), 0);
    {
        CFPUState guard;
    }
    // Toward zero, -1.7 gives -1 where nearest would give -2, so this proves the SSE field went
    // back to toward zero after the guard.
    EXPECT_EQ(roundSse(-1.7), -1.0);
    EXPECT_EQ(roundX87(1.7L), 1.0L); // the x87 field is restored too
    fesetround(FE_TONEAREST);
}

// The SSE and x87 rounding fields can differ (a caller may set one unit
// only); each is checked and given back on its own.
namespace {

// The MXCSR rounding field is bits 13-14 and the x87 one is bits 10-11 of the control word; the
// mask and shift pairs below pick them out.
constexpr unsigned SseRoundingMask = 0x6000;
constexpr unsigned SseShift = 13;
constexpr unsigned X87RoundingMask = 0x0C00;
constexpr unsigned X87Shift = 10;
// Both units encode the field alike: 0 nearest, 1 down, 2 up, 3 toward zero.
constexpr unsigned Nearest = 0, Down = 1, Up = 2, TowardZero = 3;

unsigned sseField()
{
    return (_mm_getcsr() & SseRoundingMask) >> SseShift;
}

void setSseField(unsigned field)
{
    // Clears the two field bits, then ors in the new value; field must be 0 to 3 or it spills into
    // the neighbouring bits.
    _mm_setcsr((_mm_getcsr() & ~SseRoundingMask) | (field << SseShift));
}

unsigned short x87Word()
{
    unsigned short cw;
    // fnstcw stores the x87 control word to memory without waiting on pending exceptions.
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

unsigned x87Field()
{
    return (x87Word() & X87RoundingMask) >> X87Shift;
}

void setX87Field(unsigned field)
{
    unsigned short cw = static_cast<unsigned short>((x87Word() & ~X87RoundingMask) | (field << X87Shift));
    asm volatile("fldcw %0" ::"m"(cw));
}

struct UnitModes {
    unsigned sse;
    unsigned x87;
};

// gtest finds this PrintTo by argument lookup, so failure messages show both fields instead of raw
// bytes.
void PrintTo(UnitModes const& m, std::ostream* os)
{
    *os << "sse " << m.sse << " x87 " << m.x87;
}

class CFPUStateUnitsTest : public testing::TestWithParam<UnitModes> {
protected:
    void SetUp() override
    {
        // The whole registers are saved, not just the rounding fields, because
        // OnlyTheRoundingFieldsAreTouched also changes the flush, denormal and precision bits.
        savedCsr = _mm_getcsr();
        savedCw = x87Word();
    }
    void TearDown() override
    {
        _mm_setcsr(savedCsr);
        asm volatile("fldcw %0" ::"m"(savedCw));
    }
    unsigned savedCsr = 0;
    unsigned short savedCw = 0;
};

} // namespace

TEST_P(CFPUStateUnitsTest, EachUnitIsForcedToNearestAndGivenItsOwnModeBack)
{
    UnitModes const m = GetParam();
    setSseField(m.sse);
    setX87Field(m.x87);
    ASSERT_EQ(sseField(), m.sse);
    ASSERT_EQ(x87Field(), m.x87);
    {
        CFPUState guard;
        EXPECT_EQ(sseField(), Nearest);
        EXPECT_EQ(x87Field(), Nearest);
        EXPECT_EQ(roundSse(2.5), 2.0);
        EXPECT_EQ(roundX87(2.5L), 2.0L);
        {
            CFPUState nested;
            EXPECT_EQ(sseField(), Nearest);
            EXPECT_EQ(x87Field(), Nearest);
        }
        EXPECT_EQ(sseField(), Nearest);
        EXPECT_EQ(x87Field(), Nearest);
    }
    EXPECT_EQ(sseField(), m.sse);
    EXPECT_EQ(x87Field(), m.x87);
}

// The pairs differ in each direction, reach all four field values, and include both units already
// at nearest.
INSTANTIATE_TEST_SUITE_P(Units, CFPUStateUnitsTest,
                         testing::Values(UnitModes{TowardZero, Nearest}, UnitModes{Nearest, TowardZero},
                                         UnitModes{Up, Down}, UnitModes{Down, TowardZero},
                                         UnitModes{Nearest, Nearest}));

TEST_F(CFPUStateUnitsTest, OnlyTheRoundingFieldsAreTouched)
{
    // Flush-to-zero, denormals-are-zero and x87 single precision stay as set.
    unsigned const otherSse = 0x8000 | 0x0040;
    unsigned short const otherX87 = 0x0300;
    _mm_setcsr(_mm_getcsr() | otherSse);
    // Clearing both precision-control bits of the x87 word gives the setting named above.
    unsigned short cw = static_cast<unsigned short>(x87Word() & ~otherX87);
    asm volatile("fldcw %0" ::"m"(cw));
    setSseField(Up);
    setX87Field(Down);
    unsigned const csrBefore = _mm_getcsr();
    unsigned short const cwBefore = x87Word();
    {
        CFPUState guard;
        // Inside the guard, every bit outside the rounding fields must match what the caller had.
        EXPECT_EQ(_mm_getcsr() & ~SseRoundingMask, csrBefore & ~SseRoundingMask);
        EXPECT_EQ(x87Word() & ~X87RoundingMask, cwBefore & ~X87RoundingMask);
    }
    // After the guard, the full registers must equal the caller's values, rounding fields
    // included.
    EXPECT_EQ(_mm_getcsr(), csrBefore);
    EXPECT_EQ(x87Word(), cwBefore);
}
