#include "Audio/DSP/QDLAXLoopKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "Audio/LoopKernelSupport.h"

using namespace ziq;

namespace {

bool sameBits(double x, double y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// One lane's loop, sample by sample, as one line's own loop runs it.
struct PlainLane {
    double* ring; // the lane's line: the tap reads `delay` samples before the write position
    int delay;
    double gain, a, b, s1, s2;

    void run(const double* mix, int channel, int writeAt, int count)
    {
        for (int i = 0; i < count; ++i) {
            const double x = ring[writeAt + i - delay] * gain + mix[2 * i + channel];
            s1 = s1 + a * (x - s1);
            s2 = s2 + b * (s1 - s2);
            ring[writeAt + i] = s1 - s2;
        }
    }
};

} // namespace

// Random lanes, some with a tap on the span being written (delay below the
// count, down to the sample just written), must give the plain loop's bits
// in the lines and the states.
TEST(QDLAXLoopKernels, LanesGiveThePlainLoopsBits)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_real_distribution<double> coefficient(0.0, 1.0);
    for (const CQDLAXLoopKernel* kernel : ziqtest::unfusedLoopKernels()) {
        SCOPED_TRACE(kernel->name);
        for (int round = 0; round < 20; ++round) {
            const int count = 1 + int(rng() % 300);
            const int history = 400;
            std::vector<double> mix(size_t(2 * count));
            for (double& m : mix)
                m = value(rng);
            std::vector<std::vector<double>> got(size_t(kernel->lanes)), want(size_t(kernel->lanes));
            std::vector<PlainLane> plain(size_t(kernel->lanes));
            CQDLAXLoopLanes lanes;
            for (int j = 0; j < kernel->lanes; ++j) {
                got[j].resize(size_t(history + count));
                for (double& x : got[j])
                    x = value(rng);
                want[j] = got[j];
                // Delays from 1 (the tap right behind the write) to the history;
                // every other round one lane's tap lies within four samples.
                int delay = j % 3 == 0 ? 1 + int(rng() % 40) : 1 + int(rng() % history);
                if (round % 2 == 0 && j == 3)
                    delay = 1 + round % 3;
                plain[j] = {want[j].data(),   delay,      value(rng), coefficient(rng),
                            coefficient(rng), value(rng), value(rng)};
                lanes.tap[j] = got[j].data() + history - delay;
                lanes.line[j] = got[j].data() + history;
                lanes.gain[j] = plain[j].gain;
                lanes.a[j] = plain[j].a;
                lanes.b[j] = plain[j].b;
                lanes.lowPass[j] = plain[j].s1;
                lanes.highPass[j] = plain[j].s2;
            }
            kernel->run(lanes, mix.data(), count);
            for (int j = 0; j < kernel->lanes; ++j) {
                plain[j].run(mix.data(), j & 1, history, count);
                for (size_t i = 0; i < got[j].size(); ++i)
                    ASSERT_TRUE(sameBits(got[j][i], want[j][i])) << "lane " << j << " sample " << i;
                EXPECT_TRUE(sameBits(lanes.lowPass[j], plain[j].s1)) << j;
                EXPECT_TRUE(sameBits(lanes.highPass[j], plain[j].s2)) << j;
            }
        }
    }
}

// Counts around the register widths (the tails), one source and many,
// setting and adding: the bits of one scaled add per source in turn.
TEST(QDLAXLoopKernels, SumGivesTheBitsOfOnePassPerSource)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const CQDLAXLoopKernel* kernel : ziqtest::unfusedLoopKernels()) {
        SCOPED_TRACE(kernel->name);
        for (int count : {0, 1, 3, 7, 8, 15, 16, 17, 33, 256}) {
            for (int sources : {1, 2, 24, 60}) {
                for (bool addToOut : {false, true}) {
                    std::vector<std::vector<double>> data(size_t(sources), std::vector<double>(size_t(count) + 1));
                    std::vector<const double*> from;
                    std::vector<double> gains;
                    for (auto& d : data) {
                        for (double& x : d)
                            x = value(rng);
                        // Off by one sample: sources need no alignment.
                        from.push_back(d.data() + 1);
                        gains.push_back(value(rng));
                    }
                    std::vector<double> out(static_cast<size_t>(count));
                    for (double& x : out)
                        x = value(rng);
                    std::vector<double> want = out;
                    for (int k = 0; k < sources; ++k)
                        for (int i = 0; i < count; ++i)
                            want[i] = k == 0 && !addToOut ? from[k][i] * gains[k] : from[k][i] * gains[k] + want[i];
                    kernel->sum(out.data(), from.data(), gains.data(), sources, count, addToOut);
                    for (int i = 0; i < count; ++i)
                        ASSERT_TRUE(sameBits(out[i], want[i]))
                            << "count " << count << " sources " << sources << " add " << addToOut << " at " << i;
                }
            }
        }
    }
}

