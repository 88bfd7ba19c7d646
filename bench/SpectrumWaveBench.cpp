// The spectrum view's analysis of a WAVE file: 10 s of 48 kHz stereo
// 32-bit float noise at an FFT length of 4096 with overlap 0.5, read from a
// temporary file and accumulated into a mean spectrum. The counter
// audio_s_per_s is seconds of audio analysed per second of wall time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Core/App/CErrorCodeInfo.h"
#include "Other/Wave/CWaveFile.h"
#include "UI/Controls/Spectrum/CSpectrum.h"

using namespace ziq;

namespace {

// 10 s at 48,000 Hz is 480,000 frames per channel.
constexpr int SpectrumWaveBenchSeconds = 10;
constexpr double SpectrumWaveBenchRate = 48000.0;

std::string spectrumWaveBenchFile()
{
    // The process id in the name keeps concurrent runs from sharing one file.
    std::string const path = "/tmp/ziq-spectrum-wave-bench-" + std::to_string(getpid()) + ".wav";
    CWaveFile wave;
    wave.isFloat = true;
    wave.channelCount = 2;
    wave.physicalBits = 32;
    wave.realBits = 32;
    // blockAlign is two channels of 4 bytes each.
    wave.blockAlign = 8;
    wave.sampleRate = SpectrumWaveBenchRate;
    // Any failing step returns an empty string, which the caller reports with SkipWithError before
    // timing anything.
    if (isError(wave.saveFile(path.c_str())))
        return std::string();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    std::vector<double> left(8192), right(8192);
    double const* channels[2] = {left.data(), right.data()};
    long long const total = static_cast<long long>(SpectrumWaveBenchSeconds * SpectrumWaveBenchRate);
    for (long long done = 0; done < total; done += 8192) {
        // The last chunk is shorter: 480,000 = 58 × 8192 + 4,864, so the final write passes n =
        // 4,864.
        int const n = static_cast<int>(total - done < 8192 ? total - done : 8192);
        for (int i = 0; i < n; ++i) {
            left[i] = d(rng);
            right[i] = d(rng);
        }
        if (isError(wave.writeData(channels, n)))
            return std::string();
    }
    if (isError(wave.finalize()))
        return std::string();
    return path;
}

void SpectrumWaveAnalysis(benchmark::State& state)
{
    // The file is written once before the loop, so its writing is not timed.
    std::string const path = spectrumWaveBenchFile();
    if (path.empty()) {
        state.SkipWithError("the WAVE file could not be written");
        return;
    }
    CRefCountVariable<bool> cancel(false);
    for (auto _ : state) {
        // Loading happens inside each iteration, so reading the file is part of every measured
        // pass.
        CWaveFile wave;
        if (isError(wave.loadFile(path.c_str()))) {
            state.SkipWithError("the WAVE file could not be read");
            break;
        }
        CAudioVizDataSpectrum out;
        bool isCancelled = false;
        if (isError(CSpectrum::analyseWaveFile(wave, nullptr, 2, 4096, 0.5, cancel, out, isCancelled, CString()))) {
            state.SkipWithError("the analysis failed");
            break;
        }
        benchmark::DoNotOptimize(out.bins.getData());
    }
    // The rate counter is 10 audio seconds per iteration divided by elapsed wall time; for
    // example, 50 iterations in 5 s report 100.
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(SpectrumWaveBenchSeconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    // A break out of the loop also ends up here, so the file is removed even after a skipped run.
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(SpectrumWaveAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();
