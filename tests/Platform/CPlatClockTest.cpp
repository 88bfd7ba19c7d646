/*
 * Checks that ticks never decrease, that a 20 ms sleep moves ticks by at least 20000000 and
 * seconds by 0.020, and that seconds matches ticks divided by 1e9 within 0.5.
 */
#include "Platform/CPlatClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using ziq::CPlatClock;

TEST(CPlatClock, MonotonicNanosecondsAndSeconds)
{
    uint64_t prev = CPlatClock::ticks();
    for (int i = 0; i < 10000; ++i) {
        uint64_t now = CPlatClock::ticks();
        ASSERT_GE(now, prev);
        prev = now;
    }
    double s0 = CPlatClock::seconds();
    uint64_t t0 = CPlatClock::ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint64_t t1 = CPlatClock::ticks();
    double s1 = CPlatClock::seconds();
    EXPECT_GE(t1 - t0, 20000000u);
    EXPECT_GE(s1 - s0, 0.020);
    EXPECT_NEAR(double(t1) / 1e9, s1, 0.5);
}
