#include "Audio/DSP/QDLAXBiquadWavefront.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Audio/DSP/QDLAXBiquadKernels.h"
#include "Audio/DSP/QDLAXLoopKernels.h"

using namespace ziq;

namespace {

using QDLAXBiquadWavefrontBlock = std::vector<double>;

// A steady general stage with random stable coefficients (poles inside the
// unit circle), random memory and random bytes in the fields a steady run
// must leave alone.
QDLAXBiquadWavefrontBlock QDLAXBiquadWavefrontStage(std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double radius = 0.999 * std::abs(unit(rng));
    const double angle = M_PI * std::abs(unit(rng));
    const double coeffs[5] = {2 * unit(rng), 2 * unit(rng), 2 * unit(rng), -2 * radius * std::cos(angle),
                              radius * radius};
    QDLAXBiquadWavefrontBlock block(CQDLAXBiquadState::StateBytes / 8);
    for (double& v : block)
        v = unit(rng);
    const CQDLAXBiquadState noise = CQDLAXBiquadState::read(block.data());
    CQDLAXSchedule load;
    load.count = 5;
    load.scalar = 48000.0;
    load.out = block.data();
    load.in1 = const_cast<double*>(coeffs);
    QDLAX_fltbiqi(load);
    CQDLAXBiquadState st = CQDLAXBiquadState::read(block.data());
    std::memcpy(st.memB, noise.memB, sizeof st.memB);
    std::memcpy(st.target, noise.target, sizeof st.target);
    std::memcpy(st.pending, noise.pending, sizeof st.pending);
    st.g = noise.g;
    st.k = noise.k;
    st.memA[0] = 4 * unit(rng);
    st.memA[1] = 4 * unit(rng);
    CQDLAXBiquadState::write(block.data(), st);
    return block;
}

std::vector<double> QDLAXBiquadWavefrontNoise(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> v(static_cast<size_t>(n));
    for (double& x : v)
        x = unit(rng);
    return v;
}

using QDLAXBiquadWavefrontRun = void (*)(int count, int stages, double* const* stateA, double* const* stateB,
                                         double* outA, const double* inA, double* outB, const double* inB);

// Runs `run` on random cascades of every stage count from 1 to maxStages
// and checks outputs and whole state blocks, to the bit, against the
// general kernel run stage after stage on each channel. Blocks follow each
// other on the same stages, so memory carries over; lengths go round the
// wavefront's start and end (shorter than its lag too) and up to 600,
// in place and not.
void QDLAXBiquadWavefrontCompare(QDLAXBiquadWavefrontRun run, int maxStages, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int stages = 1; stages <= maxStages; ++stages) {
        SCOPED_TRACE(testing::Message() << "stages " << stages);
        std::vector<QDLAXBiquadWavefrontBlock> got[2], want[2];
        std::vector<double*> states[2];
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < stages; ++k) {
                got[ch].push_back(QDLAXBiquadWavefrontStage(rng));
                want[ch].push_back(got[ch].back());
            }
        for (int ch = 0; ch < 2; ++ch)
            for (auto& block : got[ch])
                states[ch].push_back(block.data());
        std::vector<int> lengths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 63, 64, 65, 512};
        for (int i = 0; i < 12; ++i)
            lengths.push_back(1 + int(rng() % 600));
        for (size_t round = 0; round < lengths.size(); ++round) {
            const int n = lengths[round];
            SCOPED_TRACE(testing::Message() << "length " << n);
            std::vector<double> in[2] = {QDLAXBiquadWavefrontNoise(rng, n), QDLAXBiquadWavefrontNoise(rng, n)};
            std::vector<double> expected[2] = {in[0], in[1]};
            for (int ch = 0; ch < 2; ++ch)
                for (auto& block : want[ch]) {
                    CQDLAXSchedule step;
                    step.count = n;
                    step.out = expected[ch].data();
                    step.in1 = block.data();
                    step.in2 = expected[ch].data();
                    QDLAX_fltbiqcommon(step);
                }
            const bool inPlace = round % 2 == 1;
            std::vector<double> out[2] = {inPlace ? in[0] : std::vector<double>(size_t(n)),
                                          inPlace ? in[1] : std::vector<double>(size_t(n))};
            run(n, stages, states[0].data(), states[1].data(), out[0].data(), in[0].data(), out[1].data(),
                in[1].data());
            for (int ch = 0; ch < 2; ++ch) {
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(out[ch][size_t(i)], expected[ch][size_t(i)]) << "channel " << ch << ", sample " << i;
                for (int k = 0; k < stages; ++k)
                    ASSERT_EQ(got[ch][size_t(k)], want[ch][size_t(k)]) << "channel " << ch << ", stage " << k;
            }
        }
    }
}

} // namespace

// Every path on this processor, and the dispatcher over several passes.
TEST(QDLAXBiquadWavefront, EveryPathGivesTheGeneralKernelsBitsStageAfterStage)
{
    struct {
        const char* name;
        QDLAXBiquadWavefrontRun run;
        bool runsHere;
        int maxStages;
    } rows[] = {
        {"avx512", QDLAX_cascadePairWavefrontAvx512, QDLAX_hasAvx512(), 4},
        {"avx", QDLAX_cascadePairWavefrontAvx, QDLAX_hasAvx(), 4},
        {"sse2", QDLAX_cascadePairSse2, true, 4},
        {"dispatch", QDLAX_fltbiqcommonCascadePair, true, 6},
    };
    unsigned seed = 17;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.runsHere)
            continue;
        QDLAXBiquadWavefrontCompare(r.run, r.maxStages, seed++);
    }
}
