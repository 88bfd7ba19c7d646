// The network runs the loops of operators at rest side by side through a
// lane kernel; with no kernel every operator runs on its own. Whatever the
// parameters, block lengths and changes (fades of taps and damping, pairs
// added and removed, clears), both must give the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/Processes/CQXReverbNetwork.h"
#include "Audio/LoopKernelSupport.h"

using namespace ziq;
using P = CQXReverbParams;

namespace {

constexpr uint32_t AllChanged = (uint32_t(1) << P::Count) - 1;

CQXReverbParams randomParams(std::mt19937& rng)
{
    auto in = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    CQXReverbParams p;
    p[P::OpCount] = double(3 + rng() % 58);
    p[P::VolRamp] = in(0.125, 8.0);
    p[P::DelayRamp] = in(1.1, 5.0);
    p[P::LenRamp] = in(1.1, 5.0);
    p[P::DampLo] = in(5, 1000);
    p[P::DampHi] = in(2000, 21000);
    p[P::PreDelay] = in(0.01, 0.15);
    p[P::Space] = in(0.01, 0.15);
    p[P::Time] = in(0.2, 10.0);
    p[P::Width] = in(0.0, 1.0);
    p[P::CrossGain] = in(0.016, 0.9);
    p[P::RampType] = double(rng() % 2);
    p[P::MakeupGain] = in(0.25, 4.0);
    return p;
}

bool sameBits(const double* x, const double* y, int n)
{
    return std::memcmp(x, y, size_t(n) * sizeof(double)) == 0;
}

// Runs a network through the kernel and one with every operator alone (or
// through otherKernel) side by side over random blocks and changes;
// agree(lanes, alone, n) judges each output block. With lookEveryBlock the
// second network shows an operator after every block.
template <class Agree>
void runSideBySide(const CQDLAXLoopKernel* kernel, Agree agree, const CQDLAXLoopKernel* otherKernel = nullptr,
                   bool lookEveryBlock = false)
{
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    for (int round = 0; round < 3; ++round) {
        std::mt19937 rng(100 + round);
        std::uniform_real_distribution<double> signal(-1.0, 1.0);
        const double fs = round == 1 ? 96000 : 44100 + 3900 * round;
        CQXReverbParams p = randomParams(rng);
        CQXReverbNetwork lanes, alone;
        lanes.setLoopKernel(kernel);
        alone.setLoopKernel(otherKernel);
        lanes.update(p, AllChanged, true, fs, manager);
        alone.update(p, AllChanged, true, fs, manager);
        for (int block = 0; block < 160; ++block) {
            // Now and then a change: one parameter, a new network, a clear.
            if (block % 9 == 8) {
                const CQXReverbParams q = randomParams(rng);
                const int index = int(rng() % (P::Count + 1));
                if (index == P::Count) {
                    lanes.clear();
                    alone.clear();
                } else {
                    p[index] = q[index];
                    const uint32_t changed = P::flag(P::Index(index));
                    lanes.update(p, changed, false, fs, manager);
                    alone.update(p, changed, false, fs, manager);
                }
            }
            const int n = 1 + int(rng() % 1100);
            const bool mono = block % 7 == 3;
            const bool silent = block % 11 == 5;
            dspblk l = manager->allocateBlock(n);
            dspblk r = mono ? l : manager->allocateBlock(n);
            for (int i = 0; i < n; ++i) {
                l.getData()[i] = silent ? 0.0 : signal(rng);
                if (!mono)
                    r.getData()[i] = silent ? 0.0 : signal(rng);
            }
            dspblk out[2][2];
            lanes.process(l, r, n, out[0][0], out[0][1]);
            alone.process(l, r, n, out[1][0], out[1][1]);
            for (int c = 0; c < 2; ++c) {
                SCOPED_TRACE(testing::Message() << "round " << round << " block " << block << " channel " << c);
                agree(out[0][c].getData(), out[1][c].getData(), n);
            }
            for (auto& pair : out)
                for (dspblk& b : pair)
                    b.release();
            if (!mono)
                r.release();
            l.release();
            if (testing::Test::HasFatalFailure())
                return;
            if (lookEveryBlock) {
                ASSERT_GE(alone.getOperator(block % alone.getOperatorCount()).getBlockCount(), 1);
            }
        }
        ASSERT_EQ(lanes.getOperatorCount(), alone.getOperatorCount());
        for (int i = 0; i < lanes.getOperatorCount(); ++i) {
            CModQXReverbDelay& x = lanes.getOperator(i);
            CModQXReverbDelay& y = alone.getOperator(i);
            agree(&x.lowPassState, &y.lowPassState, 1);
            agree(&x.highPassState, &y.highPassState, 1);
        }
    }
}

} // namespace

// The unfused kernels: the lanes' bookkeeping (steps, block ends, operators
// at rest and not, fades) to the bit.
TEST(CQXReverbLanes, LanesGiveTheBitsOfOperatorsRunAlone)
{
    for (const CQDLAXLoopKernel* kernel : ziqtest::unfusedLoopKernels()) {
        SCOPED_TRACE(kernel->name);
        runSideBySide(kernel, [](const double* x, const double* y, int n) { ASSERT_TRUE(sameBits(x, y, n)); });
    }
}

