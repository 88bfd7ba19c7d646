// The reverb on the audio thread: the first update reserves every operator
// and ring the parameters can reach, so no later update or block takes
// memory, whatever the values.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Audio/Params/CAudioParamStorageP.h"
#include "Audio/Processes/CModQXReverb.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/Processes/CQXReverbNetwork.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Audio/ParamStorageTestSupport.h"
#include "Audio/ProcessTestSupport.h"

using namespace ziq;
using P = CQXReverbParams;
using ziqtest::AllocationCounter;

namespace {

// Host block sizes, cycled; each size class is met in the warm-up.
constexpr int BlockSizes[] = {512, 333, 64, 512, 100};

struct Harness {
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    CQXReverbNetwork net;
    std::mt19937 rng{5};
    std::uniform_real_distribution<double> signal{-0.5, 0.5};
    double peak = 0;
    bool finite = true;

    void run(int blocks)
    {
        for (int b = 0; b < blocks; ++b) {
            const int n = BlockSizes[b % 5];
            dspblk l = manager->allocateBlock(n);
            dspblk r = manager->allocateBlock(n);
            for (int i = 0; i < n; ++i) {
                l.getData()[i] = signal(rng);
                r.getData()[i] = signal(rng);
            }
            dspblk ol, orr;
            net.process(l, r, n, ol, orr);
            peak = std::max(peak, std::abs(ol.getData()[n - 1]));
            finite = finite && std::isfinite(ol.getData()[n - 1]) && std::isfinite(orr.getData()[n - 1]);
            ol.release();
            orr.release();
            r.release();
            l.release();
        }
    }
};

} // namespace

// The counter must see what it is meant to catch, or a zero proves nothing.
TEST(AllocationCounter, SeesPoolSystemAndBlockAllocations)
{
    CDSPBlockManager manager;
    AllocationCounter counter;
    void* pooled = CMemoryBlockPoolAllocator::allocmem(100);
    EXPECT_GE(counter.allocations(), 1); // and the system heap when the pools hand everything on
    dspblk block = manager.allocateBlock(3000);
    const int afterBlock = counter.allocations();
    EXPECT_GT(afterBlock, 1);
    block.release();
    dspblk again = manager.allocateBlock(3000); // from the free list
    EXPECT_EQ(counter.allocations(), afterBlock);
    again.release();
    std::vector<int>* v = new std::vector<int>(10);
    EXPECT_GT(counter.allocations(), afterBlock);
    delete v;
    CMemoryBlockPoolAllocator::freemem(pooled);
}

TEST(QXReverbAllocations, NoneAfterTheFirstUpdateOnceTheRingsAreFilled)
{
    Harness h;
    CQXReverbParams p = P::productDefaults();
    h.net.update(p, (1u << P::Count) - 1, true, 44100, h.manager);
    h.run(60); // > 10000 samples: every ring has taken its blocks

    AllocationCounter counter;
    h.run(400);
    EXPECT_EQ(counter.allocations(), 0) << "processing";

    // Parameters that move no ring boundary, each followed by audio: the
    // decay, volumes, cross-feed, the damping (a fade, then two queued
    // changes) and the width (output taps fade).
    struct Change {
        P::Index index;
        double value;
    };
    const Change changes[] = {{P::Time, 2.0},       {P::VolRamp, 0.3}, {P::MakeupGain, 1.5},
                              {P::CrossGain, 0.05}, {P::DampHi, 5000}, {P::DampHi, 9000},
                              {P::DampLo, 60},      {P::Width, 0.7},   {P::Time, 6.0}};
    for (const Change& c : changes) {
        p[c.index] = c.value;
        h.net.update(p, P::flag(c.index), false, 44100, h.manager);
        EXPECT_EQ(counter.allocations(), 0) << "update of " << int(c.index);
        h.run(c.index == P::DampHi ? 1 : 8);
        EXPECT_EQ(counter.allocations(), 0) << "processing after " << int(c.index);
    }
    h.net.clear();
    h.run(60);
    EXPECT_EQ(counter.allocations(), 0) << "clear and refill";
    EXPECT_GT(h.peak, 0.0);

    // What used to be structural: more operators, longer delays, each to
    // the end of its range and back, and values past the ranges, which are
    // held to what was reserved.
    const Change reaching[] = {{P::OpCount, 60},  {P::PreDelay, 0.150}, {P::DelayRamp, 5},  {P::Width, 1.0},
                               {P::Space, 0.150}, {P::LenRamp, 5},      {P::RampType, 1},   {P::OpCount, 3},
                               {P::OpCount, 60},  {P::PreDelay, 5.0},   {P::Space, 3.0},    {P::DelayRamp, 50},
                               {P::OpCount, 500}, {P::Time, -1.0},      {P::PreDelay, 0.01}};
    for (const Change& c : reaching) {
        p[c.index] = c.value;
        h.net.update(p, P::flag(c.index), false, 44100, h.manager);
        h.run(30);
        EXPECT_EQ(counter.allocations(), 0) << int(c.index) << " = " << c.value;
    }
    EXPECT_EQ(h.net.getOperatorCount(), 2 * CQXReverbNetwork::MaxPairCount);
    EXPECT_TRUE(h.finite);
}

