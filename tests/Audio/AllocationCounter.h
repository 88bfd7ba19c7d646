#pragma once
// Counts allocations (pool blocks, system heap, operator new) made from our
// code while a scope is open.
#include <atomic>

namespace ziqtest {

class AllocationCounter {
public:
    static std::atomic<bool> counting;
    static std::atomic<int> count;

    static void note()
    {
        if (counting.load(std::memory_order_relaxed))
            count.fetch_add(1, std::memory_order_relaxed);
    }

    // Opens a scope; allocations() tells how many happened since.
    AllocationCounter()
    {
        count = 0;
        counting = true;
    }
    ~AllocationCounter() { counting = false; }
    int allocations() const { return count.load(); }
};

} // namespace ziqtest
