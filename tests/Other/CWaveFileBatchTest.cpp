// The batched integer conversion against the plain per-sample loop it
// replaces: same seeds, same bytes, same clip statistics, same generator
// state afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "WaveDitherReference.h"
#include "WaveTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Compares the whole generator state, with the u array compared byte for byte, so fill and next
// must leave the lags at the same place and not merely give equal outputs.
void expectSameGenerator(const CWaveFile::CDitherGenerator& a, const CWaveFile::CDitherGenerator& b)
{
    EXPECT_EQ(std::memcmp(a.u, b.u, sizeof(a.u)), 0);
    EXPECT_EQ(a.c, b.c);
    EXPECT_EQ(a.i97, b.i97);
    EXPECT_EQ(a.j97, b.j97);
}

// Each trial runs both generators through every count in the list in turn without re-seeding, so
// each length starts wherever the previous one stopped and the lag positions fall differently each
// time.
TEST(WaveBatch, FillGivesWhatNextGives)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 20; ++trial) {
        const int ij = static_cast<int>(rng() % 31329);
        const int kl = static_cast<int>(rng() % 30082);
        CWaveFile::CDitherGenerator batched, single;
        batched.init(ij, kl);
        single.init(ij, kl);
        // Lengths around the lags' wraps, one, and long runs.
        for (int count : {1, 32, 33, 34, 64, 96, 97, 98, 193, 1000, static_cast<int>(rng() % 700)}) {
            std::vector<int32_t> out(count);
            batched.fill(out.data(), count);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(out[i], single.next() * 16777216.0) << "draw " << i << " of " << count;
            // State is checked after every count, so a drift is caught at the length that caused
            // it.
            expectSameGenerator(batched, single);
        }
    }
}

// Samples that reach every branch: quiet, loud, beyond full scale, exact
// halves of a step, NaN, infinities and values too large for any integer.
double wildSample(std::mt19937& rng, double scale)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // Four of the ten cases aim at edge branches and the other six give plain samples in [-1, 1).
    switch (rng() % 10) {
    case 0:
        // Flooring onto the quantiser grid and adding 0.5 puts the sample exactly halfway between
        // two steps, which tests how ties round.
        return (std::floor(unit(rng) * scale) + 0.5) / scale;
    case 1:
        // Up to 1.5 times full scale, so clipping and the clip statistics are exercised.
        return unit(rng) * 1.5;
    case 2:
        return rng() % 2 ? 1.0 : -1.0;
    case 3: {
        const double wild[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, 1e300, -1e18,
                               4503599627370496.0 / scale, 0.0, -0.0};
        return wild[rng() % 8];
    }
    case 4:
        return unit(rng) * 1e-6;
    default:
        return unit(rng);
    }
}

// For every physical and real depth pair and one to three channels, the batched writer and
// referenceQuantise get the same format, seed and samples, and must produce identical bytes and
// clip statistics.
TEST(WaveBatch, BytesMatchThePerSampleLoop)
{
    struct Depth {
        int physical;
        int real;
    };
    const Depth depths[] = {{8, 8}, {8, 1}, {16, 16}, {16, 12}, {24, 24}, {24, 20}, {32, 32}, {32, 24}, {32, 1}};
    // rndinit is shared across every CWaveFile, so it is saved here and restored at the end.
    const int32_t savedSeed = CWaveFile::rndinit.load();
    std::mt19937 rng(2024);
    for (const Depth& depth : depths) {
        for (int channels = 1; channels <= 3; ++channels) {
            const int32_t seed = static_cast<int32_t>(rng() % 2000000000);
            CWaveFile batched, reference;
            for (CWaveFile* wave : {&batched, &reference}) {
                setFormat(*wave, false, channels, depth.physical, depth.real);
                // Setting the shared seed just before each initDither gives both files identical
                // generators.
                CWaveFile::rndinit = seed;
                wave->initDither();
            }
            // Both files share one format, so the batched file's step scale serves for both.
            const double scale = static_cast<double>(batched.ditherScale);
            // Several calls of odd lengths, so batches and lag wraps fall
            // anywhere; a channel past the generators runs without dither.
            for (int call = 0; call < 6; ++call) {
                const int count = static_cast<int>(rng() % 1200);
                // The 0xA5 fill and 8 spare bytes mean that any write outside a sample's own
                // bytes, in either buffer, shows up in the whole-buffer comparison.
                std::vector<unsigned char> a(size_t(count) * batched.blockAlign + 8, 0xA5);
                std::vector<unsigned char> b(a);
                for (int c = 0; c < channels; ++c) {
                    std::vector<double> in(count);
                    for (double& x : in)
                        x = wildSample(rng, scale);
                    // On the last call the last channel's index equals the new generator count, so
                    // that channel has no generator and is written without dither.
                    if (call == 5 && c == channels - 1) {
                        batched.ditherGenerators.setItemCount(c);
                        reference.ditherGenerators.setItemCount(c);
                    }
                    batched.writeDataToBufInterleaved(c, in.data(), a.data(), count);
                    referenceQuantise(reference, c, in.data(), b.data(), count);
                }
                // Clip count and peak accumulate across calls, so they are compared after each
                // one.
                ASSERT_EQ(a, b) << depth.physical << "/" << depth.real << " bits, " << channels << " channels";
                ASSERT_EQ(batched.clipCount, reference.clipCount);
                ASSERT_EQ(batched.clipPeak, reference.clipPeak);
            }
            // The batched file's count is used because the last channel's generator was dropped on
            // the final call.
            for (int c = 0; c < batched.ditherGenerators.getItemCount(); ++c)
                expectSameGenerator(batched.ditherGenerators[c], reference.ditherGenerators[c]);
        }
    }
    CWaveFile::rndinit = savedSeed;
}

} // namespace