// A rate's reservation covers the longest delays the ranges give, so the
// rings grow within it and no operator takes a block later; operators taken
// back into use start silent, as new ones did.
TEST(QXReverbAllocations, RingsReachTheLongestDelayAndOperatorsComeBackNew)
{
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        Harness h;
        CQXReverbParams p = P::productDefaults();
        h.net.update(p, (1u << P::Count) - 1, true, rate, h.manager);
        const int reserved = h.net.getOperator(0).getReservedBlockCount();
        const int reach = CQXReverbNetwork::ringReach(rate);
        EXPECT_GE(reach, int(std::ceil(0.150 * 5 * 1.02 * rate)));
        EXPECT_GE(reserved * h.net.getOperator(0).getBlockLength(), reach + CDSPModDelay::MarginSampleCount);
        // The ring itself is no longer than the delays ask for.
        EXPECT_LT(h.net.getOperator(0).getBlockCount(), reserved / 2);
        h.run(40);

        p[P::OpCount] = 60;
        p[P::PreDelay] = 0.150;
        p[P::DelayRamp] = 5;
        p[P::Width] = 1;
        p[P::RampType] = 1; // the first operators longest
        h.net.update(p, (1u << P::Count) - 1, false, rate, h.manager);
        int longest = 0;
        for (int i = 0; i < h.net.getOperatorCount(); ++i)
            longest = std::max(longest, h.net.getOperator(i).getOutputTap().delay);
        EXPECT_GT(longest, int(0.7 * rate));
        EXPECT_LE(longest, reach);
        h.run(40);
        for (int i = 0; i < h.net.getOperatorCount(); ++i)
            ASSERT_EQ(h.net.getOperator(i).getReservedBlockCount(), reserved) << i;
        EXPECT_GT(h.net.getOperator(0).getBlockCount() * h.net.getOperator(0).getBlockLength(), int(0.7 * rate));

        // Down to 3 pairs and up again: the operators past the sixth come
        // back as new ones, silent, filtered and with their taps set at once.
        p[P::OpCount] = 3;
        h.net.update(p, P::flag(P::OpCount), false, rate, h.manager);
        h.run(10);
        p[P::OpCount] = 40;
        h.net.update(p, P::flag(P::OpCount), false, rate, h.manager);
        for (int i = 6; i < 80; ++i) {
            CModQXReverbDelay& op = h.net.getOperator(i);
            ASSERT_TRUE(op.isCleared()) << i;
            EXPECT_TRUE(op.filterReady) << i;
            EXPECT_EQ(op.lowPassState, 0.0) << i;
            EXPECT_FALSE(op.getOutputTap().fading) << i;
            EXPECT_FALSE(op.getFeedbackTap().fading) << i;
            EXPECT_EQ(op.coefficientFadeSamplesLeft, 0) << i;
            for (int e = 0; e < op.getBlockCount(); ++e)
                ASSERT_FALSE(op.getBlock(e)) << i;
        }
    }
}

