#pragma once
// Process-wide block-pool allocator: 255 size classes of 16..4080 bytes with
// lock-free free lists; larger requests go to the system heap with a header,
// or, asked for as kept blocks, to lists of their own.
//
// Pooled block p: the byte at p-1 is its class (0..254). Large block p: the
// byte at p-1 is 255, p-9..p-2 hold the request size (its top bit set for a
// kept block), and p-10 holds its own distance (0..15) from the start of the
// system block. Pooled and kept memory comes from one page arena, in huge
// pages where the system has them, and goes back to the system only at
// unload.
#include <cstddef>
#include <cstdint>

#include "Platform/CPlatLifo.h"
#include "Platform/CPlatPageArena.h"
#include "Platform/CPlatSpinLock.h"

namespace ziq {

// One size class. Constant-initialised, so the table is usable before any
// static constructor of the module runs. Each record has a cache line of its
// own: threads busy in neighbouring classes do not fight over one line.
class alignas(64) CMemoryBlockPool {
public:
    explicit constexpr CMemoryBlockPool(uint8_t cls) noexcept
        : maxBlocksPerChunk((cls + 2) * 16 < 2048 ? 128 : 64), stride((cls + 2) * 16), classNumber(cls)
    {
    }
    CMemoryBlockPool(CMemoryBlockPool const&) = delete;
    CMemoryBlockPool& operator=(CMemoryBlockPool const&) = delete;

    CPlatSpinLock refillLock;
    int32_t maxBlocksPerChunk;
    int32_t stride; // user size + 16 bytes of header room
    uint8_t classNumber;
    CPlatLifo freeList;            // link in a free block's first 8 bytes
    int32_t blocksInNextChunk = 1; // 1, 2, 4 ... up to maxBlocksPerChunk
    void* chunkList = nullptr;     // newest chunk; each links to the one before

    // Takes a new chunk from the arena, queues all its blocks but the first,
    // returns that one. Callers that lose the refill lock take a block from
    // the list. Every block is written here, so that none is first touched
    // by the thread that takes it.
    void* allocateBlocks();

    // Empties the record. Its chunks go back to the system with the arena
    // (releasePools), or at once when every block is on the system heap.
    void releaseChunks();
};

static_assert(sizeof(CMemoryBlockPool) == 64);

class CMemoryBlockPoolAllocator {
public:
    static constexpr int NumClasses = 255;
    static constexpr unsigned long MaxPooledSize = 4080;
    static constexpr uint8_t LargeBlockMark = 255;
    static constexpr unsigned long LargeBlockOverhead = 25;

    static CMemoryBlockPool Pools[NumClasses];

    // Kept blocks: one list for each 512-byte step of the system block's
    // size, up to 512 KB.
    static constexpr unsigned long KeptStep = 512;
    static constexpr int KeptListCount = 1024;
    static constexpr unsigned long MaxKeptSize = KeptStep * KeptListCount - LargeBlockOverhead;
    static constexpr uint64_t KeptMark = uint64_t(1) << 63;
    static CPlatLifo KeptLists[KeptListCount];
    // Where the chunks and kept blocks come from.
    static CPlatPageArena Arena;

    // Never null; size 0 gives a 16-byte block. A failed system allocation
    // ends the process (see allocationFailed).
    static void* allocmem(unsigned long size);
    // Always a new block; copies min(old capacity, size) bytes and frees p.
    static void* reallocmem(void* p, unsigned long size);
    // For blocks made and freed again and again at a few sizes (sample
    // blocks): as allocmem up to MaxPooledSize; above it, up to MaxKeptSize,
    // a block of the kept list of its size, taken from the arena when the
    // list is empty, that freemem puts back on that list and never hands to
    // the system; larger ones as allocmem. fresh, when given, tells whether
    // the block came new from the arena: past its header it reads as zero.
    static void* allocKept(unsigned long size, bool* fresh = nullptr);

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

    // Size class of a request, or -1 for a large one.
    static constexpr int sizeClass(unsigned long size)
    {
        return size > MaxPooledSize ? -1 : size == 0 ? 0 : int((size + 15) >> 4) - 1;
    }

    // Usable bytes of a block: the class's full size, or the stored request size.
    static unsigned long blockCapacity(void const* p);

    // Writes a large-block header into a system block of size + 25 bytes at
    // `raw` and returns the user address; largeBlockStart inverts it.
    static void* formatLargeBlock(void* raw, unsigned long size);
    static void* largeBlockStart(void const* p);

    // Releases the chunks of every class; runs at unload after all other
    // static destructors of the module.
    static void releasePools();

    [[noreturn]] static void allocationFailed(unsigned long bytes);

private:
    static void* allocLarge(unsigned long size);
    static void freeLarge(void* p);
    // Puts a kept block back on its list.
    static void freeKept(void* p);
    static int keptListOf(unsigned long size) { return int((size + LargeBlockOverhead + KeptStep - 1) / KeptStep) - 1; }
};

// Allocator policy of every container and string.
struct CZiqMemAllocator {
    static void* allocmem(unsigned long size) { return CMemoryBlockPoolAllocator::allocmem(size); }
    static void* reallocmem(void* p, unsigned long size) { return CMemoryBlockPoolAllocator::reallocmem(p, size); }
    static void freemem(void* p) { CMemoryBlockPoolAllocator::freemem(p); }
};

// Blocks above the pooled sizes from the kept lists (allocKept): stores that
// every instance fills to the same sizes take them from the arena's pages,
// already paged in, and hand them to the next instance.
struct CZiqKeptMemAllocator {
    static void* allocmem(unsigned long size) { return CMemoryBlockPoolAllocator::allocKept(size); }
    static void freemem(void* p) { CMemoryBlockPoolAllocator::freemem(p); }
};

} // namespace ziq
