/*
 * Precomputes the blend weights of each sub-step for Catmull-Rom or linear segments in init.
 * buildSpline then walks each segment in sub-steps and draws straight lines between the sub-step
 * points into an output grid, where the first value written into a sample wins. Samples left
 * untouched take the fill value, and an optional box average then shrinks the grid. The weight
 * table is pool memory owned by the object and replaced on every init.
 */
#include "Audio/Curves/CAudioSpline.h"

#include <algorithm>
#include <cmath>

#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

CAudioSpline::~CAudioSpline()
{
    release();
}

void CAudioSpline::release()
{
    if (weights)
        CZiqMemAllocator::freemem(weights);
    weights = nullptr;
}

int CAudioSpline::nearest(double value)
{
    // NaN fails the comparison with itself, so it gives 0.
    if (!(value == value))
        return 0;
    // Clamping to ±1e9 keeps the cast within the int range.
    double const v = std::min(std::max(value, -1.0e9), 1.0e9);
    return static_cast<int>(v >= 0.0 ? v + 0.5 : v - 0.5);
}

void CAudioSpline::init(int count, double density, bool isLinear)
{
    release();
    // A negative count becomes 0 and leaves no table, so rendering falls back to straight lines.
    stepCount = std::max(count, 0);
    stepDensity = density;
    if (stepCount == 0)
        return;
    weights = static_cast<double*>(CZiqMemAllocator::allocmem(sizeof(double) * 4 * unsigned(stepCount)));
    for (int k = 1; k <= stepCount; ++k) {
        // t runs from 1/stepCount up to 1, so the last entry is the segment's end point: at t = 1
        // the Catmull-Rom weights are 0, 0, 1, 0.
        double const t = double(k) / double(stepCount);
        double* w = weights + 4 * (k - 1);
        if (isLinear) {
            w[0] = 0.0;
            w[1] = 1.0 - t;
            w[2] = t;
            w[3] = 0.0;
            continue;
        }
        double const powers[4] = {t * t * t, t * t, t, 1.0};
        for (int p = 0; p < 4; ++p) {
            w[p] = 0.0;
            for (int row = 0; row < 4; ++row)
                w[p] += CatmullRomBias[row][p] * powers[row];
        }
    }
}

int CAudioSpline::getSubStepCount(double chord, int outCount) const
{
    // Sub-steps grow with the chord and the grid size: a density of 2 on 101 samples with a chord
    // of 0.1 gives nearest(20.2) = 20, then clamped to the range 1 to stepCount.
    int const s = nearest(stepDensity * outCount * chord);
    if (!weights || s <= 1)
        return 1;
    return s >= stepCount ? stepCount : s;
}

void CAudioSpline::drawLine(double* out, int outCount, double px, double py, double qx, double qy)
{
    double const g = double(outCount - 1);
    double const gp = px * g;
    double const gq = qx * g;
    int const ip = nearest(gp);
    int const iq = nearest(gq);
    // When both ends round to the same sample, that sample takes the end value if it is still
    // unset.
    if (ip == iq) {
        if (ip >= 0 && ip < outCount && out[ip] > UnsetLimit)
            out[ip] = qy;
        return;
    }
    bool const isForward = ip < iq;
    double const gl = isForward ? gp : gq;
    double const yl = isForward ? py : qy;
    int il = isForward ? ip : iq;
    double const gh = isForward ? gq : gp;
    double const yh = isForward ? qy : py;
    int const ih = isForward ? iq : ip;
    // The segment lies wholly outside the grid.
    if (il >= outCount || ih <= 0)
        return;
    double const slope = (yh - yl) / (gh - gl);
    // The value at the first sample is interpolated from the unrounded end position, not from the
    // rounded index.
    double v = yl + (il - gl) * slope;
    if (il < 0) {
        // A line that starts left of the grid is advanced to sample 0 by -il slopes.
        v -= il * slope;
        il = 0;
    }
    // The high end sample is left open for the next line, which starts there, or for the final
    // point.
    int const end = std::min(ih, outCount);
    for (int j = il; j < end; ++j) {
        if (out[j] > UnsetLimit)
            out[j] = v;
        v += slope;
    }
}

