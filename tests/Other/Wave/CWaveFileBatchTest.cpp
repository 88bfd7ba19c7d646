// The batched integer conversion against the plain per-sample loop it
// replaces: same seeds, same bytes, same clip statistics, same generator
// state afterwards. The bulk decoding of the reader against the per-sample
// decoding it replaces: the same doubles to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Core/Streams/CMemoryReader.h"
#include "WaveDitherReference.h"
#include "WaveReadReference.h"
#include "WaveTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

void expectSameGenerator(const CWaveFile::CDitherGenerator& a, const CWaveFile::CDitherGenerator& b)
{
    EXPECT_EQ(std::memcmp(a.u, b.u, sizeof(a.u)), 0);
    EXPECT_EQ(a.c, b.c);
    EXPECT_EQ(a.i97, b.i97);
    EXPECT_EQ(a.j97, b.j97);
}

TEST(WaveBatch, FillGivesWhatNextGives)
{
    const int widest = CWaveFile::quantiseLanes;
    std::mt19937 rng(7);
    for (int trial = 0; trial < 20; ++trial) {
        const int ij = static_cast<int>(rng() % 31329);
        const int kl = static_cast<int>(rng() % 30082);
        CWaveFile::CDitherGenerator batched, single;
        batched.init(ij, kl);
        single.init(ij, kl);
        // Lengths around the lags' wraps and the vectors' widths, one, and
        // long runs; the four-, eight- and sixteen-step forms in turn, as far
        // as the processor has them.
        int call = 0;
        for (int count : {1, 15, 16, 17, 32, 33, 34, 64, 96, 97, 98, 112, 113, 193, 1000, static_cast<int>(rng() % 700),
                          static_cast<int>(rng() % 2100)}) {
            const int lanes[] = {2, 4, 8};
            CWaveFile::quantiseLanes = std::min(widest, lanes[call++ % 3]);
            std::vector<int32_t> out(count);
            batched.fill(out.data(), count);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(out[i], single.next() * 16777216.0) << "draw " << i << " of " << count;
            expectSameGenerator(batched, single);
        }
    }
    CWaveFile::quantiseLanes = widest;
}

// Every sum of two draws the dither can meet, divided as the division does.
TEST(WaveBatch, DitherSumsDivideAsTheDivisionDoes)
{
    constexpr int32_t Sums = 2 * 16777215 + 1;
    constexpr int Piece = 1 << 16;
    std::vector<int32_t> sums(Piece);
    std::vector<double> quotients(Piece);
    for (int32_t first = 0; first < Sums; first += Piece) {
        const int n = std::min(Piece, Sums - first);
        for (int k = 0; k < n; ++k)
            sums[k] = first + k;
        CWaveFile::divideByDitherRange(sums.data(), quotients.data(), n);
        for (int k = 0; k < n; ++k)
            if (quotients[k] != static_cast<double>(sums[k]) / 16777215.0)
                FAIL() << sums[k] << " / (2^24 - 1) gave " << quotients[k];
    }
}

// Samples that reach every branch: quiet, loud, beyond full scale, exact
// halves of a step, NaN, infinities and values too large for any integer.
double wildSample(std::mt19937& rng, double scale)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    switch (rng() % 10) {
    case 0:
        return (std::floor(unit(rng) * scale) + 0.5) / scale;
    case 1:
        return unit(rng) * 1.5;
    case 2:
        return rng() % 2 ? 1.0 : -1.0;
    case 3: {
        const double wild[] = {std::numeric_limits<double>::quiet_NaN(),
                               INFINITY,
                               -INFINITY,
                               1e300,
                               -1e18,
                               4503599627370496.0 / scale,
                               0.0,
                               -0.0};
        return wild[rng() % 8];
    }
    case 4:
        return unit(rng) * 1e-6;
    default:
        return unit(rng);
    }
}

