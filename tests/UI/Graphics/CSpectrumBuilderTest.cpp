/*
 * Checks CSpectrumBuilder, which combines the enabled channel spectra into one sum and turns that
 * sum into a curve of at most `width` points, one per column. The helpers fill channelSpectra and
 * channelEnabled in step, set the frequency range and read back the curve's y values.
 * spectrumBuilderReference restates the build as plain loops. The randomised test compares
 * buildSpectrum with it column by column. The remaining tests pin single behaviours with
 * hand-worked numbers: sum rules, level table and its caching, pixel mapping, smoothing rows,
 * interpolation ends, and peak versus mean columns.
 */
#include "UI/Graphics/CSpectrumBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace ziq {
namespace {

// A channel of `count` equal linear levels.
void spectrumBuilderAddChannel(CSpectrumBuilder& builder, bool enabled, int count, double level, double rate = 44100.0,
                               int mode = 2, int fftSize = 2048)
{
    // Every record gets a matching channelEnabled entry, so both lists keep the same length and
    // index.
    CAudioVizDataSpectrum& r = builder.channelSpectra.add();
    r.setBinCount(count);
    for (int i = 0; i < count; ++i)
        r.bins[i] = level;
    // The reference reads real1 as the sample rate, int1 as the FFT length and int2 as the
    // combining mode.
    r.real1 = rate;
    r.int1 = fftSize;
    r.int2 = mode;
    r.real2 = 1.0;
    builder.channelEnabled.add(enabled);
}

// These three, with the rate and level count, are what the validity step checks before any column
// is built.
void spectrumBuilderRange(CSpectrumBuilder& builder, double minFreq, double maxFreq, int width)
{
    builder.minFreq = minFreq;
    builder.maxFreq = maxFreq;
    builder.width = width;
}

// Returns the y values in column order; an empty vector means the build produced no curve.
std::vector<double> spectrumBuilderYs(CSpectrumBuilder const& builder)
{
    std::vector<double> ys;
    for (int i = 0; i < builder.curve.getSize(); ++i)
        ys.push_back(builder.curve[i].y);
    return ys;
}

// --- a plain transcription of the builder's steps A to G ---

struct SpectrumBuilderRefChannel {
    bool on;
    std::vector<double> levels;
    double rate;
    int fftSize;
    int mode;
};

// The 1e-20 keeps silence finite: a level of 0 reads as 20 * log10(1e-20) = -400 dB instead of
// minus infinity.
double spectrumBuilderRefDB(double x)
{
    return 20.0 * std::log(std::fabs(x) + 1e-20) / std::log(10.0);
}

// A cubic through y1 at x = 0 and y2 at x = 1, with y0 and y3 shaping the end slopes m1 and m2.
double spectrumBuilderRefInterp(double x, double y0, double y1, double y2, double y3)
{
    auto sgn = [](double v) { return v >= 0 ? 1.0 : -1.0; };
    double const d0 = y1 - y0, d1 = y2 - y1, d2 = y3 - y2;
    // The slope factor is 0 when the two neighbouring differences have opposite signs, and
    // otherwise plus or minus 2. It is multiplied by the smallest of the two differences and a
    // quarter of their sum.
    double const m1 = (sgn(d0) + sgn(d1)) * std::min({std::fabs(d0), std::fabs(d1), std::fabs((d0 + d1) / 4)});
    double const m2 = (sgn(d1) + sgn(d2)) * std::min({std::fabs(d1), std::fabs(d2), std::fabs((d1 + d2) / 4)});
    double const a = m1 + m2 - 3.3 * d1 + 0.3 * (y3 - y0);
    double const b = 3 * d1 - 2 * m1 - m2 + 0.6 * y0 - 2.1 * y1 + 1.8 * y2 - 0.3 * y3;
    double const c = m1 + 0.5 * y2 - 0.3 * y0 - 0.2 * y1;
    // At x = 0 only 2 * y1 remains, and at x = 1 the coefficients add to 2 * (y2 - y1), giving y2.
    // For example, 0, 1, 2, 3 at x = 0.5 gives m1 = m2 = 1, a = -0.4, b = 0.6 and c = 1.8. The
    // result is 0.5 * (-0.05 + 0.15 + 0.9 + 2) = 1.5.
    return 0.5 * (a * x * x * x + b * x * x + c * x + 2 * y1);
}

// The dB value at a fractional index, its four neighbours clamped.
double spectrumBuilderRefInterpAt(std::vector<double> const& db, double position)
{
    long const n = static_cast<long>(db.size());
    // Indices outside the table read its nearest end. Position -0.5 therefore uses db[0], db[0],
    // db[0], db[1] at x = 0.5.
    auto at = [&](long k) { return db[static_cast<size_t>(k < 0 ? 0 : (k > n - 1 ? n - 1 : k))]; };
    double const k = std::floor(position);
    long const i = static_cast<long>(k);
    return spectrumBuilderRefInterp(position - k, at(i - 1), at(i), at(i + 1), at(i + 2));
}

// The curve's y values as the steps compute them; empty for no curve.
std::vector<double> spectrumBuilderReference(std::vector<SpectrumBuilderRefChannel> const& channels,
                                             CSpectrumBuilder const& s, bool usePeak, bool toPixels)
{
    // The row is smoothing minus 1. spoTable sets bands per octave, because bands sit 1/spo octave
    // apart. bwTable sets each band's reach through spread = 2^(1.5 * bw).
    int const spoTable[13] = {24, 24, 24, 12, 12, 12, 12, 6, 6, 6, 6, 24, 24};
    double const bwTable[13] = {1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 3.0 / 4,
                                1.0,     3.0 / 2, 2.0,     5.0 / 2, 1.0 / 9, 1.0 / 12};
    double const pi = 3.14159265358979323846;
    // A: the sum.
    auto first = std::find_if(channels.begin(), channels.end(), [](auto const& c) { return c.on; });
    // The first enabled channel fixes the level count, rate and mode. With no channel enabled, or
    // an empty first one, there is no curve.
    if (first == channels.end() || first->levels.empty())
        return {};
    double const sumRate = first->rate;
    int const count = static_cast<int>(first->levels.size());
    // Modes 1 and 3 keep the larger level at each index; every other mode averages.
    bool const byMaximum = first->mode == 1 || first->mode == 3;
    std::vector<double> sum(static_cast<size_t>(count));
    int m = 0;
    for (auto const& c : channels) {
        // Channels that are off, or whose count or rate differs from the first, are skipped. m
        // counts the channels kept, and the first one kept is copied.
        if (!c.on || static_cast<int>(c.levels.size()) != count || c.rate != sumRate)
            continue;
        for (size_t k = 0; k < sum.size(); ++k)
            sum[k] = m == 0 ? c.levels[k] : (byMaximum ? std::max(sum[k], c.levels[k]) : sum[k] + c.levels[k]);
        ++m;
    }
    // A single kept channel needs no division. Two channels at 1.0 and 3.0 average to 2.0.
    if (!byMaximum && m > 1)
        for (double& x : sum)
            x *= 1.0 / m;
    // B: validity.
    if (sumRate < 2 * s.minFreq || s.minFreq <= 0 || s.maxFreq <= s.minFreq || s.width < 2 || count < 2)
        return {};
    // C: column ratio and level table.
    double const r = std::exp(std::log(s.maxFreq / s.minFreq) / (s.width - 1));
    std::vector<double> table;
    double f = s.minFreq;
    for (int p = 0; p < s.width; ++p, f *= r)
        table.push_back(s.slope * std::log(f / 1000) / std::log(2.0) +
                        20 * std::log10(1 / std::sqrt(2048.0 / first->fftSize)));
    // The last level, count - 1, sits at rate / 2. For example, 1025 levels at 44100 Hz give 2048
    // / 44100, about 0.0464 levels per Hz.
    double const binsPerHz = 2.0 * (count - 1) / sumRate;
    // D and E: the column sources.
    std::vector<double> db, linear;
    bool geometric = true;
    double centre = 0, lower = 0, step = 0, limit = 0;
    // Unsmoothed, the sources are the levels themselves. Column edges sit half a ratio step (a
    // factor of sqrt(r)) either side of each centre, and the walk stops once a centre reaches the
    // level count.
    if (s.smoothing <= 0) {
        linear = sum;
        for (double x : sum)
            db.push_back(spectrumBuilderRefDB(x));
        centre = binsPerHz * s.minFreq;
        lower = centre / std::sqrt(r);
        step = r;
        limit = count;
    } else {
        int const row = s.smoothing - 1;
        std::vector<double> sumDB;
        for (double x : sum)
            sumDB.push_back(spectrumBuilderRefDB(x));
        double const octave = std::log(2.0) / spoTable[row];
        double const q = std::pow(2.0, 1.0 / spoTable[row]);
        double const spread = std::pow(2.0, 1.5 * bwTable[row]);
        // Band nBelow + 1 is centred on 1000 Hz. The bands below and above reach past minFreq and
        // maxFreq, and the four extra bands give margin at both ends.
        int const nBelow = static_cast<int>(std::ceil(std::log(1000 / s.minFreq) / octave));
        int const nAbove = static_cast<int>(std::ceil(std::log(s.maxFreq / 1000) / octave));
        for (int b = 0; b < nBelow + nAbove + 4; ++b) {
            double const fb = 1000 * std::pow(q, b - nBelow - 1);
            // The window runs from c / spread up to the same distance above c in level index, so c
            // lies in its middle and w is its width.
            double const lo = binsPerHz * fb / spread, c = binsPerHz * fb, hi = 2 * c - lo, w = hi - lo;
            double const k0 = std::ceil(lo);
            // A window starting past the last level gives -200 dB and a linear value of 1e-10
            // rather than dividing by nothing.
            if (k0 >= count) {
                db.push_back(-200);
                linear.push_back(1e-10);
                continue;
            }
            double k1 = std::floor(hi);
            k1 = k1 < k0 ? k0 : std::min(k1, count - 1.0);
            double sumW = 0, total = 0;
            // A window holding fewer than 12 whole levels is sampled at 12 evenly spaced points,
            // interpolated in dB. A wider window Hann-weights the linear levels it covers.
            if (k1 - k0 < 12) {
                for (int j = 0;; ++j) {
                    double const p = lo + j * w / 12;
                    if (!(p < hi))
                        break;
                    // Sampling stops at the first point past the last level. If no weight has been
                    // gathered yet, the band falls back to 1e-10.
                    if (std::floor(p) >= count) {
                        if (total == 0) {
                            total = 1;
                            sumW = 1e-10;
                        }
                        break;
                    }
                    // The Hann weight is 0 at j = 0, so the first sample point never counts.
                    double const weight = 0.5 - 0.5 * std::cos(j * 2 * pi / 12);
                    sumW += weight * std::pow(10.0, spectrumBuilderRefInterpAt(sumDB, p) / 20);
                    total += weight;
                }
            } else {
                for (double k = k0; k <= k1; ++k) {
                    double const weight = 0.5 - 0.5 * std::cos(2 * pi * (k - lo) / w);
                    sumW += weight * sum[static_cast<size_t>(k)];
                    total += weight;
                }
            }
            linear.push_back(sumW / total);
            db.push_back(spectrumBuilderRefDB(sumW / total));
        }
        // Gives the fractional band index of a frequency, counting 1/spo octave per band from the
        // 1000 Hz band at nBelow + 1.
        auto bandAt = [&](double fr) { return (nBelow + 1) - std::log(1000 / fr) / octave; };
        // Smoothed columns step evenly through band indices instead of by a frequency ratio.
        step = (bandAt(s.maxFreq) - bandAt(s.minFreq)) / (s.width - 1);
        centre = bandAt(s.minFreq);
        lower = centre - step / 2;
        geometric = false;
        // Columns stop one step past the band holding the Nyquist frequency.
        limit = bandAt(sumRate / 2) + step;
    }
    long const sources = static_cast<long>(db.size());
    // F: the columns.
    if (toPixels && std::fabs(s.maxDB - s.minDB) <= 2.220446049250313e-16)
        return {};
    std::vector<double> ys;
    // Each column covers sources from `lower` to `upper`. extent is that width in sources, and
    // `here` is the centre used for interpolation.
    for (int i = 0; i < s.width; ++i) {
        if (centre >= limit)
            break;
        double const upper = geometric ? lower * step : lower + step;
        double const extent = upper - lower;
        double const here = centre, from = lower;
        centre = geometric ? centre * step : centre + step;
        lower = upper;
        double aggregate = 0, interpolated = 0;
        // A column at least one source wide aggregates the sources from floor(from) up to
        // floor(upper), always including at least one. The aggregate is their peak in dB or the dB
        // value of their mean linear level.
        if (extent >= 1) {
            long const lo = std::max(0L, static_cast<long>(std::floor(from)));
            long const hi = std::min(static_cast<long>(std::floor(upper)), sources);
            long const end = hi <= lo + 1 ? lo + 1 : hi;
            double peak = db[static_cast<size_t>(lo)], total = 0;
            for (long k = lo; k < end; ++k) {
                peak = std::max(peak, db[static_cast<size_t>(k)]);
                total += linear[static_cast<size_t>(k)];
            }
            aggregate = usePeak ? peak : spectrumBuilderRefDB(total / (end - lo));
        }
        // Narrow columns also interpolate at their centre, since they may fall between sources.
        if (extent < 4)
            interpolated = spectrumBuilderRefInterpAt(db, here);
        // Below 1 source wide, interpolation alone is used, and from 4 upward the aggregate alone.
        // In between the two are crossfaded: an extent of 2.5 gives w = 0.5, an even mix.
        double const w = (extent - 1) / 3;
        double v = extent < 1 ? interpolated : (extent < 4 ? aggregate * w + interpolated * (1 - w) : aggregate);
        v += table[static_cast<size_t>(i)] + s.gain;
        // maxDB maps to topY and minDB to bottomY. With topY 10, bottomY 110, minDB -60 and maxDB
        // 0, a value of -30 lands at 60.
        ys.push_back(toPixels ? (s.bottomY - s.topY) * (1 - (v - s.minDB) / (s.maxDB - s.minDB)) + s.topY : v);
    }
    return ys;
}

// Like spectrumBuilderAddChannel, but with per-level values so the reference and the builder read
// the same channels.
void spectrumBuilderSetChannels(CSpectrumBuilder& builder, std::vector<SpectrumBuilderRefChannel> const& channels)
{
    for (auto const& c : channels) {
        CAudioVizDataSpectrum& r = builder.channelSpectra.add();
        r.setBinCount(static_cast<int>(c.levels.size()));
        for (size_t i = 0; i < c.levels.size(); ++i)
            r.bins[static_cast<int>(i)] = c.levels[i];
        r.real1 = c.rate;
        r.int1 = c.fftSize;
        r.int2 = c.mode;
        r.real2 = 1.0;
        builder.channelEnabled.add(c.on);
    }
}

TEST(SpectrumBuilder, ColumnsAgreeWithThePlainSteps)
{
    // The fixed seed makes every run draw the same 240 configurations.
    std::mt19937 random(138);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int compared = 0;
    for (int round = 0; round < 240; ++round) {
        SCOPED_TRACE(round);
        int const order = pick(3, 13);
        // Level counts run from 5 to 4097, each one more than a power of two, with an FFT length
        // of 2 * (count - 1) to match.
        int const count = (1 << (order - 1)) + 1;
        double const rate = pick(0, 1) ? 44100.0 : 48000.0;
        int const mode = pick(1, 3);
        std::vector<SpectrumBuilderRefChannel> channels;
        for (int c = pick(1, 3); c > 0; --c) {
            // Each channel is enabled three times in four, so some rounds have no enabled channel
            // at all.
            SpectrumBuilderRefChannel ch{pick(0, 3) > 0, {}, rate, 2 * (count - 1), mode};
            // Peaks, notches and slopes: levels from silence to +20 dB.
            double const tilt = uniform(-2, 2);
            for (int k = 0; k < count; ++k) {
                // One level in twenty is exact silence. The rest span -120 to +20 dB and are
                // tilted by (k + 1)^tilt.
                double const x = pick(0, 19) == 0 ? 0.0 : std::pow(10.0, uniform(-6, 1)) * std::pow(k + 1.0, tilt);
                ch.levels.push_back(x);
            }
            channels.push_back(ch);
        }
        CSpectrumBuilder builder;
        spectrumBuilderSetChannels(builder, channels);
        // minFreq is drawn evenly in log frequency, and maxFreq lies a factor of e^0.1 to 8000
        // above it, often past the Nyquist frequency.
        builder.minFreq = std::exp(uniform(std::log(5.0), std::log(5000.0)));
        builder.maxFreq = builder.minFreq * std::exp(uniform(0.1, std::log(8000.0)));
        builder.width = pick(2, 400);
        // 0 to 13 covers the unsmoothed path and every table row.
        builder.smoothing = pick(0, 13);
        builder.slope = uniform(-6, 6);
        builder.gain = uniform(-10, 10);
        builder.minDB = -120;
        builder.maxDB = 6;
        builder.topY = 3;
        builder.bottomY = 250;
        builder.originX = 7;
        bool const usePeak = pick(0, 1), toPixels = pick(0, 1);
        builder.buildSpectrum(usePeak, toPixels);
        // The reference reads the builder's settings, so it runs on the same configuration as the
        // build.
        std::vector<double> const want = spectrumBuilderReference(channels, builder, usePeak, toPixels);
        std::vector<double> const got = spectrumBuilderYs(builder);
        ASSERT_EQ(got.size(), want.size()) << builder.width << " columns, smoothing " << builder.smoothing;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 1e-6) << "column " << i << " of " << builder.width << ", smoothing "
                                               << builder.smoothing << (usePeak ? ", peak" : ", mean");
        compared += got.empty() ? 0 : 1;
    }
    // Rounds refused by validity compare only sizes. Requiring over 200 non-empty curves keeps
    // most rounds exercising the column code.
    EXPECT_GT(compared, 200);
}

