#include "Audio/Processes/CQXReverbNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/DecayMeasure.h"
#include "Audio/ReverbReference.h"

using namespace ziq;
using P = CQXReverbParams;
using ziqtest::firstNonZero;
using ziqtest::impulse;

namespace {

constexpr uint32_t AllNetworkParams = (uint32_t(1) << P::Count) - 1;

struct NetworkStereo {
    std::vector<double> left, right;
};

class CQXReverbNetworkTest : public ::testing::Test {
protected:
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);

    void build(CQXReverbNetwork& net, const CQXReverbParams& p, double fs = 44100)
    {
        net.update(p, AllNetworkParams, true, fs, manager);
    }

    // Runs the network over the inputs (a null right input: mono, the left
    // block feeds both sides) in blocks of `block` samples.
    NetworkStereo run(CQXReverbNetwork& net, const std::vector<double>& left, const std::vector<double>* right,
                      int block = 512)
    {
        NetworkStereo out;
        const int total = int(left.size());
        for (int done = 0; done < total; done += block) {
            int n = std::min(block, total - done);
            dspblk l = manager->allocateBlock(n);
            std::copy_n(left.data() + done, n, l.getData());
            dspblk r = l;
            if (right) {
                r = manager->allocateBlock(n);
                std::copy_n(right->data() + done, n, r.getData());
            }
            dspblk ol, orr;
            net.process(l, r, n, ol, orr);
            out.left.insert(out.left.end(), ol.getData(), ol.getData() + n);
            out.right.insert(out.right.end(), orr.getData(), orr.getData() + n);
            ol.release();
            orr.release();
            if (right)
                r.release();
            l.release();
        }
        return out;
    }
};

} // namespace

TEST(CQXReverbNetworkInput, IndicesOfChannelsZeroAndOne)
{
    struct Case {
        std::vector<int> ids;
        int left, right;
    };
    const Case cases[] = {
        {{0, 1}, 0, 1}, {{1, 0}, 1, 0},    {{0}, 0, 0},          {{1}, 0, 0},
        {{5, 7}, 0, 1}, {{2, 3, 1}, 0, 2}, {{3, 0, 0, 1}, 1, 3}, {{}, 0, 0},
    };
    for (const Case& c : cases) {
        int left = -5, right = -5;
        CQXReverbNetwork::selectInputIndices(c.ids.data(), int(c.ids.size()), left, right);
        EXPECT_EQ(left, c.left) << ::testing::PrintToString(c.ids);
        EXPECT_EQ(right, c.right) << ::testing::PrintToString(c.ids);
    }
}

TEST_F(CQXReverbNetworkTest, ProductDefaultsAt44100GiveTheDesignedNetwork)
{
    CQXReverbNetwork net;
    build(net, P::productDefaults());
    ASSERT_EQ(net.getPairCount(), 24);
    ASSERT_EQ(net.getOperatorCount(), 48);
    CModQXReverbDelay& first = net.getOperator(0);
    EXPECT_EQ(first.getBlockLength(), 2000);
    EXPECT_EQ(first.getFadeLength(), 441);
    EXPECT_EQ(first.getOutputTap().delay, 2205);
    EXPECT_EQ(first.getFeedbackTap().delay, 3087);
    EXPECT_NEAR(first.getFeedbackTap().gain, 0.898118, 1e-6);
    EXPECT_NEAR(net.getGain(0), 0.114577, 1e-6);
    EXPECT_EQ(net.getOperator(1).getOutputTap().delay, 2230);
    EXPECT_NEAR(net.getGain(1), 0.112940, 1e-6);
    CModQXReverbDelay& last = net.getOperator(47);
    EXPECT_EQ(last.getOutputTap().delay, 6319);
    EXPECT_EQ(last.getFeedbackTap().delay, 6715);
    EXPECT_NEAR(last.getFeedbackTap().gain, 0.791569, 1e-6);
    EXPECT_NEAR(net.getGain(47), 0.058257, 1e-6);
    EXPECT_NEAR(first.a, 0.602816, 1e-6);
    EXPECT_NEAR(first.b, 0.0028455, 1e-7);
    EXPECT_NEAR(net.getCrossGain(), 0.316228, 1e-6);

    // Each channel's gains add up to about (1 + P / 24) x makeup.
    double sums[2] = {0, 0};
    for (int i = 0; i < 48; ++i)
        sums[i & 1] += net.getGain(i);
    EXPECT_NEAR(sums[0], 2.0144, 1e-4);
    EXPECT_NEAR(sums[1], 1.9856, 1e-4);
    EXPECT_DOUBLE_EQ(sums[0] + sums[1], 4.0);
}

