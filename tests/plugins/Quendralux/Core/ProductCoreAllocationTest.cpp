// Once processing has started, the core's own part of a host block
// allocates nothing: the event queue, the cuts into sub-blocks (here every
// 64 samples), the input blocks and the output copies, nor the parameter
// hand-over and the graph after a program change.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "plugins/Quendralux/ProductCoreFixture.h"

using namespace ziq;

namespace {

class ProductCoreAllocation : public ziqtest::ProductCore {};

} // namespace

TEST_F(ProductCoreAllocation, HostBlocksAllocateNothingOnceStarted)
{
    CAudioWrapperOffline core;
    ASSERT_EQ(core.build(), 0);
    core.updateSampleRate(48000);
    core.setHostChannelCounts(2, 0, 2);
    core.setSampleFormats(false, false);
    core.startProcessing();

    for (int block : {32, 512, 4096}) {
        SCOPED_TRACE(block);
        std::vector<float> in(size_t(block) * 2), out(size_t(block) * 2);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = float(std::sin(0.01 * double(i)));
        void* ins[] = {in.data(), in.data() + block};
        void* outs[] = {out.data(), out.data() + block};
        long at = 0;
        // One second of blocks with host events every 64 samples; each
        // second changes the program half way on the main thread.
        auto second = [&](bool count) {
            int allocations = 0;
            for (int done = 0; done < 48000; done += block) {
                if (done / block == 48000 / block / 2)
                    core.getParamRegistry()->activateFactoryPreset(int(at % 19));
                for (int offset = 0; offset < block; offset += 64)
                    for (int index : {2, 3, 4, 10})
                        core.addExtEvent({offset, CAudioWrapper::CExtEvent::TypeMIDI, index, 0.5});
                if (count) {
                    ziqtest::AllocationCounter counter;
                    core.performProcess(ins, outs, block);
                    allocations += counter.allocations();
                } else {
                    core.performProcess(ins, outs, block);
                }
                at += block;
            }
            return allocations;
        };
        second(false);
        EXPECT_EQ(second(true), 0);
    }
}