TEST(SpectrumBuilder, EveryColumnReadsItsOwnRange)
{
    // A flat 0 dB spectrum with one level at 0: a column of eight levels
    // over the notch (edges 36.5 and 44.5) shows 0 dB by its peak and the
    // mean magnitude 7/8 without it. Levels rising 6 dB an octave, 0 dB at
    // the Nyquist frequency, smoothed in octaves over six columns.
    double const r = 44.5 / 36.5, notchBinsPerHz = 2.0 * 1024 / 48000;
    // Here the centre index of column 0 is 36.5 * sqrt(r) / r^2. Its edges, spaced by the ratio r,
    // are therefore 36.5 / r^2, 36.5 / r, 36.5, 44.5 and 44.5 * r. Every column is over 4 sources
    // wide, so each shows only its aggregate.
    double const notchMin = 36.5 * std::sqrt(r) / (r * r) / notchBinsPerHz;
    std::vector<double> flat(1025, 1.0);
    flat[40] = 0.0;
    std::vector<double> rising;
    for (int k = 0; k < 4097; ++k)
        rising.push_back(k / 4096.0);
    struct Case {
        char const* what;
        std::vector<double> levels;
        double rate;
        double minFreq, maxFreq;
        int width, smoothing;
        bool usePeak;
        std::vector<double> ys;
        double tolerance;
    };
    Case const cases[] = {
        {"notch, peak", flat, 48000, notchMin, notchMin * r * r * r, 4, 0, true, {0, 0, 0, 0}, 1e-9},
        {"notch, mean",
         flat,
         48000,
         notchMin,
         notchMin * r * r * r,
         4,
         0,
         false,
         {0, 0, 20 * std::log10(7.0 / 8), 0},
         1e-9},
        {"rising 6 dB an octave, smoothing 8",
         rising,
         44100,
         20,
         20000,
         6,
         8,
         true,
         {-49.95, -37.91, -25.86, -14.83, -2.79, 4.45},
         0.005},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CSpectrumBuilder builder;
        // The FFT length 2 * (count - 1) makes the level table's length term 0 dB.
        spectrumBuilderSetChannels(builder, {{true, c.levels, c.rate, 2 * (int(c.levels.size()) - 1), 2}});
        spectrumBuilderRange(builder, c.minFreq, c.maxFreq, c.width);
        builder.smoothing = c.smoothing;
        builder.buildSpectrum(c.usePeak, false);
        std::vector<double> const ys = spectrumBuilderYs(builder);
        ASSERT_EQ(ys.size(), c.ys.size());
        for (size_t i = 0; i < ys.size(); ++i)
            EXPECT_NEAR(ys[i], c.ys[i], c.tolerance) << i;
    }
}