// Every operator against the closed forms of the network: pre-delay D r^k
// times the width factor, loop S Q^(k/P), loop gain 0.001^(loop / 1.5T),
// gains V^(i / 2P) normalised.
TEST_F(CQXReverbNetworkTest, EveryOperatorFollowsTheClosedForms)
{
    struct Case {
        double fs;
        int pairs;
        double width, makeup;
    };
    for (Case c : {Case{44100, 24, 0.75, 1.0}, Case{48000, 3, 1.0, 2.0}, Case{96000, 60, 0.3, 0.5}}) {
        SCOPED_TRACE(c.pairs);
        CQXReverbParams p = P::productDefaults();
        p[P::OpCount] = c.pairs;
        p[P::Width] = c.width;
        p[P::MakeupGain] = c.makeup;
        CQXReverbNetwork net;
        build(net, p, c.fs);
        ASSERT_EQ(net.getOperatorCount(), 2 * c.pairs);
        EXPECT_EQ(net.getOperator(0).getBlockLength(), int(c.fs * 2000 / 44100 + 0.5));
        const double r = std::pow(3.0, 1.0 / c.pairs);
        double sum = 0;
        for (int i = 0; i < 2 * c.pairs; ++i)
            sum += std::pow(p[P::VolRamp], double(i) / (2 * c.pairs));
        for (int i = 0; i < 2 * c.pairs; ++i) {
            const int k = i / 2, ch = i % 2;
            const double w = (k + ch) % 2 ? 1.0 + 0.02 * c.width * c.width : 1.0;
            const double space = 0.07 * std::pow(2.25, double(k) / c.pairs);
            CModQXReverbDelay& op = net.getOperator(i);
            EXPECT_NEAR(op.getOutputTap().delay, 0.05 * std::pow(r, k) * c.fs * w, 0.5 + 1e-6) << i;
            EXPECT_NEAR(op.getFeedbackTap().delay, std::max(32.0, space * c.fs), 0.5 + 1e-6) << i;
            EXPECT_NEAR(op.getFeedbackTap().gain, std::pow(0.001, space / 4.5), 1e-12) << i;
            const double gain =
                std::pow(p[P::VolRamp], double(i) / (2 * c.pairs)) * 2.0 * (1.0 + c.pairs / 24.0) * c.makeup / sum;
            EXPECT_NEAR(net.getGain(i), gain, 1e-12) << i;
        }
    }
}

TEST_F(CQXReverbNetworkTest, OpCountGivesTwoOperatorsPerPair)
{
    for (int count : {3, 60}) {
        CQXReverbParams p = P::productDefaults();
        p[P::OpCount] = count;
        CQXReverbNetwork net;
        build(net, p);
        EXPECT_EQ(net.getOperatorCount(), 2 * count);
    }
}

