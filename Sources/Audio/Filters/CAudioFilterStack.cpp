#include "Audio/Filters/CAudioFilterStack.h"

#include "Core/CMemoryBlockPoolAllocator.h"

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

CAudioFilterStackItem& CAudioFilterStack::addItem()
{
    auto* item = new CAudioFilterStackItem();
    items.add(item);
    return *item;
}

void CAudioFilterStack::clear()
{
    for (int i = items.getItemCount() - 1; i >= 0; --i)
        delete items[i];
    items.clear();
}

} // namespace ziq
