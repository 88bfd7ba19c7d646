#include "Audio/Processes/CQXReverbLaneGroup.h"

#include <algorithm>
#include <climits>

namespace ziq {

namespace {

// What lanes without an operator read.
const double CQXReverbLaneSilence[CQXReverbLaneGroup::MaxRun] = {};

} // namespace

void CQXReverbLaneGroup::assign(CModQXReverbDelay* const* laneOps, const int* index, int laneWidth, double* scratch)
{
    width = laneWidth;
    liveCount = 0;
    clearRun = 0;
    for (int j = 0; j < width; ++j) {
        CModQXReverbDelay* op = laneOps[j];
        ops[j] = op;
        // Spans are looked up when first used (room 0).
        writeRoom[j] = tapRoom[j] = 0;
        written[j] = 0;
        liveMask[j] = op ? -1 : 0;
        loopDelay[j] = INT32_MAX;
        counter[j] = 0;
        ringEntries[j] = 1;
        ring[j] = nullptr;
        if (!op) {
            writeRoom[j] = tapRoom[j] = INT32_MAX;
            // Zero coefficients keep the lane at zero.
            lanes.gain[j] = lanes.a[j] = lanes.b[j] = lanes.lowPass[j] = lanes.highPass[j] = 0.0;
            lanes.line[j] = scratch;
            lanes.tap[j] = CQXReverbLaneSilence;
            continue;
        }
        // The line's fill value never comes from the input at rest.
        op->startRun(CQXReverbLaneSilence);
        blockLength = op->getBlockLength();
        guardLength = op->getGuardLength();
        loopDelay[j] = op->getFeedbackTap().delay;
        counter[j] = op->getWriteCounter();
        ringEntries[j] = op->getBlockCount();
        ring[j] = op->getRingEntries();
        lanes.gain[j] = op->getFeedbackTap().gain;
        lanes.a[j] = op->a;
        lanes.b[j] = op->b;
        lanes.lowPass[j] = op->lowPassState;
        lanes.highPass[j] = op->highPassState;
        live[liveCount] = int8_t(j);
        opIndex[liveCount] = uint8_t(index[j]);
        ++liveCount;
    }
}

void CQXReverbLaneGroup::refresh()
{
    for (int k = 0; k < liveCount; ++k) {
        const int j = live[k];
        // Samples written at a block's start or into a guard are copied for
        // the readers before the next step.
        const bool wroteHead = written[j] > 0 && writeRoom[j] + written[j] > blockLength;
        if (writeRoom[j] > guardLength && tapRoom[j] > guardLength && !wroteHead)
            continue;
        // The operator is moved on only to write (or, over guards, for its
        // copies); the tap is looked up from the lane's own counter.
        if (writeRoom[j] <= guardLength || guardLength > 0) {
            CModQXReverbDelay* op = ops[j];
            op->advance(written[j]);
            written[j] = 0;
            counter[j] = op->getWriteCounter();
            if (writeRoom[j] <= guardLength)
                lanes.line[j] = op->writeSpan(writeRoom[j]);
        }
        if (tapRoom[j] <= guardLength)
            lanes.tap[j] = readSpan(j, loopDelay[j], tapRoom[j]);
    }
}

void CQXReverbLaneGroup::run(const CQDLAXLoopKernel& kernel, const double* mixed, int count)
{
    // Far from every block end: refresh() would find nothing to do and the
    // step would be the whole run.
    if (count <= clearRun) {
        kernel.run(lanes, mixed, count);
        moveLanes(count);
        clearRun -= count;
        return;
    }
    for (int done = 0; done < count;) {
        refresh();
        // One piece but for a tap in the block before the write position
        // and closer than the step: its guard does not hold what the step
        // writes in the next block, so the step ends at the tap's block end.
        int step = count - done;
        for (int j = 0; j < width; ++j) {
            step = std::min({step, writeRoom[j], tapRoom[j]});
            if (loopDelay[j] < step && tapRoom[j] < writeRoom[j])
                step = std::min(step, tapRoom[j] - guardLength);
        }
        kernel.run(lanes, mixed + 2 * done, step);
        done += step;
        moveLanes(step);
    }
    // Without guards no write ever began in a block's head, and no step is
    // cut short of the rooms: until a room runs out, each run is one step.
    clearRun = 0;
    if (guardLength == 0) {
        int32_t room = INT32_MAX;
        for (int j = 0; j < width; ++j)
            room = std::min({room, writeRoom[j], tapRoom[j]});
        clearRun = room;
    }
}

void CQXReverbLaneGroup::moveLanes(int step)
{
    for (int j = 0; j < width; ++j) {
        const int32_t s = step & liveMask[j];
        lanes.line[j] += s;
        lanes.tap[j] += s;
        writeRoom[j] -= s;
        tapRoom[j] -= s;
        written[j] += s;
        counter[j] += s;
    }
}

void CQXReverbLaneGroup::finish()
{
    for (int k = 0; k < liveCount; ++k) {
        const int j = live[k];
        CModQXReverbDelay* op = ops[j];
        op->advance(written[j]);
        written[j] = 0;
        op->lowPassState = lanes.lowPass[j];
        op->highPassState = lanes.highPass[j];
    }
}

} // namespace ziq
