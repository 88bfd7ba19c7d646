#pragma once
// Operators of the reverb at rest whose loops run side by side through a
// lane kernel, a lane each, kept from block to block while the same
// operators stay at rest: the line and tap spans with their rooms, the
// coefficients and the filter state. Where the operators' blocks carry a
// guard a lane's step is one span wherever it starts; a lane looks its place
// up again only once a span has entered its guard (without guards: once it
// has reached the block's end). Between runs the lanes hold the operators'
// filter state and how far each has written since it last moved on, until
// finish() or settle() hands them back. Audio thread only.
#include <cstdint>

#include "Audio/DSP/QDLAXLoopKernels.h"
#include "Audio/Processes/CModQXReverbDelay.h"

namespace ziq {

struct CQXReverbLaneGroup {
    static constexpr int MaxLanes = CQDLAXLoopLanes::MaxLanes;
    // Samples one run takes at most.
    static constexpr int MaxRun = CDSPModDelay::GuardSampleCount;

    CQDLAXLoopLanes lanes;
    CModQXReverbDelay* ops[MaxLanes];
    // Rooms of the spans, guard included (0: look the span up again); lanes
    // without an operator: no limit.
    int32_t writeRoom[MaxLanes];
    int32_t tapRoom[MaxLanes];
    // Samples written since the operator's write position last moved on,
    // and -1 for lanes with an operator (0 for the others), so the step's
    // bookkeeping runs over every lane without a branch.
    int32_t written[MaxLanes];
    int32_t liveMask[MaxLanes];
    // The feedback tap's delay; lanes without an operator: no limit.
    int32_t loopDelay[MaxLanes];
    // Where each lane's operator would be, moved on by what the lane wrote
    // (its write counter give or take a whole ring), and its ring: a span
    // is looked up here without touching the operator.
    int32_t counter[MaxLanes];
    int32_t ringEntries[MaxLanes];
    const dspblk* ring[MaxLanes];
    int8_t live[MaxLanes];     // lanes with an operator
    uint8_t opIndex[MaxLanes]; // their operators' numbers
    int32_t liveCount = 0;
    int32_t width = 0;
    int32_t blockLength = 1; // the operators' blocks
    int32_t guardLength = 0;
    // Samples every lane can still run before one must look its place up
    // again or cut a step, on lines without guards; 0: not known. A run no
    // longer than this is one kernel call with nothing to look up.
    int32_t clearRun = 0;

    // Puts ops[0 .. width) into the lanes (null: a lane without an
    // operator, which reads silence and writes scratch, MaxRun samples);
    // index[j] is lane j's operator number. The operators share one block
    // length and guard, and are at rest.
    void assign(CModQXReverbDelay* const* laneOps, const int* index, int laneWidth, double* scratch);
    // count (1 .. MaxRun) samples of every lane's loop, as the operator's
    // own loop would run them; mixed holds both channels interleaved.
    void run(const CQDLAXLoopKernel& kernel, const double* mixed, int count);
    // Moves every operator on by what its lane wrote and gives it back its
    // filter state, so the operators show their place.
    void finish();
    // Moves lane j's operator on by what the lane wrote, so its spans can be
    // looked up; the filter state stays in the lane.
    void settle(int j)
    {
        ops[j]->advance(written[j]);
        written[j] = 0;
    }
    // What lane j's operator's readSpan(delay, room) gives once settled
    // (delay within 0 .. the ring's length), without settling it.
    double* readSpan(int j, int delay, int32_t& room)
    {
        const auto at = CDSPModDelay::ringPosition(counter[j], delay, blockLength, ringEntries[j]);
        const dspblk block = ring[j][at.entry];
        double* data = block ? block.getData() : ops[j]->getEntryData(at.entry);
        room = blockLength + guardLength - at.offset;
        return data + at.offset;
    }

private:
    // Moves operators on where a span entered its guard or the write began
    // at a block's start, and looks up the spans that entered their guard.
    void refresh();
    // Moves every lane with an operator on by step samples.
    void moveLanes(int step);
};

} // namespace ziq