// One kernel against the reference over every depth and 1 to 3 channels,
// written a channel at a time or as whole frames.
void compareWithReference(std::mt19937& rng, const char* kernel, bool wholeFrames)
{
    struct Depth {
        int physical;
        int real;
    };
    const Depth depths[] = {{8, 8}, {8, 1}, {16, 16}, {16, 12}, {24, 24}, {24, 20}, {32, 32}, {32, 24}, {32, 1}};
    for (const Depth& depth : depths) {
        for (int channels = 1; channels <= 3; ++channels) {
            const int32_t seed = static_cast<int32_t>(rng() % 2000000000);
            CWaveFile batched, reference;
            for (CWaveFile* wave : {&batched, &reference}) {
                setFormat(*wave, false, channels, depth.physical, depth.real);
                CWaveFile::rndinit = seed;
                wave->initDither();
            }
            const double scale = static_cast<double>(batched.ditherScale);
            // Several calls of odd lengths, so batches and lag wraps fall
            // anywhere; a channel past the generators runs without dither.
            for (int call = 0; call < 6; ++call) {
                const int count = static_cast<int>(rng() % 1200);
                const size_t frameBytes = size_t(count) * batched.blockAlign;
                std::vector<unsigned char> a(frameBytes + CWaveFile::FrameBufferSlack, 0xA5);
                std::vector<unsigned char> b(a);
                std::vector<std::vector<double>> in(channels, std::vector<double>(count));
                std::vector<const double*> pointers;
                for (auto& channel : in) {
                    for (double& x : channel)
                        x = wildSample(rng, scale);
                    pointers.push_back(channel.data());
                }
                if (call == 5) {
                    batched.ditherGenerators.setItemCount(channels - 1);
                    reference.ditherGenerators.setItemCount(channels - 1);
                }
                if (wholeFrames)
                    batched.writeFramesToBuf(pointers.data(), 0, a.data(), count);
                for (int c = 0; c < channels; ++c) {
                    if (!wholeFrames)
                        batched.writeDataToBufInterleaved(c, in[c].data(), a.data(), count);
                    referenceQuantise(reference, c, in[c].data(), b.data(), count);
                }
                // Whole frames may be stored past the last one, into the slack.
                if (wholeFrames)
                    a.resize(frameBytes), b.resize(frameBytes);
                ASSERT_EQ(a, b) << depth.physical << "/" << depth.real << " bits, " << channels << " channels"
                                << ", " << kernel << (wholeFrames ? ", whole frames" : "");
                ASSERT_EQ(batched.clipCount, reference.clipCount);
                ASSERT_EQ(batched.clipPeak, reference.clipPeak);
            }
            for (int c = 0; c < batched.ditherGenerators.getItemCount(); ++c)
                expectSameGenerator(batched.ditherGenerators[c], reference.ditherGenerators[c]);
        }
    }
}

TEST(WaveBatch, BytesMatchThePerSampleLoop)
{
    const int32_t savedSeed = CWaveFile::rndinit.load();
    const int widest = CWaveFile::quantiseLanes;
    std::mt19937 rng(2024);
    // Each kernel the processor can run.
    for (int lanes : {2, 4, 8}) {
        if (lanes > widest)
            continue;
        CWaveFile::quantiseLanes = lanes;
        for (bool wholeFrames : {false, true})
            compareWithReference(rng, (std::to_string(lanes) + " lanes").c_str(), wholeFrames);
    }
    CWaveFile::quantiseLanes = widest;
    CWaveFile::rndinit = savedSeed;
}

// Whole files written in calls of random lengths, across several of the
// writer's pieces, against the per-sample loop's bytes: the data chunk holds
// them exactly, after a plain header (44 bytes), an extensible one (68) and,
// with the size limit lowered, after the move that makes room for RF64's.
TEST(WaveBatch, FilesMatchThePerSampleLoop)
{
    struct Case {
        int channels;
        int bits;
        uint64_t mask;
        bool rf64;
    };
    const Case cases[] = {{2, 24, 0, false}, {3, 16, 0x7, false}, {1, 8, 0, false}, {2, 24, 0x3, true}};
    const int32_t savedSeed = CWaveFile::rndinit.load();
    const long long savedLimit = CWaveFile::riffSizeLimit;
    std::mt19937 rng(99);
    TempDir dir;
    for (const Case& test : cases) {
        CWaveFile written, reference;
        setFormat(written, false, test.channels, test.bits, test.bits, 48000.0, test.mask);
        setFormat(reference, false, test.channels, test.bits, test.bits, 48000.0, test.mask);
        const int frames = 2 * CWaveFile::WriteBytes / written.blockAlign + static_cast<int>(rng() % 5000);
        std::vector<std::vector<double>> in(test.channels, std::vector<double>(frames));
        for (auto& channel : in)
            for (double& x : channel)
                x = wildSample(rng, 128.0);
        CWaveFile::rndinit = 5150;
        reference.initDither();
        std::string expected(size_t(frames) * reference.blockAlign, '\0');
        for (int c = 0; c < test.channels; ++c)
            referenceQuantise(reference, c, in[c].data(), reinterpret_cast<unsigned char*>(expected.data()), frames);

        CWaveFile::riffSizeLimit = test.rf64 ? 1000 : savedLimit;
        CWaveFile::rndinit = 5150;
        const std::string path = dir.path("batch.wav");
        ASSERT_EQ(written.saveFile(path.c_str()), 0);
        for (int done = 0; done < frames;) {
            // Empty calls, single frames and calls longer than a piece.
            const int n = std::min(frames - done, static_cast<int>(rng() % 4 == 0 ? rng() % 3 : rng() % 60000));
            std::vector<const double*> pointers;
            for (auto& channel : in)
                pointers.push_back(channel.data() + done);
            ASSERT_EQ(written.writeData(pointers.data(), n), 0);
            done += n;
        }
        ASSERT_EQ(written.finalize(), 0);
        CWaveFile::riffSizeLimit = savedLimit;
        const std::string file = readFile(path);
        const size_t pad = expected.size() % 2;
        ASSERT_GE(file.size(), expected.size() + pad);
        EXPECT_EQ(file.substr(file.size() - pad - expected.size(), expected.size()), expected)
            << test.channels << " channels of " << test.bits << " bits";
        EXPECT_EQ(file.substr(0, 4), test.rf64 ? "RF64" : "RIFF");
        CWaveFile back;
        ASSERT_EQ(back.loadFile(path.c_str()), 0);
        EXPECT_EQ(back.frameCount, frames);
        EXPECT_EQ(written.clipCount, reference.clipCount);
    }
    CWaveFile::rndinit = savedSeed;
}

