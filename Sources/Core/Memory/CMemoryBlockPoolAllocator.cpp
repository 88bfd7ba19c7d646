#include "Core/Memory/CMemoryBlockPoolAllocator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Core/App/CStaticInit.h"

namespace ziq {

#define ZIQ_POOL1(c) CMemoryBlockPool(c)
#define ZIQ_POOL4(c) ZIQ_POOL1(c), ZIQ_POOL1(c + 1), ZIQ_POOL1(c + 2), ZIQ_POOL1(c + 3)
#define ZIQ_POOL16(c) ZIQ_POOL4(c), ZIQ_POOL4(c + 4), ZIQ_POOL4(c + 8), ZIQ_POOL4(c + 12)
#define ZIQ_POOL64(c) ZIQ_POOL16(c), ZIQ_POOL16(c + 16), ZIQ_POOL16(c + 32), ZIQ_POOL16(c + 48)

// Constant initialisation: ready before any static constructor allocates.
// The compiler rejects a list that is one record short or long.
constinit CMemoryBlockPool CMemoryBlockPoolAllocator::Pools[NumClasses] = {
    ZIQ_POOL64(0),  ZIQ_POOL64(64), ZIQ_POOL64(128), ZIQ_POOL16(192), ZIQ_POOL16(208), ZIQ_POOL16(224),
    ZIQ_POOL4(240), ZIQ_POOL4(244), ZIQ_POOL4(248),  ZIQ_POOL1(252),  ZIQ_POOL1(253),  ZIQ_POOL1(254),
};

constinit CPlatLifo CMemoryBlockPoolAllocator::KeptLists[KeptListCount];
constinit CPlatPageArena CMemoryBlockPoolAllocator::Arena;

#undef ZIQ_POOL1
#undef ZIQ_POOL4
#undef ZIQ_POOL16
#undef ZIQ_POOL64

namespace {

// Kept lists below this one have had blocks; releasePools empties only
// those, so that it writes none of the pages of lists never used.
constinit std::atomic<int> KeptListsUsed{0};

constexpr size_t ChunkHeader = 24; // chunk link + room to align block 0

inline uint8_t* alignedPast10(void* raw)
{
    uintptr_t a = (reinterpret_cast<uintptr_t>(raw) + 10 + 15) & ~uintptr_t(15);
    return reinterpret_cast<uint8_t*>(a);
}

void releaseAtUnload()
{
    CMemoryBlockPoolAllocator::releasePools();
}

// Registered before any static object that allocates is constructed, so it
// runs after every one of their destructors (exit-time routines run in
// reverse order of registration; in a shared object at its unload).
__attribute__((constructor(ZIQ_STATIC_ORDER(4)))) void registerPoolRelease()
{
    atexit(releaseAtUnload);
}

} // namespace

// The system heap could not supply memory. Nothing in the framework can go on
// without it and no caller tests for null, so say what failed and stop.
void CMemoryBlockPoolAllocator::allocationFailed(unsigned long bytes)
{
    fprintf(stderr, "ziq: out of memory: cannot allocate %lu bytes\n", bytes);
    std::abort();
}

void* CMemoryBlockPool::allocateBlocks()
{
    // Whoever holds the lock is refilling; a block freed meanwhile or queued
    // by that refill serves as well as one of our own chunk.
    while (!refillLock.tryLock()) {
        if (void* block = freeList.pop())
            return block;
        CPlatSpinLock::pause();
    }

    int32_t count = blocksInNextChunk;
    size_t bytes = size_t(count) * size_t(stride) + ChunkHeader;
#ifdef ZIQ_POOLS_USE_SYSTEM_HEAP
    void* chunk = malloc(bytes);
#else
    void* chunk = CMemoryBlockPoolAllocator::Arena.take(bytes);
#endif
    if (!chunk)
        CMemoryBlockPoolAllocator::allocationFailed(bytes);
    *static_cast<void**>(chunk) = chunkList;
    chunkList = chunk;

    uint8_t* first = alignedPast10(chunk);
    first[-1] = classNumber;
    // Queued as if pushed in increasing order, so the highest block is
    // handed out next; one swap of the list's head for the whole chunk.
    if (count > 1) {
        uint8_t* below = first + size_t(stride);
        below[-1] = classNumber;
        for (int32_t i = 2; i < count; ++i) {
            uint8_t* block = below + size_t(stride);
            block[-1] = classNumber;
            CPlatLifo::link(block, below);
            below = block;
        }
        freeList.pushChain(below, first + size_t(stride));
    }
    if (count < maxBlocksPerChunk)
        blocksInNextChunk = count * 2;

    refillLock.unlock();
    return first;
}

void CMemoryBlockPool::releaseChunks()
{
    // A class that never had a chunk has nothing to empty; leaving its
    // record unwritten spares a page fault at unload.
    if (!chunkList)
        return;
    while (void* chunk = chunkList) {
        chunkList = *static_cast<void**>(chunk);
#ifdef ZIQ_POOLS_USE_SYSTEM_HEAP
        free(chunk);
#endif
    }
    // A straggler that allocates after this gets a fresh chunk rather than
    // a block of freed memory.
    freeList.reset();
    blocksInNextChunk = 1;
}

void CMemoryBlockPoolAllocator::releasePools()
{
    for (int c = NumClasses - 1; c >= 0; --c)
        Pools[c].releaseChunks();
    const int used = KeptListsUsed.exchange(0, std::memory_order_relaxed);
    for (int i = 0; i < used; ++i)
        KeptLists[i].reset();
    Arena.releaseAll();
}

void* CMemoryBlockPoolAllocator::formatLargeBlock(void* raw, unsigned long size)
{
    uint8_t* bytes = static_cast<uint8_t*>(raw);
    for (int i = 0; i < 16; ++i)
        bytes[i] = uint8_t(i);
    uint8_t* p = alignedPast10(raw);
    uint64_t stored = size;
    memcpy(p - 9, &stored, sizeof(stored));
    p[-1] = LargeBlockMark;
    return p;
}

void* CMemoryBlockPoolAllocator::largeBlockStart(void const* p)
{
    uint8_t const* b = static_cast<uint8_t const*>(p);
    return const_cast<uint8_t*>(b - 10 - b[-10]);
}

void* CMemoryBlockPoolAllocator::allocLarge(unsigned long size)
{
    if (size > ~0ul - LargeBlockOverhead)
        allocationFailed(size);
    void* raw = malloc(size + LargeBlockOverhead);
    if (!raw)
        allocationFailed(size + LargeBlockOverhead);
    return formatLargeBlock(raw, size);
}

void CMemoryBlockPoolAllocator::freeLarge(void* p)
{
    uint64_t stored;
    memcpy(&stored, static_cast<uint8_t const*>(p) - 9, sizeof(stored));
    if (stored & KeptMark)
        freeKept(p);
    else
        free(largeBlockStart(p));
}

void* CMemoryBlockPoolAllocator::allocmem(unsigned long size)
{
#ifdef ZIQ_POOLS_USE_SYSTEM_HEAP
    // Every block on its own system allocation, so the sanitizers see it.
    return allocLarge(size);
#else
    int cls = sizeClass(size);
    if (cls < 0)
        return allocLarge(size);
    CMemoryBlockPool& pool = Pools[cls];
    if (void* block = pool.freeList.pop())
        return block;
    return pool.allocateBlocks();
#endif
}

void* CMemoryBlockPoolAllocator::allocKept(unsigned long size, bool* fresh)
{
    if (fresh)
        *fresh = false;
#ifdef ZIQ_POOLS_USE_SYSTEM_HEAP
    return allocmem(size);
#else
    if (size <= MaxPooledSize || size > MaxKeptSize)
        return allocmem(size);
    const int list = keptListOf(size);
    void* raw = KeptLists[list].pop();
    if (!raw) {
        const unsigned long bytes = (unsigned long)(list + 1) * KeptStep;
        raw = Arena.take(bytes);
        if (!raw)
            allocationFailed(bytes);
        if (fresh)
            *fresh = true;
        // Every block of a list first comes from here.
        int used = KeptListsUsed.load(std::memory_order_relaxed);
        while (used <= list && !KeptListsUsed.compare_exchange_weak(used, list + 1, std::memory_order_relaxed)) {
        }
    }
    uint8_t* p = static_cast<uint8_t*>(formatLargeBlock(raw, size));
    const uint64_t stored = uint64_t(size) | KeptMark;
    memcpy(p - 9, &stored, sizeof(stored));
    return p;
#endif
}

unsigned long CMemoryBlockPoolAllocator::blockCapacity(void const* p)
{
    uint8_t const* b = static_cast<uint8_t const*>(p);
    if (b[-1] != LargeBlockMark)
        return (unsigned long)(b[-1] + 1) * 16;
    uint64_t stored;
    memcpy(&stored, b - 9, sizeof(stored));
    return stored & ~KeptMark;
}

void* CMemoryBlockPoolAllocator::reallocmem(void* p, unsigned long size)
{
    if (!p)
        return allocmem(size);
    void* block = allocmem(size);
    unsigned long old = blockCapacity(p);
    memcpy(block, p, old < size ? old : size);
    freemem_inner(p);
    return block;
}

} // namespace ziq
