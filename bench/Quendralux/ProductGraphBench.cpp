// The whole graph of one product instance with the default preset, stereo
// at 48 kHz in blocks of the argument's length, as the audio core pulls it:
// "seconds/audio-second" is the processing time per second of stereo audio.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "ProductStart.h"
#include "plugins/Quendralux/ProductInstance.h"

using namespace ziq;

namespace {

void ProductGraphDefaultPreset48k(benchmark::State& state)
{
    constexpr double SampleRate = 48000;
    int const block = static_cast<int>(state.range(0));
    if (!ziqbench::startProduct()) {
        state.SkipWithError("the product did not start");
        return;
    }
    auto instance = std::make_unique<ziqtest::ProductInstance>();
    if (instance->build() != 0) {
        state.SkipWithError("the instance was not built");
        return;
    }
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    ziqtest::ProductInstance::Signal in(2, std::vector<double>(size_t(block)));
    for (auto& channel : in)
        for (double& x : channel)
            x = noise(rng);
    // The input is checked in the copy that brings it in, as the product's
    // wrapper does.
    instance->checksInputInCopy = true;
    instance->configure(2, SampleRate);
    ziqtest::ProductInstance::Signal out(2);
    auto pull = [&] {
        instance->pull(in, out);
        benchmark::DoNotOptimize(out[0].data());
        out[0].clear();
        out[1].clear();
    };
    // Two seconds first, so the delay lines are full and the loop runs in
    // steady state.
    for (int done = 0; done < 2 * SampleRate; done += block)
        pull();
    for (auto _ : state)
        pull();
    double const audioSeconds = double(state.iterations()) * block / SampleRate;
    state.counters["seconds/audio-second"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * block);
}

} // namespace

BENCHMARK(ProductGraphDefaultPreset48k)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
