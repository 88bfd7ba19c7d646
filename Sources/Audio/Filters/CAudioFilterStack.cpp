/*
 * Holds the stages of one band design in items that outlive a clear: addItem reuses the next kept
 * item before it makes a new one, and every item comes from, and goes back to, the block pool
 * allocator.
 */
#include "Audio/Filters/CAudioFilterStack.h"

#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

void CAudioFilterStackItem::collectCoeffs(double* out) const
{
    int n = 0;
    for (int i = 0; i < numerator.getItemCount(); ++i)
        out[n++] = numerator[i];
    for (int i = 0; i < denominator.getItemCount(); ++i)
        out[n++] = denominator[i];
}

void* CAudioFilterStackItem::operator new(std::size_t bytes)
{
    return CMemoryBlockPoolAllocator::allocmem(bytes);
}

void CAudioFilterStackItem::operator delete(void* p)
{
    CMemoryBlockPoolAllocator::freemem(p);
}

CAudioFilterStack::~CAudioFilterStack()
{
    for (int i = items.getItemCount() - 1; i >= 0; --i)
        delete items[i];
    items.clear();
}

CAudioFilterStackItem& CAudioFilterStack::addItem()
{
    if (used == items.getItemCount())
        items.add(new CAudioFilterStackItem());
    // Each item handed out is reset here, so nothing of a former design leaks into the new one.
    CAudioFilterStackItem& item = *items[used++];
    item.descr = nullptr;
    item.numerator.setItemCount(0);
    item.denominator.setItemCount(0);
    return item;
}

} // namespace ziq