namespace {

// The fused kernels this processor runs.
std::vector<const CQDLAXLoopKernel*> fusedKernels()
{
    std::vector<const CQDLAXLoopKernel*> kernels;
    if (QDLAX_hasFma())
        kernels.push_back(&QDLAXLoop_avx2fma);
    if (QDLAX_hasAvx512())
        kernels.push_back(&QDLAXLoop_avx512fma);
    return kernels;
}

// One lane's loop in the fused kernels' form, sample by sample with exact
// fused multiply-adds: what those kernels must give bit for bit, however
// they move the samples between memory and registers. A call keeps the
// output in place of the high-pass, from the state it is given and back.
struct QDLAXLoopKernelsFusedLane {
    double* ring;
    int delay;
    double gain, a, d, lowPass, highPass;

    void run(const double* mix, int channel, int writeAt, int count)
    {
        double out = lowPass - highPass;
        for (int i = 0; i < count; ++i) {
            const double y = std::fma(ring[writeAt + i - delay], gain, mix[2 * i + channel]) - lowPass;
            lowPass = std::fma(a, y, lowPass);
            out = d * std::fma(a, y, out);
            ring[writeAt + i] = out;
        }
        highPass = lowPass - out;
    }
};

} // namespace

// Long runs of feedback in calls of random length (odd ones, ones within a
// turn, ones of many turns): lines and states keep the bits of the fused
// steps taken one sample at a time, and stay within rounding of the plain
// loop. Among the taps: right behind the write (within a turn of it), on
// the sample being written, ahead of it, and far back.
TEST(QDLAXLoopKernels, FusedLanesKeepTheBitsOfTheirStepsAndFollowThePlainLoop)
{
    // Relative to the largest sample: the loops' gain and damping keep the
    // rounding of some thousand samples far below this.
    constexpr double Tolerance = 1e-12;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_real_distribution<double> coefficient(0.0, 1.0);
    std::uniform_real_distribution<double> loopGain(-0.99, 0.99);
    double largestSeen = 0.0;
    for (const CQDLAXLoopKernel* kernel : fusedKernels()) {
        SCOPED_TRACE(kernel->name);
        for (int round = 0; round < 6; ++round) {
            constexpr int History = 400;
            constexpr int Ahead = 8;
            constexpr int Total = 5000;
            const int lanesRun = kernel->lanes;
            std::vector<double> mix(size_t(2 * Total));
            for (double& m : mix)
                m = value(rng);
            std::vector<std::vector<double>> got(static_cast<size_t>(lanesRun)), want(static_cast<size_t>(lanesRun));
            std::vector<std::vector<double>> exact(static_cast<size_t>(lanesRun));
            std::vector<PlainLane> plain(static_cast<size_t>(lanesRun));
            std::vector<QDLAXLoopKernelsFusedLane> fused(static_cast<size_t>(lanesRun));
            std::vector<int> delays(static_cast<size_t>(lanesRun));
            CQDLAXLoopLanes lanes;
            for (int j = 0; j < lanesRun; ++j) {
                got[j].resize(size_t(History + Total + Ahead));
                for (double& x : got[j])
                    x = value(rng);
                want[j] = got[j];
                static const int nearDelays[] = {1, 2, 3, 5, 7, 8, 9, 0, -3};
                int delay = j % 3 == 0 ? 1 + int(rng() % History) : 10 + int(rng() % 60);
                if (round % 2 == 1 && j % 4 == 1)
                    delay = nearDelays[(round + j) % 9];
                delays[j] = delay;
                // a and b span the whole range; the high-pass below 1 keeps a
                // signal for the tolerance to judge.
                plain[j] = {want[j].data(),         delay,      loopGain(rng), coefficient(rng),
                            0.5 * coefficient(rng), value(rng), value(rng)};
                lanes.gain[j] = plain[j].gain;
                lanes.a[j] = plain[j].a;
                lanes.b[j] = plain[j].b;
                lanes.lowPass[j] = plain[j].s1;
                lanes.highPass[j] = plain[j].s2;
                exact[j] = got[j];
                fused[j] = {exact[j].data(),  delay,       plain[j].gain, plain[j].a,
                            1.0 - plain[j].b, plain[j].s1, plain[j].s2};
            }
            for (int done = 0; done < Total;) {
                const int count = std::min(Total - done, round < 3 ? 1 + int(rng() % 300) : 1 + int(rng() % 20));
                for (int j = 0; j < lanesRun; ++j) {
                    lanes.line[j] = got[j].data() + History + done;
                    lanes.tap[j] = lanes.line[j] - delays[j];
                }
                kernel->run(lanes, mix.data() + 2 * done, count);
                for (int j = 0; j < lanesRun; ++j) {
                    plain[j].run(mix.data() + 2 * done, j & 1, History + done, count);
                    fused[j].run(mix.data() + 2 * done, j & 1, History + done, count);
                }
                done += count;
            }
            for (int j = 0; j < lanesRun; ++j) {
                for (size_t i = 0; i < got[j].size(); ++i)
                    ASSERT_TRUE(sameBits(got[j][i], exact[j][i]))
                        << "lane " << j << " delay " << delays[j] << " at " << i;
                EXPECT_TRUE(sameBits(lanes.lowPass[j], fused[j].lowPass)) << j;
                EXPECT_TRUE(sameBits(lanes.highPass[j], fused[j].highPass)) << j;
                double largest = 0.0, worst = 0.0;
                for (size_t i = 0; i < want[j].size(); ++i) {
                    largest = std::max(largest, std::abs(want[j][i]));
                    worst = std::max(worst, std::abs(got[j][i] - want[j][i]));
                }
                largestSeen = std::max(largestSeen, worst / largest);
                EXPECT_LE(worst, Tolerance * largest) << "lane " << j << " delay " << delays[j];
                EXPECT_NEAR(lanes.lowPass[j], plain[j].s1, Tolerance * largest) << j;
                EXPECT_NEAR(lanes.highPass[j], plain[j].s2, Tolerance * largest) << j;
            }
        }
    }
    RecordProperty("largestRelativeDifference", (testing::Message() << largestSeen).GetString());
}

