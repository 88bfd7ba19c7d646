// Host parameter changes that cross-fade the graph's terminals take no
// memory inside a block, in mono as in stereo, whatever the lengths of the
// host's blocks: the mixes' blocks are stocked at every run length.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Audio/CAudioHostParam.h"
#include "plugins/Quendralux/ProductCoreFixture.h"
#include "plugins/Quendralux/ProductInstance.h"

using namespace ziq;

namespace {

class ProductFadeBlocks : public ziqtest::ProductCore {};

} // namespace

TEST_F(ProductFadeBlocks, ChangesAtAnyBlockLengthTakeNoMemory)
{
    struct Case {
        double rate;
        int channels;
    };
    // Host block lengths in turn: each size class of the graph's runs.
    const int lengths[] = {256, 37, 512, 100, 448, 1, 300, 64};
    for (const Case c : {Case{44100.0, 1}, Case{48000.0, 1}, Case{48000.0, 2}}) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.channels);
        ziqtest::ProductInstance instance;
        ASSERT_EQ(instance.build(), 0);
        CAudioWrapperOffline& core = instance.core;
        core.updateSampleRate(c.rate);
        core.setHostChannelCounts(c.channels, 0, c.channels);
        core.setSampleFormats(false, false);
        core.startProcessing();

        std::vector<float> in(1024), out(1024);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = float(std::sin(0.01 * double(i)));
        // The second channel's buffers are read only for stereo.
        void* ins[] = {in.data(), in.data() + 512};
        void* outs[] = {out.data(), out.data() + 512};
        int allocations = 0;
        int firstBlock = -1;
        for (int b = 0; b < 240; ++b) {
            // Every host parameter but the bypass (index 0), between blocks.
            if (b % 60 == 20)
                for (int index = 1; index < core.getHostParamList()->getHostParamCount(); ++index)
                    core.getHostParamList()->getHostParam(index)->setAutomationValueFromHost(double((b / 60 + 1) % 3) /
                                                                                             2.0);
            ziqtest::AllocationCounter counter;
            core.performProcess(ins, outs, lengths[size_t(b) % std::size(lengths)]);
            if (counter.allocations() && firstBlock < 0)
                firstBlock = b;
            allocations += counter.allocations();
        }
        EXPECT_EQ(allocations, 0) << "first in block " << firstBlock;
    }
}
