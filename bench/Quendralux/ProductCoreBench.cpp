// The audio core on the product: making and initialising one instance (and
// what it keeps resident), and one second of stereo at 48 kHz through the
// core in host blocks of the first argument's length, with host automation
// of four parameters every 64 samples when the second argument is 1 (0:
// none, to tell the core's share from the reverb's updates).
// "seconds/audio-second" is the processing time per second of audio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Audio/CAudioWrapperOffline.h"
#include "ProductStart.h"

using namespace ziq;

namespace {

void CoreCreateAndInit(benchmark::State& state)
{
    if (!ziqbench::startProduct()) {
        state.SkipWithError("the product did not start");
        return;
    }
    // What ten live instances keep resident, per instance, measured once,
    // before the pools hold the memory of instances already gone.
    static double const resident = [] {
        constexpr int Count = 10;
        double const before = ziqbench::residentBytes();
        std::vector<std::unique_ptr<CAudioWrapperOffline>> kept;
        for (int i = 0; i < Count; ++i) {
            kept.push_back(std::make_unique<CAudioWrapperOffline>());
            kept.back()->build();
        }
        return (ziqbench::residentBytes() - before) / Count / 1024.0;
    }();
    for (auto _ : state) {
        auto core = std::make_unique<CAudioWrapperOffline>();
        if (core->build() != 0) {
            state.SkipWithError("the instance was not built");
            return;
        }
        benchmark::DoNotOptimize(core.get());
    }
    state.counters["resident-KiB/instance"] = resident;
}

void CoreProcessStereo48k(benchmark::State& state)
{
    constexpr int SampleRate = 48000;
    int const block = static_cast<int>(state.range(0));
    bool const automation = state.range(1) != 0;
    if (!ziqbench::startProduct()) {
        state.SkipWithError("the product did not start");
        return;
    }
    CAudioWrapperOffline core;
    if (core.build() != 0) {
        state.SkipWithError("the instance was not built");
        return;
    }
    core.updateSampleRate(SampleRate);
    core.setHostChannelCounts(2, 0, 2);
    core.setSampleFormats(false, false);
    core.startProcessing();
    std::vector<float> in(size_t(block) * 2), out(size_t(block) * 2);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(0.5 * std::sin(0.013 * double(i)));
    void* ins[] = {in.data(), in.data() + block};
    void* outs[] = {out.data(), out.data() + block};
    long at = 0;
    auto second = [&] {
        for (int done = 0; done < SampleRate; done += block) {
            for (int offset = 0; automation && offset < block; offset += 64)
                for (int index : {2, 3, 4, 10}) {
                    double const v = 0.5 + 0.4 * std::sin(0.0005 * double(at + offset) + index);
                    core.addExtEvent({offset, CAudioWrapper::CExtEvent::TypeAutomation, index, v});
                }
            core.performProcess(ins, outs, block);
            at += block;
        }
    };
    second(); // the delay lines full, the pools warm
    for (auto _ : state) {
        second();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["seconds/audio-second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(CoreCreateAndInit)->Unit(benchmark::kMillisecond);
BENCHMARK(CoreProcessStereo48k)
    ->Args({32, 1})
    ->Args({512, 1})
    ->Args({4096, 1})
    ->Args({32, 0})
    ->Args({512, 0})
    ->Args({4096, 0})
    ->Unit(benchmark::kMillisecond);
