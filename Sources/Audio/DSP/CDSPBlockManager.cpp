#include "Audio/DSP/CDSPBlockManager.h"

#include <cstdint>

#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

namespace {

constexpr unsigned long KeptPageBytes = 4096;

} // namespace

CDSPBlockManager::~CDSPBlockManager()
{
    freeListedBlocks();
}

dspblk CDSPBlockManager::allocateUnlisted(int sampleCount)
{
    int64_t bytes = int64_t(sampleCount < 1 ? 1 : sampleCount) * 8;
    int cls = sizeClassOf(sampleCount);
    if (cls < ClassCount) {
        if (heads[cls])
            return popFree(cls);
        return makeBlock(cls, int64_t(ClassBytes) * (cls + 1));
    }
    if (heads[OverflowList]) {
        dspblk block = popFree(OverflowList);
        if (bytes <= block.getCapacity())
            return block;
        destroyBlock(block); // too small: made anew at the size asked for
    }
    return makeBlock(OverflowList, bytes);
}

dspblk CDSPBlockManager::makeBlock(int sizeClass, int64_t capacity)
{
    // The capacity is stored as 32 bits; beyond that the pools could not
    // serve the request anyway.
    if (capacity > INT32_MAX - dspblk::HeaderBytes)
        CMemoryBlockPoolAllocator::allocationFailed(static_cast<unsigned long>(capacity));
    // Blocks are made and freed again and again at the same few sizes: kept
    // blocks, whose memory stays in the pools' arena, paged in once.
    unsigned long bytes = static_cast<unsigned long>(capacity + dspblk::HeaderBytes);
    // Kept blocks lie one after the other in the arena: at a size of whole
    // pages every one would start at the same place within its page, and
    // loops that run many rings side by side, all at the same position in
    // their blocks, would meet in the same cache sets. One step more
    // staggers them.
    const unsigned long step = CMemoryBlockPoolAllocator::KeptStep;
    const unsigned long kept = (bytes + CMemoryBlockPoolAllocator::LargeBlockOverhead + step - 1) / step * step;
    if (bytes > CMemoryBlockPoolAllocator::MaxPooledSize && kept % KeptPageBytes == 0)
        bytes += step;
    bool fresh = false;
    void* raw = CMemoryBlockPoolAllocator::allocKept(bytes, &fresh);
    // Pool memory is 16-byte aligned, so the first sample is too.
    dspblk block(reinterpret_cast<double*>(static_cast<char*>(raw) + dspblk::HeaderBytes));
    dspblk::CHeader* h = block.header();
    h->rawAllocation = raw;
    h->manager = this;
    h->sizeClass = sizeClass;
    h->capacity = static_cast<int32_t>(capacity);
    h->zeroed = fresh ? 1 : 0;
    h->refCount = 1;
    madeBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void CDSPBlockManager::destroyBlock(dspblk block)
{
    CMemoryBlockPoolAllocator::freemem(block.header()->rawAllocation);
}

void CDSPBlockManager::stockBlocks(int sampleCount, int count)
{
    for (int i = 0; i < count; ++i)
        pushFree(makeBlockFor(sampleCount));
}

dspblk CDSPBlockManager::makeBlockFor(int sampleCount)
{
    const int cls = sizeClassOf(sampleCount);
    if (cls < ClassCount)
        return makeBlock(cls, int64_t(ClassBytes) * (cls + 1));
    return makeBlock(OverflowList, int64_t(sampleCount < 1 ? 1 : sampleCount) * 8);
}

void CDSPBlockManager::freeListedBlocks()
{
    for (int list = 0; list < ListCount; ++list) {
        while (heads[list])
            destroyBlock(popFree(list));
    }
}

void CDSPBlockManager::freeListedBlocks(int sampleCount)
{
    const int list = sizeClassOf(sampleCount);
    while (heads[list])
        destroyBlock(popFree(list));
}

void* CDSPBlockManager::operator new(std::size_t bytes)
{
    return CMemoryBlockPoolAllocator::allocmem(bytes);
}

void CDSPBlockManager::operator delete(void* p)
{
    CMemoryBlockPoolAllocator::freemem(p);
}

} // namespace ziq
