// Quantisation: the RANMAR generator, seeding, triangular dither, rounding,
// clipping with its statistics, and the byte encodings.
#include <gtest/gtest.h>

#include <set>

#include "WaveTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Restores the shared seed counter after a test that sets it.
struct SeedGuard {
    int32_t saved = CWaveFile::rndinit.load();
    ~SeedGuard() { CWaveFile::rndinit.store(saved); }
};

// Converts `count` copies of x for a mono format and returns the frames.
std::vector<int64_t> quantise(CWaveFile& wave, int physical, int real, double x, int count)
{
    setFormat(wave, false, 1, physical, real);
    wave.clipCount = 0;
    wave.clipPeak = 0;
    wave.initDither();
    std::vector<double> in(count, x);
    std::vector<unsigned char> bytes(count * wave.blockAlign + 8, 0xEE);
    wave.writeDataToBufInterleaved(0, in.data(), bytes.data(), count);
    EXPECT_EQ(bytes[count * wave.blockAlign], 0xEE); // nothing past the frames
    std::vector<int64_t> out;
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = bytes.data() + i * wave.blockAlign;
        int64_t v = 0;
        if (physical == 8) {
            v = p[0] - 128;
        } else {
            for (int b = physical / 8 - 1; b >= 0; --b)
                v = v << 8 | p[b];
            v -= (v >> (physical - 1)) << physical; // sign
        }
        out.push_back(v);
    }
    return out;
}

TEST(WaveDither, GeneratorMatchesThePublishedSequence)
{
    // The generator's published check: seeds 1802 and 9373, 20000 draws,
    // then six values times 2^24.
    CWaveFile::CDitherGenerator generator;
    generator.init(1802, 9373);
    for (int i = 0; i < 20000; ++i)
        generator.next();
    const double expected[] = {6533892.0, 14220222.0, 7275067.0, 6172232.0, 8354498.0, 10633180.0};
    for (double e : expected)
        EXPECT_EQ(generator.next() * 16777216.0, e);
}

TEST(WaveDither, SeedsComeFromTheSharedCounterInTurn)
{
    SeedGuard guard;
    CWaveFile a, b;
    CWaveFile::rndinit = 31329 * 5 + 7;
    setFormat(a, false, 2, 16, 16);
    setFormat(b, false, 3, 16, 16);
    a.initDither();
    b.initDither();
    EXPECT_EQ(CWaveFile::rndinit.load(), 31329 * 5 + 12);
    // b's first channel took the third seed: ij = 9, kl = 5.
    CWaveFile::CDitherGenerator expected;
    expected.init(9, 5);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(b.ditherGenerators[0].next(), expected.next());
    EXPECT_EQ(a.ditherGenerators.getItemCount(), 2);

    // A negative seed is taken as its unsigned value, so it gives a
    // generator of its own and not one shared by every negative seed.
    CWaveFile::rndinit = -5;
    setFormat(a, false, 1, 16, 16);
    a.initDither();
    EXPECT_EQ(a.ditherGenerators.getItemCount(), 1);
    const uint32_t unsignedSeed = 4294967291u;
    expected.init(int(unsignedSeed % 31329), int(unsignedSeed / 31329 % 30082));
    EXPECT_EQ(a.ditherGenerators[0].next(), expected.next());
}

TEST(WaveDither, SameSeedWritesTheSameFile)
{
    SeedGuard guard;
    TempDir dir;
    CWaveFile wave;
    setFormat(wave, false, 2, 16, 12);
    CWaveFile::rndinit = 424242;
    ASSERT_EQ(writeSignal(wave, dir.path("a.wav"), 5000), 0);
    CWaveFile::rndinit = 424242;
    ASSERT_EQ(writeSignal(wave, dir.path("b.wav"), 5000), 0);
    ASSERT_EQ(writeSignal(wave, dir.path("c.wav"), 5000), 0);
    EXPECT_EQ(readFile(dir.path("a.wav")), readFile(dir.path("b.wav")));
    EXPECT_NE(readFile(dir.path("a.wav")), readFile(dir.path("c.wav")));
}

