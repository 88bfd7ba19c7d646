// The freeform curve resampler: its weight tables, the sub-steps of a
// segment, the rasterised grid and its decimation, and a randomized
// comparison with a plain rendering of the curve step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Audio/Curves/CAudioSpline.h"

using ziq::CAudioSpline;

namespace {

std::vector<double> splineRender(CAudioSpline const& s, std::vector<double> const& xs, std::vector<double> const& ys,
                                 int outCount, double fill, int step)
{
    // Each sample starts at -7.0, so any sample that buildSpline leaves unwritten keeps a value
    // the comparisons would notice.
    std::vector<double> out(size_t(outCount), -7.0);
    s.buildSpline(xs.data(), ys.data(), int(xs.size()), out.data(), outCount, fill, step);
    return out;
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int splineRefRound(double v)
{
    return int(v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

// The rendering as its steps read, with the weights computed afresh.
std::vector<double> splineReference(std::vector<double> const& xs, std::vector<double> const& ys, int n, double density,
                                    int N, double fill, int step)
{
    int const count = int(xs.size());
    int const G = N - 1;
    int const Q = (N - 1) / step;
    std::vector<double> out(size_t(N), 0.0);
    // With fewer than two points there is no segment to draw, so only samples 0 through (N-1)/step
    // get set, and the rest stay 0.
    if (count == 0 || count == 1) {
        for (int j = 0; j <= Q; ++j)
            out[size_t(j)] = count ? ys[0] : 0.0;
        return out;
    }
    // 1e30 marks a sample as unset: the first segment to reach a sample wins, and later segments
    // leave it alone.
    for (auto& v : out)
        v = 1e30;
    auto unset = [&](int j) { return out[size_t(j)] > 1e29; };
    // Rasterises one segment on a grid of G = N-1 intervals, with x scaled by G. A segment whose
    // two ends round to the same sample writes only its end value there.
    auto line = [&](double px, double py, double qx, double qy) {
        double const gp = px * G, gq = qx * G;
        int const ip = splineRefRound(gp), iq = splineRefRound(gq);
        if (ip == iq) {
            if (ip >= 0 && ip < N && unset(ip))
                out[size_t(ip)] = qy;
            return;
        }
        double gl = gp, yl = py, gh = gq, yh = qy;
        int il = ip, ih = iq;
        if (iq < ip) {
            gl = gq, yl = qy, il = iq;
            gh = gp, yh = py, ih = ip;
        }
        // The segment lies wholly left of sample 0 or wholly at or past sample N, so nothing is
        // drawn.
        if (il >= N || ih <= 0)
            return;
        double const slope = (yh - yl) / (gh - gl);
        // v is the line's value at sample il, interpolated from the unrounded start gl, not the
        // value at gl itself.
        double v = yl + (il - gl) * slope;
        // When the segment starts left of the grid, v is advanced by -il slopes so that it holds
        // the value at sample 0.
        if (il < 0) {
            v = v - il * slope;
            il = 0;
        }
        // The range stops before ih, so a segment never writes its own end sample. The next
        // segment writes it, or the last point does. For a ramp from x 0 to 1 with N 9, samples
        // 0..7 come from here and sample 8 from the final point.
        for (int j = il; j <= std::min(ih, N) - 1; ++j) {
            if (unset(j))
                out[size_t(j)] = v;
            v += slope;
        }
    };
    // Catmull-Rom basis at t = k/n. At t = 1 it gives {0, 0, 1, 0}, so each segment's last entry
    // lands on point i+1.
    auto weight = [](int k, int n, int p) {
        double const t = double(k) / n;
        double const w[4] = {-0.5 * t * t * t + t * t - 0.5 * t, 1.5 * t * t * t - 2.5 * t * t + 1,
                             -1.5 * t * t * t + 2 * t * t + 0.5 * t, 0.5 * t * t * t - 0.5 * t * t};
        return w[p];
    };
    double px = xs[0], py = ys[0];
    for (int i = 0; i <= count - 2; ++i) {
        // Neighbours are clamped at both ends, so the first and last segments repeat their end
        // point.
        int const idx[4] = {std::max(i - 1, 0), i, i + 1, std::min(i + 2, count - 1)};
        double const chord =
            std::sqrt(std::pow(xs[size_t(i + 1)] - xs[size_t(i)], 2) + std::pow(ys[size_t(i + 1)] - ys[size_t(i)], 2));
        // Sub-step count is density x N x chord, rounded. For example, 0.5 x 60 x 1.0 gives 30.
        int const s = splineRefRound(density * N * chord);
        std::vector<int> entries;
        // One sub-step or fewer takes only the segment's end. n or more takes every entry.
        // Otherwise s entries are spaced n/s apart: n 60 and s 30 give 2, 4, ..., 60.
        if (s <= 1) {
            entries = {n};
        } else if (s >= n) {
            for (int k = 1; k <= n; ++k)
                entries.push_back(k);
        } else {
            double r = double(n) / s;
            for (int k = 0; k < s; ++k, r += double(n) / s)
                entries.push_back(splineRefRound(r));
        }
        for (int e : entries) {
            double qx = 0.0, qy = 0.0;
            for (int p = 0; p < 4; ++p) {
                qx += weight(e, n, p) * xs[size_t(idx[p])];
                qy += weight(e, n, p) * ys[size_t(idx[p])];
            }
            line(px, py, qx, qy);
            px = qx, py = qy;
        }
    }
    int const j = splineRefRound(xs[size_t(count - 1)] * G);
    if (j >= 0 && j < N && unset(j))
        out[size_t(j)] = ys[size_t(count - 1)];
    for (int k = 0; k < N; ++k)
        if (unset(k))
            out[size_t(k)] = fill;
    if (step >= 2) {
        // For N 9 and step 4: h is 2 and Q is 2. The first window weighs sample 0 twice more, the
        // middle window sums samples 2..5, and the last window weighs sample 8 twice more.
        int const h = (step + 1) / 2;
        std::vector<double> const grid(out);
        double first = grid[0] * (step - h);
        for (int k = 0; k < h; ++k)
            first += grid[size_t(k)];
        out[0] = first / step;
        for (int q = 1; q <= Q - 1; ++q) {
            double sum = 0.0;
            for (int k = h + (q - 1) * step; k <= h + q * step - 1; ++k)
                sum += grid[size_t(k)];
            out[size_t(q)] = sum / step;
        }
        double last = grid[size_t(N - 1)] * (step - h);
        for (int k = N - h; k <= N - 1; ++k)
            last += grid[size_t(k)];
        out[size_t(Q)] = last / step;
    }
    return out;
}

} // namespace

TEST(CAudioSplineTest, WeightTables)
{
    CAudioSpline curved;
    curved.init(4, 0.5, false);
    // Asserted rather than expected, because the lines after it read the table.
    ASSERT_NE(curved.weights, nullptr);
    // t = 0.5 (entry 2): the midpoint weights of Catmull-Rom.
    double const* half = curved.weights + 4;
    EXPECT_DOUBLE_EQ(half[0], -0.0625);
    EXPECT_DOUBLE_EQ(half[1], 0.5625);
    EXPECT_DOUBLE_EQ(half[2], 0.5625);
    EXPECT_DOUBLE_EQ(half[3], -0.0625);
    CAudioSpline linear;
    linear.init(4, 0.5, true);
    // The linear kind puts all weight on the segment's two ends, split by t.
    EXPECT_EQ(std::vector<double>(linear.weights + 4, linear.weights + 8), (std::vector<double>{0, 0.5, 0.5, 0}));
    // The last entry ends exactly on the segment's end, in both kinds.
    for (CAudioSpline const* s : {&curved, &linear})
        EXPECT_EQ(std::vector<double>(s->weights + 12, s->weights + 16), (std::vector<double>{0, 0, 1, 0}));
    // A second init replaces the table; a count below 1 leaves none.
    curved.init(0, 0.5, false);
    EXPECT_EQ(curved.weights, nullptr);
    // Without a table, the count is 1 even where 0.5 x 60 x 1.0 would give 30.
    EXPECT_EQ(curved.getSubStepCount(1.0, 60), 1);
}

TEST(CAudioSplineTest, SubStepsAndGrid)
{
    CAudioSpline s;
    s.init(60, 0.5, false);
    // Worked values: 1.47 rounds to 1, 1.5 rounds up to 2, and 90 is capped at 60.
    struct Case {
        double chord;
        int subSteps;
    };
    // 0.5 x 60 x chord, rounded, within 1 .. 60.
    for (Case c : {Case{1.0, 30}, Case{0.049, 1}, Case{0.05, 2}, Case{0.0, 1}, Case{3.0, 60}})
        EXPECT_EQ(s.getSubStepCount(c.chord, 60), c.subSteps) << c.chord;

    CAudioSpline line;
    line.init(8, 0.5, true);
    // Two points from (0, 0) to (1, 8) over 9 samples: sample j is j.
    std::vector<double> const ramp = splineRender(line, {0.0, 1.0}, {0.0, 8.0}, 9, -1.0, 1);
    for (int j = 0; j < 9; ++j)
        EXPECT_NEAR(ramp[size_t(j)], j, 1e-12) << j;
    // Step 4 over 9 samples: h 2, three values.
    std::vector<double> const four = splineRender(line, {0.0, 1.0}, {0.0, 8.0}, 9, -1.0, 4);
    EXPECT_NEAR(four[0], (2 * 0.0 + 0.0 + 1.0) / 4, 1e-12);
    EXPECT_NEAR(four[1], (2.0 + 3.0 + 4.0 + 5.0) / 4, 1e-12);
    EXPECT_NEAR(four[2], (2 * 8.0 + 7.0 + 8.0) / 4, 1e-12);

    // No points: zeros; one: its y everywhere; a span of 0.2 to 0.8: the
    // fill outside it.
    EXPECT_EQ(splineRender(s, {}, {}, 5, 9.0, 1), (std::vector<double>{0, 0, 0, 0, 0}));
    EXPECT_EQ(splineRender(s, {0.4}, {0.3}, 3, 9.0, 1), (std::vector<double>{0.3, 0.3, 0.3}));
    // With N 11 the knots fall on samples 2, 5 and 8. Catmull-Rom passes through its points, so
    // those samples equal the y values.
    std::vector<double> const span = splineRender(s, {0.2, 0.5, 0.8}, {0.6, 0.7, 0.6}, 11, 0.0, 1);
    EXPECT_EQ(span[0], 0.0);
    EXPECT_EQ(span[1], 0.0);
    EXPECT_NEAR(span[2], 0.6, 1e-12);
    EXPECT_NEAR(span[5], 0.7, 1e-12);
    EXPECT_NEAR(span[8], 0.6, 1e-12);
    EXPECT_EQ(span[9], 0.0);
    EXPECT_EQ(span[10], 0.0);
}

TEST(CAudioSplineTest, AgreesWithThePlainRendering)
{
    // A fixed seed makes any failing round reproducible.
    std::mt19937 random(119);
    std::uniform_real_distribution<double> unit(-0.2, 1.2);
    for (int round = 0; round < 400; ++round) {
        // Zero to six points, so empty and single-point inputs are covered too.
        int const count = int(random() % 7);
        int const n = 1 + int(random() % 40);
        int const step = 1 + int(random() % 5);
        // N is at least step+2, so Q is at least 1 and the first and last windows are distinct.
        int const N = step + 2 + int(random() % 80);
        double const density = 0.05 + (random() % 100) / 50.0;
        std::vector<double> xs, ys;
        for (int i = 0; i < count; ++i) {
            xs.push_back(unit(random));
            ys.push_back(unit(random));
        }
        // Half of the rounds with increasing x, as the switch passes them.
        if (round % 2)
            std::sort(xs.begin(), xs.end());
        CAudioSpline s;
        s.init(n, density, false);
        std::vector<double> got = splineRender(s, xs, ys, N, 0.25, step);
        std::vector<double> want = splineReference(xs, ys, n, density, N, 0.25, step);
        // Only samples 0 through (N-1)/step are defined after decimation or with fewer than two
        // points. Without decimation, every sample is compared.
        int const valid = step >= 2 || count < 2 ? (N - 1) / step + 1 : N;
        for (int j = 0; j < valid; ++j)
            ASSERT_NEAR(got[size_t(j)], want[size_t(j)], 1e-9) << "round " << round << " sample " << j;
    }
}