// One call at every count from 1 to 256 (whole turns, half turns, odd
// tails), the lanes' taps spread over the gaps of one to two turns behind
// the write, on it, ahead of it and far back, moved from lane to lane
// between calls; every third call also has a tap within a turn of its
// write. Each call keeps the bits of the fused steps taken one at a time.
TEST(QDLAXLoopKernels, FusedLanesKeepTheirBitsAtEveryCountAndTapGap)
{
    static const int delays[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, -1, -9, 300};
    constexpr int DelayCount = int(sizeof delays / sizeof delays[0]);
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_real_distribution<double> coefficient(0.0, 1.0);
    for (const CQDLAXLoopKernel* kernel : fusedKernels()) {
        SCOPED_TRACE(kernel->name);
        for (int count = 1; count <= 256; ++count) {
            constexpr int History = 320;
            constexpr int Ahead = 16;
            std::vector<double> mix(size_t(2 * count));
            for (double& m : mix)
                m = value(rng);
            std::vector<std::vector<double>> got(size_t(kernel->lanes)), exact(size_t(kernel->lanes));
            std::vector<QDLAXLoopKernelsFusedLane> fused(size_t(kernel->lanes));
            CQDLAXLoopLanes lanes;
            for (int j = 0; j < kernel->lanes; ++j) {
                int delay = delays[(j + count) % DelayCount];
                if (count % 3 == 0 && j == count % kernel->lanes)
                    delay = 1 + count % 7;
                got[j].resize(size_t(History + count + Ahead));
                for (double& x : got[j])
                    x = value(rng);
                exact[j] = got[j];
                lanes.b[j] = coefficient(rng);
                fused[j] = {exact[j].data(),  delay,      value(rng), coefficient(rng),
                            1.0 - lanes.b[j], value(rng), value(rng)};
                lanes.line[j] = got[j].data() + History;
                lanes.tap[j] = lanes.line[j] - delay;
                lanes.gain[j] = fused[j].gain;
                lanes.a[j] = fused[j].a;
                lanes.lowPass[j] = fused[j].lowPass;
                lanes.highPass[j] = fused[j].highPass;
            }
            kernel->run(lanes, mix.data(), count);
            for (int j = 0; j < kernel->lanes; ++j) {
                fused[j].run(mix.data(), j & 1, History, count);
                for (size_t i = 0; i < got[j].size(); ++i)
                    ASSERT_TRUE(sameBits(got[j][i], exact[j][i]))
                        << "count " << count << " lane " << j << " delay " << fused[j].delay << " at " << i;
                ASSERT_TRUE(sameBits(lanes.lowPass[j], fused[j].lowPass)) << "count " << count << " lane " << j;
                ASSERT_TRUE(sameBits(lanes.highPass[j], fused[j].highPass)) << "count " << count << " lane " << j;
            }
        }
    }
}