TEST(WaveDither, SilenceAndFullScale)
{
    CWaveFile wave;
    const int n = 4000;
    auto silence = quantise(wave, 16, 16, 0.0, n);
    EXPECT_EQ(std::set<int64_t>(silence.begin(), silence.end()), (std::set<int64_t>{-1, 0, 1}));
    EXPECT_EQ(wave.clipCount, 0);

    auto eight = quantise(wave, 8, 8, 0.0, n);
    EXPECT_EQ(std::set<int64_t>(eight.begin(), eight.end()), (std::set<int64_t>{-1, 0, 1})); // bytes 127..129

    // 1.0 rounds to 32767..32769: always written as 32767, counted when above.
    auto full = quantise(wave, 16, 16, 1.0, n);
    EXPECT_EQ(std::set<int64_t>(full.begin(), full.end()), (std::set<int64_t>{32767}));
    EXPECT_GT(wave.clipCount, n / 2);
    EXPECT_LT(wave.clipCount, n);
    EXPECT_EQ(wave.clipPeak, 1.0);

    auto negative = quantise(wave, 16, 16, -1.0, n);
    EXPECT_EQ(std::set<int64_t>(negative.begin(), negative.end()), (std::set<int64_t>{-32768, -32767}));
    EXPECT_GT(wave.clipCount, 0);
    EXPECT_LT(wave.clipCount, n / 2);

    auto half = quantise(wave, 32, 32, 0.5, n);
    for (int64_t v : half)
        ASSERT_LE(std::abs(v - 1073741824), 1);

    // 24 significant bits in 32: low byte zero, full scale as for 32 bits.
    auto top = quantise(wave, 32, 24, 1.0, n);
    auto quarter = quantise(wave, 32, 24, 0.25, n);
    EXPECT_EQ(top[0], 2147483647 & ~0xFF);
    for (int64_t v : quarter) {
        ASSERT_EQ(v & 0xFF, 0);
        ASSERT_LE(std::abs(v - 536870912), 256);
    }
}

TEST(WaveDither, WildInputsAreClippedOrSilenced)
{
    CWaveFile wave;
    auto nan = quantise(wave, 24, 24, NAN, 10);
    EXPECT_EQ(std::set<int64_t>(nan.begin(), nan.end()), (std::set<int64_t>{0}));
    EXPECT_EQ(wave.clipCount, 10);
    EXPECT_EQ(wave.clipPeak, 0.0);

    auto huge = quantise(wave, 32, 32, -1e300, 10);
    EXPECT_EQ(huge[0], INT32_MIN);
    EXPECT_EQ(wave.clipCount, 10);
    EXPECT_EQ(wave.clipPeak, 1e300);

    auto infinite = quantise(wave, 8, 8, INFINITY, 3);
    EXPECT_EQ(infinite[2], 127);

    // One significant bit holds -1 and 0 only, in the top bit of the byte.
    auto oneBit = quantise(wave, 8, 1, -0.25, 100);
    EXPECT_EQ(std::set<int64_t>(oneBit.begin(), oneBit.end()), (std::set<int64_t>{-128, 0}));
}

TEST(WaveDither, FloatFormatsStoreTheValue)
{
    CWaveFile wave;
    setFormat(wave, true, 2, 32, 32);
    wave.initDither();
    EXPECT_EQ(wave.ditherGenerators.getItemCount(), 0);
    const double in[] = {0.1, -3.5, NAN};
    unsigned char bytes[24] = {};
    wave.writeDataToBufInterleaved(1, in, bytes, 3);
    float f[3];
    for (int i = 0; i < 3; ++i)
        std::memcpy(&f[i], bytes + i * 8 + 4, 4);
    EXPECT_EQ(f[0], 0.1f);
    EXPECT_EQ(f[1], -3.5f);
    EXPECT_TRUE(std::isnan(f[2]));
    EXPECT_EQ(wave.clipCount, 0);
}

} // namespace
