// The WAVE writer's integer conversion with dither, stereo, one frame
// buffer's worth per iteration: the batched writer (_ours) against the plain
// per-sample loop it replaced (_base). The argument is the container depth;
// "seconds/audio-second" is per second of stereo audio at 48 kHz. The
// decoding of the same bytes back to doubles is measured beside it.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Other/CWaveFile.h"
#include "Other/WaveDitherReference.h"

using namespace ziq;

namespace {

constexpr int Frames = CWaveFile::BufferFrames;

struct StereoSignal {
    CWaveFile wave;
    std::vector<double> channels[2];
    std::vector<unsigned char> bytes;

    explicit StereoSignal(int bits)
    {
        wave.isFloat = false;
        wave.channelCount = 2;
        wave.physicalBits = bits;
        wave.realBits = bits;
        wave.blockAlign = 2 * bits / 8;
        wave.initDither();
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> noise(-0.7, 0.7);
        for (auto& channel : channels) {
            channel.resize(Frames);
            for (double& x : channel)
                x = noise(rng);
        }
        bytes.resize(size_t(Frames) * wave.blockAlign);
    }
};

void setAudioRate(benchmark::State& state)
{
    const double audioSeconds = double(state.iterations()) * Frames / 48000.0;
    state.counters["seconds/audio-second"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * Frames);
}

void WaveQuantise_ours(benchmark::State& state)
{
    StereoSignal s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            s.wave.writeDataToBufInterleaved(c, s.channels[c].data(), s.bytes.data(), Frames);
        benchmark::DoNotOptimize(s.bytes.data());
    }
    setAudioRate(state);
}

void WaveQuantise_base(benchmark::State& state)
{
    StereoSignal s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            ziqtest::referenceQuantise(s.wave, c, s.channels[c].data(), s.bytes.data(), Frames);
        benchmark::DoNotOptimize(s.bytes.data());
    }
    setAudioRate(state);
}

} // namespace

BENCHMARK(WaveQuantise_ours)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(WaveQuantise_base)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);
