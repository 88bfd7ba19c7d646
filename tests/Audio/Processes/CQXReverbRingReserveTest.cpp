// Growing rings share one reserve: the network holds what its operators
// need at once, not each operator's most over time. From long rings rising
// with the pairs to long rings falling with them through a short program,
// each operator's own most would keep both; the shared reserve keeps the
// larger of the two. A cross-fade between two programs reads both rings,
// and needs each operator's most of the two while it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/Processes/CQXReverbNetwork.h"

using namespace ziq;
using P = CQXReverbParams;

namespace {

// Runs blocks until every fade is over.
void ringReserveSettle(CQXReverbNetwork& net, CDSPBlockManager* manager, double rate)
{
    for (int b = 0; b < int(rate * 0.1 / 256) + 2; ++b) {
        dspblk in = manager->allocateBlock(256);
        std::fill_n(in.getData(), 256, 0.25);
        dspblk out[2];
        net.process(in, in, 256, out[0], out[1]);
        out[0].release();
        out[1].release();
        in.release();
    }
}

std::vector<int> ringReserveRings(CQXReverbNetwork& net)
{
    std::vector<int> rings(2 * CQXReverbNetwork::MaxPairCount, 0);
    for (int i = 0; i < net.getOperatorCount(); ++i)
        rings[size_t(i)] = net.getOperator(i).getBlockCount();
    return rings;
}

} // namespace

TEST(CQXReverbRingReserve, RingsHoldWhatTheyNeedAtOnceNotEachOperatorsMost)
{
    const uint32_t all = (1u << P::Count) - 1;
    for (double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(rate);
        CQDLAXContext context;
        CDSPBlockManager* manager = context.getBlockManager(0);
        CQXReverbNetwork net;
        net.setRingGrowth(true);
        P rising = P::productDefaults();
        rising[P::OpCount] = 60;
        rising[P::PreDelay] = 0.15;
        rising[P::Space] = 0.15;
        rising[P::DelayRamp] = 5;
        rising[P::LenRamp] = 5;
        P falling = rising;
        falling[P::RampType] = 1;
        falling[P::Space] = 0.01;
        falling[P::LenRamp] = 1.1;
        P shortOne = P::productDefaults();
        shortOne[P::OpCount] = 3;

        net.update(rising, all, true, rate, manager);
        ASSERT_TRUE(net.ringsGrow());
        ringReserveSettle(net, manager, rate);
        const std::vector<int> first = ringReserveRings(net);
        net.update(shortOne, all, false, rate, manager);
        ringReserveSettle(net, manager, rate);
        net.update(falling, all, false, rate, manager);
        ringReserveSettle(net, manager, rate);
        const std::vector<int> second = ringReserveRings(net);

        int firstTotal = 0, secondTotal = 0, eachMost = 0;
        for (size_t i = 0; i < first.size(); ++i) {
            firstTotal += first[i];
            secondTotal += second[i];
            eachMost += std::max(first[i], second[i]);
        }
        const int held = net.getHeldRingBlocks();
        EXPECT_GE(held, secondTotal);
        EXPECT_LE(held, std::max(firstTotal, secondTotal));
        EXPECT_LT(held, eachMost * 85 / 100) << "held " << held << " each operator's most " << eachMost;
        // What the manager made: the rings' blocks and a few for the
        // blocks' mixes and outputs.
        EXPECT_LE(manager->getMadeBlockCount(), std::max(firstTotal, secondTotal) + 16);

        // Straight back to the first: the cross-fade reads both rings at
        // once, so the network then holds up to each operator's most.
        net.update(rising, all, false, rate, manager);
        ringReserveSettle(net, manager, rate);
        EXPECT_GE(net.getHeldRingBlocks(), firstTotal);
        EXPECT_LE(net.getHeldRingBlocks(), eachMost);
    }
}
