#include "Audio/Params/CAudioEventReserve.h"

#include "Audio/Params/CAudioEvent.h"
#include "Core/CMemoryBlockPoolAllocator.h"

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
    while (available.load(std::memory_order_relaxed) < count) {
        stocked.fetch_add(1, std::memory_order_relaxed);
        giveBack(CZiqMemAllocator::allocmem(sizeof(CAudioEvent)));
    }
}

} // namespace ziq
