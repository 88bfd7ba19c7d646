#pragma once
// Asks the memory for the reverb's feedback taps before a block runs. With
// many instances in one process the rings no longer stay in the caches from
// one of an instance's blocks to the next, and every loop's tap then starts
// far back in its ring, where nothing has read for a loop's length: asked
// for all at once before the loops run, the misses overlap. A few instances'
// rings stay in the shared cache, and there the requests only cost time, so
// every network publishes the bytes its rings hold in one count for the
// process and asks only while that count reaches a threshold. Prefetches
// change no sample. Audio thread only but for the count, which is atomic.
#include <atomic>
#include <cstdint>

#include "Audio/Processes/CModQXReverbDelay.h"
#include "Audio/Processes/CQXReverbLaneGroup.h"
#include "Core/Containers/CArray.h"

namespace ziq {

class CQXReverbPrefetch {
public:
    // Ring bytes of the process's networks from which the requests pay:
    // where measured they cost about 8 % with up to four instances of the
    // default program (2.4 MB each at 48 kHz) and gained from eight on.
    static constexpr int64_t ThresholdBytes = int64_t(16) << 20;
    // Samples of each tap asked for at most: a block's first step.
    static constexpr int MaxSamples = CDSPModDelay::MarginSampleCount;

    // A part of a stream that lies in one ring block.
    struct CPiece {
        const double* data;
        int32_t count;
    };
    // Pieces a stream is cut into at most: MaxSamples samples over blocks
    // of 32 samples or more (shorter blocks, at rates below 706 Hz, get the
    // stream's start only).
    static constexpr int MaxPieces = MaxSamples / 32 + 2;

    // The count of the whole process.
    static std::atomic<int64_t>& processRingBytes();

    // Publishes into `shared`, which must outlive this. Writes the count
    // once, so its page is in before the audio thread first publishes.
    explicit CQXReverbPrefetch(std::atomic<int64_t>& shared = processRingBytes());
    CQXReverbPrefetch(const CQXReverbPrefetch&) = delete;
    CQXReverbPrefetch& operator=(const CQXReverbPrefetch&) = delete;
    // Takes this network's bytes out of the count.
    ~CQXReverbPrefetch() { publish(0); }

    // This network now holds `bytes` of rings; whether the count with them
    // reaches the threshold.
    bool publish(int64_t bytes);
    int64_t getPublished() const { return published; }

    // Before a block of n samples over ops[0 .. count): publishes the bytes
    // of their rings and, where that pays, asks for the samples each
    // feedback tap reads in the block's first step. The rings are counted
    // again when the count of operators changes and every RecountBlocks
    // blocks, not at each: reading every operator's sizes misses the cache
    // and cost more than the rest of the call.
    static constexpr int RecountBlocks = 32;
    void beforeBlock(CStructArray<CModQXReverbDelay, 32>& ops, int count, int n)
    {
        if (countRings(ops, count))
            askTaps(ops, count, n);
    }
    // beforeBlock's count alone: publishes and says whether to ask. With
    // unchanged the rings cannot have changed since the block before (no
    // update, no operator ran on its own): one count, then none until a
    // block that may have changed them.
    bool countRings(CStructArray<CModQXReverbDelay, 32>& ops, int count, bool unchanged = false);
    // Asks for what each feedback tap of ops[0 .. count) reads in a block's
    // first step of n samples, from the operators' own places.
    static void askTaps(CStructArray<CModQXReverbDelay, 32>& ops, int count, int n);
    // The same for the operators in lane groups, from the lanes' spans and
    // counters: between blocks the operators lag their lanes by up to a ring
    // block, so their own places name samples long read, and the lanes are
    // in the cache anyway where the operators are not.
    static void askLaneTaps(const CQXReverbLaneGroup* groups, int groupCount, int n);

    // The pieces of the n samples (n <= MaxSamples) that start `delay`
    // samples back from op's write position (0: the write span), as
    // readSpan and writeSpan give them, for a delay within op's ring;
    // pieces in entries without a block are left out. Returns how many it
    // wrote. Takes nothing from the line.
    static int streamPieces(const CModQXReverbDelay& op, int delay, int n, CPiece* pieces);
    // The pieces of the n samples lane j's feedback tap reads next: what
    // streamPieces gives for the operator once the lane settled it.
    static int lanePieces(const CQXReverbLaneGroup& group, int j, int n, CPiece* pieces);

private:
    std::atomic<int64_t>& total;
    int64_t published = 0;
    int32_t countedOps = -1;
    int32_t blocksToRecount = 0;
    // Counted since the rings last may have changed.
    bool countedUnchanged = false;
};

} // namespace ziq
