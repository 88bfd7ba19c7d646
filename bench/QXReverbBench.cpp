// The reverb with the product defaults at 48 kHz, the network alone (with
// each way of running its loops) and the whole process as the graph pulls
// it (input port, slots, hand-over, the best loops): the
// "seconds/audio-second" counter is the processing time per second of
// stereo audio (0.01 means 1 % of one core).
#include <benchmark/benchmark.h>

#include <random>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamStorageP.h"
#include "Audio/Processes/CModQXReverb.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/Processes/CQXReverbNetwork.h"

using namespace ziq;

namespace {

// The second argument picks how the operators' loops run: 0 one operator
// after the other, 1 SSE2 lanes, 2 AVX lanes, 3 AVX-512 lanes, 4 AVX2 with
// FMA, 5 AVX-512 with FMA.
const CQDLAXLoopKernel* loopKernelOf(int path)
{
    switch (path) {
    case 0:
        return nullptr;
    case 1:
        return &QDLAXLoop_sse2;
    case 2:
        return QDLAX_hasAvx() ? &QDLAXLoop_avx : nullptr;
    case 3:
        return QDLAX_hasAvx512() ? &QDLAXLoop_avx512 : nullptr;
    case 4:
        return QDLAX_hasFma() ? &QDLAXLoop_avx2fma : nullptr;
    default:
        return QDLAX_hasAvx512() ? &QDLAXLoop_avx512fma : nullptr;
    }
}

void QXReverbProductDefaults48k(benchmark::State& state)
{
    constexpr double SampleRate = 48000;
    const int block = static_cast<int>(state.range(0));
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    CQXReverbNetwork net;
    const CQDLAXLoopKernel* kernel = loopKernelOf(static_cast<int>(state.range(1)));
    if (!kernel && state.range(1) != 0) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    net.setLoopKernel(kernel);
    net.update(CQXReverbParams::productDefaults(), (1u << CQXReverbParams::Count) - 1, true, SampleRate, manager);
    dspblk left = manager->allocateBlock(block);
    dspblk right = manager->allocateBlock(block);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    for (int i = 0; i < block; ++i) {
        left.getData()[i] = noise(rng);
        right.getData()[i] = noise(rng);
    }
    // Fill the rings first, so the loop runs in steady state.
    for (int done = 0; done < 2 * SampleRate; done += block) {
        dspblk ol, orr;
        net.process(left, right, block, ol, orr);
        ol.release();
        orr.release();
    }
    for (auto _ : state) {
        dspblk ol, orr;
        net.process(left, right, block, ol, orr);
        benchmark::DoNotOptimize(ol.getData());
        ol.release();
        orr.release();
    }
    const double audioSeconds = double(state.iterations()) * block / SampleRate;
    state.counters["seconds/audio-second"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * block);
    left.release();
    right.release();
}

void QXReverbProcessProductDefaults48k(benchmark::State& state)
{
    constexpr double SampleRate = 48000;
    const int block = static_cast<int>(state.range(0));
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    const CQXReverbParams p = CQXReverbParams::productDefaults();
    CAudioParamStorageP storages[CQXReverbParams::Count];
    CModQXReverb reverb;
    reverb.blockManager = manager;
    for (int i = 0; i < CQXReverbParams::Count; ++i) {
        storages[i].setInfo(CAudioParamStorageInfo{1, CAudioParamStorageInfo::DataReal, true, true});
        const double v = p[i];
        CAudioParamChangeData change;
        change.elementCount = 1;
        change.isSetCount = true;
        change.info = storages[i].info;
        change.values = &v;
        storages[i].setElements(change);
        reverb.params[i].storage = &storages[i];
    }
    // The audio core's part: one data object with channels 0 and 1; no
    // downlink, so the outputs go straight back.
    CAudioProcessPortData& feed = reverb.getInputPort(0)->dataObjs.add();
    feed.changeCounter = &reverb.inputChangeCount;
    reverb.updatePortDataObjsList();
    CAudioBlock config[2];
    config[1].channel = 1;
    feed.initConfig(SampleRate, config, 2);
    dspblk input[2] = {manager->allocateBlock(block), manager->allocateBlock(block)};
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    for (dspblk b : input)
        for (int i = 0; i < block; ++i)
            b.getData()[i] = noise(rng);
    auto pull = [&] {
        feed.sampleCount = block;
        for (int c = 0; c < 2; ++c) {
            input[c].addRef();
            CAudioProcessPortData::storeData(feed.blocks[c], input[c]);
        }
        reverb.process();
    };
    for (int done = 0; done < 2 * SampleRate; done += block)
        pull();
    for (auto _ : state)
        pull();
    const double audioSeconds = double(state.iterations()) * block / SampleRate;
    state.counters["seconds/audio-second"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * block);
    input[0].release();
    input[1].release();
}

} // namespace

BENCHMARK(QXReverbProductDefaults48k)->ArgNames({"block", "loops"})->ArgsProduct({{64, 512, 2048}, {0, 1, 2, 3, 4, 5}});
BENCHMARK(QXReverbProcessProductDefaults48k)->Arg(64)->Arg(512)->Arg(2048);
