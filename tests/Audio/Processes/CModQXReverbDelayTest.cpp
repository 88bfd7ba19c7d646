#include "Audio/Processes/CModQXReverbDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/ReverbReference.h"

using namespace ziq;
using ziqtest::FilterReference;
using ziqtest::OperatorReference;

namespace {

class CModQXReverbDelayTest : public ::testing::Test {
protected:
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    std::mt19937 rng{7};
    std::uniform_real_distribution<double> signal{-1.0, 1.0};
};

} // namespace

TEST(RoundToSamples, HalvesAwayFromZeroAndStaysInRange)
{
    EXPECT_EQ(roundToSamples(2204.5), 2205);
    EXPECT_EQ(roundToSamples(2204.49), 2204);
    EXPECT_EQ(roundToSamples(-1.5), -2);
    EXPECT_EQ(roundToSamples(1e300), INT32_MAX);
    EXPECT_EQ(roundToSamples(-1e300), INT32_MIN);
    EXPECT_EQ(roundToSamples(std::nan("")), 0);
}

// The coefficient puts a one-pole low-pass's -3 dB point at f.
TEST(CModQXReverbDelayCoefficient, HalfPowerAtTheFrequency)
{
    EXPECT_NEAR(CModQXReverbDelay::onePoleCoefficient(7000, 44100), 0.602816, 1e-6);
    EXPECT_NEAR(CModQXReverbDelay::onePoleCoefficient(20, 44100), 0.0028455, 1e-7);
    struct Case {
        double f, fs;
    };
    for (Case c : {Case{20, 44100}, Case{7000, 44100}, Case{21000, 48000}, Case{1000, 96000}, Case{5, 32000}}) {
        double a = CModQXReverbDelay::onePoleCoefficient(c.f, c.fs);
        std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * c.f / c.fs);
        double magnitude = std::abs(a / (1.0 - (1.0 - a) * z));
        EXPECT_NEAR(magnitude, std::sqrt(0.5), 1e-9) << c.f << " Hz at " << c.fs;
    }
}

