// The spectrum display's computations: the pooled real FFT (RealFFT_ours)
// beside a plain complex radix-2 FFT of the same real block (RealFFT_base),
// the spectrum curve of 8,193 levels over 1,000 columns without and with
// the widest-table smoothing, and one 800-column waveform frame (prepare
// after one scroll step, then draw with a grid).
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "Audio/DSP/CDSPRealFFT.h"
#include "Other/Graphics/CColor.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Graphics/CSpectrumBuilder.h"
#include "UI/Graphics/CWaveform.h"

using namespace ziq;

namespace {

// The fixed seed gives the same uniform noise in [-1, 1) on every run, so each FFT and spectrum
// case works on identical input.
std::vector<double> spectrumBenchSignal(int n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> x(static_cast<size_t>(n));
    for (double& v : x)
        v = d(rng);
    return x;
}

void RealFFT_ours(benchmark::State& state)
{
    // The order is the floor of log2 of the argument, so 1024 gives 10 and 65536 gives 16; the
    // input is then sized from the transform's own getSize().
    int const order = static_cast<int>(std::log2(static_cast<double>(state.range(0))));
    CDSPRealFFTKeeper keeper(order);
    std::vector<double> const x = spectrumBenchSignal(keeper.fft->getSize());
    std::vector<double> y(x.size());
    for (auto _ : state) {
        // The input stays const and the output goes to a separate buffer, so every pass transforms
        // the same block; DoNotOptimize on y keeps the call from being dropped.
        keeper.fft->forward(x.data(), y.data());
        benchmark::DoNotOptimize(y.data());
    }
}

// The textbook complex transform: the real block as N complex values,
// twiddles by a running product per stage.
void RealFFT_base(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    std::vector<double> const x = spectrumBenchSignal(n);
    std::vector<std::complex<double>> a(static_cast<size_t>(n));
    for (auto _ : state) {
        // The in-place transform overwrites a, so the real block is copied back in on every pass,
        // and that copy is timed as part of the baseline.
        for (int i = 0; i < n; ++i)
            a[i] = x[i];
        // This is the bit-reversal permutation: j is kept as the bit-reversed counterpart of i by
        // a reversed increment, and swapping only when i < j moves each pair once. For n = 8, i =
        // 1 pairs with j = 4 and i = 3 pairs with j = 6.
        for (int i = 1, j = 0; i < n; ++i) {
            int bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap(a[i], a[j]);
        }
        // The butterfly stages have lengths 2, 4, and so on up to n, which needs n to be a power
        // of two, as every registered argument is.
        for (int len = 2; len <= n; len <<= 1) {
            std::complex<double> const step = std::polar(1.0, -2.0 * M_PI / len);
            for (int start = 0; start < n; start += len) {
                // w restarts at 1 for each block and is advanced by multiplying by step, so it
                // runs through step^0 to step^(len/2 - 1).
                std::complex<double> w(1.0, 0.0);
                for (int j = 0; j < len / 2; ++j) {
                    std::complex<double> const u = a[start + j];
                    std::complex<double> const v = a[start + j + len / 2] * w;
                    a[start + j] = u + v;
                    a[start + j + len / 2] = u - v;
                    w *= step;
                }
            }
        }
        benchmark::DoNotOptimize(a.data());
    }
}

void BuildSpectrum(benchmark::State& state)
{
    CSpectrumBuilder builder;
    CAudioVizDataSpectrum& record = builder.channelSpectra.add();
    record.setBinCount(8193);
    std::vector<double> const x = spectrumBenchSignal(8193);
    for (int i = 0; i < 8193; ++i)
        record.bins[i] = std::fabs(x[static_cast<size_t>(i)]) / (1 + i);
    record.real1 = 48000.0;
    record.int1 = 16384;
    record.int2 = 2;
    builder.channelEnabled.add(true);
    builder.minFreq = 20.0;
    builder.maxFreq = 20000.0;
    builder.width = 1000;
    builder.minDB = -120.0;
    builder.maxDB = 0.0;
    builder.bottomY = 300.0;
    builder.slope = 3.0;
    // The argument sets only the smoothing, 0 or 13, so both cases share every other setting.
    builder.smoothing = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The same builder and record are reused, so each pass rebuilds the whole curve from
        // identical input.
        builder.buildSpectrum(true, true);
        benchmark::DoNotOptimize(builder.curve.getData());
    }
}

void WaveformFrame(benchmark::State& state)
{
    CWaveform waveform;
    waveform.timeSpan = 8.0;
    waveform.stepRate = 20.0;
    CRectangle const rect{0, 0, 800, 200};
    CColor colour;
    colour.assignARGBIntLinear(0x3080C0);
    colour.setOpacity(0.8);
    CColor grid;
    grid.assignARGBIntLinear(0x404040);
    CLinearBitmap bitmap;
    bitmap.resize(800, 200);
    CRectangleInt const clip{0, 0, 800, 200};
    // 100 blocks a second of 4 items each.
    double time = 0.0;
    // Blocks start 8 s before time 0, matching timeSpan, so the first feed covers the whole span
    // before the first prepareDraw.
    double nextBlock = -8.0;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    auto feed = [&] {
        // Every block whose start is at or before time is added, 0.01 s apart, so each 0.05 s
        // advance adds about five blocks.
        for (; nextBlock <= time; nextBlock += 0.01) {
            CWaveform::CItem items[4];
            for (auto& item : items) {
                double const a = d(rng), b = d(rng);
                // low is the smaller of two draws and high the larger, so low <= high holds for
                // every item.
                item.low = a < b ? a : b;
                item.high = a < b ? b : a;
            }
            waveform.addBlock(nextBlock, items, 4);
        }
    };
    // Priming happens outside the timed loop, so each timed frame is a one-step scroll rather than
    // a first full prepare.
    feed();
    waveform.prepareDraw(rect, true, time);
    for (auto _ : state) {
        time += 0.05; // one step: 5 columns
        feed();
        waveform.prepareDraw(rect, true, time);
        waveform.drawWaveform(rect, &bitmap, 0, 0, clip, &colour, 255, 1.0, &grid, 255, nullptr, true);
        benchmark::DoNotOptimize(bitmap.getPixels());
    }
}

} // namespace

BENCHMARK(RealFFT_ours)->Arg(1024)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(RealFFT_base)->Arg(1024)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildSpectrum)->Arg(0)->Arg(13)->Unit(benchmark::kMicrosecond);
BENCHMARK(WaveformFrame)->Unit(benchmark::kMicrosecond);
