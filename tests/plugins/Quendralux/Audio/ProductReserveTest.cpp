// The reverb's rings are reserved once, at the rate processing starts at:
// the instance's first set-up pass (before a host gives its rate) reserves
// nothing, and starting at that same default rate, where no reconfiguration
// comes, still reserves (what the settings use) before the first host
// block, which then allocates nothing; longer rings are made off the audio
// thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Audio/CAudioHostParam.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "plugins/Quendralux/ProductCoreFixture.h"
#include "plugins/Quendralux/ProductInstance.h"

using namespace ziq;

namespace {

class ProductReserve : public ziqtest::ProductCore {};

} // namespace

TEST_F(ProductReserve, OnceAtTheRateProcessingStartsAt)
{
    // Mono in and out at the default rate is the layout and rate of the
    // first pass: nothing reconfigures when processing starts.
    struct Case {
        double rate;
        int channels;
    };
    for (const Case c : {Case{CAudioEnv::DefaultSampleRate, 1}, Case{48000.0, 2}}) {
        const double rate = c.rate;
        SCOPED_TRACE(rate);
        ziqtest::ProductInstance instance;
        ASSERT_EQ(instance.build(), 0);
        CModQXReverb* reverb = instance.reverb();
        ASSERT_NE(reverb, nullptr);
        const CQXReverbNetwork& net = reverb->network;
        EXPECT_TRUE(net.needsReserve());
        const int blockLength = int(std::lround(rate * 2000.0 / 44100.0));
        // Every operator in use holds the blocks of its ring, and longer
        // rings grow off the audio thread.
        auto covered = [&](CQXReverbNetwork& n) {
            for (int i = 0; i < n.getOperatorCount(); ++i) {
                CModQXReverbDelay& op = n.getOperator(i);
                if (op.getBlockLength() != blockLength || op.getReservedBlockCount() < op.getBlockCount())
                    return false;
            }
            return n.getOperatorCount() > 0 && n.ringsGrow();
        };
        EXPECT_FALSE(covered(reverb->network));

        CAudioWrapperOffline& core = instance.core;
        core.updateSampleRate(rate);
        core.setHostChannelCounts(c.channels, 0, c.channels);
        core.setSampleFormats(false, false);
        core.startProcessing();
        reverb = instance.reverb();
        ASSERT_NE(reverb, nullptr);
        EXPECT_FALSE(reverb->network.needsReserve());
        EXPECT_TRUE(covered(reverb->network));

        // Host blocks; in stereo then every host parameter but the bypass
        // (index 0) at its top, set between blocks: the longer rings come
        // from the reverb's worker, so only this thread, the audio thread,
        // is counted. (In mono the gain terminals' first cross-fade still
        // takes a block of its own.)
        constexpr int Block = 256;
        std::vector<float> in(size_t(Block) * 2), out(size_t(Block) * 2);
        // The second channel's buffers are read only for stereo.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = float(std::sin(0.01 * double(i)));
        void* ins[] = {in.data(), in.data() + Block};
        void* outs[] = {out.data(), out.data() + Block};
        long allocations = 0;
        bool waited = false;
        auto ringBlocks = [](CQXReverbNetwork& n) {
            long total = 0;
            for (int i = 0; i < n.getOperatorCount(); ++i)
                total += n.getOperator(i).getBlockCount();
            return total;
        };
        const long blocksBefore = ringBlocks(reverb->network);
        for (int b = 0; b < int(rate) / Block || reverb->network.isWaitingForRings(); ++b) {
            if (b == 60 && c.channels == 2)
                for (int index = 1; index < core.getHostParamList()->getHostParamCount(); ++index)
                    core.getHostParamList()->getHostParam(index)->setAutomationValueFromHost(1.0);
            ziqtest::ThreadProbe probe;
            core.performProcess(ins, outs, Block);
            allocations += probe.seen().systemAllocations + probe.seen().poolRequests + probe.seen().frees;
            waited = waited || reverb->network.isWaitingForRings();
            if (reverb->network.isWaitingForRings())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_LT(b, 20000);
        }
        EXPECT_EQ(allocations, 0);
        // In stereo the rings grew; whether a block had to wait for them
        // depends on how fast the worker ran, so only mono, which grows
        // nothing, is held to never waiting.
        if (c.channels == 2)
            EXPECT_GT(ringBlocks(reverb->network), blocksBefore);
        else
            EXPECT_FALSE(waited);
        EXPECT_TRUE(covered(reverb->network));
    }
}
