// The reverb on the audio thread: once the first update has built the
// network and its delay rings have been filled, processing and updates that
// move no ring boundary take nothing beyond the block managers' free lists.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Audio/Params/CAudioParamStorageP.h"
#include "Audio/Processes/CModQXReverb.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/Processes/CQXReverbNetwork.h"
#include "Core/CMemoryBlockPoolAllocator.h"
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
    EXPECT_GE(counter.allocations(), 1);  // and the system heap when the pools hand everything on
    dspblk block = manager.allocateBlock(3000);
    const int afterBlock = counter.allocations();
    EXPECT_GT(afterBlock, 1);
    block.release();
    dspblk again = manager.allocateBlock(3000);  // from the free list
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
    h.run(60);  // > 10000 samples: every ring has taken its blocks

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
    const Change changes[] = {{P::Time, 2.0},      {P::VolRamp, 0.3},   {P::MakeupGain, 1.5}, {P::CrossGain, 0.05},
                              {P::DampHi, 5000},   {P::DampHi, 9000},   {P::DampLo, 60},     {P::Width, 0.7},
                              {P::Time, 6.0}};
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

    // Structural: more operators are new objects with new rings.
    p[P::OpCount] = 30;
    h.net.update(p, P::flag(P::OpCount), false, 44100, h.manager);
    h.run(20);
    EXPECT_GT(counter.allocations(), 0);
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
