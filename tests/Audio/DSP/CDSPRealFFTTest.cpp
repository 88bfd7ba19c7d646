/*
 * Checks the pooled real FFT against known transforms and against a long double plain DFT for each
 * order from 1 to 16. Keepers borrow a transform of a given order from a pool that hands back the
 * most recently released one first. forward() writes a packed spectrum, which DSP_specadd and
 * DSP_specmax turn into per-bin levels. As the tests read it, the packed layout puts the DC real
 * part at 0, the Nyquist real part at 1, and bin k's real and imaginary parts at 2k and 2k+1.
 */
#include "Audio/DSP/CDSPRealFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace ziq {
namespace {

// The packed result of a plain DFT, in long double with exact angles.
std::vector<double> realFFTPlainBins(std::vector<double> const& x, std::vector<long> const& bins)
{
    // Cos and sin of -2πj/n are tabled once, so each term looks up its angle instead of computing
    // a large one.
    long const n = static_cast<long>(x.size());
    long double const pi = 3.141592653589793238462643383279502884L;
    std::vector<long double> cosines(n), sines(n);
    for (long j = 0; j < n; ++j) {
        cosines[j] = std::cos(-2 * pi * j / n);
        sines[j] = std::sin(-2 * pi * j / n);
    }
    std::vector<double> out;
    for (long k : bins) {
        long double re = 0, im = 0;
        for (long j = 0; j < n; ++j) {
            // Reducing k·j mod n picks the table entry: for n = 8, k = 3 and j = 5 the index is 15
            // % 8 = 7.
            long const at = (k * j) % n;
            re += x[j] * cosines[at];
            im += x[j] * sines[at];
        }
        // Requested bin i lands at out[2i] and out[2i+1], the order the comparison loop reads
        // back.
        out.push_back(static_cast<double>(re));
        out.push_back(static_cast<double>(im));
    }
    return out;
}

TEST(RealFFTPool, KeepersShareThePoolLastReleasedFirst)
{
    CDSPRealFFT* first = nullptr;
    CDSPRealFFT* second = nullptr;
    {
        CDSPRealFFTKeeper a(7);
        {
            CDSPRealFFTKeeper b(7);
            ASSERT_TRUE(a.fft && b.fft);
            // Two keepers alive at once never share an object.
            EXPECT_NE(a.fft, b.fft);
            first = a.fft;
            second = b.fft;
        }
        // b went back first, so it is the one handed out again.
        CDSPRealFFTKeeper c(7);
        EXPECT_EQ(c.fft, second);
    }
    // Leaving the scope destroys c before a, so second goes back first and first goes back last.
    // The last released is handed out first, giving d first and then e second.
    CDSPRealFFTKeeper d(7);
    EXPECT_EQ(d.fft, first);
    CDSPRealFFTKeeper e(7);
    EXPECT_EQ(e.fft, second);

    CDSPRealFFTKeeper order12(12);
    ASSERT_TRUE(order12.fft);
    EXPECT_EQ(order12.fft->getOrder(), 12);
    EXPECT_EQ(order12.fft->getSize(), 4096);
    // 4096 is a power of two, so 1/4096 is exact and plain equality holds.
    EXPECT_EQ(order12.fft->getInvSize(), 1.0 / 4096);

    // A one-point transform has no Nyquist bin; the pool has 31 lists.
    for (int order : {-1, 0, 31, 1000}) {
        CDSPRealFFTKeeper refused(order);
        EXPECT_EQ(refused.fft, nullptr) << order;
    }
    CDSPRealFFTKeeper smallest(1);
    ASSERT_TRUE(smallest.fft);
    // Two points give DC 3 + 1 = 4 at index 0 and Nyquist 3 - 1 = 2 at index 1.
    double two[2] = {3.0, 1.0};
    smallest.fft->forward(two, two);
    EXPECT_EQ(two[0], 4.0);
    EXPECT_EQ(two[1], 2.0);
}

TEST(RealFFTPool, KnownTransformsAndTheKernels)
{
    CDSPRealFFTKeeper eight(3);
    double ramp[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    double out[8];
    eight.fft->forward(ramp, out);
    // DC is 1 + … + 8 = 36, Nyquist is the alternating sum (1 - 2) + (3 - 4) + … = -4, and bin 1
    // is -4 + 9.657i.
    double const expected[8] = {36, -4, -4, 9.656854249492381, -4, 4, -4, 1.6568542494923806};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-12) << i;
    EXPECT_EQ(ramp[7], 8.0); // the source stays

    // N ones: N at the DC element, nothing elsewhere; the magnitudes add N
    // to the first level only.
    CDSPRealFFTKeeper k(10);
    std::vector<double> ones(1024, 1.0);
    k.fft->forward(ones.data(), ones.data());
    EXPECT_EQ(ones[0], 1024.0);
    for (int i = 1; i < 1024; ++i)
        ASSERT_NEAR(ones[i], 0.0, 1e-12) << i;
    // A 1024-point spectrum has 513 levels, from DC through Nyquist.
    std::vector<double> levels(513, 0.5);
    DSP_specadd(ones.data(), levels.data(), 513);
    EXPECT_EQ(levels[0], 1024.5);
    for (int i = 1; i < 513; ++i)
        ASSERT_NEAR(levels[i], 0.5, 1e-12) << i;

    // count 2 touches the first two levels only; the maximum keeps a level
    // against a magnitude that is not a number.
    double const perm[6] = {-3.0, 4.0, 3.0, 4.0, NAN, 1.0};
    double add[4] = {1.0, 1.0, 7.0, 7.0};
    // Per the expected numbers, level 0 takes |-3| = 3 and, with count 2, the last level takes
    // |perm[1]| = 4. That gives 1 + 3 = 4 and 1 + 4 = 5.
    DSP_specadd(perm, add, 2);
    EXPECT_EQ((std::vector<double>(add, add + 4)), (std::vector<double>{4.0, 5.0, 7.0, 7.0}));
    double mx[4] = {3.5, 5.0, 9.0, 7.0};
    // With count 4, level 1 is the magnitude of (3, 4) = 5, level 2 pairs NAN with 1, and level 3
    // takes |4| = 4. Each level here already holds at least that much, so nothing changes.
    DSP_specmax(perm, mx, 4);
    EXPECT_EQ((std::vector<double>(mx, mx + 4)), (std::vector<double>{3.5, 5.0, 9.0, 7.0}));
    double mx2[4] = {0.0, 0.0, 0.0, 7.0};
    // From zero, levels 0 and 1 rise to 3 and 5, level 2 stays 0 against the NAN magnitude, and 7
    // beats 4.
    DSP_specmax(perm, mx2, 4);
    EXPECT_EQ((std::vector<double>(mx2, mx2 + 4)), (std::vector<double>{3.0, 5.0, 0.0, 7.0}));
    double untouched[2] = {1.0, 2.0};
    // Counts of 1 and 0 leave the levels alone.
    DSP_specadd(perm, untouched, 1);
    DSP_specmax(perm, untouched, 0);
    EXPECT_EQ(untouched[0], 1.0);

    double filled[6] = {9, 9, 9, 9, 9, 9};
    // Count 0 writes nothing; count 3 with stride 2 sets indices 0, 2 and 4.
    fillArray<double>(filled, 0, 1.0, 1);
    EXPECT_EQ(filled[0], 9.0);
    fillArray<double>(filled, 3, 1.0, 2);
    EXPECT_EQ((std::vector<double>(filled, filled + 6)), (std::vector<double>{1, 9, 1, 9, 1, 9}));
}

TEST(RealFFTPool, EveryPowerOfTwoMatchesAPlainDFT)
{
    std::mt19937 random(124);
    std::uniform_real_distribution<double> sample(-1.0, 1.0);
    for (int order = 1; order <= 16; ++order) {
        SCOPED_TRACE(order);
        long const n = 1L << order;
        std::vector<double> x(n);
        for (double& v : x)
            v = sample(random);
        // All bins up to 4096 points, beyond that a spread of them (a plain
        // DFT of every bin would take minutes).
        std::vector<long> bins;
        if (n <= 4096) {
            for (long k = 0; k <= n / 2; ++k)
                bins.push_back(k);
        } else {
            // Beyond 4096 points, the edges and the quarter and half points are checked, plus 40
            // random bins.
            for (long k : {0L, 1L, 2L, n / 4 - 1, n / 4, n / 4 + 1, n / 2 - 1, n / 2})
                bins.push_back(k);
            std::uniform_int_distribution<long> any(0, n / 2);
            for (int i = 0; i < 40; ++i)
                bins.push_back(any(random));
        }
        std::vector<double> const want = realFFTPlainBins(x, bins);

        CDSPRealFFTKeeper keeper(order);
        ASSERT_TRUE(keeper.fft);
        std::vector<double> out(n);
        // Even orders run in place and odd orders from a separate buffer, so both paths are
        // covered.
        bool const inPlace = order % 2 == 0;
        if (inPlace) {
            out = x;
            keeper.fft->forward(out.data(), out.data());
        } else {
            keeper.fft->forward(x.data(), out.data());
        }
        for (size_t i = 0; i < bins.size(); ++i) {
            long const k = bins[i];
            double re, im;
            // DC and Nyquist are real-only and share the first pair; any other bin k reads its
            // pair at 2k.
            if (k == 0) {
                re = out[0];
                im = 0.0;
            } else if (k == n / 2) {
                re = out[1];
                im = 0.0;
            } else {
                re = out[2 * k];
                im = out[2 * k + 1];
            }
            // The tolerance is absolute, 1e-9 against the long double sums.
            ASSERT_NEAR(re, want[2 * i], 1e-9) << "bin " << k;
            ASSERT_NEAR(im, want[2 * i + 1], 1e-9) << "bin " << k;
        }
    }
}

} // namespace
} // namespace ziq
