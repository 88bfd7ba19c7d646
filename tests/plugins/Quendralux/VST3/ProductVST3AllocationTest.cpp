// The product through the VST3 process() as a host drives it: after a
// stereo set-up, no block from the first one on takes system memory or
// grows a pool (a pool block served from its free list is neither), while host automation sweeps every parameter at points
// that cut blocks into sub-blocks of every length and the host steps
// through every program.
#include <cmath>

#include "Audio/AllocationCounter.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

using namespace ziq::vst;

namespace ziqtest {

namespace {

using ProductVST3Allocation = ProductVST3;

#ifdef ZIQ_POOLS_USE_SYSTEM_HEAP
// Every pool request is a system one here and a block costs many times as
// much: the block lists alone are checked, over fewer blocks.
constexpr bool CountSystem = false;
constexpr int Blocks = 100;
#else
constexpr bool CountSystem = true;
constexpr int Blocks = 400;
#endif
// Blocks between two programs: every program is met.
constexpr int ProgramEvery = Blocks / 20;

} // namespace

TEST_F(ProductVST3Allocation, NoBlockAllocatesFromTheFirstOne)
{
    int const frames = 512;
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        // Nothing of the test's own in the way: the adapter as the module has it.
        auto* fx = new ziq::CAudioWrapperVST3(&ziq::CExtParamTexts::get());
        ASSERT_EQ(fx->initialize(&context), kResultOk);
        ASSERT_EQ(fx->setComponentHandler(&handler), kResultTrue);
        ProcessSetup setup{kRealtime, kSample32, frames, rate};
        ASSERT_EQ(fx->setupProcessing(setup), kResultOk);
        ASSERT_EQ(fx->activateBus(kAudio, kInput, 0, 1), kResultTrue);
        ASSERT_EQ(fx->activateBus(kAudio, kOutput, 0, 1), kResultTrue);
        SpeakerArrangement in = SpeakerArr::kStereo, out2 = SpeakerArr::kStereo;
        ASSERT_EQ(fx->setBusArrangements(&in, 1, &out2, 1), kResultOk);
        ASSERT_EQ(fx->setActive(1), kResultOk);
        ASSERT_EQ(fx->setProcessing(1), kResultOk);

        std::vector<std::vector<float>> ins(2, std::vector<float>(frames)), outs(2, std::vector<float>(frames));
        float* inPtrs2[] = {ins[0].data(), ins[1].data()};
        float* outPtrs2[] = {outs[0].data(), outs[1].data()};
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inPtrs2;
        outBus.channelBuffers32 = outPtrs2;
        ProcessData data = blockOver(&inBus, outBus, frames);

        int allocations = 0;
        int firstBlock = -1;
        bool finite = true;
        for (int k = 0; k < Blocks; ++k) {
            // The host picks the next program on its main thread, then
            // repeats it in the block as Ardour does.
            if (k % ProgramEvery == ProgramEvery / 2)
                fx->setParamNormalized(999, double((k / ProgramEvery) % 19) / 18.0);
            vst3host::ParameterChanges changes;
            for (ParamID id = 0; id < 13; ++id) {
                if (id == 0 && k % 500 > 3)
                    continue; // bypass: switched now and then
                double const v = std::fmod(0.011 * k + 0.07 * id, 1.0);
                int32 const at = int32((37 * k + 61 * int(id)) % frames);
                changes.queues.emplace_back(id, std::vector<std::pair<int32, double>>{{0, v}, {at, 1.0 - v}});
            }
            changes.queues.emplace_back(999, std::vector<std::pair<int32, double>>{{0, 0.5}});
            data.inputParameterChanges = &changes;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    ins[size_t(c)][size_t(i)] = float(0.25 * std::sin(0.01 * double(k * frames + i) + c));
            int now = 0;
            {
                AllocationCounter counter;
                ASSERT_EQ(fx->process(data), kResultOk);
                now = counter.systemAllocations();
            }
            if (now && firstBlock < 0)
                firstBlock = k;
            allocations += now;
            finite = finite && std::isfinite(outs[0][0]) && std::isfinite(outs[1][frames - 1]);
        }
        if (CountSystem) {
            EXPECT_EQ(allocations, 0) << "first in block " << firstBlock;
        }
        EXPECT_TRUE(finite);
        fx->setProcessing(0);
        fx->setActive(0);
        fx->terminate();
        fx->release();
    }
}

} // namespace ziqtest
