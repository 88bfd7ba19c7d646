// A lane group steps its operators' loops over guarded blocks, one span a
// step wherever the step starts. A plain transcription of the block-cut
// stepping (every lane's step ends at its write and tap block ends, over
// lines without guards, the loop one sample at a time) must give the same
// bits over random block lengths, loop delays and step lengths, with blocks
// shorter than a guard, taps closer than a step and rings of one block. A
// run far from every block end takes a short way, and operators without
// guards are moved on only now and then: the runs must make the kernel calls
// of the stepping they replaced, with every operator moved on after every
// run, call for call. Lanes look spans up without moving their operators on:
// each look-up must give the operator's own span and room.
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
        return 1 + int(rng() % 255); // no guard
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

// Two like sets of operators for a group's lanes, each at rest with the same
// random loop (some lanes without one); the first set guarded where asked.
struct CQXReverbLaneGroupTwins {
    std::unique_ptr<CModQXReverbDelay[]> first, second;
    std::vector<CModQXReverbDelay*> firstOps, secondOps;
    std::vector<int> index;
};

CQXReverbLaneGroupTwins laneGroupTwins(CDSPBlockManager* manager, std::mt19937& rng, int width, int blockLength,
                                       bool firstGuarded, bool secondGuarded)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    CQXReverbLaneGroupTwins t{std::make_unique<CModQXReverbDelay[]>(size_t(width)),
                              std::make_unique<CModQXReverbDelay[]>(size_t(width)),
                              std::vector<CModQXReverbDelay*>(size_t(width), nullptr),
                              std::vector<CModQXReverbDelay*>(size_t(width), nullptr), std::vector<int>(size_t(width))};
    for (int j = 0; j < width; ++j) {
        t.index[size_t(j)] = j;
        if (j > 0 && rng() % 6 == 0)
            continue; // a lane without an operator
        const int delay = laneGroupLoopDelay(rng, blockLength);
        const double gain = 0.3 + 0.69 * unit(rng);
        const double a = 0.05 + 0.95 * unit(rng);
        const double b = 0.2 * unit(rng);
        t.firstOps[size_t(j)] = &t.first[size_t(j)];
        t.secondOps[size_t(j)] = &t.second[size_t(j)];
        for (CModQXReverbDelay* op : {t.firstOps[size_t(j)], t.secondOps[size_t(j)]}) {
            op->init(manager, blockLength, 64, false, 0, op == t.firstOps[size_t(j)] ? firstGuarded : secondGuarded);
            op->enableFeedback(delay, gain);
            op->a = a;
            op->b = b;
        }
    }
    return t;
}

// The stepping a run did before it skipped the look-ups far from block
// ends, transcribed over the group's own lanes: look up where a span ran
// out, cut the step at every room, run the kernel, move every lane on.
void laneGroupSteppedRun(CQXReverbLaneGroup& g, const CQDLAXLoopKernel& kernel, const double* mixed, int count)
{
    for (int done = 0; done < count;) {
        for (int k = 0; k < g.liveCount; ++k) {
            const int j = g.live[k];
            const bool wroteHead = g.written[j] > 0 && g.writeRoom[j] + g.written[j] > g.blockLength;
            if (g.writeRoom[j] > g.guardLength && g.tapRoom[j] > g.guardLength && !wroteHead)
                continue;
            CModQXReverbDelay* op = g.ops[j];
            op->advance(g.written[j]);
            g.written[j] = 0;
            if (g.writeRoom[j] <= g.guardLength)
                g.lanes.line[j] = op->writeSpan(g.writeRoom[j]);
            if (g.tapRoom[j] <= g.guardLength)
                g.lanes.tap[j] = op->readSpan(op->getFeedbackTap().delay, g.tapRoom[j]);
        }
        int step = count - done;
        for (int j = 0; j < g.width; ++j) {
            step = std::min({step, g.writeRoom[j], g.tapRoom[j]});
            if (g.loopDelay[j] < step && g.tapRoom[j] < g.writeRoom[j])
                step = std::min(step, g.tapRoom[j] - g.guardLength);
        }
        kernel.run(g.lanes, mixed + 2 * done, step);
        done += step;
        for (int j = 0; j < g.width; ++j) {
            const int32_t s = step & g.liveMask[j];
            g.lanes.line[j] += s;
            g.lanes.tap[j] += s;
            g.writeRoom[j] -= s;
            g.tapRoom[j] -= s;
            g.written[j] += s;
        }
    }
}

// A kernel that logs every call's length and hands it on.
const CQDLAXLoopKernel* laneGroupLoggedKernel = nullptr;
std::vector<int>* laneGroupCallLog = nullptr;

