#pragma once
// Ring blocks kept for several delay lines together: a line that lets a
// block go puts it here and one that needs a block takes it from here, so
// lines share what they hold instead of each keeping its own most. The room
// is made once; pushing and popping never takes memory. One thread at a time.
#include "Audio/DSP/CDSPBlockManager.h"
#include "Core/Memory/CBuffer.h"

namespace ziq {

class CDSPRingReserve {
public:
    CDSPRingReserve() = default;
    CDSPRingReserve(const CDSPRingReserve&) = delete;
    CDSPRingReserve& operator=(const CDSPRingReserve&) = delete;
    ~CDSPRingReserve() { releaseAll(); }

    // Room for capacity blocks (takes memory; keeps the blocks held).
    void reserveRoom(int capacity);
    int getCapacity() const { return slots.getSize(); }
    int getCount() const { return count; }

    // False, and the block untaken, when the room is full.
    bool push(dspblk block)
    {
        if (count >= slots.getSize())
            return false;
        slots[count++] = block;
        return true;
    }
    // A null block when empty.
    dspblk pop() { return count > 0 ? slots[--count] : dspblk(); }
    // Hands every block back to its manager.
    void releaseAll();

private:
    CBuffer<dspblk, 16, CZiqMemAllocator> slots;
    int count = 0;
};

} // namespace ziq