// Log Down: the same pre-delays in falling order, the last pair at D and
// the first at D R^((P - 1) / P).
TEST_F(CQXReverbNetworkTest, LogDownReversesTheDelayOrder)
{
    CQXReverbParams up = P::productDefaults();
    up[P::Width] = 0.0;
    CQXReverbParams down = up;
    down[P::RampType] = 1;
    CQXReverbNetwork a, b;
    build(a, up);
    build(b, down);
    const int pairs = 24;
    for (int k = 0; k < pairs; ++k) {
        int mirrored = pairs - 1 - k;
        EXPECT_NEAR(b.getOperator(2 * k).getOutputTap().delay, a.getOperator(2 * mirrored).getOutputTap().delay, 1)
            << k;
        // Loops and gains do not take part.
        EXPECT_EQ(b.getOperator(2 * k).getFeedbackTap().delay, a.getOperator(2 * k).getFeedbackTap().delay);
        EXPECT_EQ(b.getGain(2 * k), a.getGain(2 * k));
    }
    EXPECT_EQ(b.getOperator(2 * (pairs - 1)).getOutputTap().delay, 2205);
    EXPECT_EQ(b.getOperator(0).getOutputTap().delay, roundToSamples(0.05 * std::pow(3.0, 23.0 / 24) * 44100));
}

TEST_F(CQXReverbNetworkTest, WidthSpreadsThePairsDelays)
{
    CQXReverbParams p = P::productDefaults();
    p[P::Width] = 0.0;
    CQXReverbNetwork narrow;
    build(narrow, p);
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(narrow.getOperator(2 * k).getOutputTap().delay, narrow.getOperator(2 * k + 1).getOutputTap().delay);

    p[P::Width] = 1.0;
    CQXReverbNetwork wide;
    build(wide, p);
    for (int i = 0; i < 48; ++i) {
        const int k = i / 2;
        const int plain = narrow.getOperator(i).getOutputTap().delay;
        const int got = wide.getOperator(i).getOutputTap().delay;
        if ((k + i % 2) % 2) // right in even pairs, left in odd ones
            EXPECT_NEAR(got, plain * 1.02, 1.0) << i;
        else
            EXPECT_EQ(got, plain) << i;
    }
}

// An impulse comes out after the channel's smallest output delay, filtered
// once by the loop's low-pass and high-pass: gain x a x (1 - b).
TEST_F(CQXReverbNetworkTest, ImpulseAppearsAtTheSmallestOutputDelay)
{
    CQXReverbNetwork net;
    build(net, P::productDefaults());
    const double a = net.getOperator(0).a, b = net.getOperator(0).b;
    NetworkStereo out = run(net, impulse(8000), nullptr, 300);
    EXPECT_EQ(firstNonZero(out.left), 2205);
    EXPECT_EQ(firstNonZero(out.right), 2230);
    const double mix = 1.0 + net.getCrossGain(); // mono: both sides get x (1 + cross gain)
    EXPECT_NEAR(out.left[2205], net.getGain(0) * mix * a * (1 - b), 1e-15);
    EXPECT_NEAR(out.right[2230], net.getGain(1) * mix * a * (1 - b), 1e-15);

    // Log Down: the smallest delays belong to the last pair.
    CQXReverbParams p = P::productDefaults();
    p[P::RampType] = 1;
    CQXReverbNetwork down;
    build(down, p);
    int smallest[2] = {1 << 30, 1 << 30};
    for (int i = 0; i < 48; ++i)
        smallest[i & 1] = std::min(smallest[i & 1], down.getOperator(i).getOutputTap().delay);
    EXPECT_EQ(smallest[0], 2230); // pair 23 is odd: its left gets the width factor
    NetworkStereo outDown = run(down, impulse(8000), nullptr);
    EXPECT_EQ(firstNonZero(outDown.left), smallest[0]);
    EXPECT_EQ(firstNonZero(outDown.right), smallest[1]);
}

// A mono input gives both sides x (1 + cross gain): the same as a stereo
// input of that sum on both sides without cross-feed.
TEST_F(CQXReverbNetworkTest, MonoInputFeedsBothChannels)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> signal(-1.0, 1.0);
    std::vector<double> x(12000);
    for (int i = 0; i < 3000; ++i)
        x[i] = signal(rng);
    CQXReverbParams p = P::productDefaults();
    CQXReverbNetwork mono;
    build(mono, p);
    NetworkStereo got = run(mono, x, nullptr);

    std::vector<double> sum(x);
    for (double& v : sum)
        v *= 1.0 + p[P::CrossGain];
    p[P::CrossGain] = 0.0;
    CQXReverbNetwork stereo;
    build(stereo, p);
    NetworkStereo want = run(stereo, sum, &sum);
    double peak = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_NEAR(got.left[i], want.left[i], 1e-12) << i;
        ASSERT_NEAR(got.right[i], want.right[i], 1e-12) << i;
        peak = std::max(peak, std::abs(got.left[i] - got.right[i]));
    }
    EXPECT_GT(peak, 1e-3); // the sides still differ through their delays and gains
}

