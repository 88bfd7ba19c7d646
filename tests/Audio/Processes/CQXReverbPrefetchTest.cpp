// The networks of a process publish their rings' bytes into one count, and
// ask for their taps only while the count reaches the threshold; the pieces
// they ask for are the spans the line itself reads.
#include "Audio/Processes/CQXReverbPrefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "Audio/DSP/CQDLAXContext.h"

using namespace ziq;

namespace {

constexpr int64_t CQXReverbPrefetchMB = int64_t(1) << 20;

} // namespace

TEST(CQXReverbPrefetch, PaysOnceTheNetworksTogetherReachTheThreshold)
{
    const int64_t threshold = CQXReverbPrefetch::ThresholdBytes;
    std::atomic<int64_t> count{0};
    auto first = std::make_unique<CQXReverbPrefetch>(count);
    auto second = std::make_unique<CQXReverbPrefetch>(count);
    // Each step: which network publishes what, the count after it and
    // whether that network then asks.
    struct Step {
        CQXReverbPrefetch* network;
        int64_t bytes;
        int64_t total;
        bool pays;
    };
    const Step steps[] = {
        {first.get(), 3 * CQXReverbPrefetchMB, 3 * CQXReverbPrefetchMB, false}, // a lone instance
        {first.get(), 3 * CQXReverbPrefetchMB, 3 * CQXReverbPrefetchMB, false}, // unchanged: counted once
        {second.get(), threshold - 3 * CQXReverbPrefetchMB - 1, threshold - 1, false},
        {second.get(), threshold - 3 * CQXReverbPrefetchMB, threshold, true}, // grown: the difference
        {first.get(), 3 * CQXReverbPrefetchMB, threshold, true},              // asks on the other's rings
        {first.get(), 0, threshold - 3 * CQXReverbPrefetchMB, false},         // a network with no rings
        {first.get(), threshold, 2 * threshold - 3 * CQXReverbPrefetchMB, true},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.network->publish(step.bytes), step.pays) << step.bytes;
        EXPECT_EQ(count.load(), step.total) << step.bytes;
        EXPECT_EQ(step.network->getPublished(), step.bytes);
    }
    // A network that goes takes its bytes with it.
    first.reset();
    EXPECT_EQ(count.load(), threshold - 3 * CQXReverbPrefetchMB);
    EXPECT_FALSE(second->publish(second->getPublished()));
    second.reset();
    EXPECT_EQ(count.load(), 0);
}

TEST(CQXReverbPrefetch, PublishesTheBytesOfTheOperatorsRings)
{
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    CStructArray<CModQXReverbDelay, 32> ops;
    ops.setItemCount(3);
    const int loopDelay[] = {3000, 5000, 9000};
    int64_t samples = 0;
    for (int i = 0; i < 3; ++i) {
        ops[i].init(manager, 2177, 441, false, 0, i == 2);
        ops[i].enableFeedback(loopDelay[i], 0.5);
        if (i < 2)
            samples += int64_t(ops[i].getBlockCount()) * ops[i].getBlockSamples();
    }
    std::atomic<int64_t> count{0};
    {
        CQXReverbPrefetch prefetch(count);
        // The operators in use only.
        prefetch.beforeBlock(ops, 2, 128);
        EXPECT_EQ(prefetch.getPublished(), samples * 8);
        EXPECT_EQ(count.load(), samples * 8);
        // A ring that grows under the same operators is counted within
        // RecountBlocks blocks.
        ops[0].setBlockCount(ops[0].getBlockCount() + 1);
        for (int b = 1; b < CQXReverbPrefetch::RecountBlocks; ++b)
            prefetch.beforeBlock(ops, 2, 128);
        EXPECT_EQ(prefetch.getPublished(), samples * 8);
        prefetch.beforeBlock(ops, 2, 128);
        EXPECT_EQ(prefetch.getPublished(), (samples + ops[0].getBlockSamples()) * 8);
        // Blocks that cannot have changed a ring count once, then no more;
        // the first such block after one that may have counts again.
        const int64_t grown = prefetch.getPublished();
        prefetch.countRings(ops, 2, true);
        ops[0].setBlockCount(ops[0].getBlockCount() + 1);
        for (int b = 0; b < 2 * CQXReverbPrefetch::RecountBlocks; ++b)
            prefetch.countRings(ops, 2, true);
        EXPECT_EQ(prefetch.getPublished(), grown);
        prefetch.countRings(ops, 2, false);
        EXPECT_EQ(prefetch.getPublished(), grown);
        prefetch.countRings(ops, 2, true);
        EXPECT_EQ(prefetch.getPublished(), grown + ops[0].getBlockSamples() * 8);
        prefetch.beforeBlock(ops, 0, 128);
        EXPECT_EQ(count.load(), 0);
        // Past the threshold the taps are asked for, whatever their blocks.
        count = CQXReverbPrefetch::ThresholdBytes;
        prefetch.beforeBlock(ops, 3, 128);
        prefetch.beforeBlock(ops, 3, 4096);
    }
    EXPECT_EQ(count.load(), CQXReverbPrefetch::ThresholdBytes);
}

