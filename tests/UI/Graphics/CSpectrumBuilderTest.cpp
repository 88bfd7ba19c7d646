#include "UI/Graphics/CSpectrumBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ziq {
namespace {

// A channel of `count` equal linear levels.
void spectrumBuilderAddChannel(CSpectrumBuilder& builder, bool enabled, int count, double level, double rate = 44100.0,
                               int mode = 2, int fftSize = 2048)
{
    CAudioVizDataSpectrum& r = builder.channelSpectra.add();
    r.setBinCount(count);
    for (int i = 0; i < count; ++i)
        r.bins[i] = level;
    r.real1 = rate;
    r.int1 = fftSize;
    r.int2 = mode;
    r.real2 = 1.0;
    builder.channelEnabled.add(enabled);
}

void spectrumBuilderRange(CSpectrumBuilder& builder, double minFreq, double maxFreq, int width)
{
    builder.minFreq = minFreq;
    builder.maxFreq = maxFreq;
    builder.width = width;
}

std::vector<double> spectrumBuilderYs(CSpectrumBuilder const& builder)
{
    std::vector<double> ys;
    for (int i = 0; i < builder.curve.getSize(); ++i)
        ys.push_back(builder.curve[i].y);
    return ys;
}

TEST(SpectrumBuilder, InterpolationPassesItsEndsWithoutOvershoot)
{
    struct Case {
        double x, y0, y1, y2, y3, want;
    };
    Case const cases[] = {
        {0.5, 0, 1, 2, 3, 1.5},  {0.25, 0, 0, 10, 10, 115.0 / 64}, {0.5, -20, -10, -10, -20, -9.625},
        {0.0, 3, -7, 12, 1, -7}, {1.0, 3, -7, 12, 1, 12},
    };
    for (auto const& c : cases)
        EXPECT_NEAR(calcInterp3p4Spec(c.x, c.y0, c.y1, c.y2, c.y3), c.want, 1e-12) << c.x << " " << c.y0;
}

TEST(SpectrumBuilder, SumCombinesTheMatchingSwitchedOnChannels)
{
    struct Channel {
        bool enabled;
        int count;
        double level;
        double rate;
        int mode;
    };
    struct Case {
        char const* what;
        std::vector<Channel> channels;
        int sumCount;
        double sumLevel;
    };
    Case const cases[] = {
        {"mean", {{true, 9, 1.0, 44100, 2}, {true, 9, 3.0, 44100, 2}}, 9, 2.0},
        {"maximum", {{true, 9, 1.0, 44100, 1}, {true, 9, 3.0, 44100, 2}}, 9, 3.0},
        {"maximum, mode 3", {{true, 9, 3.0, 44100, 3}, {true, 9, 1.0, 44100, 2}}, 9, 3.0},
        {"switched off", {{false, 9, 5.0, 44100, 2}, {true, 9, 1.0, 44100, 2}, {false, 9, 3.0, 44100, 2}}, 9, 1.0},
        {"other count left out",
         {{true, 9, 1.0, 44100, 2}, {true, 17, 9.0, 44100, 2}, {true, 9, 3.0, 44100, 2}},
         9,
         2.0},
        {"other rate left out", {{true, 9, 1.0, 44100, 2}, {true, 9, 4.0, 48000, 2}}, 9, 1.0},
        {"none on", {{false, 9, 1.0, 44100, 2}}, 0, 0.0},
        {"first on has no levels", {{true, 0, 1.0, 44100, 2}, {true, 9, 3.0, 44100, 2}}, 0, 0.0},
        {"rate not a number", {{true, 9, 2.0, NAN, 2}, {true, 9, 3.0, NAN, 2}}, 9, 2.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        CSpectrumBuilder builder;
        for (auto const& ch : c.channels)
            spectrumBuilderAddChannel(builder, ch.enabled, ch.count, ch.level, ch.rate, ch.mode);
        // A switch without a record is not a channel.
        builder.channelEnabled.add(true);
        builder.updateSpectrumSum();
        ASSERT_TRUE(builder.sum);
        EXPECT_EQ(builder.sumValueCount, c.sumCount);
        EXPECT_EQ(builder.sum->getBinCount(), c.sumCount);
        for (int i = 0; i < builder.sum->getBinCount(); ++i)
            EXPECT_DOUBLE_EQ(builder.sum->bins[i], c.sumLevel);

        spectrumBuilderRange(builder, 20, 20000, 100);
        builder.buildSpectrum(true, false);
        if (c.sumCount == 0 || std::isnan(c.channels[0].rate)) {
            EXPECT_EQ(builder.curve.getSize(), 0);
        }
    }
}

TEST(SpectrumBuilder, ColumnsFollowTheRangeTiltAndLevels)
{
    // 0 dB everywhere (linear 1), so each column shows its table entry plus
    // the gain.
    struct Case {
        char const* what;
        double minFreq, maxFreq;
        int width;
        double slope;
        int fftSize;
        bool toPixels;
        double minDB, maxDB, gain;
        std::vector<double> ys; // empty: no curve
        std::vector<double> table;
    };
    double const octave = 10.0 * std::log10(2.0);
    Case const cases[] = {
        {"20 Hz .. 20 kHz over two columns: r = 1000",
         20,
         20000,
         2,
         1.0,
         2048,
         false,
         0,
         0,
         0,
         {std::log2(0.02), std::log2(20.0)},
         {std::log2(0.02), std::log2(20.0)}},
        {"slope 4.5 at 2000 Hz, length 4096",
         1000,
         4000,
         3,
         4.5,
         4096,
         false,
         0,
         0,
         0,
         {octave, 4.5 + octave, 9.0 + octave},
         {octave, 4.5 + octave, 9.0 + octave}},
        {"1000 Hz, length 2048", 1000, 4000, 3, 4.5, 2048, false, 0, 0, 0, {0.0, 4.5, 9.0}, {0.0, 4.5, 9.0}},
        {"gain", 1000, 4000, 3, 0.0, 2048, false, 0, 0, -3.0, {-3.0, -3.0, -3.0}, {0, 0, 0}},
        {"maxDB lands on topY", 1000, 4000, 3, 0.0, 2048, true, -60, 0, 0.0, {10.0, 10.0, 10.0}, {0, 0, 0}},
        {"minDB lands on bottomY", 1000, 4000, 3, 0.0, 2048, true, -60, 0, -60.0, {110.0, 110.0, 110.0}, {0, 0, 0}},
        {"halfway", 1000, 4000, 3, 0.0, 2048, true, -60, 0, -30.0, {60.0, 60.0, 60.0}, {0, 0, 0}},
        {"equal dB bounds", 1000, 4000, 3, 0.0, 2048, true, -6, -6, 0.0, {}, {}},
        {"equal dB bounds in dB", 1000, 4000, 3, 0.0, 2048, false, -6, -6, 0.0, {0, 0, 0}, {0, 0, 0}},
        {"minFreq above Nyquist", 22051, 30000, 10, 0.0, 2048, false, 0, 0, 0, {}, {}},
        {"minFreq 0", 0, 30000, 10, 0.0, 2048, false, 0, 0, 0, {}, {}},
        {"one column", 100, 30000, 1, 0.0, 2048, false, 0, 0, 0, {}, {}},
        {"fftSize 0", 1000, 4000, 3, 0.0, 0, false, 0, 0, 0, {}, {}},
        {"fftSize -2048", 1000, 4000, 3, 0.0, -2048, false, 0, 0, 0, {}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        CSpectrumBuilder builder;
        spectrumBuilderAddChannel(builder, true, 4097, 1.0, 44100.0, 2, c.fftSize);
        spectrumBuilderRange(builder, c.minFreq, c.maxFreq, c.width);
        builder.slope = c.slope;
        builder.minDB = c.minDB;
        builder.maxDB = c.maxDB;
        builder.gain = c.gain;
        builder.topY = 10.0;
        builder.bottomY = 110.0;
        builder.originX = 5.0;
        builder.buildSpectrum(true, c.toPixels);
        std::vector<double> const ys = spectrumBuilderYs(builder);
        ASSERT_EQ(ys.size(), c.ys.size());
        for (size_t i = 0; i < ys.size(); ++i) {
            EXPECT_NEAR(ys[i], c.ys[i], 1e-9) << i;
            EXPECT_EQ(builder.curve[static_cast<int>(i)].x, 5.0 + static_cast<double>(i));
        }
        if (!c.table.empty()) {
            ASSERT_EQ(builder.levelTable.getSize(), c.width);
            for (int i = 0; i < c.width; ++i)
                EXPECT_NEAR(builder.levelTable[i], c.table[i], 1e-9) << i;
        }
    }
}

TEST(SpectrumBuilder, CurveEndsAtTheNyquistFrequency)
{
    CSpectrumBuilder builder;
    spectrumBuilderAddChannel(builder, true, 1025, 1.0);
    spectrumBuilderRange(builder, 20, 40000, 200);
    builder.buildSpectrum(true, false);
    // Column centres at 20 Hz * r^i in level indices; the curve stops at the
    // first one at or beyond the level count.
    double const r = std::exp(std::log(2000.0) / 199);
    double const binsPerHz = 2.0 * 1024 / 44100.0;
    int expected = 0;
    while (binsPerHz * 20.0 * std::pow(r, expected) < 1025)
        ++expected;
    EXPECT_LT(expected, 200);
    EXPECT_EQ(builder.curve.getSize(), expected);

    // The level table is kept until one of its keys changes.
    double const* table = builder.levelTable.getData();
    builder.slope = 3.0;
    builder.buildSpectrum(true, false);
    EXPECT_EQ(builder.levelTable.getData(), table);
    EXPECT_NEAR(builder.curve[0].y, 0.0, 1e-9);
    builder.tableMinFreq = -1.0;
    builder.buildSpectrum(true, false);
    EXPECT_NEAR(builder.curve[0].y, 3.0 * std::log2(0.02), 1e-9);
}

TEST(SpectrumBuilder, SmoothingRowsStayWithinTheTables)
{
    // A flat spectrum stays flat through every smoothing row; rows outside
    // the tables are read as the nearest end.
    auto build = [](int smoothing, bool usePeak) {
        CSpectrumBuilder builder;
        spectrumBuilderAddChannel(builder, true, 8193, 0.5, 48000.0, 2, 16384);
        spectrumBuilderRange(builder, 20, 20000, 300);
        builder.smoothing = smoothing;
        builder.buildSpectrum(usePeak, false);
        return spectrumBuilderYs(builder);
    };
    double const flat = 20.0 * std::log10(0.5) + 10.0 * std::log10(8.0);
    for (int s = 0; s <= 13; ++s)
        for (bool usePeak : {true, false}) {
            std::vector<double> ys = build(s, usePeak);
            ASSERT_EQ(ys.size(), 300u) << s;
            for (size_t i = 0; i < ys.size(); ++i)
                ASSERT_NEAR(ys[i], flat, 1e-6) << "row " << s << " column " << i;
        }
    EXPECT_EQ(build(14, true), build(13, true));
    EXPECT_EQ(build(1000, false), build(13, false));
    EXPECT_EQ(build(-1, true), build(0, true));

    struct Case {
        double value;
        int smoothing;
    };
    Case const cases[] = {{14.0, 13},
                          {13.4, 13},
                          {12.5, 13},
                          {2.49, 2},
                          {-1.0, 0},
                          {-0.4, 0},
                          {NAN, 0},
                          {std::numeric_limits<double>::infinity(), 13},
                          {-std::numeric_limits<double>::infinity(), 0}};
    for (auto const& c : cases) {
        CSpectrumBuilder builder;
        builder.smoothing = 7;
        builder.setSmoothing(c.value);
        EXPECT_EQ(builder.smoothing, c.smoothing) << c.value;
    }

    // Without smoothing the peak build leaves the sum in dB; with it, linear.
    CSpectrumBuilder unsmoothed;
    spectrumBuilderAddChannel(unsmoothed, true, 65, 0.1);
    spectrumBuilderRange(unsmoothed, 20, 20000, 50);
    unsmoothed.buildSpectrum(true, true);
    EXPECT_NEAR(unsmoothed.sum->bins[3], -20.0, 1e-9);
    unsmoothed.smoothing = 4;
    unsmoothed.buildSpectrum(true, true);
    EXPECT_NEAR(unsmoothed.sum->bins[3], 0.1, 1e-15);
    unsmoothed.smoothing = 0;
    unsmoothed.buildSpectrum(false, true);
    EXPECT_NEAR(unsmoothed.sum->bins[3], 0.1, 1e-15);
}

TEST(SpectrumBuilder, PeaksAndMeansOfWideColumns)
{
    // Levels alternating 1 and 0.01: wide columns show 0 dB with the peak and
    // the level of the mean magnitude without it.
    CSpectrumBuilder builder;
    spectrumBuilderAddChannel(builder, true, 4097, 1.0);
    for (int i = 1; i < 4097; i += 2)
        builder.channelSpectra[0].bins[i] = 0.01;
    spectrumBuilderRange(builder, 2000, 20000, 4);
    builder.buildSpectrum(true, false);
    std::vector<double> peak = spectrumBuilderYs(builder);
    builder.buildSpectrum(false, false);
    std::vector<double> mean = spectrumBuilderYs(builder);
    ASSERT_EQ(peak.size(), 4u);
    ASSERT_EQ(mean.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(peak[i], 0.0, 1e-9) << i;
        EXPECT_NEAR(mean[i], 20.0 * std::log10(0.505), 0.05) << i;
    }
}

} // namespace
} // namespace ziq
