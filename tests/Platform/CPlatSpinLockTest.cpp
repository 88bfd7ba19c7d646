/*
 * Tests CPlatSpinLock in three ways: tryLock and isLocked on a constinit global, mutual exclusion
 * among six threads, and waiters kept past the spinning phase. The shared counters are plain
 * variables guarded only by the lock. Any thread finding another inside sets a flag, and the final
 * counts show whether an increment was lost.
 */
#include "Platform/CPlatSpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using ziq::CPlatSpinLock;

namespace {
// constinit stops the build unless the default construction is constant initialisation.
constinit CPlatSpinLock StaticLock; // must need no dynamic initialisation
}

TEST(CPlatSpinLock, TryLockIsExclusiveAndNotRecursive)
{
    EXPECT_FALSE(StaticLock.isLocked());
    ASSERT_TRUE(StaticLock.tryLock());
    EXPECT_TRUE(StaticLock.isLocked());
    // The holding thread cannot take it again: the lock is not recursive.
    EXPECT_FALSE(StaticLock.tryLock());
    StaticLock.unlock();
    EXPECT_TRUE(StaticLock.tryLock());
    StaticLock.unlock();
}

TEST(CPlatSpinLock, SerialisesThreads)
{
    CPlatSpinLock lock;
    long counter = 0; // plain on purpose: only the lock protects it
    int inside = 0;
    bool overlap = false;
    constexpr int Threads = 6, Rounds = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < Rounds; ++i) {
                lock.lock();
                // inside++ yields the old value, so any nonzero value means a second thread was
                // inside the lock.
                if (inside++ != 0)
                    overlap = true;
                ++counter;
                --inside;
                lock.unlock();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(overlap);
    // 6 × 50000 = 300000; any race on the plain counter would show as fewer.
    EXPECT_EQ(counter, long(Threads) * Rounds);
}

// Waiters that outlast the spinning phase (the holder sleeps with the lock
// held) still get the lock, one at a time, once it is free.
TEST(CPlatSpinLock, WaitersPastTheSpinPhaseGetTheLockInTurn)
{
    CPlatSpinLock lock;
    // Taken first so that all 12 threads must wait.
    lock.lock();
    std::atomic<int> waiting{0};
    int inside = 0;
    bool overlap = false;
    int acquired = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t)
        threads.emplace_back([&] {
            ++waiting;
            lock.lock();
            if (inside++ != 0)
                overlap = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++acquired;
            --inside;
            lock.unlock();
        });
    // Waits until all 12 threads have started, then 20 ms more while they keep waiting. acquired
    // staying 0 shows that no waiter got in while the lock was held.
    while (waiting.load() < 12)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(acquired, 0);
    lock.unlock();
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(overlap);
    EXPECT_EQ(acquired, 12);
}
