#include "Audio/Params/CAudioEventReserve.h"

#include "Audio/Params/CAudioEvent.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

CPlatLifo CAudioEventReserve::blocks;
std::atomic<int> CAudioEventReserve::available{0};
std::atomic<int> CAudioEventReserve::stocked{0};

void* CAudioEventReserve::take() noexcept
{
    void* block = blocks.pop();
    if (block)
        available.fetch_sub(1, std::memory_order_relaxed);
    return block;
}

void CAudioEventReserve::giveBack(void* block) noexcept
{
    if (!block)
        return;
    available.fetch_add(1, std::memory_order_relaxed);
    blocks.push(block);
}

void CAudioEventReserve::topUp(int count)
{
    // Pool blocks stay mapped for the life of the process, as the list needs.
    // Two threads topping up at once may add a few more than asked.
    for (;;) {
        const int missing = count - available.load(std::memory_order_relaxed);
        if (missing <= 0)
            return;
        // Linked as if given back one by one, then queued with one swap.
        void* last = CZiqMemAllocator::allocmem(sizeof(CAudioEvent));
        void* first = last;
        for (int i = 1; i < missing; ++i) {
            void* block = CZiqMemAllocator::allocmem(sizeof(CAudioEvent));
            CPlatLifo::link(block, first);
            first = block;
        }
        stocked.fetch_add(missing, std::memory_order_relaxed);
        available.fetch_add(missing, std::memory_order_relaxed);
        blocks.pushChain(first, last);
    }
}

} // namespace ziq
