// The longest block a host declares in setupProcessing bounds what the
// instance stocks: blocks for runs up to it only, so a host with short
// blocks leaves the longer classes unmade. Every block up to the declared
// length, and a longer one from a host that breaks its word, runs without
// taking memory, and the output does not depend on the declared length.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Audio/DSP/CDSPBlockManager.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

using namespace ziq::vst;

namespace ziqtest {

namespace {

// A started stereo instance whose host declared `maxFrames`.
struct RunLengthInstance {
    ziq::CAudioWrapperVST3* fx = nullptr;
    int32 mode;

    RunLengthInstance(FUnknown* context, IComponentHandler* handler, int maxFrames, int32 processMode)
        : mode(processMode)
    {
        ziq::CAudioEnv::rndinit.store(20261216);
        fx = new ziq::CAudioWrapperVST3(&ziq::CExtParamTexts::get());
        EXPECT_EQ(fx->initialize(context), kResultOk);
        EXPECT_EQ(fx->setComponentHandler(handler), kResultTrue);
        ProcessSetup setup{mode, kSample32, maxFrames, 48000.0};
        EXPECT_EQ(fx->setupProcessing(setup), kResultOk);
        EXPECT_EQ(fx->activateBus(kAudio, kInput, 0, 1), kResultTrue);
        EXPECT_EQ(fx->activateBus(kAudio, kOutput, 0, 1), kResultTrue);
        SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
        EXPECT_EQ(fx->setBusArrangements(&in, 1, &out, 1), kResultOk);
        EXPECT_EQ(fx->setActive(1), kResultOk);
        EXPECT_EQ(fx->setProcessing(1), kResultOk);
    }
    ~RunLengthInstance()
    {
        fx->setProcessing(0);
        fx->setActive(0);
        fx->terminate();
        fx->release();
    }
    RunLengthInstance(const RunLengthInstance&) = delete;
    RunLengthInstance& operator=(const RunLengthInstance&) = delete;
};

} // namespace

class ProductVST3RunLength : public ProductVST3 {
protected:
    // One block of `frames` frames of a fixed tone starting at `at`; the
    // output lands in outs. The count of allocations is returned.
    int run(RunLengthInstance& instance, int frames, int64_t at, std::vector<std::vector<float>>& outs)
    {
        ins.assign(2, std::vector<float>(size_t(frames)));
        outs.assign(2, std::vector<float>(size_t(frames)));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                ins[size_t(c)][size_t(i)] = float(0.25 * std::sin(0.013 * double(at + i) + c));
        float* inPtrs[] = {ins[0].data(), ins[1].data()};
        float* outPtrs[] = {outs[0].data(), outs[1].data()};
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inPtrs;
        outBus.channelBuffers32 = outPtrs;
        ProcessData data = blockOver(&inBus, outBus, frames);
        data.processMode = instance.mode;
        AllocationCounter counter;
        EXPECT_EQ(instance.fx->process(data), kResultOk);
        return counter.allocations();
    }

    std::vector<std::vector<float>> ins;
};

TEST_F(ProductVST3RunLength, ShortHostBlocksStockFewerBlocksAndNoLengthAllocates)
{
    struct Case {
        int maxFrames;
        int runLimit;
    } const cases[] = {{32, 32}, {128, 128}, {512, 512}, {4096, 512}};
    // What the first instance of the process sets up once for all is not
    // counted.
    {
        RunLengthInstance warmUp(&context, &handler, 512, kRealtime);
    }
    int64_t lastMade = 0;
    unsigned long lastBytes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxFrames);
        // What the set-up asks of the pools and the heap on this thread.
        AllocationCounter setUp;
        RunLengthInstance instance(&context, &handler, c.maxFrames, kRealtime);
        const unsigned long bytes = setUp.totalRequested();
        EXPECT_EQ(instance.fx->getAudioEnv()->maxRunLength.load(), c.runLimit);
        const int64_t made = instance.fx->getBlockManager()->getMadeBlockCount();
        // Beyond 512 frames runs are cut to 512: nothing more is stocked.
        if (c.maxFrames <= 512) {
            EXPECT_GT(made, lastMade);
            EXPECT_GT(bytes, lastBytes);
        }
        lastMade = made;
        lastBytes = bytes;

        // Every length up to the declared one (by steps past the longest
        // run), then a block twice as long and more from a wild host.
        std::vector<int> lengths;
        for (int n = 1; n <= c.maxFrames; n += n < 512 ? 1 : 97)
            lengths.push_back(n);
        lengths.push_back(c.maxFrames);
        lengths.push_back(2 * c.maxFrames + 37);
        std::vector<std::vector<float>> outs;
        int64_t at = 0;
        int allocations = 0;
        int firstLength = 0;
        bool finite = true;
        double peak = 0;
        for (const int n : lengths) {
            const int now = run(instance, n, at, outs);
            if (now && !firstLength)
                firstLength = n;
            allocations += now;
            at += n;
            finite = finite && std::isfinite(outs[0][0]) && std::isfinite(outs[1][size_t(n - 1)]);
            peak = std::max(peak, double(std::fabs(outs[0][size_t(n - 1)])));
        }
        EXPECT_EQ(allocations, 0) << "first in a block of " << firstLength;
        EXPECT_TRUE(finite);
        EXPECT_GT(peak, 1e-3);
        std::printf("declared %d: %lld blocks made, %lu bytes asked at set-up\n", c.maxFrames, (long long)made, bytes);
    }
}

// A host that declares no maximum (0 or less) gets the longest runs, not
// runs of one sample.
TEST_F(ProductVST3RunLength, NoDeclaredMaximumMeansTheLongestRuns)
{
    for (const int declared : {0, -1, -100000}) {
        SCOPED_TRACE(declared);
        RunLengthInstance instance(&context, &handler, declared, kRealtime);
        EXPECT_EQ(instance.fx->getAudioEnv()->maxRunLength.load(), ziq::CAudioEnv::MaxSubBlock);
    }
}

TEST_F(ProductVST3RunLength, TheDeclaredLengthLeavesTheOutputAlone)
{
    // The same host blocks, the longest of them 128 frames, from hosts that
    // declare 128 and 512 frames: bit for bit the same output. Offline, so
    // the reverb's rings never depend on when its worker made them.
    std::vector<float> rendered[2];
    const int declared[] = {128, 512};
    for (int k = 0; k < 2; ++k) {
        RunLengthInstance instance(&context, &handler, declared[k], kOffline);
        std::vector<std::vector<float>> outs;
        int64_t at = 0;
        for (int b = 0; b < 200; ++b) {
            const int n = 1 + (b * 37) % 128;
            run(instance, n, at, outs);
            at += n;
            for (int c = 0; c < 2; ++c)
                rendered[k].insert(rendered[k].end(), outs[size_t(c)].begin(), outs[size_t(c)].end());
        }
    }
    ASSERT_EQ(rendered[0].size(), rendered[1].size());
    int differing = 0;
    for (size_t i = 0; i < rendered[0].size(); ++i)
        differing += rendered[0][i] == rendered[1][i] ? 0 : 1;
    EXPECT_EQ(differing, 0);
    double peak = 0;
    for (const float v : rendered[0])
        peak = std::max(peak, double(std::fabs(v)));
    EXPECT_GT(peak, 1e-3);
}

} // namespace ziqtest
