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

// A change of mode made while processing runs, handed over when the host
// stops processing (whose pass may take no memory), waits for the worker's
// rings; starting processing again, whose set-up may take memory, brings it
// into force before the first host block, however late the worker is.
TEST_F(ProductReserve, AChangeWaitingForRingsIsInForceOnceProcessingStartsAgain)
{
    ziqtest::ProductInstance instance;
    ASSERT_EQ(instance.build(), 0);
    CAudioWrapperOffline& core = instance.core;
    core.updateSampleRate(48000);
    core.setHostChannelCounts(2, 0, 2);
    core.setSampleFormats(false, false);
    core.startProcessing();
    constexpr int Block = 256;
    std::vector<float> in(size_t(Block) * 2), out(size_t(Block) * 2);
    void* ins[] = {in.data(), in.data() + Block};
    void* outs[] = {out.data(), out.data() + Block};
    for (int b = 0; b < 8; ++b)
        core.performProcess(ins, outs, Block);
    CModQXReverb* reverb = instance.reverb();
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->network.getOperatorCount(), 48);
    const int tapBefore = reverb->network.getOperator(0).getOutputTap().delay;

    // The longest rings the mode and the delays can ask for.
    for (char const* path : {"plugin.modMain.modQuendralux.predelay", "plugin.modMain.modQuendralux.space"})
        write(core, path, 150);
    write(core, "plugin.modMain.modQuendralux.mode-params.op-count", 60);
    write(core, "plugin.modMain.modQuendralux.mode-params.delay-ramp", 5);
    write(core, "plugin.modMain.modQuendralux.mode-params.len-ramp", 5);
    core.finishProcessing();
    core.startProcessing();
    reverb = instance.reverb();
    ASSERT_NE(reverb, nullptr);
    EXPECT_FALSE(reverb->network.isWaitingForRings());
    EXPECT_EQ(reverb->network.getOperatorCount(), 120);
    EXPECT_GT(reverb->network.getOperator(0).getOutputTap().delay, 3 * tapBefore);
}