void CAudioSpline::buildSpline(double const* xs, double const* ys, int count, double* out, int outCount, double fill,
                               int step) const
{
    if (outCount < 1)
        return;
    // Steps below 1 count as 1, and q is the last index of the reduced grid: 101 samples with step
    // 4 give q = 25.
    step = std::max(step, 1);
    int const n = outCount;
    int const q = (n - 1) / step;
    // Zero or one point fills indices 0 to q with one value, either 0 or the single y, without
    // using the table or fill.
    if (count <= 1) {
        double const value = count == 1 ? ys[0] : 0.0;
        for (int j = 0; j <= q; ++j)
            out[j] = value;
        return;
    }
    // Every sample starts above UnsetLimit so that drawLine can tell which samples are still free.
    for (int j = 0; j < n; ++j)
        out[j] = UnsetMarker;

    // Without a table a segment is one straight sub-step to its end.
    static constexpr double Straight[4] = {0.0, 0.0, 1.0, 0.0};
    double px = xs[0];
    double py = ys[0];
    for (int i = 0; i + 1 < count; ++i) {
        // The end segments repeat their edge point as the missing neighbour.
        int const a = std::max(i - 1, 0);
        int const b = i;
        int const c = i + 1;
        int const d = std::min(i + 2, count - 1);
        double const dx = xs[c] - xs[b];
        double const dy = ys[c] - ys[b];
        int const subSteps = getSubStepCount(std::sqrt(dx * dx + dy * dy), n);
        // Table entries advance by stepCount / subSteps each sub-step: 20 entries drawn in 5
        // sub-steps use entries 4, 8, 12, 16 and 20.
        double const increment = weights ? double(stepCount) / double(subSteps) : 0.0;
        double r = increment;
        for (int k = 0; k < subSteps; ++k, r += increment) {
            double const* w = Straight;
            if (weights) {
                // The exact cases avoid rounding; a single sub-step uses the end entry, so it
                // reaches the segment's end point.
                int const entry = subSteps == stepCount ? k + 1 : subSteps == 1 ? stepCount : nearest(r);
                w = weights + 4 * (std::min(std::max(entry, 1), stepCount) - 1);
            }
            double const qx = w[0] * xs[a] + w[1] * xs[b] + w[2] * xs[c] + w[3] * xs[d];
            double const qy = w[0] * ys[a] + w[1] * ys[b] + w[2] * ys[c] + w[3] * ys[d];
            drawLine(out, n, px, py, qx, qy);
            px = qx;
            py = qy;
        }
    }
    // The last point is set here because each line leaves its high sample open.
    int const last = nearest(xs[count - 1] * double(n - 1));
    if (last >= 0 && last < n && out[last] > UnsetLimit)
        out[last] = ys[count - 1];
    for (int j = 0; j < n; ++j) {
        if (out[j] > UnsetLimit)
            out[j] = fill;
    }

    if (step < 2)
        return;
    int const h = (step + 1) / 2;
    // Each edge output pads its half window by repeating the edge sample step - h times: with step
    // 4 the first output is (2·out[0] + out[0] + out[1]) / 4.
    double sum = out[0] * double(step - h);
    for (int j = 0; j < h && j < n; ++j)
        sum += out[j];
    double const first = sum / step;
    sum = out[n - 1] * double(step - h);
    for (int j = std::max(n - h, 0); j < n; ++j)
        sum += out[j];
    double const lastValue = sum / step;
    // Each window lies after the entries already written.
    for (int k = 1; k < q; ++k) {
        sum = 0.0;
        // Window k covers step samples starting at h + (k - 1)·step: with step 4, h is 2 and
        // output 1 averages samples 2 to 5.
        for (int j = h + (k - 1) * step; j < h + k * step && j < n; ++j)
            sum += out[j];
        out[k] = sum / step;
    }
    out[0] = first;
    // out[q] is written only after the loop because a window can still read that sample: with step
    // 2 and q equal to 2, output 1 averages samples 1 and 2.
    out[q] = lastValue;
}

} // namespace ziq