// Sample bytes that reach every corner: random, the extremes of each width
// (0x00, 0x80, 0x7F and 0xFF runs) and, for floats, NaN, infinities and
// subnormals where they fall.
unsigned char wildByte(std::mt19937& rng)
{
    const unsigned char corners[] = {0x00, 0xFF, 0x80, 0x7F, 0x01};
    return rng() % 3 == 0 ? corners[rng() % 5] : static_cast<unsigned char>(rng());
}

TEST(WaveBatch, DecodingMatchesThePerSampleLoop)
{
    struct Format {
        bool isFloat;
        int bits;
    };
    const Format formats[] = {{false, 8}, {false, 16}, {false, 24}, {false, 32}, {true, 32}, {true, 64}};
    std::mt19937 rng(4711);
    for (const Format& format : formats) {
        for (int channels : {1, 2, 3, 5}) {
            const int align = channels * format.bits / 8;
            // Past one frame buffer, so that refills fall inside a request;
            // a data size that is not whole frames leaves its last one out.
            const int frames = static_cast<int>(rng() % (CWaveFile::BufferFrames + 3000)) + 1;
            const int partial = static_cast<int>(rng() % align);
            std::string data(size_t(frames) * align + partial, '\0');
            for (char& b : data)
                b = static_cast<char>(wildByte(rng));
            const unsigned tag = format.isFloat ? 3 : 1;
            const std::string file =
                riffFile(chunk("fmt ", fmtContent(tag, channels, 48000, align, format.bits)) + chunk("data", data));
            CMemoryReader memory(file.data(), static_cast<int>(file.size()));
            CWaveFile wave;
            ASSERT_EQ(wave.loadStream(memory), 0);
            ASSERT_EQ(wave.frameCount, frames);

            std::vector<std::vector<double>> expected(channels, std::vector<double>(frames));
            std::vector<double*> expectedPointers;
            for (auto& channel : expected)
                expectedPointers.push_back(channel.data());
            referenceDecode(reinterpret_cast<const unsigned char*>(data.data()), channels, format.isFloat, format.bits,
                            expectedPointers.data(), frames);

            // Requests of odd lengths, so that they end anywhere in a buffer.
            std::vector<std::vector<double>> got(channels, std::vector<double>(frames + 1000));
            int at = 0;
            while (at < frames) {
                const int count = static_cast<int>(rng() % 1000) + 1;
                std::vector<double*> pointers;
                for (auto& channel : got)
                    pointers.push_back(channel.data() + at);
                int n = 0;
                ASSERT_EQ(wave.readData(pointers.data(), count, n), 0);
                ASSERT_EQ(n, std::min(count, frames - at));
                at += n;
            }
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(std::memcmp(got[c].data(), expected[c].data(), sizeof(double) * size_t(frames)), 0)
                    << (format.isFloat ? "float " : "int ") << format.bits << " bits, channel " << c << " of "
                    << channels;
            int n = 0;
            ASSERT_EQ(wave.readData(expectedPointers.data(), 1, n), 0);
            EXPECT_EQ(n, -1);
        }
    }
}

} // namespace
