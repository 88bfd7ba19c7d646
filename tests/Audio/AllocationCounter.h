#pragma once
// Counts allocations (pool blocks, system heap, operator new) made from our
// code while a scope is open, on the thread that opened the last scope (the
// audio thread of the test: workers that prepare memory for it run beside
// it); ThreadProbe counts, on one thread only, what the audio thread must
// never do.
#include <atomic>

namespace ziqtest {

class AllocationCounter {
public:
    static std::atomic<bool> counting;
    static std::atomic<int> count;
    static std::atomic<unsigned long> largest; // bytes of the largest request
    static std::atomic<unsigned long> total;   // bytes of all requests together
    // Requests that reach the system heap (malloc, operator new), a pool
    // that grows among them; a pool that serves a block from its free list
    // is not one.
    static std::atomic<int> systemCount;
    // The last scope's number, and on each thread the number of the scope
    // it opened: only that scope's thread counts.
    static std::atomic<unsigned> scope;
    static thread_local unsigned threadScope;

    static bool countsHere()
    {
        return counting.load(std::memory_order_relaxed) && threadScope == scope.load(std::memory_order_relaxed);
    }

    static void note(unsigned long bytes = 0)
    {
        if (!countsHere())
            return;
        count.fetch_add(1, std::memory_order_relaxed);
        total.fetch_add(bytes, std::memory_order_relaxed);
        unsigned long seen = largest.load(std::memory_order_relaxed);
        while (bytes > seen && !largest.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
        }
    }

    static void noteSystem(unsigned long bytes)
    {
        if (!countsHere())
            return;
        systemCount.fetch_add(1, std::memory_order_relaxed);
        note(bytes);
    }

    // Opens a scope; allocations() tells how many happened since.
    AllocationCounter()
    {
        count = 0;
        systemCount = 0;
        largest = 0;
        total = 0;
        threadScope = scope.fetch_add(1) + 1;
        counting = true;
    }
    ~AllocationCounter() { counting = false; }
    int allocations() const { return count.load(); }
    int systemAllocations() const { return systemCount.load(); }
    unsigned long largestRequest() const { return largest.load(); }
    // An upper bound of the memory the scope needed at once.
    unsigned long totalRequested() const { return total.load(); }
};

// What the thread that opened it did while the scope is open: system
// allocations and frees (a pool that grows from the page arena counts as a
// system allocation, a kept block given back as a free), pool requests,
// blocking lock calls on a mutex and those that found it (or a spin lock)
// taken. Other threads are not counted.
class ThreadProbe {
public:
    struct Counts {
        long systemAllocations = 0;
        long frees = 0;
        long poolRequests = 0;
        long locks = 0;
        long lockWaits = 0;

        Counts& operator+=(Counts const& o)
        {
            systemAllocations += o.systemAllocations;
            frees += o.frees;
            poolRequests += o.poolRequests;
            locks += o.locks;
            lockWaits += o.lockWaits;
            return *this;
        }
    };

    // Plain thread-local storage: readable from inside malloc.
    static thread_local bool active;
    static thread_local Counts counts;

    ThreadProbe()
    {
        counts = Counts{};
        active = true;
    }
    ~ThreadProbe() { active = false; }
    ThreadProbe(ThreadProbe const&) = delete;
    ThreadProbe& operator=(ThreadProbe const&) = delete;
    Counts const& seen() const { return counts; }
};

} // namespace ziqtest
