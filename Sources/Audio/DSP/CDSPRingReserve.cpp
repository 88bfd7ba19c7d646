/*
 * Grows the slot buffer only upward, setting new slots to null blocks, and empties the stack from
 * its top, releasing each held block and nulling the slot.
 */
#include "Audio/DSP/CDSPRingReserve.h"

namespace ziq {

void CDSPRingReserve::reserveRoom(int capacity)
{
    if (slots.getSize() >= capacity)
        return;
    const int had = slots.getSize();
    slots.increaseCapacity(capacity);
    for (int i = had; i < slots.getSize(); ++i)
        slots[i] = dspblk();
}

void CDSPRingReserve::releaseAll()
{
    while (count > 0) {
        slots[--count].release();
        slots[count] = dspblk();
    }
}

} // namespace ziq