// Random block lengths (below the guard's and above, guarded or not),
// delays and write positions: each piece starts where the line's own span
// for that sample starts, and runs to the span's end or the stream's.
TEST(CQXReverbPrefetch, PiecesAreTheSpansTheLineReads)
{
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    std::mt19937 rng(41);
    std::vector<double> in(CQXReverbPrefetch::MaxSamples, 0.25), out(CQXReverbPrefetch::MaxSamples);
    for (int trial = 0; trial < 200; ++trial) {
        const int blockLength = trial % 4 == 0 ? 1 + int(rng() % 40) : 200 + int(rng() % 3000);
        const bool guarded = rng() % 2 == 0;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " block " << blockLength << " guarded " << guarded);
        CModQXReverbDelay op;
        op.init(manager, blockLength, 64, false, 0, guarded);
        op.enableFeedback(1 + int(rng() % (3 * blockLength + 600)), 0.5);
        const int entries = op.getBlockCount();
        const int ringSamples = entries * blockLength;
        // Nothing written yet: no block to ask for.
        CQXReverbPrefetch::CPiece pieces[CQXReverbPrefetch::MaxPieces];
        EXPECT_EQ(CQXReverbPrefetch::streamPieces(op, op.getFeedbackTap().delay, 64, pieces), 0);
        // Every entry written, then a random way round the ring.
        for (int done = 0, target = ringSamples + int(rng() % (2 * ringSamples)); done < target;) {
            const int step = std::min(target - done, 1 + int(rng() % CQXReverbPrefetch::MaxSamples));
            op.process(in.data(), out.data(), step);
            done += step;
        }
        for (int query = 0; query < 8; ++query) {
            const int delay = query == 0 ? 0 : int(rng() % uint32_t(ringSamples + 1));
            const int n = 1 + int(rng() % CQXReverbPrefetch::MaxSamples);
            const int count = CQXReverbPrefetch::streamPieces(op, delay, n, pieces);
            int done = 0;
            int k = 0;
            for (; done < n && k < CQXReverbPrefetch::MaxPieces; ++k) {
                int room = 0;
                const double* span = delay - done == 0 ? op.writeSpan(room) : op.readSpan(delay - done, room);
                ASSERT_LT(k, count) << "delay " << delay << " n " << n;
                EXPECT_EQ(pieces[k].data, span) << "delay " << delay << " piece " << k;
                EXPECT_EQ(pieces[k].count, std::min(room, n - done)) << "delay " << delay << " piece " << k;
                done += pieces[k].count;
            }
            EXPECT_EQ(count, k);
            // Only blocks shorter than 32 samples leave a stream's end out.
            if (blockLength >= 32) {
                EXPECT_EQ(done, n);
            }
        }
    }
}

// Kept lanes run ahead of their operators: the pieces asked for from a lane
// are those the operator gives once the lane settled it, wherever the lane's
// tap stands in its block (room left, none, within the guard).
TEST(CQXReverbPrefetch, LanePiecesAreTheSettledOperatorsPieces)
{
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    const CQDLAXLoopKernel* kernel = QDLAX_bestLoopKernel();
    const int width = kernel->lanes;
    std::vector<double> scratch(CQXReverbLaneGroup::MaxRun);
    std::vector<double> mixed(2 * CQXReverbLaneGroup::MaxRun, 0.125);
    int compared = 0;
    for (int trial = 0; trial < 16; ++trial) {
        std::mt19937 rng(700 + trial);
        const bool guarded = trial % 4 == 3;
        const int blockLength = trial % 5 == 4 ? 40 + int(rng() % 60) : 200 + int(rng() % 2500);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " block " << blockLength << " guarded " << guarded);
        auto ops = std::make_unique<CModQXReverbDelay[]>(size_t(width));
        std::vector<CModQXReverbDelay*> laneOps(static_cast<size_t>(width));
        std::vector<int> laneIndex(static_cast<size_t>(width));
        for (int j = 0; j < width; ++j) {
            laneIndex[size_t(j)] = j;
            if (j > 0 && rng() % 5 == 0)
                continue; // a lane without an operator
            laneOps[size_t(j)] = &ops[size_t(j)];
            ops[size_t(j)].init(manager, blockLength, 64, false, 0, guarded);
            ops[size_t(j)].enableFeedback(1 + int(rng() % unsigned(3 * blockLength + 600)), 0.5);
        }
        auto group = std::make_unique<CQXReverbLaneGroup>();
        group->assign(laneOps.data(), laneIndex.data(), width, scratch.data());
        CQXReverbPrefetch::CPiece fromLane[CQXReverbPrefetch::MaxPieces];
        CQXReverbPrefetch::CPiece fromOp[CQXReverbPrefetch::MaxPieces];
        for (int call = 0; call < 300; ++call) {
            group->run(*kernel, mixed.data(), 1 + int(rng() % CQXReverbLaneGroup::MaxRun));
            if (guarded)
                group->finish();
            for (int k = 0; k < group->liveCount; ++k) {
                const int j = group->live[k];
                const int n = 1 + int(rng() % CQXReverbPrefetch::MaxSamples);
                const int got = CQXReverbPrefetch::lanePieces(*group, j, n, fromLane);
                // The operators stay behind while nothing settles them.
                if (call % 4 != 0)
                    continue;
                group->settle(j);
                const int want = CQXReverbPrefetch::streamPieces(*laneOps[size_t(j)], group->loopDelay[j], n, fromOp);
                SCOPED_TRACE(testing::Message() << "call " << call << " lane " << j << " n " << n);
                ASSERT_EQ(got, want);
                for (int p = 0; p < got; ++p) {
                    ASSERT_EQ(fromLane[p].data, fromOp[p].data) << "piece " << p;
                    ASSERT_EQ(fromLane[p].count, fromOp[p].count) << "piece " << p;
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 1000);
}
