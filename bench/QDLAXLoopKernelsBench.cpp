// The reverb's lane kernels on lines that stay in the first-level cache, so
// the figure is their arithmetic alone: "ns/lane-sample" per kernel; the
// same over rings as long as the product's, which adds the lines' memory
// traffic; and the sums in the cache ("ns/source-sample"), over whole
// steps and over steps cut in two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Audio/DSP/QDLAXLoopKernels.h"

using namespace ziq;

namespace {

void QDLAXLoopKernelInCache(benchmark::State& state, const CQDLAXLoopKernel* kernel, bool (*runs)())
{
    if (runs && !runs()) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    constexpr int Count = 256;
    constexpr int Delay = 64;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> value(-0.5, 0.5);
    std::vector<double> mix(2 * Count);
    for (double& m : mix)
        m = value(rng);
    std::vector<std::vector<double>> lines(size_t(kernel->lanes), std::vector<double>(Count + Delay));
    CQDLAXLoopLanes lanes;
    for (int j = 0; j < kernel->lanes; ++j) {
        for (double& x : lines[j])
            x = value(rng);
        lanes.tap[j] = lines[j].data();
        lanes.line[j] = lines[j].data() + Delay;
        lanes.gain[j] = 0.9;
        lanes.a[j] = 0.6;
        lanes.b[j] = 0.003;
        lanes.lowPass[j] = 0.0;
        lanes.highPass[j] = 0.0;
    }
    for (auto _ : state) {
        kernel->run(lanes, mix.data(), Count);
        benchmark::ClobberMemory();
    }
    state.counters["ns/lane-sample"] = benchmark::Counter(double(state.iterations()) * Count * kernel->lanes,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                          benchmark::Counter::OneK::kIs1000);
}

// The loops as the network runs them with the product's defaults at 48 kHz:
// each lane's ring whole blocks of 2177 samples covering its tap (70 to 157
// ms back) and the step's margin, steps of 256 samples that end where a
// lane's write or tap reaches a block end, so the lines come from far in
// memory and the figure holds their traffic ("ns/lane-sample").
void QDLAXLoopKernelInRings(benchmark::State& state, const CQDLAXLoopKernel* kernel, bool (*runs)())
{
    if (runs && !runs()) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    constexpr int Block = 2177;
    constexpr int Step = 256;
    const int lanesRun = kernel->lanes;
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> value(-0.5, 0.5);
    std::vector<double> mix(2 * Step);
    for (double& m : mix)
        m = value(rng);
    // 48 lines, the network's operators, in groups of the kernel's lanes.
    constexpr int Lines = 48;
    const int Groups = Lines / lanesRun;
    std::vector<int> delays, lengths;
    size_t total = 0;
    for (int j = 0; j < Groups * lanesRun; ++j) {
        delays.push_back(int(3360 * std::pow(2.25, double(j / 2) / 24)));
        lengths.push_back((delays.back() + Step + Block - 1) / Block * Block);
        // Staggered by some cache lines, so the rings do not all fall on
        // the same cache sets.
        total += size_t(lengths.back()) + 136;
    }
    std::vector<double> memory(total);
    for (double& x : memory)
        x = value(rng);
    std::vector<double*> rings;
    for (size_t j = 0, at = 0; j < lengths.size(); at += size_t(lengths[j]) + 136, ++j)
        rings.push_back(memory.data() + at);
    std::vector<CQDLAXLoopLanes> lanes(static_cast<size_t>(Groups));
    for (auto& l : lanes)
        for (int j = 0; j < lanesRun; ++j) {
            l.gain[j] = 0.9;
            l.a[j] = 0.6;
            l.b[j] = 0.003;
            l.lowPass[j] = l.highPass[j] = 0.0;
        }
    long long written = 0;
    for (auto _ : state) {
        for (int g = 0; g < Groups; ++g) {
            for (int done = 0; done < Step;) {
                int part = Step - done;
                int writeAt[CQDLAXLoopLanes::MaxLanes], tapAt[CQDLAXLoopLanes::MaxLanes];
                for (int j = 0; j < lanesRun; ++j) {
                    const int line = g * lanesRun + j;
                    const int length = lengths[line];
                    writeAt[j] = int((written + done) % length);
                    tapAt[j] = (writeAt[j] - delays[line] + length) % length;
                    part = std::min({part, Block - writeAt[j] % Block, Block - tapAt[j] % Block});
                }
                for (int j = 0; j < lanesRun; ++j) {
                    double* ring = rings[g * lanesRun + j];
                    lanes[g].line[j] = ring + writeAt[j];
                    lanes[g].tap[j] = ring + tapAt[j];
                }
                kernel->run(lanes[g], mix.data() + 2 * done, part);
                done += part;
            }
        }
        written += Step;
    }
    state.counters["ns/lane-sample"] = benchmark::Counter(double(state.iterations()) * Step * Groups * lanesRun,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                          benchmark::Counter::OneK::kIs1000);
}

// The sum as a step of the network uses it: 24 lines' 256 samples into one
// output, "ns/source-sample" per kernel, in the cache.
void QDLAXLoopSumInCache(benchmark::State& state, const CQDLAXLoopKernel* kernel, bool (*runs)())
{
    if (runs && !runs()) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    constexpr int Count = 256;
    constexpr int Sources = 24;
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> value(-0.5, 0.5);
    std::vector<std::vector<double>> lines(Sources, std::vector<double>(Count + 1));
    std::vector<const double*> from;
    std::vector<double> gains;
    for (auto& line : lines) {
        for (double& x : line)
            x = value(rng);
        from.push_back(line.data() + 1);
        gains.push_back(value(rng));
    }
    std::vector<double> out(Count);
    for (auto _ : state) {
        kernel->sum(out.data(), from.data(), gains.data(), Sources, Count, false);
        benchmark::ClobberMemory();
    }
    state.counters["ns/source-sample"] = benchmark::Counter(double(state.iterations()) * Count * Sources,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                            benchmark::Counter::OneK::kIs1000);
}

// The sum as the network's steps of 64 samples reach it: each step cut in
// two at a random place (a source's ring block end), so that most calls
// end in a part register; 24 sources in the cache ("ns/source-sample").
void QDLAXLoopSumCutSteps(benchmark::State& state, const CQDLAXLoopKernel* kernel, bool (*runs)())
{
    if (runs && !runs()) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    constexpr int Step = 64;
    constexpr int Sources = 24;
    constexpr int Span = 4096;
    std::mt19937 rng(6);
    std::uniform_real_distribution<double> value(-0.5, 0.5);
    std::vector<std::vector<double>> lines(Sources, std::vector<double>(Span + Step + Sources));
    std::vector<double> gains;
    for (auto& line : lines) {
        for (double& x : line)
            x = value(rng);
        gains.push_back(value(rng));
    }
    std::vector<int> cuts(256);
    for (int& cut : cuts)
        cut = int(rng() % (Step + 1));
    std::vector<double> out(Step);
    std::vector<const double*> from(Sources);
    int at = 0;
    size_t next = 0;
    for (auto _ : state) {
        const int cut = cuts[next++ % cuts.size()];
        // Sources apart by a sample each, so they lie at every alignment.
        for (int k = 0; k < Sources; ++k)
            from[size_t(k)] = lines[size_t(k)].data() + at + k;
        kernel->sum(out.data(), from.data(), gains.data(), Sources, cut, false);
        for (const double*& f : from)
            f += cut;
        kernel->sum(out.data() + cut, from.data(), gains.data(), Sources, Step - cut, false);
        at = (at + Step) % Span;
        benchmark::ClobberMemory();
    }
    state.counters["ns/source-sample"] = benchmark::Counter(double(state.iterations()) * Step * Sources,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                            benchmark::Counter::OneK::kIs1000);
}

// Each lane's tap span copied to its line, nothing computed.
void copyLanes(CQDLAXLoopLanes& lanes, const double*, int count)
{
    for (int j = 0; j < CQDLAXLoopLanes::MaxLanes; ++j)
        std::memmove(lanes.line[j], lanes.tap[j], sizeof(double) * size_t(count));
}

const CQDLAXLoopKernel CopyOnly = {copyLanes, nullptr, CQDLAXLoopLanes::MaxLanes, "copyOnly"};

} // namespace