void laneGroupLoggedRun(CQDLAXLoopLanes& lanes, const double* mix, int count)
{
    laneGroupCallLog->push_back(count);
    laneGroupLoggedKernel->run(lanes, mix, count);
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
            CQXReverbLaneGroupTwins twins = laneGroupTwins(manager, rng, width, blockLength, true, false);
            CModQXReverbDelay* guarded = twins.first.get();
            CModQXReverbDelay* plain = twins.second.get();
            std::vector<CModQXReverbDelay*>& laneOps = twins.firstOps;
            std::vector<CModQXReverbDelay*>& plainOps = twins.secondOps;
            std::vector<int>& index = twins.index;
            for (CModQXReverbDelay* op : laneOps)
                ASSERT_TRUE(!op || op->isAtRest());
            for (CModQXReverbDelay* op : plainOps)
                ASSERT_TRUE(!op || op->isAtRest());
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
                const int count =
                    call % 7 == 0 ? CQXReverbLaneGroup::MaxRun : 1 + int(rng() % CQXReverbLaneGroup::MaxRun);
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

TEST(CQXReverbLaneGroup, RunsMakeTheKernelCallsOfTheSteppedRuns)
{
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    // The fused kernel too: where a run is cut into calls is part of its bits.
    std::vector<const CQDLAXLoopKernel*> kernels = ziqtest::unfusedLoopKernels();
    kernels.push_back(QDLAX_bestLoopKernel());
    for (const CQDLAXLoopKernel* kernel : kernels) {
        for (int trial = 0; trial < 32; ++trial) {
            std::mt19937 rng(5000 + trial);
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            const int blockLength = laneGroupBlockLength(rng);
            const bool guarded = trial % 4 == 3;
            SCOPED_TRACE(testing::Message() << kernel->name << " trial " << trial << " block " << blockLength);
            const int width = kernel->lanes;
            CQXReverbLaneGroupTwins twins = laneGroupTwins(manager, rng, width, blockLength, guarded, guarded);
            std::vector<CModQXReverbDelay*>& fastOps = twins.firstOps;
            std::vector<CModQXReverbDelay*>& steppedOps = twins.secondOps;
            std::vector<int>& index = twins.index;
            std::vector<double> scratch(2 * CQXReverbLaneGroup::MaxRun);
            auto fastGroup = std::make_unique<CQXReverbLaneGroup>();
            auto steppedGroup = std::make_unique<CQXReverbLaneGroup>();
            fastGroup->assign(fastOps.data(), index.data(), width, scratch.data());
            steppedGroup->assign(steppedOps.data(), index.data(), width, scratch.data() + CQXReverbLaneGroup::MaxRun);
            CQDLAXLoopKernel logged = *kernel;
            logged.run = laneGroupLoggedRun;
            laneGroupLoggedKernel = kernel;
            std::vector<int> fastCalls, steppedCalls;
            int shortRuns = 0;
            std::vector<double> mixed(2 * CQXReverbLaneGroup::MaxRun);
            for (int call = 0; call < 300; ++call) {
                // Short runs mostly, as small host blocks give.
                const int count = call % 5 == 0 ? 1 + int(rng() % CQXReverbLaneGroup::MaxRun) : 1 + int(rng() % 64);
                for (int i = 0; i < 2 * count; ++i)
                    mixed[size_t(i)] = 2.0 * unit(rng) - 1.0;
                shortRuns += count <= fastGroup->clearRun;
                laneGroupCallLog = &fastCalls;
                fastGroup->run(logged, mixed.data(), count);
                laneGroupCallLog = &steppedCalls;
                laneGroupSteppedRun(*steppedGroup, logged, mixed.data(), count);
                steppedGroup->finish();
                // Without guards, sometimes several runs before the
                // operators are moved on, or one moved on alone.
                const bool finished = guarded || call % 3 == 0;
                if (finished)
                    fastGroup->finish();
                else if (call % 3 == 2)
                    fastGroup->settle(fastGroup->live[rng() % unsigned(fastGroup->liveCount)]);
                ASSERT_EQ(fastCalls, steppedCalls) << "call " << call;
                for (int j = 0; j < width; ++j) {
                    if (!fastOps[size_t(j)])
                        continue;
                    if (finished) {
                        ASSERT_EQ(fastOps[size_t(j)]->getWriteCounter(), steppedOps[size_t(j)]->getWriteCounter());
                    }
                    ASSERT_EQ(
                        std::memcmp(&fastGroup->lanes.lowPass[j], &steppedGroup->lanes.lowPass[j], sizeof(double)), 0);
                    ASSERT_EQ(
                        std::memcmp(&fastGroup->lanes.highPass[j], &steppedGroup->lanes.highPass[j], sizeof(double)),
                        0);
                    ASSERT_EQ(fastGroup->writeRoom[j], steppedGroup->writeRoom[j]);
                    ASSERT_EQ(fastGroup->tapRoom[j], steppedGroup->tapRoom[j]);
                }
            }
            fastGroup->finish();
            steppedGroup->finish();
            for (int j = 0; j < width; ++j) {
                CModQXReverbDelay* x = fastOps[size_t(j)];
                CModQXReverbDelay* y = steppedOps[size_t(j)];
                if (!x)
                    continue;
                const int ring = x->getBlockCount() * blockLength;
                for (int d = 1; d <= ring; ++d) {
                    int room = 0;
                    const double got = *x->readSpan(d, room);
                    const double want = *y->readSpan(d, room);
                    ASSERT_EQ(std::memcmp(&got, &want, sizeof(double)), 0) << "lane " << j << " delay " << d;
                }
            }
            // Without guards the short way was taken.
            if (!guarded && blockLength >= 256) {
                EXPECT_GT(shortRuns, 0);
            }
        }
    }
}

// Lanes look their spans up from a copy of the write counter and the ring,
// without moving the operator on: every look-up, the lanes' own spans and
// their rooms must be what the operator's readSpan and writeSpan give, with
// the operator behind its lane or settled, over rings whose entries fill
// while they run.
TEST(CQXReverbLaneGroup, LookUpsGiveTheOperatorsOwnSpans)
{
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    const CQDLAXLoopKernel* kernel = QDLAX_bestLoopKernel();
    int emptyFilled = 0;
    for (int trial = 0; trial < 24; ++trial) {
        std::mt19937 rng(9000 + trial);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const int blockLength = laneGroupBlockLength(rng);
        const bool guarded = trial % 4 == 3;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " block " << blockLength);
        const int width = kernel->lanes;
        CQXReverbLaneGroupTwins twins = laneGroupTwins(manager, rng, width, blockLength, guarded, guarded);
        std::vector<CModQXReverbDelay*>& ops = twins.firstOps;
        std::vector<double> scratch(CQXReverbLaneGroup::MaxRun);
        auto group = std::make_unique<CQXReverbLaneGroup>();
        group->assign(ops.data(), twins.index.data(), width, scratch.data());
        std::vector<double> mixed(2 * CQXReverbLaneGroup::MaxRun);
        for (int call = 0; call < 200; ++call) {
            const int count = call % 5 == 0 ? 1 + int(rng() % CQXReverbLaneGroup::MaxRun) : 1 + int(rng() % 64);
            for (int i = 0; i < 2 * count; ++i)
                mixed[size_t(i)] = 2.0 * unit(rng) - 1.0;
            group->run(*kernel, mixed.data(), count);
            if (guarded)
                group->finish();
            for (int k = 0; k < group->liveCount; ++k) {
                const int j = group->live[k];
                CModQXReverbDelay* op = ops[size_t(j)];
                const int ringLength = op->getBlockCount() * blockLength;
                SCOPED_TRACE(testing::Message() << "call " << call << " lane " << j);
                // Behind its lane, the operator gives the same span that much closer.
                for (int n = 0; n < 4; ++n) {
                    const int behind = group->written[j];
                    const int delay = behind + int(rng() % unsigned(ringLength - behind + 1));
                    int32_t room = 0;
                    int want = 0;
                    const bool empty =
                        !op->getBlock(((op->getWriteCounter() - delay + behind) / blockLength) % op->getBlockCount());
                    const double* got = group->readSpan(j, delay, room);
                    emptyFilled += empty;
                    ASSERT_EQ(got, op->readSpan(delay - behind, want)) << "delay " << delay;
                    ASSERT_EQ(room, want);
                }
                if (call % 3 != 0)
                    continue;
                // Settled, the lane's own spans are the operator's while they
                // have room before the guard.
                group->settle(j);
                int room = 0;
                if (group->writeRoom[j] > group->guardLength) {
                    ASSERT_EQ(group->lanes.line[j], op->writeSpan(room));
                    ASSERT_EQ(group->writeRoom[j], room);
                }
                if (group->tapRoom[j] > group->guardLength) {
                    ASSERT_EQ(group->lanes.tap[j], op->readSpan(op->getFeedbackTap().delay, room));
                    ASSERT_EQ(group->tapRoom[j], room);
                }
                const int delay = int(rng() % unsigned(ringLength + 1));
                int32_t got = 0;
                ASSERT_EQ(group->readSpan(j, delay, got), op->readSpan(delay, room)) << "delay " << delay;
                ASSERT_EQ(got, room);
            }
        }
    }
    // Entries left empty until a look-up filled them.
    EXPECT_GT(emptyFilled, 0);
}
