#pragma once
// One data connection into a process's input port: the blocks a producer (or
// a container's route, or the audio core) delivers, with their latency
// delay lines.
#include <cstdint>

#include "Audio/Graph/CAudioBlock.h"
#include "Audio/Graph/CAudioProcessPortDataDelayer.h"
#include "Core/Containers/CArray.h"
#include "Core/Memory/CPtrKeeper.h"

namespace ziq {

class CAudioProcessPortData {
public:
    static constexpr int MaxBlocks = CAudioBlock::MaxBlockIds;

    // What each block's hand-over reads lies first: the counts, the flags
    // and the first entries of blockById share a cache line.
    int32_t portId = 0; // only blocks of this producer port are merged
    int32_t blockCount = 0;
    int32_t sampleCount = 0; // samples in the current block
    // False for the graph's input (the audio core's, a tool's): its samples
    // come from outside and are checked when the consumer takes them.
    bool hasProducer = false;
    // Set by a core that took the non-finite samples of every current block
    // as 0 while it copied them in: the consumer then skips its check for
    // this block once.
    bool isCheckedInput = false;
    CAudioBlock* blockById[MaxBlocks] = {}; // where the producer stores each identifier's data
    CAudioBlock blocks[MaxBlocks];          // channel and port hold the split identifier
    int32_t* changeCounter = nullptr;       // the consumer's inputChangeCount
    double sampleRate = 1.0;
    // Samples of the graph's input that were not finite and were taken as 0.
    int64_t replacedSampleCount = 0;
    CInitArray<CPtrKeeper<CAudioProcessPortDataDelayer*>, 32> delayers;

    CAudioProcessPortData() = default;
    CAudioProcessPortData(int portId_, int32_t* changeCounter_) : portId(portId_), changeCounter(changeCounter_) {}
    CAudioProcessPortData(const CAudioProcessPortData&) = delete;
    CAudioProcessPortData& operator=(const CAudioProcessPortData&) = delete;
    // Drops the delay lines and every block reference still held.
    ~CAudioProcessPortData();

    // Takes the configuration of count descriptors whose first field holds a
    // block identifier. Unchanged rate and descriptors change nothing;
    // otherwise the consumer's change counter is raised. Descriptors past
    // MaxBlocks are dropped and identifiers outside 0..31 get no blockById
    // entry. Returns the number of descriptors kept.
    int initConfig(double rate, const CAudioBlock* config, int count);

    // The descriptor the producer fills for an identifier, or null.
    CAudioBlock* getBlockById(int id) const { return id >= 0 && id < MaxBlocks ? blockById[id] : nullptr; }
    // Stores a reference the caller hands over, letting go of the one held.
    static void storeData(CAudioBlock& block, dspblk data)
    {
        dspblk old = block.data;
        block.data = data;
        old.release();
    }
    // Releases the data of the first blockCount blocks.
    void releaseData()
    {
        const int n = getKeptBlockCount();
        for (int i = 0; i < n; ++i)
            storeData(blocks[i], dspblk());
    }
    // Sets every sample of the current blocks that is not finite (NaN,
    // infinity) to 0, so none reaches a filter's or a delay line's state,
    // and adds them to replacedSampleCount; returns how many.
    int takeNonFiniteAsZero();

    int getKeptBlockCount() const { return blockCount < 0 ? 0 : (blockCount > MaxBlocks ? MaxBlocks : blockCount); }
    // Whether block b takes part in the merge: the producer port this
    // connection delivers and a channel an input port can hold.
    bool isMergedBlock(const CAudioBlock& b) const
    {
        return b.port == portId && b.channel >= 0 && b.channel < CAudioBlock::ChannelsPerPort;
    }

    static void* operator new(std::size_t bytes) { return CZiqMemAllocator::allocmem(bytes); }
    static void operator delete(void* p) { CZiqMemAllocator::freemem(p); }
};

} // namespace ziq