// An impulse on one side reaches the other through its operators, scaled by
// the cross gain: the network is linear and each side's operators hear only
// that side's mix.
TEST_F(CQXReverbNetworkTest, CrossFeedMixesTheOppositeChannelAtItsGain)
{
    const std::vector<double> pulse = impulse(9000), silence(9000, 0.0);
    CQXReverbParams p = P::productDefaults();
    p[P::CrossGain] = 0.1;
    CQXReverbNetwork fromLeft, fromRight;
    build(fromLeft, p);
    build(fromRight, p);
    NetworkStereo l = run(fromLeft, pulse, &silence);
    NetworkStereo r = run(fromRight, silence, &pulse);
    EXPECT_EQ(firstNonZero(l.right), 2230);
    EXPECT_EQ(firstNonZero(r.left), 2205);
    for (size_t i = 0; i < pulse.size(); ++i) {
        ASSERT_NEAR(l.right[i], 0.1 * r.right[i], 1e-15) << i;
        ASSERT_NEAR(r.left[i], 0.1 * l.left[i], 1e-15) << i;
    }
}

// The processed output against a per-sample transcription of the flow:
// M = own + cross x other, w = HP(LP(M + g w[t - loop])), out = sum of
// gain x w[t - output delay], with every value from the closed forms.
TEST_F(CQXReverbNetworkTest, MatchesAPerSampleTranscription)
{
    const double fs = 44100;
    CQXReverbParams p = P::productDefaults();
    p[P::OpCount] = 6;
    CQXReverbNetwork net;
    build(net, p, fs);
    const int pairs = 6;
    std::vector<ziqtest::OperatorReference> ref(2 * pairs);
    std::vector<double> gains(2 * pairs);
    double sum = 0;
    for (int i = 0; i < 2 * pairs; ++i) {
        const int k = i / 2;
        const double w = (k + i % 2) % 2 ? 1.0 + 0.02 * 0.75 * 0.75 : 1.0;
        const double space = 0.07 * std::pow(2.25, double(k) / pairs);
        ref[i].outputDelay = int(0.05 * std::pow(3.0, double(k) / pairs) * fs * w + 0.5);
        ref[i].loopDelay = std::max(32, int(space * fs + 0.5));
        ref[i].loopGain = std::pow(0.001, space / 4.5);
        ref[i].filter.set(20, 7000, fs);
        gains[i] = std::pow(p[P::VolRamp], double(i) / (2 * pairs));
        sum += gains[i];
    }
    for (double& g : gains)
        g *= 2.0 * (1.0 + pairs / 24.0) / sum;

    std::mt19937 rng(11);
    std::uniform_real_distribution<double> signal(-1.0, 1.0);
    const int total = 24000;
    std::vector<double> inL(total, 0.0), inR(total, 0.0);
    for (int i = 0; i < 2000; ++i) {
        inL[i] = signal(rng);
        inR[i] = signal(rng);
    }
    NetworkStereo got;
    for (int done = 0; done < total;) {
        int n = std::min(1 + int(rng() % 1000), total - done);
        std::vector<double> l(inL.begin() + done, inL.begin() + done + n);
        std::vector<double> r(inR.begin() + done, inR.begin() + done + n);
        NetworkStereo part = run(net, l, &r, n);
        got.left.insert(got.left.end(), part.left.begin(), part.left.end());
        got.right.insert(got.right.end(), part.right.begin(), part.right.end());
        done += n;
    }
    const double cross = p[P::CrossGain];
    for (int t = 0; t < total; ++t) {
        const double mix[2] = {inL[t] + cross * inR[t], inR[t] + cross * inL[t]};
        double want[2] = {0, 0};
        for (int i = 0; i < 2 * pairs; ++i)
            want[i % 2] += gains[i] * ref[i].step(mix[i % 2]);
        ASSERT_NEAR(got.left[t], want[0], 1e-12) << t;
        ASSERT_NEAR(got.right[t], want[1], 1e-12) << t;
    }
}

