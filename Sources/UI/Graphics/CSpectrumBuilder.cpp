/*
 * Turns per-channel spectra into a curve of width points whose frequencies rise geometrically from
 * minFreq to maxFreq. updateSpectrumSum merges the enabled channels that match the first enabled
 * one into sum. buildSpectrum then picks the sources: the raw bins, or bands from buildBands when
 * smoothing picks a row. buildColumns reduces each column's span of sources to one level and adds
 * the cached level table and gain. It can also map the level to pixels between topY and bottomY.
 * The level table is rebuilt only when the width, the frequency range or the transform size
 * changes.
 */
#include "UI/Graphics/CSpectrumBuilder.h"

#include <cmath>

namespace ziq {

// Both tables are indexed by smoothing row minus one; row 0 means no smoothing.
int const CSpectrumBuilder::SmoothingBandsPerOctave[SmoothingRows] = {24, 24, 24, 12, 12, 12, 12, 6, 6, 6, 6, 24, 24};
double const CSpectrumBuilder::SmoothingWidth[SmoothingRows] = {
    1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 3.0 / 4, 1.0, 3.0 / 2, 2.0, 5.0 / 2, 1.0 / 9, 1.0 / 12};

namespace {

constexpr double SpectrumPi = 3.14159265358979323846;
constexpr double SpectrumEpsilon = 2.220446049250313e-16;

double spectrumDB(double x)
{
    // The 1e-20 keeps the logarithm finite for zero, which gives -400 dB.
    return 20.0 * std::log(std::fabs(x) + 1e-20) / std::log(10.0);
}

// An index position as an index into count values: below 0 (or not a
// number) is 0, beyond the end the last one.
int spectrumClampIndex(double position, int count)
{
    // NaN fails the test and becomes 0. Positions inside the range are truncated toward zero.
    if (!(position > 0.0))
        return 0;
    if (position >= count - 1)
        return count - 1;
    return static_cast<int>(position);
}

int spectrumClampIndex(int index, int count)
{
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

double spectrumInterpolated(double const* db, int count, double position)
{
    // Example: position 3.25 passes fraction 0.25 and the levels at 2, 3, 4 and 5 to
    // calcInterp3p4Spec. Indexes past either end repeat the end value.
    double const k = std::floor(position);
    int const i = spectrumClampIndex(k, count);
    return calcInterp3p4Spec(position - k, db[spectrumClampIndex(i - 1, count)], db[i],
                             db[spectrumClampIndex(i + 1, count)], db[spectrumClampIndex(i + 2, count)]);
}

} // namespace

// Describes how buildColumns walks the sources. A geometric step multiplies the centre and the
// edges; otherwise it adds to them. Columns stop once the centre reaches limit.
struct CSpectrumBuilder::CSources {
    double const* db = nullptr;
    double const* linear = nullptr;
    int count = 0;
    double centre = 0.0;    // of column 0
    double lowerEdge = 0.0; // of column 0
    bool isGeometric = false;
    double step = 0.0; // ratio (geometric) or distance of neighbouring columns
    double limit = 0.0;
};

CSpectrumBuilder::~CSpectrumBuilder() = default;

void CSpectrumBuilder::setSmoothing(double value)
{
    // Zero, negative and NaN values all turn smoothing off.
    if (!(value > 0.0)) {
        smoothing = 0;
        return;
    }
    // Rounds half up, then caps at SmoothingRows: 2.5 gives 3 and 20 gives 13.
    double const rounded = std::trunc(value + 0.5);
    smoothing = rounded >= SmoothingRows ? SmoothingRows : static_cast<int>(rounded);
}

void CSpectrumBuilder::updateSpectrumSum()
{
    // Only channels with both a spectrum and an enabled flag are considered.
    int const n = channelSpectra.getItemCount() < channelEnabled.getItemCount() ? channelSpectra.getItemCount()
                                                                                : channelEnabled.getItemCount();
    if (!sum)
        sum.reset(new CAudioVizDataSpectrum);
    sumSampleRate = 0.0;
    sumValueCount = 0;
    isSumInDecibels = false;
    int first = 0;
    while (first < n && !channelEnabled[first])
        ++first;
    if (first >= n) {
        sum->setBinCount(0);
        return;
    }
    CAudioVizDataSpectrum const& reference = channelSpectra[first];
    sumSampleRate = reference.real1;
    sum->real1 = reference.real1;
    sum->int1 = reference.int1;
    sum->int2 = reference.int2;
    sum->real2 = reference.real2;
    sumValueCount = reference.getBinCount();
    // int2 values 1 and 3 merge channels by maximum; all other values average them.
    bool const byMaximum = reference.int2 == 1 || reference.int2 == 3;
    sum->setBinCount(sumValueCount);
    if (sumValueCount == 0)
        return;

    double* levels = sum->bins.getData();
    int used = 0;
    for (int j = first; j < n; ++j) {
        CAudioVizDataSpectrum const& channel = channelSpectra[j];
        // The reference always counts, so that a rate that is not a number
        // cannot leave the sum unwritten.
        if (!channelEnabled[j] ||
            (j != first && (channel.getBinCount() != sumValueCount || !(channel.real1 == sumSampleRate))))
            continue;
        double const* from = channel.bins.getData();
        if (used == 0) {
            for (int i = 0; i < sumValueCount; ++i)
                levels[i] = from[i];
        } else if (byMaximum) {
            for (int i = 0; i < sumValueCount; ++i)
                if (from[i] > levels[i])
                    levels[i] = from[i];
        } else {
            for (int i = 0; i < sumValueCount; ++i)
                levels[i] += from[i];
        }
        ++used;
    }
    // Averaging: two channels with levels 2 and 4 give 3.
    if (!byMaximum && used > 1) {
        double const scale = 1.0 / used;
        for (int i = 0; i < sumValueCount; ++i)
            levels[i] *= scale;
    }
}

void CSpectrumBuilder::buildSpectrum(bool usePeak, bool toPixels)
{
    updateSpectrumSum();
    int const fftSize = sum->int1;
    // Ranges that are not numbers, and a transform length that gives no
    // normalisation, give no curve either.
    if (!std::isfinite(sumSampleRate) || !std::isfinite(minFreq) || !std::isfinite(maxFreq) ||
        sumSampleRate < 2.0 * minFreq || minFreq <= 0.0 || maxFreq <= minFreq || width < 2 || sumValueCount < 2 ||
        fftSize <= 0) {
        curve.reset(0);
        return;
    }

    // Example: minFreq 20, maxFreq 20000 and width 4 give ratio 10, so the columns sit at 20, 200,
    // 2000 and 20000.
    double const ratio = std::exp(std::log(maxFreq / minFreq) / (width - 1));
    if (levelTable.getSize() != width || tableMinFreq != minFreq || tableMaxFreq != maxFreq ||
        tableFftSize != fftSize) {
        levelTable.reset(width);
        tableMinFreq = minFreq;
        tableMaxFreq = maxFreq;
        tableFftSize = fftSize;
        // The slope term is 0 at 1000 Hz, and a transform length of 2048 makes the normalisation
        // 0.
        double const normalisation = 20.0 * std::log10(1.0 / std::sqrt(2048.0 / fftSize));
        double f = minFreq;
        for (int p = 0; p < width; ++p, f *= ratio)
            levelTable[p] = slope * std::log(f / 1000.0) / std::log(2.0) + normalisation;
    }
    // Bins are spaced at rate / (2 x (count - 1)). Example: rate 48000 with 1025 bins puts 1000 Hz
    // at bin 42.67.
    double const binsPerHz = 2.0 * (sumValueCount - 1) / sumSampleRate;

    int const row = smoothing < 0 ? 0 : (smoothing > SmoothingRows ? SmoothingRows : smoothing);
    double* levels = sum->bins.getData();
    CLevels dbLevels, bandDB, bandLinear;
    CSources sources;
    if (row == 0) {
        // Peak mode turns sum's own bins into decibels and flags it. linear then points at the
        // same decibel values, but peak aggregation reads only db.
        if (usePeak) {
            // The linear levels are not needed again.
            for (int i = 0; i < sumValueCount; ++i)
                levels[i] = spectrumDB(levels[i]);
            isSumInDecibels = true;
            sources.db = levels;
        } else {
            dbLevels.reset(sumValueCount);
            for (int i = 0; i < sumValueCount; ++i)
                dbLevels[i] = spectrumDB(levels[i]);
            sources.db = dbLevels.getData();
        }
        sources.linear = levels;
        sources.count = sumValueCount;
        // The centre is in bin units, and the lower edge lies half a ratio step below it
        // geometrically. Columns end past the last bin.
        sources.centre = binsPerHz * minFreq;
        sources.lowerEdge = sources.centre / std::sqrt(ratio);
        sources.isGeometric = true;
        sources.step = ratio;
        sources.limit = sumValueCount;
    } else {
        dbLevels.reset(sumValueCount);
        for (int i = 0; i < sumValueCount; ++i)
            dbLevels[i] = spectrumDB(levels[i]);
        int nBelow = 0;
        buildBands(row, binsPerHz, dbLevels, bandDB, bandLinear, nBelow);
        double const octaveStep = std::log(2.0) / SmoothingBandsPerOctave[row - 1];
        // Maps a frequency to a fractional band index, matching buildBands: 1000 Hz is band nBelow
        // + 1.
        auto bandAt = [&](double f) { return (nBelow + 1) - std::log(1000.0 / f) / octaveStep; };
        double const step = (bandAt(maxFreq) - bandAt(minFreq)) / (width - 1);
        sources.db = bandDB.getData();
        sources.linear = bandLinear.getData();
        sources.count = bandDB.getSize();
        sources.centre = bandAt(minFreq);
        sources.lowerEdge = sources.centre - step / 2;
        sources.isGeometric = false;
        sources.step = step;
        // The limit is the band at half the sample rate, plus one column step.
        sources.limit = bandAt(sumSampleRate / 2) + step;
    }
    buildColumns(sources, usePeak, toPixels);
}

void CSpectrumBuilder::buildBands(int row, double binsPerHz, CLevels const& dbLevels, CLevels& bandDB,
                                  CLevels& bandLinear, int& nBelow) const
{
    int const perOctave = SmoothingBandsPerOctave[row - 1];
    double const step = std::log(2.0) / perOctave;
    double const q = std::pow(2.0, 1.0 / perOctave);
    double const spread = std::pow(2.0, 1.5 * SmoothingWidth[row - 1]);
    // Enough bands to reach minFreq below 1000 Hz and maxFreq above it, plus four more. Example:
    // 12 per octave and minFreq 250 give nBelow 24.
    nBelow = static_cast<int>(std::ceil(std::log(1000.0 / minFreq) / step));
    int const nAbove = static_cast<int>(std::ceil(std::log(maxFreq / 1000.0) / step));
    int const bands = nBelow + nAbove + 4;
    bandDB.reset(bands);
    bandLinear.reset(bands);
    int const count = sumValueCount;
    double const* db = dbLevels.getData();
    double const* linear = sum->bins.getData();
    double const twoPi = 2.0 * SpectrumPi;

    for (int b = 0; b < bands; ++b) {
        // The window runs from c / spread up to its mirror image about c. Example: width 1 gives
        // spread 2^1.5, about 2.83, so c = 100 spans about 35.4 to 164.6.
        double const f = 1000.0 * std::pow(q, b - nBelow - 1);
        double const lo = binsPerHz * f / spread;
        double const c = binsPerHz * f;
        double const hi = 2.0 * c - lo;
        double const w = hi - lo;
        double const k0 = std::ceil(lo);
        // A band that starts past the last bin gets the floor levels -200 dB and 1e-10.
        if (!(k0 < count)) {
            bandDB[b] = -200.0;
            bandLinear[b] = 1e-10;
            continue;
        }
        double k1 = std::floor(hi);
        if (k1 < k0)
            k1 = k0;
        else if (k1 > count - 1)
            k1 = count - 1;
        double s = 0.0, t = 0.0;
        if (k1 - k0 < 12) {
            // Too few levels for a window: sample the interpolated curve.
            for (int j = 0; j <= 12; ++j) {
                // j = 0 weighs 0, and j = 12 lands on hi and stops the loop, so at most 11 samples
                // count.
                double const p = lo + j * w / 12;
                if (!(p < hi))
                    break;
                double const k = std::floor(p);
                if (k >= count) {
                    // Running off the bins before anything was summed leaves the level at 1e-10.
                    if (t == 0.0) {
                        t = 1.0;
                        s = 1e-10;
                    }
                    break;
                }
                double const weight = 0.5 - 0.5 * std::cos(j * twoPi / 12);
                // The interpolated decibel level is turned back into linear before it is weighted.
                s += weight * std::pow(10.0, spectrumInterpolated(db, count, p) / 20.0);
                t += weight;
            }
        } else {
            // Hann weights over the window's levels by the cosine recurrence.
            double const theta = twoPi / w;
            double const twoCos = 2.0 * std::cos(theta);
            double const phase = theta * (k0 - lo);
            double previous = std::cos(phase - theta);
            double current = std::cos(phase);
            int const last = static_cast<int>(k1);
            for (int k = static_cast<int>(k0); k <= last; ++k) {
                double const weight = 0.5 - 0.5 * current;
                s += weight * linear[k];
                t += weight;
                double const following = twoCos * current - previous;
                previous = current;
                current = following;
            }
        }
        // A window with no weight gives 1e-10.
        double const level = t > 0.0 ? s / t : 1e-10;
        bandLinear[b] = level;
        bandDB[b] = spectrumDB(level);
    }
}

void CSpectrumBuilder::buildColumns(CSources const& sources, bool usePeak, bool toPixels)
{
    // Mapping to pixels divides by the decibel range, so a zero range gives no curve.
    if (toPixels && std::fabs(maxDB - minDB) <= SpectrumEpsilon) {
        curve.reset(0);
        return;
    }
    if (curve.getSize() != width)
        curve.reset(width);
    double centre = sources.centre;
    double lower = sources.lowerEdge;
    int const count = sources.count;
    double const* db = sources.db;
    for (int i = 0; i < width; ++i) {
        // Ends the curve at this column; when the first column is already past the limit, the
        // curve is emptied.
        if (!(centre < sources.limit)) {
            if (i == 0)
                curve.reset(0);
            else
                curve.increaseCapacity(i);
            return;
        }
        double const here = centre;
        double const from = lower;
        double const upper = sources.isGeometric ? lower * sources.step : lower + sources.step;
        double const extent = upper - from;
        centre = sources.isGeometric ? centre * sources.step : centre + sources.step;
        lower = upper;

        double aggregate = 0.0, interpolated = 0.0;
        if (extent >= 1.0) {
            int const lo = spectrumClampIndex(std::floor(from), count);
            double const top = std::floor(upper);
            // The end is capped at count and lies at least one source past lo, so every span
            // aggregates at least one level.
            int const hi = top >= count ? count : (top > lo ? static_cast<int>(top) : lo);
            int const end = hi <= lo + 1 ? lo + 1 : hi;
            if (usePeak) {
                aggregate = db[lo];
                for (int k = lo + 1; k < end; ++k)
                    if (db[k] > aggregate)
                        aggregate = db[k];
            } else {
                double total = 0.0;
                for (int k = lo; k < end; ++k)
                    total += sources.linear[k];
                // The mean is taken in linear terms and only then converted to decibels.
                aggregate = spectrumDB(total / (end - lo));
            }
        }
        if (extent < 4.0)
            interpolated = spectrumInterpolated(db, count, here);
        double v;
        if (extent < 1.0) {
            v = interpolated;
        } else if (extent < 4.0) {
            // Between 1 and 4 sources the two estimates blend: an extent of 2.5 gives w 0.5, half
            // of each.
            double const w = (extent - 1.0) / 3.0;
            v = aggregate * w + interpolated * (1.0 - w);
        } else {
            v = aggregate;
        }
        v += levelTable[i] + gain;
        CPoint& point = curve[i];
        point.x = i + originX;
        // minDB maps to bottomY and maxDB to topY; levels outside that range fall outside the two
        // edges.
        point.y = toPixels ? (bottomY - topY) * (1.0 - (v - minDB) / (maxDB - minDB)) + topY : v;
    }
}

} // namespace ziq
