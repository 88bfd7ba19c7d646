#pragma once
// Sample blocks of 64-bit doubles and the per-instance manager that recycles
// them. Blocks go back to their manager's free lists when the last holder
// lets go; their memory returns to the pools only with the manager.
#include <atomic>
#include <cstdint>
#include <cstring>

namespace ziq {

class CDSPBlockManager;

// Handle of a block: the address of its first sample (16-byte aligned). The
// header lies just below the first sample. The sample count is not stored:
// whoever hands a block on also hands on the current length. A null handle is
// allowed wherever a block is optional; addRef and release ignore it.
class dspblk {
public:
    struct CHeader {
        void* rawAllocation;       // what the pool handed out
        CDSPBlockManager* manager; // whose free list the block returns to
        int32_t sizeClass;         // 0..63, or 64 for an overflow block
        int32_t capacity;          // usable bytes after the header
        int32_t zeroed;            // 1: new from the arena, no sample written yet
        int32_t refCount;          // 1 while the block lies on a free list
    };
    static constexpr int HeaderBytes = 48;
    static_assert(sizeof(CHeader) <= HeaderBytes);

    dspblk() = default;
    explicit dspblk(double* first) : samples(first) {}

    double* getData() const { return samples; }
    explicit operator bool() const { return samples != nullptr; }
    bool operator==(const dspblk& other) const { return samples == other.samples; }

    CHeader* header() const { return reinterpret_cast<CHeader*>(reinterpret_cast<char*>(samples) - sizeof(CHeader)); }
    int getRefCount() const { return header()->refCount; }
    int getCapacity() const { return header()->capacity; }
    int getSampleCapacity() const { return header()->capacity / 8; }
    int getSizeClass() const { return header()->sizeClass; }
    CDSPBlockManager* getManager() const { return header()->manager; }
    // The samples still read as zero: the block's memory came new from the
    // arena and nobody has said they wrote it. A block that goes back on a
    // list, or is handed on to be written, loses the mark.
    bool isZeroed() const { return header()->zeroed != 0; }
    void markWritten() const { header()->zeroed = 0; }

    void addRef() const
    {
        if (samples)
            ++header()->refCount;
    }
    // Drops one reference; the last one puts the block back on its list.
    inline void release() const;

    // Free-list link kept in the first 8 data bytes of a listed block.
    double* getLink() const
    {
        double* next;
        std::memcpy(&next, samples, sizeof next);
        return next;
    }
    void setLink(double* next) const { std::memcpy(samples, &next, sizeof next); }

private:
    double* samples = nullptr;
};

class CDSPBlockManager {
public:
    static constexpr int ClassCount = 64;
    static constexpr int OverflowList = 64;
    static constexpr int ListCount = 65;
    static constexpr int ClassBytes = 512; // each class step adds this much
    static constexpr int MaxClassSamples = ClassCount * ClassBytes / 8;

    // First block of each list, null when empty: 0..63 the size classes, 64
    // the overflow blocks. Besides them the manager only counts the blocks
    // it made.
    double* heads[ListCount] = {};

    CDSPBlockManager() = default;
    CDSPBlockManager(const CDSPBlockManager&) = delete;
    CDSPBlockManager& operator=(const CDSPBlockManager&) = delete;
    // Frees every block on the lists; blocks still held elsewhere must be
    // back before this runs.
    ~CDSPBlockManager();

    // A block for at least sampleCount samples (fewer than 1 counts as 1),
    // with one reference: the last one released of its class, else a new one.
    dspblk allocateBlock(int sampleCount)
    {
        // Inline: a graph asks for several blocks per process and block.
        const int cls = sizeClassOf(sampleCount);
        if (cls < ClassCount && heads[cls])
            return popFree(cls);
        return allocateUnlisted(sampleCount);
    }

    // A listed block for at least sampleCount samples, with one reference,
    // or null when none is listed: never makes one, so the audio thread may
    // ask where it must not take memory.
    dspblk takeFreeBlock(int sampleCount)
    {
        const int cls = sizeClassOf(sampleCount);
        if (!heads[cls])
            return dspblk();
        if (cls == OverflowList && int64_t(sampleCount) * 8 > dspblk(heads[cls]).getCapacity())
            return dspblk();
        return popFree(cls);
    }

    // Blocks made so far, whether listed, held or freed since.
    int64_t getMadeBlockCount() const { return madeBlocks.load(std::memory_order_relaxed); }

    // List a request of sampleCount samples is served from (64: overflow).
    static int sizeClassOf(int sampleCount)
    {
        const int64_t bytes = int64_t(sampleCount < 1 ? 1 : sampleCount) * 8;
        const int64_t cls = (bytes - 1) >> 9;
        return cls < ClassCount ? int(cls) : OverflowList;
    }

    // Puts a block whose last reference was dropped back on its list.
    void pushFree(dspblk block)
    {
        int list = block.getSizeClass();
        block.markWritten(); // whoever held it may have written it
        block.setLink(heads[list]);
        heads[list] = block.getData();
    }

    // Gives the memory of every listed block back to the pools.
    void freeListedBlocks();
    // The same for the list that serves requests of sampleCount samples.
    void freeListedBlocks(int sampleCount);

    // Lists count new blocks for sampleCount samples, so that as many more
    // can be in use at once without one being made then.
    void stockBlocks(int sampleCount, int count);

    // A new block for sampleCount samples that returns to this manager's
    // lists when released. It touches no list, so another thread may make
    // blocks while the manager's own thread uses it.
    dspblk makeBlockFor(int sampleCount);

    static void* operator new(std::size_t bytes);
    static void operator delete(void* p);

private:
    // A request whose size class has no listed block, or an overflow one.
    dspblk allocateUnlisted(int sampleCount);
    dspblk makeBlock(int sizeClass, int64_t capacity);
    dspblk popFree(int list)
    {
        dspblk block(heads[list]);
        heads[list] = block.getLink();
        return block;
    }
    static void destroyBlock(dspblk block);

    // Counted from any thread that makes blocks (makeBlockFor).
    std::atomic<int64_t> madeBlocks{0};
};

inline void dspblk::release() const
{
    if (!samples)
        return;
    CHeader* h = header();
    if (h->refCount != 1)
        --h->refCount;
    else
        h->manager->pushFree(*this);
}

// Owner of one block reference (or none); letting go releases it.
class CQDLAXBlockRef {
public:
    CQDLAXBlockRef() = default;
    // Adopts the reference the caller holds.
    explicit CQDLAXBlockRef(dspblk block) : held(block) {}
    CQDLAXBlockRef(CQDLAXBlockRef&& other) noexcept : held(other.detach()) {}
    CQDLAXBlockRef& operator=(CQDLAXBlockRef&& other) noexcept
    {
        if (&other != this)
            reset(other.detach());
        return *this;
    }
    CQDLAXBlockRef(const CQDLAXBlockRef&) = delete;
    CQDLAXBlockRef& operator=(const CQDLAXBlockRef&) = delete;
    ~CQDLAXBlockRef() { held.release(); }

    dspblk get() const { return held; }
    double* getData() const { return held.getData(); }
    explicit operator bool() const { return bool(held); }

    // Releases the held block and adopts block's reference.
    void reset(dspblk block = dspblk())
    {
        dspblk old = held;
        held = block;
        old.release();
    }
    // Hands the reference over to the caller.
    dspblk detach()
    {
        dspblk b = held;
        held = dspblk();
        return b;
    }

private:
    dspblk held;
};

} // namespace ziq