// The loop gain takes every loop down 60 dB in 1.5 x "time", whatever its
// length, and the damping filter only takes away, so 1.5 T bounds the
// decay from above (3 % allowed for the fit). Around 500 Hz both filter
// stages pass nearly all (under 0.05 dB per pass with the product's 20 Hz
// and 7 kHz, that is 1.5 % of the decay rate at 1 s, 4 % at 3 s), so there
// the figure must come within 7 % of 1.5 T. Over the whole band the low-pass
// takes the highs down faster, but the lows and mids carry the energy: the
// broadband figure stays between "time" and 1.5 T (about 1.3 T here).
TEST_F(CQXReverbNetworkTest, TailDecaysSixtyDecibelsInOneAndAHalfTimesTime)
{
    struct Case {
        double time, lo, hi;
    };
    for (Case c : {Case{1.0, 5, 21000}, Case{1.0, 20, 7000}, Case{3.0, 20, 7000}}) {
        SCOPED_TRACE(::testing::Message() << "time " << c.time << ", damping " << c.lo << "-" << c.hi);
        const double fs = 44100;
        CQXReverbParams p = P::productDefaults();
        p[P::Time] = c.time;
        p[P::DampLo] = c.lo;
        p[P::DampHi] = c.hi;
        CQXReverbNetwork net;
        build(net, p, fs);
        const int length = int((2.4 * 1.5 * c.time + 0.3) * fs);
        NetworkStereo out = run(net, impulse(length), nullptr, 4096);
        const double expected = 1.5 * c.time;
        const double band = ziqtest::reverberationTime(out.left, out.right, fs, 500);
        const double broad = ziqtest::reverberationTime(out.left, out.right, fs, 0);
        RecordProperty("t60_band_" + std::to_string(int(c.time)) + "_" + std::to_string(int(c.hi)),
                       std::to_string(band));
        RecordProperty("t60_broad_" + std::to_string(int(c.time)) + "_" + std::to_string(int(c.hi)),
                       std::to_string(broad));
        EXPECT_NEAR(band, expected * 0.98, expected * 0.05);
        EXPECT_LE(broad, expected * 1.03);
        EXPECT_GE(broad, c.time);
    }
}

// Damping changes reach every operator as a 15 ms fade; during a fade they
// queue, only the last surviving; other parameters leave the filter alone.
TEST_F(CQXReverbNetworkTest, DampingChangesFadeAndQueue)
{
    CQXReverbParams p = P::productDefaults();
    CQXReverbNetwork net;
    build(net, p);
    run(net, impulse(1000), nullptr);

    p[P::Time] = 2.0;
    net.update(p, P::flag(P::Time), false, 44100, manager);
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(net.getOperator(i).coefficientFadeSamplesLeft, 0);

    p[P::DampHi] = 3000;
    net.update(p, P::flag(P::DampHi), false, 44100, manager);
    p[P::DampHi] = 5000;
    net.update(p, P::flag(P::DampHi), false, 44100, manager);
    p[P::DampHi] = 9000;
    p[P::DampLo] = 100;
    net.update(p, P::flag(P::DampHi) | P::flag(P::DampLo), false, 44100, manager);
    for (int i = 0; i < 48; ++i) {
        const CModQXReverbDelay& op = net.getOperator(i);
        ASSERT_EQ(op.coefficientFadeSamplesLeft, 662);
        ASSERT_DOUBLE_EQ(op.newA, ziqtest::onePole(3000, 44100));
        ASSERT_TRUE(op.coefficientsQueued);
        ASSERT_DOUBLE_EQ(op.queuedA, ziqtest::onePole(9000, 44100));
        ASSERT_DOUBLE_EQ(op.queuedB, ziqtest::onePole(100, 44100));
        ASSERT_EQ(op.highDampingFrequency, 9000);
    }
    run(net, std::vector<double>(662, 0.0), nullptr, 100); // first fade over, the queued one starts
    EXPECT_EQ(net.getOperator(0).coefficientFadeSamplesLeft, 662);
    EXPECT_DOUBLE_EQ(net.getOperator(0).previousA, ziqtest::onePole(3000, 44100));
    EXPECT_DOUBLE_EQ(net.getOperator(0).a, ziqtest::onePole(7000, 44100)); // in use until the fades end
    run(net, std::vector<double>(662, 0.0), nullptr, 100);
    for (int i = 0; i < 48; ++i) {
        ASSERT_EQ(net.getOperator(i).coefficientFadeSamplesLeft, 0);
        ASSERT_DOUBLE_EQ(net.getOperator(i).a, ziqtest::onePole(9000, 44100));
        ASSERT_DOUBLE_EQ(net.getOperator(i).b, ziqtest::onePole(100, 44100));
    }
}

