// The denormal noise added to a block: the interleaved runs of the sequence
// (_ours) against one step of the sequence per sample (_base). The argument
// is the block length; "seconds/audio-second" is per second of stereo audio
// at 48 kHz.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Audio/DSP/CDSPNoise.h"

using namespace ziq;

namespace {

// Each of the two channels has its own noise generator, a fixed random input block and an output
// block of the same length.
struct NoiseBlocks {
    CDSPNoise noise[2];
    std::vector<double> x[2];
    std::vector<double> y[2];

    explicit NoiseBlocks(int block)
    {
        // The fixed seed gives the same input, drawn from [-0.5, 0.5), on every run, so the _ours
        // and _base results see identical data.
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> d(-0.5, 0.5);
        for (int ch = 0; ch < 2; ++ch) {
            // Seeds 7 and 8 give the two channels different noise sequences.
            noise[ch].seed = uint32_t(ch + 7);
            x[ch].resize(size_t(block));
            y[ch].resize(size_t(block));
            for (double& v : x[ch])
                v = d(rng);
        }
    }
};

void setAudioRate(benchmark::State& state, int block)
{
    // The counter holds the seconds of audio processed; kIsRate divides it by the elapsed time and
    // kInvert flips the result into seconds spent per audio second. For example, 1000 iterations
    // of 512 samples is about 10.67 audio seconds.
    const double audioSeconds = double(state.iterations()) * block / 48000.0;
    state.counters["seconds/audio-second"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void NoiseAdd_ours(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    NoiseBlocks s(block);
    for (auto _ : state) {
        for (int ch = 0; ch < 2; ++ch)
            s.noise[ch].add(s.y[ch].data(), s.x[ch].data(), block);
        benchmark::DoNotOptimize(s.y[1].data());
    }
    setAudioRate(state, block);
}

void NoiseAdd_base(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    NoiseBlocks s(block);
    for (auto _ : state) {
        for (int ch = 0; ch < 2; ++ch) {
            CDSPNoise& noise = s.noise[ch];
            const double* x = s.x[ch].data();
            double* y = s.y[ch].data();
            // The baseline computes the same expression one sample at a time: it subtracts Level
            // from the input and adds one advance() of the sequence scaled by BitScale.
            for (int i = 0; i < block; ++i)
                y[i] = (x[i] - CDSPNoise::Level) + double(noise.advance()) * CDSPNoise::BitScale;
        }
        benchmark::DoNotOptimize(s.y[1].data());
    }
    setAudioRate(state, block);
}

} // namespace

// The arguments are block lengths of 64 and 512 samples.
BENCHMARK(NoiseAdd_ours)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(NoiseAdd_base)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
