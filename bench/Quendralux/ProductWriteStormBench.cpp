// What a host's write storm costs the audio thread: 1000 blocks of 512 frames
// at 48 kHz through the product behind its VST3 adapter, on a thread of their
// own. "_base" runs them alone; "_ours" with this thread setting every
// parameter through the controller in a tight loop meanwhile, as a host's
// user-interface thread may. Each block is followed by a calibration loop of
// fixed cost timed on the same thread: when it stays put while the blocks
// grow, the blocks' growth is their own work, not a busier machine. Reported:
// the mean block (BlockMean), the worst block (BlockWorst) and the mean
// calibration loop (Calibration); the counters give the host's write rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "Audio/CAudioHostParam.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "HostObjects.h"
#include "Platform/CPlatMainLoop.h"
#include "ProductStart.h"
#include "plugins/Quendralux/CExtParamTexts.h"

using namespace ziq;

namespace {

// Each block has a budget of 512 / 48000 s, about 10,667 µs, the figure reported as budget-us; the
// blocks are processed back to back, not at the audio rate.
constexpr int StormBlocks = 1000;
constexpr int StormFrames = 512;

// Times are in seconds. A default value, all zeros, is what runStorm returns when the adapter
// fails to initialize.
struct StormTimes {
    double blockMean = 0;
    double blockWorst = 0;
    double calibrationMean = 0;
    double writesPerSecond = 0;
};

// A dependent chain of multiplications and additions: the same work every
// time, out of the compiler's reach.
double calibrationLoop()
{
    // Reading the volatile seed keeps the chain from being folded into a constant, and each step
    // needs the one before, so the 200,000 steps cannot overlap.
    volatile double seed = 1.0000001;
    double x = seed;
    for (int i = 0; i < 200000; ++i)
        x = x * 0.9999999 + 1e-9;
    return x;
}

// Builds a fresh adapter and starts processing, then runs the blocks on their own thread. With
// storm set, this thread writes parameters until that thread ends; afterwards the main loop is
// drained and the adapter shut down before the times are averaged.
StormTimes runStorm(bool storm)
{
    vst3host::HostApplication context;
    vst3host::ComponentHandler handler;
    auto* effect = new CAudioWrapperVST3(&CExtParamTexts::get());
    if (effect->initialize(&context) != vst::kResultOk)
        return {};
    effect->setComponentHandler(&handler);
    int const params = effect->getHostParamList()->getHostParamCount();
    // If several parameters carry the bypass flag, the last one wins; with none, -1 spares no id.
    int bypass = -1;
    for (int id = 0; id < params; ++id) {
        vst::ParameterInfo info{};
        effect->getParameterInfo(id, info);
        if (info.flags & vst::ParameterInfo::kIsBypass)
            bypass = id;
    }
    // Realtime mode, 32-bit samples, at most 512 frames a block at 48 kHz, set up before
    // activation as the VST3 order asks.
    vst::ProcessSetup setup{vst::kRealtime, vst::kSample32, StormFrames, 48000.0};
    effect->setupProcessing(setup);
    effect->setActive(1);
    effect->setProcessing(1);

    std::vector<double> blocks(StormBlocks), calibration(StormBlocks);
    std::atomic<bool> running{true};
    // The storm waits for started, so it does not write before the audio thread runs, and it stops
    // when running falls after the last block.
    std::atomic<bool> started{false};
    double sink = 0;
    std::thread audio([&] {
        std::vector<std::vector<float>> in(2, std::vector<float>(StormFrames)), out = in;
        std::vector<float*> inPtrs{in[0].data(), in[1].data()}, outPtrs{out[0].data(), out[1].data()};
        started = true;
        for (int b = 0; b < StormBlocks; ++b) {
            for (int k = 0; k < StormFrames; ++k)
                in[0][size_t(k)] = in[1][size_t(k)] = float(((b * StormFrames + k) % 101) - 50) / 50.0f;
            vst::AudioBusBuffers inBus{};
            inBus.numChannels = 2;
            inBus.channelBuffers32 = inPtrs.data();
            vst::AudioBusBuffers outBus{};
            outBus.numChannels = 2;
            outBus.channelBuffers32 = outPtrs.data();
            vst::ProcessData data{};
            data.processMode = vst::kRealtime;
            data.symbolicSampleSize = vst::kSample32;
            data.numSamples = StormFrames;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            // Only process lies between start and middle; the calibration loop is timed after it
            // on the same thread, so both meet the same core and the same contention.
            auto const start = std::chrono::steady_clock::now();
            effect->process(data);
            auto const middle = std::chrono::steady_clock::now();
            // Summing into sink, which is kept after the join, stops the calibration result from
            // being discarded.
            sink += calibrationLoop();
            auto const end = std::chrono::steady_clock::now();
            blocks[size_t(b)] = std::chrono::duration<double>(middle - start).count();
            calibration[size_t(b)] = std::chrono::duration<double>(end - middle).count();
        }
        // Set only after every block's times are stored; the join below makes them visible to this
        // thread.
        running = false;
    });
    long writes = 0;
    auto const begin = std::chrono::steady_clock::now();
    if (storm) {
        // A fixed seed, so every storm writes the same sequence of values.
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> value(0.0, 1.0);
        while (!started.load()) {
        }
        while (running.load()) {
            for (int id = 0; id < params; ++id) {
                // Each pass writes every parameter once, with the bypass parameter held at 0; each
                // call counts as one write.
                effect->setParamNormalized(vst::ParamID(id), id == bypass ? 0.0 : value(rng));
                ++writes;
            }
        }
    }
    audio.join();
    // The span includes the wait for started; in the run without the storm, writes stays 0 and so
    // does the rate.
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    benchmark::DoNotOptimize(sink);
    // Runs the main loop until pump reports nothing done, before the adapter is torn down.
    while (CPlatMainLoop::instance().pump() > 0) {
    }
    effect->setProcessing(0);
    effect->setActive(0);
    effect->terminate();
    effect->release();

    StormTimes result;
    result.blockMean = std::accumulate(blocks.begin(), blocks.end(), 0.0) / StormBlocks;
    result.blockWorst = *std::max_element(blocks.begin(), blocks.end());
    result.calibrationMean = std::accumulate(calibration.begin(), calibration.end(), 0.0) / StormBlocks;
    result.writesPerSecond = seconds > 0 ? double(writes) / seconds : 0.0;
    return result;
}

// Each variant is run at most once per process, on its first request, failed or not; the three
// figures of a variant all come from that one run.
StormTimes const& stormMeasured(bool storm)
{
    static StormTimes alone;
    static StormTimes stormed;
    static bool doneAlone = false;
    static bool doneStorm = false;
    if (storm && !doneStorm) {
        stormed = runStorm(true);
        doneStorm = true;
    }
    if (!storm && !doneAlone) {
        alone = runStorm(false);
        doneAlone = true;
    }
    return storm ? stormed : alone;
}

enum class StormFigure { BlockMean, BlockWorst, Calibration };

// Starts the product first and skips the benchmark if that fails. The loop reports the chosen
// stored figure as manual time instead of timing anything, and every variant carries all five
// counters.
void stormReport(benchmark::State& state, bool storm, StormFigure figure)
{
    if (!ziqbench::startProduct()) {
        state.SkipWithError("the product did not start");
        return;
    }
    StormTimes const& t = stormMeasured(storm);
    double const seconds = figure == StormFigure::BlockMean    ? t.blockMean
                           : figure == StormFigure::BlockWorst ? t.blockWorst
                                                               : t.calibrationMean;
    for (auto _ : state)
        state.SetIterationTime(seconds);
    state.counters["block-mean-us"] = t.blockMean * 1e6;
    state.counters["block-worst-us"] = t.blockWorst * 1e6;
    state.counters["calibration-us"] = t.calibrationMean * 1e6;
    state.counters["writes-per-s"] = t.writesPerSecond;
    state.counters["budget-us"] = double(StormFrames) / 48000.0 * 1e6;
}

void WriteStormBlockMean_base(benchmark::State& state)
{
    stormReport(state, false, StormFigure::BlockMean);
}
void WriteStormBlockMean_ours(benchmark::State& state)
{
    stormReport(state, true, StormFigure::BlockMean);
}
void WriteStormBlockWorst_base(benchmark::State& state)
{
    stormReport(state, false, StormFigure::BlockWorst);
}
void WriteStormBlockWorst_ours(benchmark::State& state)
{
    stormReport(state, true, StormFigure::BlockWorst);
}
void WriteStormCalibration_base(benchmark::State& state)
{
    stormReport(state, false, StormFigure::Calibration);
}
void WriteStormCalibration_ours(benchmark::State& state)
{
    stormReport(state, true, StormFigure::Calibration);
}

} // namespace

// Iterations(1) with manual time: each entry's time is the one figure stored by SetIterationTime,
// shown in microseconds.
BENCHMARK(WriteStormBlockMean_base)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteStormBlockMean_ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteStormBlockWorst_base)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteStormBlockWorst_ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteStormCalibration_base)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteStormCalibration_ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