// Fewer pairs keep the remaining operators and their tails; more pairs
// append silent ones. Pair 0's settings do not depend on the count, so its
// operators run on exactly as in a network left alone.
TEST_F(CQXReverbNetworkTest, OpCountChangeKeepsTheTailsAndAppendsSilentOperators)
{
    for (int pairs : {12, 30}) {
        SCOPED_TRACE(pairs);
        CQXReverbParams p = P::productDefaults();
        CQXReverbNetwork changed, untouched;
        build(changed, p);
        build(untouched, p);
        run(changed, impulse(10000), nullptr);
        run(untouched, impulse(10000), nullptr);
        const CModQXReverbDelay* kept = &changed.getOperator(0);

        p[P::OpCount] = pairs;
        changed.update(p, P::flag(P::OpCount), false, 44100, manager);
        ASSERT_EQ(changed.getOperatorCount(), 2 * pairs);
        EXPECT_EQ(&changed.getOperator(0), kept);
        for (int i = 0; i < std::min(2 * pairs, 48); ++i)
            EXPECT_FALSE(changed.getOperator(i).isCleared()) << i;
        for (int i = 48; i < 2 * pairs; ++i) {
            CModQXReverbDelay& fresh = changed.getOperator(i);
            EXPECT_TRUE(fresh.isCleared()) << i;
            EXPECT_TRUE(fresh.filterReady) << i;
            EXPECT_FALSE(fresh.getOutputTap().fading) << i; // set at once
            for (int e = 0; e < fresh.getBlockCount(); ++e)
                EXPECT_FALSE(fresh.getBlock(e)) << i;
        }
        // The tail sounds on at once. The count change refreshes the damping
        // with a fade between equal coefficients, hence not bit for bit.
        NetworkStereo next = run(changed, std::vector<double>(3000, 0.0), nullptr);
        run(untouched, std::vector<double>(3000, 0.0), nullptr);
        EXPECT_NE(next.left[0], 0.0);
        for (int i = 0; i < 2; ++i) {
            CModQXReverbDelay& a = changed.getOperator(i);
            CModQXReverbDelay& b = untouched.getOperator(i);
            ASSERT_EQ(a.getBlockCount(), b.getBlockCount());
            for (int e = 0; e < a.getBlockCount(); ++e) {
                // The ring reaches further than the signal has come yet.
                ASSERT_EQ(bool(a.getBlock(e)), bool(b.getBlock(e))) << i << " " << e;
                if (!a.getBlock(e))
                    continue;
                for (int s = 0; s < 2000; ++s)
                    ASSERT_NEAR(a.getBlock(e).getData()[s], b.getBlock(e).getData()[s], 1e-12)
                        << i << " " << e << " " << s;
            }
        }
    }
}