BENCHMARK_CAPTURE(QDLAXLoopSumInCache, sse2, &QDLAXLoop_sse2, nullptr);
BENCHMARK_CAPTURE(QDLAXLoopSumInCache, avx, &QDLAXLoop_avx, QDLAX_hasAvx);
BENCHMARK_CAPTURE(QDLAXLoopSumInCache, avx2fma, &QDLAXLoop_avx2fma, QDLAX_hasFma);
BENCHMARK_CAPTURE(QDLAXLoopSumInCache, avx512, &QDLAXLoop_avx512, QDLAX_hasAvx512);
BENCHMARK_CAPTURE(QDLAXLoopSumInCache, avx512fma, &QDLAXLoop_avx512fma, QDLAX_hasAvx512);

BENCHMARK_CAPTURE(QDLAXLoopSumCutSteps, avx, &QDLAXLoop_avx, QDLAX_hasAvx);
BENCHMARK_CAPTURE(QDLAXLoopSumCutSteps, avx2fma, &QDLAXLoop_avx2fma, QDLAX_hasFma);
BENCHMARK_CAPTURE(QDLAXLoopSumCutSteps, avx512fma, &QDLAXLoop_avx512fma, QDLAX_hasAvx512);

BENCHMARK_CAPTURE(QDLAXLoopKernelInCache, sse2, &QDLAXLoop_sse2, nullptr);
BENCHMARK_CAPTURE(QDLAXLoopKernelInCache, avx, &QDLAXLoop_avx, QDLAX_hasAvx);
BENCHMARK_CAPTURE(QDLAXLoopKernelInCache, avx2fma, &QDLAXLoop_avx2fma, QDLAX_hasFma);
BENCHMARK_CAPTURE(QDLAXLoopKernelInCache, avx512, &QDLAXLoop_avx512, QDLAX_hasAvx512);
BENCHMARK_CAPTURE(QDLAXLoopKernelInCache, avx512fma, &QDLAXLoop_avx512fma, QDLAX_hasAvx512);

BENCHMARK_CAPTURE(QDLAXLoopKernelInRings, copyOnly, &CopyOnly, nullptr);
BENCHMARK_CAPTURE(QDLAXLoopKernelInRings, avx, &QDLAXLoop_avx, QDLAX_hasAvx);
BENCHMARK_CAPTURE(QDLAXLoopKernelInRings, avx2fma, &QDLAXLoop_avx2fma, QDLAX_hasFma);
BENCHMARK_CAPTURE(QDLAXLoopKernelInRings, avx512, &QDLAXLoop_avx512, QDLAX_hasAvx512);
BENCHMARK_CAPTURE(QDLAXLoopKernelInRings, avx512fma, &QDLAXLoop_avx512fma, QDLAX_hasAvx512);
