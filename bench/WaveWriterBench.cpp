// The WAVE writer's integer conversion with dither, stereo, one frame
// buffer's worth per iteration: the batched writer (_ours) against the plain
// per-sample loop it replaced (_base). The argument is the container depth;
// "seconds/audio-second" is per second of stereo audio at 48 kHz. The
// reader's decoding of such bytes back to doubles is measured beside it: the
// reader (_ours, which also copies the bytes from its memory stream) against
// the per-sample decoding it replaced (_base).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Other/Wave/CWaveFile.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Wave/WaveDitherReference.h"
#include "Other/Wave/WaveReadReference.h"
#include "Other/Wave/WaveTestSupport.h"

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
        bytes.resize(size_t(Frames) * wave.blockAlign + CWaveFile::FrameBufferSlack);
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
    const double* channels[2] = {s.channels[0].data(), s.channels[1].data()};
    for (auto _ : state) {
        s.wave.writeFramesToBuf(channels, 0, s.bytes.data(), Frames);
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

// One frame buffer of stereo PCM (or float) as a whole file in memory.
struct StereoFile {
    std::string file;
    std::string data;

    explicit StereoFile(int bits)
    {
        const bool isFloat = bits > 32;
        const int width = isFloat ? bits - 32 : bits;
        StereoSignal s(isFloat ? 32 : bits);
        for (int c = 0; c < 2; ++c) {
            if (!isFloat) {
                s.wave.writeDataToBufInterleaved(c, s.channels[c].data(), s.bytes.data(), Frames);
                continue;
            }
            for (int i = 0; i < Frames; ++i) {
                const float v = static_cast<float>(s.channels[c][i]);
                std::memcpy(s.bytes.data() + (2 * i + c) * 4, &v, 4);
            }
        }
        data.assign(reinterpret_cast<const char*>(s.bytes.data()), size_t(Frames) * s.wave.blockAlign);
        const int align = 2 * width / 8;
        file = ziqtest::riffFile(ziqtest::chunk("fmt ", ziqtest::fmtContent(isFloat ? 3 : 1, 2, 48000, align, width)) +
                                 ziqtest::chunk("data", data));
    }
};

// The argument is the depth; 64 stands for 32-bit float.
void WaveDecode_ours(benchmark::State& state)
{
    StereoFile f(static_cast<int>(state.range(0)));
    CMemoryReader memory(f.file.data(), static_cast<int>(f.file.size()));
    CWaveFile wave;
    if (wave.loadStream(memory) != 0) {
        state.SkipWithError("the file did not load");
        return;
    }
    std::vector<double> channels[2] = {std::vector<double>(Frames), std::vector<double>(Frames)};
    double* pointers[2] = {channels[0].data(), channels[1].data()};
    for (auto _ : state) {
        int got = 0;
        if (wave.setSamplePos(0) != 0 || wave.readData(pointers, Frames, got) != 0 || got != Frames) {
            state.SkipWithError("the data did not read");
            return;
        }
        benchmark::DoNotOptimize(pointers[0]);
    }
    setAudioRate(state);
}

void WaveDecode_base(benchmark::State& state)
{
    const int bits = static_cast<int>(state.range(0));
    StereoFile f(bits);
    std::vector<double> channels[2] = {std::vector<double>(Frames), std::vector<double>(Frames)};
    double* pointers[2] = {channels[0].data(), channels[1].data()};
    for (auto _ : state) {
        ziqtest::referenceDecode(reinterpret_cast<const unsigned char*>(f.data.data()), 2, bits > 32,
                                 bits > 32 ? 32 : bits, pointers, Frames);
        benchmark::DoNotOptimize(pointers[0]);
    }
    setAudioRate(state);
}

} // namespace

BENCHMARK(WaveDecode_ours)->Arg(16)->Arg(24)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(WaveDecode_base)->Arg(16)->Arg(24)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(WaveQuantise_ours)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(WaveQuantise_base)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);
