/*
 * Tests the reentrant lock and its scope keepers. The owning thread may take the lock again at
 * several levels, each keeper frees only its own level, and other threads must wait. The spin-lock
 * keeper holds its lock for its scope, and a null pointer makes either keeper do nothing.
 */
#include "Core/Threads/CSyncObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using ziq::CPlatSpinLock;
using ziq::CSyncKeeper;
using ziq::CSyncKeeperSpin;
using ziq::CSyncObject;

namespace {

// Whether another thread could take the lock right now.
bool freeForOthers(CSyncObject& sync)
{
    // The probe runs on a separate thread because the owner's own tryLock would succeed on a
    // reentrant lock.
    return std::async(std::launch::async,
                      [&] {
                          if (!sync.tryLock())
                              return false;
                          sync.unlock();
                          return true;
                      })
        .get();
}

} // namespace

TEST(CSyncObject, KeeperReentersAndReleasesOnlyItsOwnLevel)
{
    CSyncObject sync;
    {
        CSyncKeeper outer(sync);
        {
            CSyncKeeper inner(sync); // same thread: no deadlock
            EXPECT_FALSE(freeForOthers(sync));
        }
        EXPECT_FALSE(freeForOthers(sync)); // the outer level still holds
    }
    EXPECT_TRUE(freeForOthers(sync));

    CSyncKeeper none(static_cast<CSyncObject*>(nullptr)); // holds and frees nothing
}

TEST(CSyncObject, KeepersSerialiseThreads)
{
    CSyncObject sync;
    long counter = 0;
    int inside = 0;
    bool overlap = false;
    constexpr int Threads = 4, Rounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < Rounds; ++i) {
                CSyncKeeper outer(sync);
                // The plain int is touched only under the lock, so any nonzero value seen here
                // means two threads are inside together.
                if (inside++ != 0)
                    overlap = true;
                CSyncKeeper inner(&sync);
                ++counter;
                --inside;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(overlap);
    // 4 threads times 20000 rounds gives 80000 increments, with none lost.
    EXPECT_EQ(counter, long(Threads) * Rounds);
}

TEST(CSyncKeeperSpin, HoldsTheSpinLockForItsScope)
{
    CPlatSpinLock lock;
    {
        CSyncKeeperSpin keep(&lock);
        EXPECT_TRUE(lock.isLocked());
        // The spin lock is not reentrant, so its holder's own tryLock fails.
        EXPECT_FALSE(lock.tryLock());
    }
    EXPECT_FALSE(lock.isLocked());
    {
        CSyncKeeperSpin none(static_cast<CPlatSpinLock*>(nullptr));
    }
    EXPECT_FALSE(lock.isLocked());

    // A keeper waits for the holder to let go.
    lock.lock();
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        CSyncKeeperSpin keep(lock);
        entered = true;
    });
    // The pause gives the waiter time to reach the lock; the check shows only that it did not
    // enter within 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(entered.load());
    EXPECT_FALSE(lock.isLocked());
}
