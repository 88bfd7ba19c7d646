#include "Platform/CPlatSpinLock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using ziq::CPlatSpinLock;

namespace {
constinit CPlatSpinLock StaticLock;   // must need no dynamic initialisation
}

TEST(CPlatSpinLock, TryLockIsExclusiveAndNotRecursive)
{
    EXPECT_FALSE(StaticLock.isLocked());
    ASSERT_TRUE(StaticLock.tryLock());
    EXPECT_TRUE(StaticLock.isLocked());
    EXPECT_FALSE(StaticLock.tryLock());
    StaticLock.unlock();
    EXPECT_TRUE(StaticLock.tryLock());
    StaticLock.unlock();
}

TEST(CPlatSpinLock, SerialisesThreads)
{
    CPlatSpinLock lock;
    long counter = 0;          // plain on purpose: only the lock protects it
    int inside = 0;
    bool overlap = false;
    constexpr int Threads = 6, Rounds = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < Rounds; ++i) {
                lock.lock();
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
    EXPECT_EQ(counter, long(Threads) * Rounds);
}
