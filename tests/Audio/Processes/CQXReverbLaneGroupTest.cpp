// A lane group steps its operators' loops over guarded blocks, one span a
// step wherever the step starts. A plain transcription of the block-cut
// stepping (every lane's step ends at its write and tap block ends, over
// lines without guards, the loop one sample at a time) must give the same
// bits over random block lengths, loop delays and step lengths, with blocks
// shorter than a guard, taps closer than a step and rings of one block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/Processes/CQXReverbLaneGroup.h"
#include "Audio/LoopKernelSupport.h"

using namespace ziq;

namespace {

// The block-cut stepping over one lane's line, as the network ran it.
void laneGroupBlockCutSteps(std::vector<CModQXReverbDelay*>& lines, const double* mixed, int count)
{
    for (int done = 0; done < count;) {
        int step = count - done;
        for (CModQXReverbDelay* op : lines) {
            if (!op)
                continue;
            int writeRoom = 0, tapRoom = 0;
            op->writeSpan(writeRoom);
            op->readSpan(op->getFeedbackTap().delay, tapRoom);
            step = std::min({step, writeRoom, tapRoom});
        }
        for (size_t j = 0; j < lines.size(); ++j) {
            CModQXReverbDelay* op = lines[j];
            if (!op)
                continue;
            int room = 0;
            double* line = op->writeSpan(room);
            const double* tap = op->readSpan(op->getFeedbackTap().delay, room);
            const double gain = op->getFeedbackTap().gain;
            double lowPass = op->lowPassState;
            double highPass = op->highPassState;
            for (int i = 0; i < step; ++i) {
                const double x = tap[i] * gain + mixed[2 * (done + i) + int(j % 2)];
                lowPass = lowPass + op->a * (x - lowPass);
                highPass = highPass + op->b * (lowPass - highPass);
                line[i] = lowPass - highPass;
            }
            op->lowPassState = lowPass;
            op->highPassState = highPass;
            op->advance(step);
        }
        done += step;
    }
}

int laneGroupBlockLength(std::mt19937& rng)
{
    switch (rng() % 5) {
    case 0:
        return 1 + int(rng() % 255);  // no guard
    case 1:
        return 250 + int(rng() % 20);
    case 2:
        return 2000;
    default:
        return 256 + int(rng() % 3000);
    }
}

int laneGroupLoopDelay(std::mt19937& rng, int blockLength)
{
    switch (rng() % 4) {
    case 0:
        return 1 + int(rng() % 300);
    case 1:
        return std::max(1, blockLength + int(rng() % 5) - 2);
    default:
        return 1 + int(rng() % (3 * blockLength + 600));
    }
}

} // namespace

TEST(CQXReverbLaneGroup, GuardedStepsGiveTheBitsOfTheBlockCutSteps)
{
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    for (const CQDLAXLoopKernel* kernel : ziqtest::unfusedLoopKernels()) {
        for (int trial = 0; trial < 24; ++trial) {
            std::mt19937 rng(1000 + trial);
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            const int blockLength = laneGroupBlockLength(rng);
            SCOPED_TRACE(testing::Message() << kernel->name << " trial " << trial << " block " << blockLength);
            const int width = kernel->lanes;
            auto guarded = std::make_unique<CModQXReverbDelay[]>(size_t(width));
            auto plain = std::make_unique<CModQXReverbDelay[]>(size_t(width));
            std::vector<CModQXReverbDelay*> laneOps(size_t(width), nullptr), plainOps(size_t(width), nullptr);
            std::vector<int> index(static_cast<size_t>(width), 0);
            for (int j = 0; j < width; ++j) {
                index[size_t(j)] = j;
                if (j > 0 && rng() % 6 == 0)
                    continue;  // a lane without an operator
                const int delay = laneGroupLoopDelay(rng, blockLength);
                const double gain = 0.3 + 0.69 * unit(rng);
                const double a = 0.05 + 0.95 * unit(rng);
                const double b = 0.2 * unit(rng);
                for (CModQXReverbDelay* op : {&guarded[size_t(j)], &plain[size_t(j)]}) {
                    op->init(manager, blockLength, 64, false, 0, op == &guarded[size_t(j)]);
                    op->enableFeedback(delay, gain);
                    op->a = a;
                    op->b = b;
                    ASSERT_TRUE(op->isAtRest());
                }
                laneOps[size_t(j)] = &guarded[size_t(j)];
                plainOps[size_t(j)] = &plain[size_t(j)];
            }
            ASSERT_EQ(guarded[0].getGuardLength(), CDSPModDelay::guardFor(blockLength));
            ASSERT_EQ(plain[0].getGuardLength(), 0);
            std::vector<double> scratch(CQXReverbLaneGroup::MaxRun);
            auto group = std::make_unique<CQXReverbLaneGroup>();
            group->assign(laneOps.data(), index.data(), width, scratch.data());
            for (CModQXReverbDelay* op : plainOps)
                if (op)
                    op->startRun(nullptr);

            std::vector<double> mixed(2 * CQXReverbLaneGroup::MaxRun);
            for (int call = 0; call < 120; ++call) {
                const int count = call % 7 == 0 ? CQXReverbLaneGroup::MaxRun
                                                : 1 + int(rng() % CQXReverbLaneGroup::MaxRun);
                for (int i = 0; i < 2 * count; ++i)
                    mixed[size_t(i)] = 2.0 * unit(rng) - 1.0;
                group->run(*kernel, mixed.data(), count);
                group->finish();
                laneGroupBlockCutSteps(plainOps, mixed.data(), count);
                for (int j = 0; j < width; ++j) {
                    CModQXReverbDelay* x = laneOps[size_t(j)];
                    CModQXReverbDelay* y = plainOps[size_t(j)];
                    if (!x)
                        continue;
                    SCOPED_TRACE(testing::Message() << "call " << call << " lane " << j);
                    ASSERT_EQ(x->getWriteCounter(), y->getWriteCounter());
                    ASSERT_EQ(std::memcmp(&x->lowPassState, &y->lowPassState, sizeof(double)), 0);
                    ASSERT_EQ(std::memcmp(&x->highPassState, &y->highPassState, sizeof(double)), 0);
                    // The whole ring now and then, else what the call wrote.
                    const int ring = x->getBlockCount() * blockLength;
                    const int back = call % 10 == 9 ? ring : count;
                    for (int d = 1; d <= back; ++d) {
                        int room = 0;
                        const double got = *x->readSpan(d, room);
                        const double want = *y->readSpan(d, room);
                        ASSERT_EQ(std::memcmp(&got, &want, sizeof(double)), 0) << "delay " << d;
                    }
                    // Every guard holds the start of the block after it.
                    const int guard = x->getGuardLength();
                    for (int e = 0; e < x->getBlockCount() && guard > 0; ++e) {
                        const dspblk block = x->getBlock(e);
                        const dspblk next = x->getBlock((e + 1) % x->getBlockCount());
                        if (!block)
                            continue;
                        for (int i = 0; i < guard; ++i) {
                            const double want = next ? next.getData()[i] : x->getFillValue();
                            ASSERT_EQ(block.getData()[blockLength + i], want) << "entry " << e << " sample " << i;
                        }
                    }
                }
            }
        }
    }
}
