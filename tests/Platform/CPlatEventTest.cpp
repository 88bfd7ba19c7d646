/*
 * Checks CPlatEvent's wake rules. Sets made while no one waits merge into one wake, a wait
 * consumes the set, and reset drops a pending set. A timed wait lasts at least its time, and a
 * ping-pong between two threads loses no wake over 2000 rounds.
 */
#include "Platform/CPlatEvent.h"
#include "Platform/CPlatClock.h"

#include <gtest/gtest.h>

#include <thread>

using ziq::CPlatClock;
using ziq::CPlatEvent;

TEST(CPlatEvent, SetsMergeAndResetOnWake)
{
    CPlatEvent ev;
    EXPECT_FALSE(ev.wait(0));
    ev.set();
    ev.set();
    EXPECT_TRUE(ev.wait(0));
    EXPECT_FALSE(ev.wait(0)); // two sets while nobody waited wake once
    ev.set();
    ev.wait(); // an earlier set is not lost
    EXPECT_FALSE(ev.wait(0));
    ev.set();
    ev.reset(); // a dropped set wakes nobody
    EXPECT_FALSE(ev.wait(0));
    ev.reset();
    ev.set();
    EXPECT_TRUE(ev.wait(0));
}

TEST(CPlatEvent, TimeoutWaitsAtLeastTheTime)
{
    CPlatEvent ev;
    uint64_t start = CPlatClock::ticks();
    EXPECT_FALSE(ev.wait(30));
    EXPECT_GE(CPlatClock::ticks() - start, 30000000u);
}

TEST(CPlatEvent, PingPongLosesNoWake)
{
    CPlatEvent ping, pong;
    constexpr int Rounds = 2000;
    int received = 0;
    std::thread other([&] {
        for (int i = 0; i < Rounds; ++i) {
            ping.wait();
            ++received;
            pong.set();
        }
    });
    for (int i = 0; i < Rounds; ++i) {
        ping.set();
        // A ten-second limit, so a lost wake fails this round instead of hanging the test.
        ASSERT_TRUE(pong.wait(10000)) << "round " << i;
    }
    other.join();
    EXPECT_EQ(received, Rounds);
}