// The whole process as the graph pulls it: the input feed, the pull, the
// network and the hand-over to a downlink; a parameter change runs update()
// inside the pull.
TEST(QXReverbAllocations, NoneInTheProcessPullsAfterTheFirstUpdate)
{
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    CAudioParamStorageP storages[P::Count];
    const CQXReverbParams p = P::productDefaults();
    for (int i = 0; i < P::Count; ++i) {
        storages[i].setInfo(ziq::test::layoutOf(1, CAudioParamStorageInfo::DataReal, true, true));
        ziq::test::apply(storages[i], 0, 0, {p[i]}, true);
    }
    ziqtest::SinkProcess sink(manager);
    CModQXReverb reverb;
    reverb.blockManager = manager;
    for (int i = 0; i < P::Count; ++i)
        reverb.params[i].storage = &storages[i];
    ziqtest::Feed feed(reverb, manager);
    feed.configure(2, 0, 48000);
    ASSERT_EQ(reverb.attachDownlink(&sink, 0, 0), 0);

    std::mt19937 rng(3);
    std::uniform_real_distribution<double> signal(-0.5, 0.5);
    // Made once: resizing within the capacity takes no memory.
    std::vector<std::vector<double>> in(2, std::vector<double>(512));
    auto pull = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            const int n = BlockSizes[b % 5];
            for (auto& channel : in) {
                channel.resize(size_t(n));
                for (double& x : channel)
                    x = signal(rng);
            }
            feed.publish(in);
            reverb.process();
            sink.mainInput->dataObjs[0].releaseData();
        }
    };
    pull(60);

    // The feed's blocks come from the same free lists, so the count covers
    // them too.
    AllocationCounter counter;
    pull(400);
    EXPECT_EQ(counter.allocations(), 0) << "processing";
    storages[P::Time].groupValues[0][0] = 4.5;
    reverb.params[P::Time].changed = 1;
    reverb.hasEvents = true;
    pull(1);
    reverb.params[P::Time].changed = 0;
    pull(20);
    EXPECT_EQ(counter.allocations(), 0) << "a change of the decay";
    EXPECT_NEAR(reverb.network.getOperator(0).getFeedbackTap().gain, std::pow(0.001, 0.07 / (1.5 * 4.5)), 1e-12);
    reverb.disconnect();
}

namespace {

int listedBlocks(CDSPBlockManager* manager, int sampleCount)
{
    int listed = 0;
    for (double* b = manager->heads[CDSPBlockManager::sizeClassOf(sampleCount)]; b; b = dspblk(b).getLink())
        ++listed;
    return listed;
}

// A new rate with another block length gives the old rate's reserved blocks
// back instead of leaving a whole network's worth on the manager's list; the
// same rate again reuses them.
TEST(QXReverbAllocations, ANewRateFreesTheOldRatesBlocks)
{
    Harness h;
    const CQXReverbParams p = P::productDefaults();
    h.net.update(p, (1u << P::Count) - 1, true, 44100, h.manager);
    h.run(20);
    h.net.update(p, (1u << P::Count) - 1, true, 48000, h.manager);
    EXPECT_EQ(listedBlocks(h.manager, 2000), 0);
    h.run(20);
    EXPECT_TRUE(h.finite);

    h.net.update(p, (1u << P::Count) - 1, true, 48000, h.manager);
    EXPECT_EQ(listedBlocks(h.manager, 2177), 0);
    EXPECT_GT(h.net.getOperator(0).getReservedBlockCount(), 1);
}

} // namespace