TEST_F(CQXReverbNetworkTest, ReconfigurationRebuildsSilentOperators)
{
    CQXReverbParams p = P::productDefaults();
    CQXReverbNetwork net;
    build(net, p);
    run(net, impulse(10000), nullptr);
    net.update(p, 0, true, 48000, manager);
    ASSERT_EQ(net.getOperatorCount(), 48);
    for (int i = 0; i < 48; ++i) {
        EXPECT_TRUE(net.getOperator(i).isCleared()) << i;
        EXPECT_EQ(net.getOperator(i).getBlockLength(), 2177);
        EXPECT_EQ(net.getOperator(i).coefficientFadeLength, 720);
    }
    EXPECT_EQ(net.getOperator(0).getOutputTap().delay, 2400);
    NetworkStereo out = run(net, std::vector<double>(3000, 0.0), nullptr);
    EXPECT_EQ(firstNonZero(out.left), -1);
    EXPECT_EQ(firstNonZero(out.right), -1);
}

TEST_F(CQXReverbNetworkTest, ClearSilencesButKeepsTheSettings)
{
    CQXReverbNetwork net;
    build(net, P::productDefaults());
    run(net, impulse(5000), nullptr);
    net.clear();
    EXPECT_EQ(net.getOperator(0).getOutputTap().delay, 2205);
    EXPECT_EQ(net.getOperator(0).lowPassState, 0.0);
    NetworkStereo out = run(net, impulse(3000), nullptr);
    EXPECT_EQ(firstNonZero(out.left), 2205);
}

TEST_F(CQXReverbNetworkTest, BlocksGoBackAndEdgeCallsAreQuiet)
{
    CQXReverbNetwork net;
    dspblk ol, orr;
    dspblk in = manager->allocateBlock(64);
    std::fill_n(in.getData(), 64, 1.0);
    net.process(in, in, 64, ol, orr); // no update yet: silence
    EXPECT_EQ(ol, dspblk());
    build(net, P::productDefaults());
    net.process(in, in, 0, ol, orr);
    EXPECT_FALSE(ol);
    EXPECT_FALSE(orr);
    net.process(dspblk(), dspblk(), 64, ol, orr); // no input: silence in
    ASSERT_TRUE(ol);
    EXPECT_EQ(ol.getRefCount(), 1);
    EXPECT_EQ(orr.getRefCount(), 1);
    EXPECT_EQ(in.getRefCount(), 1);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(ol.getData()[i], 0.0);
    ol.release();
    orr.release();
    in.release();
}

// No parameter value, however wild, lets a finite input give a non-finite
// output: a negative or zero time, ramps and gains of any sign or size, and
// values that are not numbers.
TEST_F(CQXReverbNetworkTest, ParameterExtremesKeepTheOutputFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double wild[] = {std::nan(""), inf, -inf, -1e300, 1e300, 0.0, -1.0};
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> left(22050), right(22050);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = noise(rng);
        right[i] = noise(rng);
    }
    for (int index = 0; index < P::Count; ++index) {
        for (double value : wild) {
            CQXReverbParams p = P::productDefaults();
            p[index] = value;
            CQXReverbNetwork net;
            build(net, p);
            NetworkStereo out = run(net, left, &right);
            bool finite = true;
            for (size_t i = 0; i < out.left.size(); ++i)
                finite = finite && std::isfinite(out.left[i]) && std::isfinite(out.right[i]);
            EXPECT_TRUE(finite) << "parameter " << index << " = " << value;
            for (int i = 0; i < net.getOperatorCount(); ++i) {
                const double gain = net.getOperator(i).getFeedbackTap().gain;
                ASSERT_TRUE(gain >= 0.0 && gain <= CQXReverbNetwork::MaxLoopGain) << index << " " << value << " " << i;
            }
        }
    }
    // The longest decay the ranges allow is untouched by the bound.
    CQXReverbParams p = P::productDefaults();
    p[P::Time] = 10.0;
    p[P::Space] = 0.010;
    CQXReverbNetwork net;
    build(net, p);
    EXPECT_DOUBLE_EQ(net.getOperator(0).getFeedbackTap().gain, std::pow(0.001, 0.010 / 15.0));
}
