// The equaliser's three bands on two channels, as the graph runs them at its
// defaults (three general second-order sections per channel, no fade): both
// channels of a band in one two-lane call (_ours), the three bands of both
// channels cascaded in one two-lane pass (_joint), against one call per band
// and channel (_base). The argument is the block length; the counter
// "seconds/audio-second" is per second of stereo audio at 48 kHz.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/DSP/QDLAXBiquadKernels.h"

using namespace ziq;

namespace {

struct StereoBands {
    static constexpr int Bands = 3;
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    dspblk states[2][Bands];
    std::vector<double> in[2];
    std::vector<double> work[2];

    explicit StereoBands(int block)
    {
        // A low shelf, a peak and a high shelf at 48 kHz (stable sections).
        const double coeffs[Bands][5] = {{1.0012, -1.9881, 0.9870, -1.9883, 0.9880},
                                         {1.0101, -1.9019, 0.8998, -1.9019, 0.9099},
                                         {1.1520, -1.4330, 0.5510, -1.1200, 0.3900}};
        dspblk c = manager->allocateBlock(5);
        for (int ch = 0; ch < 2; ++ch) {
            for (int b = 0; b < Bands; ++b) {
                states[ch][b] = manager->allocateBlock(CQDLAXBiquadState::StateBytes / 8);
                std::copy(coeffs[b], coeffs[b] + 5, c.getData());
                context.scheduleFunctionVal1w1r(QDLAXFunc_fltbiqi, 5, 48000.0, states[ch][b], c);
            }
            std::mt19937 rng(unsigned(ch + 1));
            std::uniform_real_distribution<double> noise(-0.5, 0.5);
            in[ch].resize(size_t(block));
            for (double& x : in[ch])
                x = noise(rng);
            work[ch].resize(size_t(block));
        }
        c.release();
    }
    ~StereoBands()
    {
        for (auto& channel : states)
            for (dspblk& s : channel)
                s.release();
    }
};

void setAudioRate(benchmark::State& state, int block)
{
    const double audioSeconds = double(state.iterations()) * block / 48000.0;
    state.counters["seconds/audio-second"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void EqStereoBands_ours(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    StereoBands s(block);
    for (auto _ : state) {
        const double* x[2] = {s.in[0].data(), s.in[1].data()};
        for (int b = 0; b < StereoBands::Bands; ++b) {
            QDLAX_fltbiqcommonPair(block, s.work[0].data(), s.states[0][b].getData(), x[0], s.work[1].data(),
                                   s.states[1][b].getData(), x[1]);
            x[0] = s.work[0].data();
            x[1] = s.work[1].data();
        }
        benchmark::DoNotOptimize(s.work[1].data());
    }
    setAudioRate(state, block);
}

void EqStereoBands_joint(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    StereoBands s(block);
    double* statesA[StereoBands::Bands];
    double* statesB[StereoBands::Bands];
    for (int b = 0; b < StereoBands::Bands; ++b) {
        statesA[b] = s.states[0][b].getData();
        statesB[b] = s.states[1][b].getData();
    }
    for (auto _ : state) {
        QDLAX_fltbiqcommonCascadePair(block, StereoBands::Bands, statesA, statesB, s.work[0].data(), s.in[0].data(),
                                      s.work[1].data(), s.in[1].data());
        benchmark::DoNotOptimize(s.work[1].data());
    }
    setAudioRate(state, block);
}

void EqStereoBands_base(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    StereoBands s(block);
    for (auto _ : state) {
        for (int ch = 0; ch < 2; ++ch) {
            CQDLAXSchedule run;
            run.func = &QDLAXFunc_fltbiqcommon;
            run.count = block;
            run.out = s.work[ch].data();
            run.in2 = s.in[ch].data();
            for (int b = 0; b < StereoBands::Bands; ++b) {
                run.in1 = s.states[ch][b].getData();
                QDLAX_fltbiqcommon(run);
                run.in2 = s.work[ch].data();
            }
        }
        benchmark::DoNotOptimize(s.work[1].data());
    }
    setAudioRate(state, block);
}

} // namespace

BENCHMARK(EqStereoBands_ours)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(EqStereoBands_joint)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(EqStereoBands_base)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
