/*
 * Wraps CMemoryBlockPoolAllocator and counts allocations and frees in static counters, so tests
 * can check that live() returns to zero. reset clears both counters.
 */
#pragma once
// Allocator policy for tests: the pool allocator, with live block counts.
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

struct CountingAllocator {
    static inline int allocs = 0;
    static inline int frees = 0;
    static void reset() { allocs = frees = 0; }
    static int live() { return allocs - frees; }

    static void* allocmem(unsigned long size)
    {
        ++allocs;
        return ziq::CMemoryBlockPoolAllocator::allocmem(size);
    }
    static void* reallocmem(void* p, unsigned long size)
    {
        // A realloc from null counts as a new allocation; resizing an existing block changes
        // neither count.
        if (!p)
            ++allocs;
        return ziq::CMemoryBlockPoolAllocator::reallocmem(p, size);
    }
    static void freemem(void* p)
    {
        // Freeing null is still passed on, but it is not counted.
        if (p)
            ++frees;
        ziq::CMemoryBlockPoolAllocator::freemem(p);
    }
};
