/*
 * Sends new and delete of CCheckedObject and every subclass through the block pools.
 */
#include "Core/Memory/CCheckedObject.h"

#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

CCheckedObject::~CCheckedObject() = default;

void* CCheckedObject::operator new(std::size_t size)
{
    // Never null: a failed system allocation aborts the process instead.
    return CMemoryBlockPoolAllocator::allocmem(size);
}

void CCheckedObject::operator delete(void* p)
{
    CMemoryBlockPoolAllocator::freemem(p);
}

} // namespace ziq
