#pragma once
// Process-wide block-pool allocator: 255 size classes of 16..4080 bytes with
// lock-free free lists; larger requests go to the system heap with a header.
#include <cstddef>
#include <cstdint>

#include "Platform/CPlatLifo.h"
#include "Platform/CPlatSpinLock.h"

namespace ziq {

class CMemoryBlockPool {
public:
    CPlatSpinLock refillLock;
    int32_t maxBlocksPerChunk = 0;
    int32_t stride = 0;
    uint8_t classNumber = 0;
    CPlatLifo freeList;
    int32_t blocksInNextChunk = 0;
    void* chunkList = nullptr;

    void* allocateBlocks();
};

class CMemoryBlockPoolAllocator {
public:
    static constexpr int NumClasses = 255;
    static constexpr unsigned long MaxPooledSize = 4080;
    static constexpr uint8_t LargeBlockMark = 255;

    static CMemoryBlockPool Pools[NumClasses];

    static void* allocmem(unsigned long size);
    static void* reallocmem(void* p, unsigned long size);

    static inline void freemem_inner(void* p)
    {
        uint8_t cls = static_cast<uint8_t*>(p)[-1];
        if (cls == LargeBlockMark)
            freeLarge(p);
        else
            Pools[cls].freeList.push(p);
    }
    static inline void freemem(void* p)
    {
        if (p)
            freemem_inner(p);
    }

    // Usable bytes of a block: the class's full size, or the stored request size.
    static unsigned long blockCapacity(void const* p);

    // Fills the table and registers the release of all chunks at unload.
    static void initPools();
    static void releasePools();

private:
    static void freeLarge(void* p);
};

// Allocator policy of every container and string.
struct CZiqMemAllocator {
    static void* allocmem(unsigned long size) { return CMemoryBlockPoolAllocator::allocmem(size); }
    static void* reallocmem(void* p, unsigned long size) { return CMemoryBlockPoolAllocator::reallocmem(p, size); }
    static void freemem(void* p) { CMemoryBlockPoolAllocator::freemem(p); }
};

} // namespace ziq