// The end cases show the curve returns y1 at x = 0 and y2 at x = 1 whatever the outer points are.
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
        // The sum records the combined level count in both sumValueCount and the sum's own bin
        // count. It is 0 when no usable channel exists.
        builder.updateSpectrumSum();
        ASSERT_TRUE(builder.sum);
        EXPECT_EQ(builder.sumValueCount, c.sumCount);
        EXPECT_EQ(builder.sum->getBinCount(), c.sumCount);
        for (int i = 0; i < builder.sum->getBinCount(); ++i)
            EXPECT_DOUBLE_EQ(builder.sum->bins[i], c.sumLevel);

        spectrumBuilderRange(builder, 20, 20000, 100);
        builder.buildSpectrum(true, false);
        // When no levels were combined, or the rate is not a number, the build leaves the curve
        // empty.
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
    // This is 10 * log10(2), the table offset for an FFT length of 4096 against 2048.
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
        // 4097 levels of 1.0 read 0 dB everywhere, so each y isolates the table entry plus the
        // gain.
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
            // Points are spaced one unit apart in x starting at originX, even where a column is
            // skipped by nothing.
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
    // 1024 level steps span 0 to 22050 Hz, so columns aimed at 40 kHz end early.
    double const binsPerHz = 2.0 * 1024 / 44100.0;
    int expected = 0;
    while (binsPerHz * 20.0 * std::pow(r, expected) < 1025)
        ++expected;
    EXPECT_LT(expected, 200);
    EXPECT_EQ(builder.curve.getSize(), expected);

    // The level table is kept until one of its keys changes.
    double const* table = builder.levelTable.getData();
    // Slope alone is not among the table's cached keys, so the old table and its 0 dB first entry
    // stay.
    builder.slope = 3.0;
    builder.buildSpectrum(true, false);
    EXPECT_EQ(builder.levelTable.getData(), table);
    EXPECT_NEAR(builder.curve[0].y, 0.0, 1e-9);
    // Invalidating a cached key rebuilds the table, and the first column then reads 3 * log2(20 /
    // 1000).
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
    // A level of 0.5 plus the table term for FFT length 16384, 20 * log10(sqrt(8)).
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
    // setSmoothing rounds to the nearest row and clamps to 0 to 13, with 12.5 going up to 13. A
    // value that is not a number becomes 0.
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
    // The unsmoothed peak build turns the sum into dB in place, so 0.1 reads as -20 and
    // isSumInDecibels is set.
    EXPECT_NEAR(unsmoothed.sum->bins[3], -20.0, 1e-9);
    EXPECT_TRUE(unsmoothed.isSumInDecibels);
    unsmoothed.smoothing = 4;
    unsmoothed.buildSpectrum(true, true);
    EXPECT_NEAR(unsmoothed.sum->bins[3], 0.1, 1e-15);
    EXPECT_FALSE(unsmoothed.isSumInDecibels);
    unsmoothed.smoothing = 0;
    unsmoothed.buildSpectrum(false, true);
    EXPECT_NEAR(unsmoothed.sum->bins[3], 0.1, 1e-15);
    EXPECT_FALSE(unsmoothed.isSumInDecibels);
    // A build refused before its columns keeps the sum linear.
    unsmoothed.width = 1;
    unsmoothed.buildSpectrum(true, true);
    EXPECT_NEAR(unsmoothed.sum->bins[3], 0.1, 1e-15);
    EXPECT_FALSE(unsmoothed.isSumInDecibels);
}

TEST(SpectrumBuilder, PeaksAndMeansOfWideColumns)
{
    // Levels alternating 1 and 0.01: wide columns show 0 dB with the peak and
    // the level of the mean magnitude without it.
    CSpectrumBuilder builder;
    spectrumBuilderAddChannel(builder, true, 4097, 1.0);
    // Odd levels become 0.01, so any run of levels peaks at 1 and averages close to (1 + 0.01) / 2
    // = 0.505.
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
        // The 0.05 margin allows for columns holding an odd number of levels, whose mean drifts
        // slightly from 0.505.
        EXPECT_NEAR(mean[i], 20.0 * std::log10(0.505), 0.05) << i;
    }
}

} // namespace
} // namespace ziq
