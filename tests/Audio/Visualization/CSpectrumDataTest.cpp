/*
 * Tests CSpectrumData, which turns a spectrum record's levels into 12-bit codes over -180..+20 dB,
 * packs two codes into three bytes, stores and loads the set with its names and fields, and
 * returns linear levels. Helpers build records with fixed field values, read the codes back
 * through getCode, and write little-endian headers by hand. Those headers feed loadSet foreign
 * versions, bad counts and short data. Each failed load must leave the set it loads into
 * unchanged.
 */
#include "Audio/Visualization/CSpectrumData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/LogCapture.h"
#include "Core/StreamTestSupport.h"
#include "Core/Streams/CMemoryReader.h"

namespace ziq::test {
namespace {

// Records cannot be copied; each comes on its own.
std::unique_ptr<CAudioVizDataSpectrum> spectrumDataRecord(std::vector<double> const& levels)
{
    // Fixed field values let the round-trip test check that each of them comes back.
    auto record = std::make_unique<CAudioVizDataSpectrum>();
    CAudioVizDataSpectrum& r = *record;
    r.setBinCount(static_cast<int>(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i)
        r.bins[static_cast<int>(i)] = levels[i];
    r.real1 = 48000.0;
    r.int1 = 4096;
    r.int2 = 2;
    r.real2 = 12.5;
    return record;
}

// Decodes every packed code, in order, over the set's valueCount.
std::vector<int> spectrumDataCodes(CSpectrumData const& set)
{
    std::vector<int> out;
    for (int i = 0; i < set.valueCount; ++i)
        out.push_back(CSpectrumData::getCode(set.packedLevels, i));
    return out;
}

// Little-endian writer. f64 writes the double's low 32 bits, then the high 32; str writes the byte
// length, then the bytes.
struct SpectrumDataLE {
    Bytes b;
    SpectrumDataLE& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    SpectrumDataLE& f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
    }
    SpectrumDataLE& str(std::string const& s)
    {
        u32(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    SpectrumDataLE& raw(size_t n, unsigned char v)
    {
        b.insert(b.end(), n, v);
        return *this;
    }
};

// Header up to and including the level count.
SpectrumDataLE spectrumDataHeader(uint32_t version, uint32_t count)
{
    SpectrumDataLE w;
    // The header takes 49 bytes: 4 + 8 + 4 + 4 + 8, then 4 + 6 for "Stereo", 4 + 3 for "L,R", and
    // 4 for the count. Its values differ from spectrumDataRecord's, so a load shows which set's
    // fields won.
    w.u32(version).f64(44100.0).u32(2048).u32(1).f64(3.0).str("Stereo").str("L,R").u32(count);
    return w;
}

long spectrumDataLoad(CSpectrumData& set, Bytes const& bytes)
{
    ByteBuffer buffer = toBuffer(bytes);
    return set.loadSet(buffer);
}

TEST(SpectrumData, LevelsBecomeTwelveBitCodesPackedInPairs)
{
    struct Case {
        char const* what;
        std::vector<double> levels;
        bool isLinear;
        std::vector<int> codes;
        int bytes;
    };
    // Worked codes: 10.0 is +20 dB and gives 4095. 0.5 is -6.02 dB, so 173.98 * 4095 / 200 =
    // 3562.2 gives 3562. -6.0 dB gives 3562.65, which rounds to 3563. Levels at or below -180 dB,
    // zero and NaN give 0. The byte count is 3 per pair plus 2 for an odd code: 5 codes take 8
    // bytes, 1 takes 2.
    Case const cases[] = {
        // 1.0 is 0 dB: 180 * 4095 / 200 = 3685.5 rounds up.
        {"linear", {1.0, 10.0, 0.5, 1e-9, 0.0}, true, {3686, 4095, 3562, 0, 0}, 8},
        {"linear beyond the scale", {100.0, -1.0, 1e-12, NAN}, true, {4095, 0, 0, 0}, 6},
        {"decibels", {-180.0, 20.0, -179.95, 0.0, -6.0}, false, {0, 4095, 1, 3686, 3563}, 8},
        {"decibels beyond the scale", {-300.0, 25.0}, false, {0, 4095}, 3},
        {"one level", {1.0}, true, {3686}, 2},
        {"no levels", {}, true, {}, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        CSpectrumData set;
        set.set(*spectrumDataRecord(c.levels), "G", "L", c.isLinear);
        EXPECT_EQ(spectrumDataCodes(set), c.codes);
        EXPECT_EQ(set.packedLevels.getSize(), c.bytes);
    }

    // Codes 0xABC and 0x123 in decibels: 0xABC * 200 / 4095 - 180 and so on.
    CSpectrumData pair;
    pair.set(*spectrumDataRecord(
                 {0xABC * CSpectrumData::ConvertCoeffI - 180.0, 0x123 * CSpectrumData::ConvertCoeffI - 180.0, 20.0}),
             "", "", false);
    ASSERT_EQ(pair.packedLevels.getSize(), 5);
    unsigned char const* p = pair.packedLevels.getData();
    // The first code fills byte 0 with its low 8 bits and byte 1's low nibble with its high 4
    // bits. The second code fills byte 1's high nibble with its low 4 bits and byte 2 with its
    // high 8 bits. The lone +20 dB code 0xFFF takes two bytes, 0xFF then 0x0F.
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3], p[4]}), (std::vector<int>{0xBC, 0x3A, 0x12, 0xFF, 0x0F}));
}

TEST(SpectrumData, StoredAndLoadedComeBackLinearWithinHalfAStep)
{
    std::vector<double> levels;
    // i % 211 - 190 covers -190..+20 dB in 1 dB steps. With the two extremes added there are 259
    // levels: 129 pairs and one odd level.
    for (int i = 0; i < 257; ++i)
        levels.push_back(std::pow(10.0, (i % 211 - 190) / 10.0)); // -190 dB .. +20 dB
    levels.push_back(1e-15);
    levels.push_back(1e6);
    // Non-ASCII names, one beyond the Basic Multilingual Plane, check that the names survive as
    // UTF-8.
    CString const group = codes(U"Gr\u00FCppe \u0416\u4E2D");
    CString const channels = codes(U"L,R,\U0001F3B5");

    CSpectrumData stored;
    stored.set(*spectrumDataRecord(levels), group, channels, true);
    ByteBuffer bytes;
    ASSERT_EQ(stored.storeSet(bytes), 0);
    // 40 bytes of fields, the names' UTF-8, then 3 bytes per pair and 2 for
    // the odd level.
    int const nameBytes = static_cast<int>(utf8Of(group).size() + utf8Of(channels).size());
    EXPECT_EQ(bytes.getSize(), 40 + nameBytes + 3 * 129 + 2);

    CSpectrumData loaded;
    ASSERT_EQ(loaded.loadSet(bytes), 0);
    CAudioVizDataSpectrum back;
    // These fields are preset so the test can see that get resets channel, exportSlot and time.
    back.channel = 5;
    back.exportSlot = 3;
    back.time = 9.0;
    CString g, c;
    loaded.get(back, g, c);
    EXPECT_EQ(utf8Of(g), utf8Of(group));
    EXPECT_EQ(utf8Of(c), utf8Of(channels));
    EXPECT_EQ(back.real1, 48000.0);
    EXPECT_EQ(back.int1, 4096);
    EXPECT_EQ(back.int2, 2);
    EXPECT_EQ(back.real2, 12.5);
    EXPECT_EQ(back.channel, 0);
    EXPECT_EQ(back.exportSlot, -1);
    EXPECT_EQ(back.time, 0.0);
    ASSERT_EQ(back.getBinCount(), static_cast<int>(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i) {
        // The expected level is clamped to the scale. The tolerance is half a code step, 100 /
        // 4095 dB, plus rounding slack.
        double const want = std::min(std::max(20.0 * std::log10(levels[i]), -180.0), 20.0);
        EXPECT_NEAR(20.0 * std::log10(back.bins[static_cast<int>(i)]), want, 100.0 / 4095.0 + 1e-9) << i;
    }
    // 1e-15 clamps to -180 dB and comes back as 1e-9; 1e6 clamps to +20 dB and comes back as 10.
    EXPECT_NEAR(back.bins[257], 1e-9, 1e-20);
    EXPECT_NEAR(back.bins[258], 10.0, 1e-12);

    // Levels in decibels, as the builder leaves its sum, keep their codes.
    CSpectrumData fromDB;
    fromDB.set(*spectrumDataRecord({-6.0, 0.0}), "1", "C", false);
    CAudioVizDataSpectrum linear;
    fromDB.get(linear, g, c);
    EXPECT_NEAR(20.0 * std::log10(linear.bins[0]), -6.0, 100.0 / 4095.0);
    // 0 dB stores as code 3686, which reads back as 3686 * 200 / 4095 - 180 = 0.024 dB, about
    // 1.0028 linear.
    EXPECT_NEAR(linear.bins[1], 1.0, 0.003);
}

TEST(SpectrumData, RecordsOfOtherVersionsLoadAsNothingAndAreLoggedOnce)
{
    RecordingConsole log;
    // The flag is static, so it is cleared for this test to see the first log line.
    CSpectrumData::HasLoggedOtherVersion = false;
    for (unsigned version : {2u, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(version);
        CSpectrumData set;
        set.set(*spectrumDataRecord({1.0, 0.5}), "Mono", "L", true);
        // A foreign version loads as success, yet the set keeps its earlier levels and names.
        EXPECT_EQ(spectrumDataLoad(set, spectrumDataHeader(version, 1).raw(2, 0).b), 0);
        EXPECT_EQ(set.valueCount, 2);
        EXPECT_EQ(spectrumDataCodes(set), (std::vector<int>{3686, 3562}));
        EXPECT_EQ(utf8Of(set.groupName), "Mono");
        // A new set stays empty.
        CSpectrumData fresh;
        // Even with no level bytes after the header, a foreign version loads as success and leaves
        // a new set empty.
        EXPECT_EQ(spectrumDataLoad(fresh, spectrumDataHeader(version, 1).b), 0);
        CAudioVizDataSpectrum r;
        CString g, c;
        fresh.get(r, g, c);
        EXPECT_EQ(r.getBinCount(), 0);
    }
    // Three foreign versions give a single log line, and that line names the first one, 2.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Spectrum data set version 2 is not supported: the record is ignored."),
              std::string::npos)
        << log.lines[0];
}

TEST(SpectrumData, DamagedRecordsAreRefusedAndChangeNothing)
{
    struct Case {
        char const* what;
        Bytes bytes;
        char const* message;
    };
    // Counts are read as signed and capped at 1048577. Five codes need 2 * 3 + 2 = 8 bytes, so 7
    // fall short; three codes need 3 + 2 = 5 bytes, so 3 fall short.
    Case const cases[] = {
        {"count -1", spectrumDataHeader(1, 0xFFFFFFFFu).b, "Invalid spectrum level count -1 (at most 1048577)."},
        {"count 2^31 - 1", spectrumDataHeader(1, 0x7FFFFFFFu).raw(64, 0).b,
         "Invalid spectrum level count 2147483647 (at most 1048577)."},
        {"one past the bytes", spectrumDataHeader(1, 5).raw(7, 0).b,
         "Spectrum level count 5 needs 8 bytes the record does not hold."},
        {"one level past the bytes", spectrumDataHeader(1, 3).raw(3, 0).b,
         "Spectrum level count 3 needs 5 bytes the record does not hold."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        CSpectrumData set;
        set.set(*spectrumDataRecord({1.0, 0.5}), "Mono", "L", true);
        EXPECT_EQ(takeMessage(spectrumDataLoad(set, c.bytes)), c.message);
        EXPECT_EQ(set.valueCount, 2);
        EXPECT_EQ(spectrumDataCodes(set), (std::vector<int>{3686, 3562}));
        EXPECT_EQ(utf8Of(set.groupName), "Mono");
        // The sample rate still holds the record's value, so no header field was applied.
        EXPECT_EQ(set.sampleRate, 48000.0);
    }

    // A record cut inside its names fails in the stream and changes nothing.
    Bytes cut = spectrumDataHeader(1, 0).b;
    // The fixed fields and the first name's length take 32 bytes, so 35 bytes end inside "Stereo".
    cut.resize(35);
    CSpectrumData set;
    EXPECT_NE(takeMessage(spectrumDataLoad(set, cut)), "");
    EXPECT_EQ(set.sampleRate, 0.0);
    EXPECT_TRUE(set.groupName.isEmpty());

    // Exactly the bytes the count asks for load.
    CSpectrumData exact;
    // Eight bytes of 0xFF are exactly two pairs and one odd code, which decode as five 4095 codes.
    ASSERT_EQ(spectrumDataLoad(exact, spectrumDataHeader(1, 5).raw(8, 0xFF).b), 0);
    EXPECT_EQ(spectrumDataCodes(exact), (std::vector<int>{4095, 4095, 4095, 4095, 4095}));
    EXPECT_EQ(utf8Of(exact.channelNames), "L,R");
    EXPECT_EQ(exact.fftSize, 2048);
}

} // namespace
} // namespace ziq::test
