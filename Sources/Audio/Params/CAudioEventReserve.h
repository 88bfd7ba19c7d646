#pragma once
// Blocks for the events the audio thread makes itself (host automation it
// hands over), kept apart from the pool every other thread draws from: a
// user-interface thread that writes fast can empty the pool's free list of
// that size, and the audio thread would then grow the pool. Events made here
// come back here when their last holder lets go, on whatever thread. The
// main thread tops the reserve up at set-up and on its timer, so that it
// follows what the processes hold at once.
#include <atomic>

#include "Platform/CPlatLifo.h"

namespace ziq {

class CAudioEventReserve {
public:
    // A block for one event, or null when the reserve is empty. Any thread.
    static void* take() noexcept;
    static void giveBack(void* block) noexcept;
    // Adds blocks until `count` wait unused; never on the audio thread. The
    // blocks stay for the life of the process.
    static void topUp(int count);
    static int availableCount() { return available.load(std::memory_order_relaxed); }
    static int stockedCount() { return stocked.load(std::memory_order_relaxed); }

private:
    static CPlatLifo blocks;
    static std::atomic<int> available;
    static std::atomic<int> stocked;
};

} // namespace ziq