// The fused kernels, the default where the processor has them: within
// rounding of the operators run alone, relative to the largest output the
// network has given so far (the tails carry over between blocks).
TEST(CQXReverbLanes, FusedLanesFollowTheOperatorsRunAloneWithinRounding)
{
    std::vector<const CQDLAXLoopKernel*> fused;
    if (QDLAX_hasFma())
        fused.push_back(&QDLAXLoop_avx2fma);
    if (QDLAX_hasAvx512())
        fused.push_back(&QDLAXLoop_avx512fma);
    const CQDLAXLoopKernel* best = QDLAX_bestLoopKernel();
    if (QDLAX_hasFma()) {
        EXPECT_TRUE(best == &QDLAXLoop_avx2fma || best == &QDLAXLoop_avx512fma) << best->name;
    }
    for (const CQDLAXLoopKernel* kernel : fused) {
        SCOPED_TRACE(kernel->name);
        double largest = 1e-300, worst = 0.0;
        runSideBySide(kernel, [&](const double* x, const double* y, int n) {
            for (int i = 0; i < n; ++i)
                largest = std::max(largest, std::abs(y[i]));
            for (int i = 0; i < n; ++i) {
                worst = std::max(worst, std::abs(x[i] - y[i]) / largest);
                ASSERT_LE(std::abs(x[i] - y[i]), 1e-12 * largest) << "at " << i;
            }
        });
        RecordProperty(std::string("largestRelativeDifference_") + kernel->name,
                       (testing::Message() << worst).GetString());
    }
}

// Between blocks the operators in lanes may lag behind them until something
// looks at them: a network looked at after every block, its operators then
// moved on at every block, must give the same bits, with the fused kernels
// too (where a run is cut into kernel calls is part of their bits).
TEST(CQXReverbLanes, LookingAtTheOperatorsBetweenBlocksKeepsTheBits)
{
    std::vector<const CQDLAXLoopKernel*> kernels = ziqtest::unfusedLoopKernels();
    kernels.push_back(QDLAX_bestLoopKernel());
    for (const CQDLAXLoopKernel* kernel : kernels) {
        SCOPED_TRACE(kernel->name);
        runSideBySide(
            kernel, [](const double* x, const double* y, int n) { ASSERT_TRUE(sameBits(x, y, n)); }, kernel, true);
    }
}

// The lanes are kept from block to block while nothing changes; every change
// between two short blocks must reach them: a clear, one delay or the damping
// updated, some taps fading while the rest run on, pairs taken away and back,
// a mono block, a new rate, another kernel.
TEST(CQXReverbLanes, KeptLanesFollowEveryChangeBetweenBlocks)
{
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    const std::vector<const CQDLAXLoopKernel*> kernels = ziqtest::unfusedLoopKernels();
    CQXReverbParams p = CQXReverbParams::productDefaults();
    CQXReverbNetwork lanes, alone;
    lanes.setLoopKernel(kernels.back());
    alone.setLoopKernel(nullptr);
    double fs = 48000;
    lanes.update(p, AllChanged, true, fs, manager);
    alone.update(p, AllChanged, true, fs, manager);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> signal(-1.0, 1.0);
    auto both = [&](auto change) {
        change(lanes);
        change(alone);
    };
    auto update = [&](uint32_t changed, bool reconfigure) {
        both([&](CQXReverbNetwork& net) { net.update(p, changed, reconfigure, fs, manager); });
    };
    for (int block = 0; block < 700; ++block) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        // Long enough runs between changes for the taps' fades to end.
        switch (block % 70) {
        case 20:
            both([](CQXReverbNetwork& net) { net.clear(); });
            break;
        case 30:
            p[P::Space] = 0.05 + 0.002 * (block / 70);
            update(P::flag(P::Space), false);
            break;
        case 5:
            // Half the output taps fade; the other operators stay at rest.
            p[P::Width] = (block / 70) % 2 ? 0.75 : 0.25;
            update(P::flag(P::Width), false);
            break;
        case 40:
            p[P::DampHi] = 5000 + 200 * (block / 70);
            update(P::flag(P::DampHi), false);
            break;
        case 50:
            p[P::OpCount] = 9;
            update(P::flag(P::OpCount), false);
            break;
        case 55:
            p[P::OpCount] = 24;
            update(P::flag(P::OpCount), false);
            break;
        case 60:
            fs = fs == 48000 ? 44100 : 48000;
            update(AllChanged, true);
            break;
        case 65:
            lanes.setLoopKernel(kernels[(block / 70) % kernels.size()]);
            break;
        case 25:
        case 26: {
            // An operator at rest run from outside: the lanes must notice.
            double samples[37];
            for (double& x : samples)
                x = signal(rng);
            both([&](CQXReverbNetwork& net) {
                double copy[37];
                std::memcpy(copy, samples, sizeof(copy));
                net.getOperator(2 * (block % 9) + block % 2).process(copy, copy, 37);
            });
            break;
        }
        }
        const int n = block % 5 == 4 ? 1 + int(rng() % 5) : 64;
        const bool mono = block % 13 == 6;
        dspblk l = manager->allocateBlock(n);
        dspblk r = mono ? l : manager->allocateBlock(n);
        for (int i = 0; i < n; ++i) {
            l.getData()[i] = signal(rng);
            if (!mono)
                r.getData()[i] = signal(rng);
        }
        dspblk out[2][2];
        lanes.process(l, r, n, out[0][0], out[0][1]);
        alone.process(l, r, n, out[1][0], out[1][1]);
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE(sameBits(out[0][c].getData(), out[1][c].getData(), n)) << "channel " << c;
        for (auto& pair : out)
            for (dspblk& b : pair)
                b.release();
        if (!mono)
            r.release();
        l.release();
        for (int i = 0; i < lanes.getOperatorCount(); ++i) {
            ASSERT_EQ(lanes.getOperator(i).lowPassState, alone.getOperator(i).lowPassState) << i;
            ASSERT_EQ(lanes.getOperator(i).highPassState, alone.getOperator(i).highPassState) << i;
        }
    }
}
