// The reverb's rings are reserved once, at the rate processing starts at:
// the instance's first set-up pass (before a host gives its rate) reserves
// nothing, and starting at that same default rate, where no reconfiguration
// comes, still reserves before the first host block, which then allocates
// nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Audio/CAudioHostParam.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "ProductCoreFixture.h"
#include "ProductInstance.h"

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
        const int reach = CQXReverbNetwork::ringReach(rate);
        const int blockLength = int(std::lround(rate * 2000.0 / 44100.0));
        auto covered = [&](CQXReverbNetwork& n) {
            for (int i = 0; i < n.getOperatorCount(); ++i) {
                CModQXReverbDelay& op = n.getOperator(i);
                if (op.getBlockLength() != blockLength
                    || op.getReservedBlockCount() * op.getBlockLength() < reach + CDSPModDelay::MarginSampleCount)
                    return false;
            }
            return n.getOperatorCount() > 0;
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
        // (index 0) at its top, set between blocks. (In mono the gain
        // terminals' first cross-fade still takes a block of its own.)
        constexpr int Block = 256;
        std::vector<float> in(size_t(Block) * 2), out(size_t(Block) * 2);
        // The second channel's buffers are read only for stereo.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = float(std::sin(0.01 * double(i)));
        void* ins[] = {in.data(), in.data() + Block};
        void* outs[] = {out.data(), out.data() + Block};
        int allocations = 0;
        for (int b = 0; b < int(rate) / Block; ++b) {
            if (b == 60 && c.channels == 2)
                for (int index = 1; index < core.getHostParamList()->getHostParamCount(); ++index)
                    core.getHostParamList()->getHostParam(index)->setAutomationValueFromHost(1.0);
            ziqtest::AllocationCounter counter;
            core.performProcess(ins, outs, Block);
            allocations += counter.allocations();
        }
        EXPECT_EQ(allocations, 0);
    }
}
