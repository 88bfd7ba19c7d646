// The reverb network alone with the product defaults at 48 kHz: the
// "seconds/audio-second" counter is the processing time per second of
// stereo audio (0.01 means 1 % of one core).
#include <benchmark/benchmark.h>

#include <random>

#include "Audio/CQDLAXContext.h"
#include "Audio/CQXReverbNetwork.h"

using namespace ziq;

namespace {

void QXReverbProductDefaults48k(benchmark::State& state)
{
    constexpr double SampleRate = 48000;
    const int block = static_cast<int>(state.range(0));
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    CQXReverbNetwork net;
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

} // namespace

BENCHMARK(QXReverbProductDefaults48k)->Arg(64)->Arg(512)->Arg(2048);