// A corner the rate cannot hold gives the least damping the rate can: the
// coefficient rises with the corner up to the Nyquist frequency and stays
// there, finite and stable. Corners the rate holds keep the plain formula's
// bits (every setting at 44.1 kHz and above among them).
TEST(CModQXReverbDelayCoefficient, CornersPastTheNyquistFrequencyDampLeast)
{
    for (double fs : {11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(fs);
        const double least = ziqtest::onePole(0.5 * fs, fs);
        double previous = 0.0;
        for (double f = 5.0; f <= 2.0 * fs; f += fs / 997) {
            const double a = CModQXReverbDelay::onePoleCoefficient(f, fs);
            ASSERT_TRUE(std::isfinite(a)) << f;
            ASSERT_GT(a, 0.0) << f;
            ASSERT_LT(a, 1.0) << f; // pole 1 - a inside the unit circle
            ASSERT_GE(a, previous) << f << " Hz damps more than a lower corner";
            if (f < 0.5 * fs)
                ASSERT_EQ(a, ziqtest::onePole(f, fs)) << f;
            else
                ASSERT_EQ(a, least) << f;
            previous = a;
        }
        // The ends of both damping ranges.
        for (double f : {5.0, 1000.0, 2000.0, 21000.0}) {
            const double a = CModQXReverbDelay::onePoleCoefficient(f, fs);
            EXPECT_EQ(a, f < 0.5 * fs ? ziqtest::onePole(f, fs) : least) << f;
        }
    }
    EXPECT_EQ(CModQXReverbDelay::onePoleCoefficient(21000, 44100), ziqtest::onePole(21000, 44100));
}

// Both filters of an operator: the low-pass at 22.05 kHz, and the high-pass
// at a rate under twice its top corner.
TEST_F(CModQXReverbDelayTest, BothFiltersHoldTheirCornersBelowTheNyquistFrequency)
{
    CModQXReverbDelay op;
    op.init(manager, 2000, 441, false, 0);
    op.setDamping(20, 21000, 22050);
    EXPECT_EQ(op.a, ziqtest::onePole(11025, 22050));
    EXPECT_GT(op.a, ziqtest::onePole(10000, 22050));
    EXPECT_EQ(op.highDampingFrequency, 21000); // the setting, as stored
    CModQXReverbDelay low;
    low.init(manager, 2000, 441, false, 0);
    low.setDamping(1000, 21000, 1500);
    EXPECT_EQ(low.a, ziqtest::onePole(750, 1500));
    EXPECT_EQ(low.b, ziqtest::onePole(750, 1500));
}

TEST_F(CModQXReverbDelayTest, FirstDampingIsAtOnceLaterOnesFadeAndQueue)
{
    CModQXReverbDelay op;
    op.init(manager, 2000, 441, false, 0);
    op.setDamping(20, 7000, 44100);
    EXPECT_TRUE(op.filterReady);
    EXPECT_EQ(op.coefficientFadeLength, 662); // 15 ms
    EXPECT_EQ(op.coefficientFadeSamplesLeft, 0);
    EXPECT_DOUBLE_EQ(op.a, ziqtest::onePole(7000, 44100));
    EXPECT_DOUBLE_EQ(op.b, ziqtest::onePole(20, 44100));

    op.setDamping(20, 3000, 44100);
    EXPECT_EQ(op.coefficientFadeSamplesLeft, 662);
    EXPECT_DOUBLE_EQ(op.a, ziqtest::onePole(7000, 44100)); // in use until the fade ends
    EXPECT_DOUBLE_EQ(op.newA, ziqtest::onePole(3000, 44100));
    op.setDamping(100, 5000, 44100);
    op.setDamping(50, 4000, 44100);
    EXPECT_TRUE(op.coefficientsQueued);
    EXPECT_DOUBLE_EQ(op.queuedA, ziqtest::onePole(4000, 44100));
    EXPECT_DOUBLE_EQ(op.queuedB, ziqtest::onePole(50, 44100));

    CModQXReverbDelay op48;
    op48.init(manager, 2177, 480, false, 0);
    op48.setDamping(20, 7000, 48000);
    EXPECT_EQ(op48.coefficientFadeLength, 720);
}

// Both hooks against the per-sample filter: a fade, two changes during it
// (only the last survives, in a second fade), fades ending inside a call.
TEST_F(CModQXReverbDelayTest, HooksFilterWithFadesAndQueueLikeTheReference)
{
    for (bool inlineHook : {false, true}) {
        SCOPED_TRACE(inlineHook);
        CModQXReverbDelay op;
        FilterReference ref;
        op.setDamping(20, 7000, 44100);
        ref.set(20, 7000, 44100);
        const double gain = 0.8;
        int done = 0;
        const int changesAt[] = {500, 700, 900, 3000};
        const double highs[] = {2000, 9000, 12000, 6000};
        const double lows[] = {300, 40, 10, 80};
        int nextChange = 0;
        while (done < 5000) {
            int n = 1 + int(rng() % 300);
            if (nextChange < 4 && done + n > changesAt[nextChange])
                n = changesAt[nextChange] - done;
            if (n == 0) {
                op.setDamping(lows[nextChange], highs[nextChange], 44100);
                ref.set(lows[nextChange], highs[nextChange], 44100);
                ++nextChange;
                continue;
            }
            std::vector<double> in(static_cast<size_t>(n)), tap(static_cast<size_t>(n)), out(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                in[i] = signal(rng);
                tap[i] = signal(rng);
            }
            if (inlineHook) {
                out = tap;
                op.processFeedbackInline(in.data(), out.data(), n);
            } else {
                op.processFeedback(gain, in.data(), tap.data(), out.data(), n);
            }
            for (int i = 0; i < n; ++i) {
                double x = inlineHook ? tap[i] + in[i] : tap[i] * gain + in[i];
                ASSERT_NEAR(out[i], ref.step(x), 1e-12) << "sample " << done + i;
            }
            done += n;
        }
        // The change at 3000 faded alone and ended; the queue came and went.
        EXPECT_EQ(op.coefficientFadeSamplesLeft, 0);
        EXPECT_FALSE(op.coefficientsQueued);
        EXPECT_DOUBLE_EQ(op.a, ziqtest::onePole(6000, 44100));
        EXPECT_DOUBLE_EQ(op.b, ziqtest::onePole(80, 44100));
    }
}

// The changes at 700 and 900 fall in the fade that starts at 500: the one
// at 700 is overwritten, the one at 900 fades in from 500 + 662.
TEST_F(CModQXReverbDelayTest, QueuedCoefficientsFadeInAfterTheRunningFade)
{
    CModQXReverbDelay op;
    op.setDamping(20, 7000, 44100);
    std::vector<double> zero(2000, 0.0), out(2000);
    op.processFeedbackInline(zero.data(), out.data(), 500);
    op.setDamping(300, 2000, 44100);
    op.processFeedbackInline(zero.data(), out.data(), 200);
    op.setDamping(40, 9000, 44100);
    op.processFeedbackInline(zero.data(), out.data(), 200);
    op.setDamping(10, 12000, 44100);
    op.processFeedbackInline(zero.data(), out.data(), 262); // 662 into the first fade
    EXPECT_EQ(op.coefficientFadeSamplesLeft, 662);
    EXPECT_FALSE(op.coefficientsQueued);
    EXPECT_DOUBLE_EQ(op.previousA, ziqtest::onePole(2000, 44100));
    EXPECT_DOUBLE_EQ(op.newA, ziqtest::onePole(12000, 44100));
    EXPECT_DOUBLE_EQ(op.newB, ziqtest::onePole(10, 44100));
    op.processFeedbackInline(zero.data(), out.data(), 661);
    EXPECT_EQ(op.coefficientFadeSamplesLeft, 1);
    op.processFeedbackInline(zero.data(), out.data(), 1);
    EXPECT_EQ(op.coefficientFadeSamplesLeft, 0);
    EXPECT_DOUBLE_EQ(op.a, ziqtest::onePole(12000, 44100));
    EXPECT_DOUBLE_EQ(op.b, ziqtest::onePole(10, 44100));
}

// The whole operator, loop and taps at rest, against w[t] = HP(LP(x[t] +
// g w[t - loop])) read at the output delay; short loops overlap the samples
// one step writes. A damping fade runs in the middle.
TEST_F(CModQXReverbDelayTest, OperatorLoopMatchesThePerSampleRecursion)
{
    struct Case {
        int loop, output;
    };
    for (Case c : {Case{32, 0}, Case{40, 100}, Case{255, 2205}, Case{3087, 2205}, Case{6715, 6319}}) {
        SCOPED_TRACE(c.loop);
        CModQXReverbDelay op;
        op.init(manager, 2000, 441, false, 0);
        op.enableFeedback(c.loop, 0.5);
        op.getFeedbackTap().setDelayAndFeedback(c.loop, 0.9);
        op.getOutputTap().setDelayAndFeedback(c.output, 0.5);
        op.setDamping(20, 7000, 44100);
        OperatorReference ref;
        ref.outputDelay = c.output;
        ref.loopDelay = c.loop;
        ref.loopGain = 0.9;
        ref.filter.set(20, 7000, 44100);
        int done = 0;
        bool changed = false;
        while (done < 20000) {
            if (!changed && done > 9000) {
                op.setDamping(200, 3000, 44100);
                ref.filter.set(200, 3000, 44100);
                changed = true;
            }
            int n = std::min(1 + int(rng() % 700), 20000 - done);
            std::vector<double> in(static_cast<size_t>(n)), out(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                in[i] = done + i < 4000 ? signal(rng) : 0.0;
            op.process(in.data(), out.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(out[i], ref.step(in[i]), 1e-12) << "sample " << done + i;
            done += n;
        }
    }
}

TEST_F(CModQXReverbDelayTest, ClearEmptiesTheLineAndTheFilterAndEndsTheFade)
{
    CModQXReverbDelay op;
    op.init(manager, 2000, 441, false, 0);
    op.enableFeedback(100, 0.9);
    op.setDamping(20, 7000, 44100);
    std::vector<double> in(500, 1.0), out(500);
    op.process(in.data(), out.data(), 500);
    op.setDamping(40, 5000, 44100);
    op.setDamping(60, 4000, 44100); // queued
    op.process(in.data(), out.data(), 10);
    op.clear();
    EXPECT_TRUE(op.isCleared());
    EXPECT_EQ(op.coefficientFadeSamplesLeft, 0);
    EXPECT_FALSE(op.coefficientsQueued);
    EXPECT_DOUBLE_EQ(op.a, ziqtest::onePole(4000, 44100));
    EXPECT_DOUBLE_EQ(op.b, ziqtest::onePole(60, 44100));
    EXPECT_EQ(op.lowPassState, 0.0);
    EXPECT_EQ(op.highPassState, 0.0);
    std::vector<double> zero(300, 0.0);
    op.process(zero.data(), out.data(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(out[i], 0.0) << i;

    // Without a queue the fade ends at its new coefficients.
    op.setDamping(20, 7000, 44100);
    op.process(in.data(), out.data(), 10);
    op.clear();
    EXPECT_DOUBLE_EQ(op.a, ziqtest::onePole(7000, 44100));
    EXPECT_DOUBLE_EQ(op.b, ziqtest::onePole(20, 44100));
}