// The fused sums: the bits of one exact fused multiply-add per source in
// turn, and within the rounding of the terms of one scaled add per source.
TEST(QDLAXLoopKernels, FusedSumsKeepTheBitsOfTheirStepsAndFollowOnePassPerSource)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const CQDLAXLoopKernel* kernel : fusedKernels()) {
        SCOPED_TRACE(kernel->name);
        // Every count up to two passes of four registers and a part one,
        // then longer ones.
        std::vector<int> counts;
        for (int count = 0; count <= 72; ++count)
            counts.push_back(count);
        for (int count : {127, 255, 256, 257})
            counts.push_back(count);
        for (int count : counts) {
            for (int sources : {1, 2, 3, 24, 60}) {
                for (bool addToOut : {false, true}) {
                    std::vector<std::vector<double>> data(size_t(sources), std::vector<double>(size_t(count) + 8));
                    std::vector<const double*> from;
                    std::vector<double> gains;
                    for (auto& d : data) {
                        for (double& x : d)
                            x = value(rng);
                        // At every offset within a cache line.
                        from.push_back(d.data() + rng() % 8);
                        gains.push_back(value(rng));
                    }
                    std::vector<double> out(static_cast<size_t>(count) + 1);
                    for (double& x : out)
                        x = value(rng);
                    std::vector<double> want = out, scale(out.size());
                    for (int i = 0; i < count; ++i)
                        scale[i] = addToOut ? std::abs(out[i]) : 0.0;
                    for (int k = 0; k < sources; ++k)
                        for (int i = 0; i < count; ++i) {
                            want[i] = k == 0 && !addToOut ? from[k][i] * gains[k] : from[k][i] * gains[k] + want[i];
                            scale[i] += std::abs(from[k][i] * gains[k]);
                        }
                    std::vector<double> exact = out;
                    for (int i = 0; i < count; ++i) {
                        double acc = addToOut ? std::fma(from[0][i], gains[0], out[i]) : from[0][i] * gains[0];
                        for (int k = 1; k < sources; ++k)
                            acc = std::fma(from[k][i], gains[k], acc);
                        exact[i] = acc;
                    }
                    kernel->sum(out.data(), from.data(), gains.data(), sources, count, addToOut);
                    for (int i = 0; i < count; ++i)
                        ASSERT_TRUE(sameBits(out[i], exact[i]))
                            << "count " << count << " sources " << sources << " add " << addToOut << " at " << i;
                    for (int i = 0; i < count; ++i)
                        ASSERT_NEAR(out[i], want[i], 1e-15 * sources * scale[i])
                            << "count " << count << " sources " << sources << " add " << addToOut << " at " << i;
                    // The sample past the end stays.
                    ASSERT_TRUE(sameBits(out[size_t(count)], want[size_t(count)]));
                }
            }
        }
    }
}
