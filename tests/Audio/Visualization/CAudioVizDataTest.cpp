/*
 * Checks that visualisation records are written and read back byte for byte. `store` writes a
 * record's payload. `createAndLoad` reads one envelope (kind code, payload length, payload) into a
 * keeper. `copy` duplicates a record. The helpers build little-endian expected bytes, wrap
 * payloads in envelopes and make one fully set record of each kind. `expectSameFields` compares
 * two records field by field for their shared kind. The tests cover payload sizes, field offsets,
 * round trips, skipping unknown kinds, refusing truncated or damaged input without touching the
 * keeper, inline versus pool storage of spectrum bins, and copies.
 */
#include "Audio/Visualization/CAudioVizData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Core/StreamTestSupport.h"

namespace ziq::test {
namespace {

using Keeper = CPtrKeeper<CAudioVizData*>;

// Writes the lowest byte first; shifting the unsigned value keeps negatives exact, so -2 gives FE
// FF FF FF.
void vizDataPutInt(Bytes& b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Copies the double's in-memory bytes unchanged, with no byte swapping.
void vizDataPutDouble(Bytes& b, double v)
{
    unsigned char raw[8];
    std::memcpy(raw, &v, 8);
    b.insert(b.end(), raw, raw + 8);
}

// A failed `store` is recorded by `EXPECT_EQ`, but whatever bytes were written are still returned
// so later checks can report on them.
Bytes payloadOf(CAudioVizData const& record)
{
    VectorOutput out;
    EXPECT_EQ(record.store(out), 0);
    return out.bytes;
}

// Kind code, payload length and payload, as the reply carries a record.
Bytes envelopeOf(CAudioVizData const& record)
{
    Bytes payload = payloadOf(record);
    Bytes b;
    // The kind code precedes the length, the order `createAndLoad` reads them in.
    vizDataPutInt(b, record.kind);
    vizDataPutInt(b, static_cast<int32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

void setHeader(CAudioVizData& r, int channel, int group, int index, double time, int slot)
{
    r.channel = channel;
    r.group = group;
    r.index = index;
    r.time = time;
    r.exportSlot = slot;
}

// The caller owns the result. Bin i holds 0.5*i - 3, so two bins give -3 and -2.5, the values the
// offset test expects.
CAudioVizDataSpectrum* spectrum(int bins)
{
    auto* s = new CAudioVizDataSpectrum;
    s->setBinCount(bins);
    for (int i = 0; i < bins; ++i)
        s->bins[i] = 0.5 * i - 3;
    s->real1 = 1.25;
    s->int1 = -7;
    s->int2 = 9;
    s->real2 = -2.5e10;
    return s;
}

// One record of each kind with every field set apart from its defaults.
std::vector<CAudioVizData*> sampleRecords()
{
    auto* meter = new CAudioVizDataMeter;
    meter->value1 = -12.5;
    meter->value2 = 0.001;
    auto* info = new CAudioVizDataInfo;
    info->text = codes(U"Pegel \u00e9 \u4e2d");
    info->value = -42;
    auto* rgb = new CAudioVizDataRGB;
    rgb->red = 0.25;
    rgb->green = 0.5;
    rgb->blue = 1.0;
    // Spectra of 0, 6 and 7 bins cover an empty spectrum, bins held inline and bins in a pool
    // block.
    std::vector<CAudioVizData*> out = {meter, info, spectrum(0), spectrum(6), spectrum(7), rgb};
    int n = 0;
    for (auto* r : out) {
        ++n;
        // n runs from 1 to 6, so every record gets a distinct header; the first gets channel -1,
        // group 1, index 101, time 1.5 and slot -1.
        setHeader(*r, n - 2, n % 8, 100 + n, 1.5 * n, n * 3 - 4);
    }
    return out;
}

// Pass false for copies, whose time and export slot are reset rather than copied.
void expectSameFields(CAudioVizData const& a, CAudioVizData const& b, bool withTimeAndSlot)
{
    // `ASSERT_EQ` returns from the helper on a kind mismatch, so the static casts below only run
    // when both records are of the same kind.
    ASSERT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.channel, b.channel);
    EXPECT_EQ(a.group, b.group);
    EXPECT_EQ(a.index, b.index);
    if (withTimeAndSlot) {
        EXPECT_EQ(a.time, b.time);
        EXPECT_EQ(a.exportSlot, b.exportSlot);
    }
    switch (a.kind) {
    case CAudioVizData::KindMeter: {
        auto& x = static_cast<CAudioVizDataMeter const&>(a);
        auto& y = static_cast<CAudioVizDataMeter const&>(b);
        EXPECT_EQ(x.value1, y.value1);
        EXPECT_EQ(x.value2, y.value2);
        break;
    }
    case CAudioVizData::KindInfo: {
        auto& x = static_cast<CAudioVizDataInfo const&>(a);
        auto& y = static_cast<CAudioVizDataInfo const&>(b);
        // Comparing the UTF-8 forms ignores whether either text is stored wide.
        EXPECT_EQ(utf8Of(x.text), utf8Of(y.text));
        EXPECT_EQ(x.value, y.value);
        break;
    }
    case CAudioVizData::KindSpectrum: {
        auto& x = static_cast<CAudioVizDataSpectrum const&>(a);
        auto& y = static_cast<CAudioVizDataSpectrum const&>(b);
        ASSERT_EQ(x.getBinCount(), y.getBinCount());
        for (int i = 0; i < x.getBinCount(); ++i)
            EXPECT_EQ(x.bins[i], y.bins[i]);
        EXPECT_EQ(x.real1, y.real1);
        EXPECT_EQ(x.int1, y.int1);
        EXPECT_EQ(x.int2, y.int2);
        EXPECT_EQ(x.real2, y.real2);
        break;
    }
    case CAudioVizData::KindRGB: {
        auto& x = static_cast<CAudioVizDataRGB const&>(a);
        auto& y = static_cast<CAudioVizDataRGB const&>(b);
        EXPECT_EQ(x.red, y.red);
        EXPECT_EQ(x.green, y.green);
        EXPECT_EQ(x.blue, y.blue);
        break;
    }
    default:
        break;
    }
}

// The header is 24 bytes: three ints, a double and an int. Meter adds two doubles (40) and RGB
// three (48). Info adds a length and an int (32), plus 5 bytes of UTF-8 for the wide text (37). A
// spectrum adds a count, two doubles and two ints (52), plus 8 bytes per bin (76 for three).
TEST(VizDataTest, PayloadSizesPerKind)
{
    CAudioVizData plain;
    CAudioVizDataMeter meter;
    CAudioVizDataRGB rgb;
    CAudioVizDataInfo info;
    CAudioVizDataInfo wideInfo;
    wideInfo.text = codes(U"\u00e9\u4e2d"); // 2 + 3 bytes of UTF-8
    Keeper none(spectrum(0));
    Keeper three(spectrum(3));
    struct Case {
        CAudioVizData const* record;
        size_t bytes;
    } const cases[] = {
        {&plain, 24}, {&meter, 40}, {&rgb, 48}, {&info, 32}, {&wideInfo, 37}, {none.get(), 52}, {three.get(), 76},
    };
    for (auto const& c : cases)
        EXPECT_EQ(payloadOf(*c.record).size(), c.bytes) << "kind " << c.record->kind;
}

TEST(VizDataTest, HeaderAndKindFieldsLieAtTheirOffsets)
{
    CAudioVizDataMeter meter;
    setHeader(meter, 3, 5, -2, 12.75, 47);
    meter.value1 = -1.5;
    meter.value2 = 2.0;
    Bytes expected;
    vizDataPutInt(expected, 3);
    vizDataPutInt(expected, 5);
    vizDataPutInt(expected, -2);
    vizDataPutDouble(expected, 12.75);
    vizDataPutInt(expected, 47);
    vizDataPutDouble(expected, -1.5);
    vizDataPutDouble(expected, 2.0);
    EXPECT_EQ(payloadOf(meter), expected);

    Keeper s(spectrum(2));
    setHeader(*s, -1, 0, 0, 0, -1);
    Bytes tail(payloadOf(*s));
    // After the header, a spectrum writes its bin count, the bins, then `real1`, `int1`, `int2`
    // and `real2` in that order.
    tail.erase(tail.begin(), tail.begin() + CAudioVizData::HeaderBytes);
    Bytes kindPart;
    vizDataPutInt(kindPart, 2);
    vizDataPutDouble(kindPart, -3);
    vizDataPutDouble(kindPart, -2.5);
    vizDataPutDouble(kindPart, 1.25);
    vizDataPutInt(kindPart, -7);
    vizDataPutInt(kindPart, 9);
    vizDataPutDouble(kindPart, -2.5e10);
    EXPECT_EQ(tail, kindPart);
}

TEST(VizDataTest, EveryKindRoundTripsThroughCreateAndLoad)
{
    auto records = sampleRecords();
    Bytes stream;
    for (auto* r : records) {
        // All envelopes are concatenated, so each `createAndLoad` must stop exactly at the end of
        // its own record for the next one to parse.
        Bytes one = envelopeOf(*r);
        stream.insert(stream.end(), one.begin(), one.end());
    }
    VectorInput in(stream);
    for (auto* r : records) {
        Keeper loaded;
        ASSERT_EQ(takeMessage(CAudioVizData::createAndLoad(in, loaded)), "");
        ASSERT_TRUE(loaded);
        expectSameFields(*r, *loaded, true);
        delete r;
    }
    // The position equals the stream length only if no call read past its envelope or left bytes
    // behind.
    EXPECT_EQ(in.pos, stream.size());
}

TEST(VizDataTest, UnknownKindsAreSkippedByTheirLength)
{
    // These codes are read as unknown kinds. Each record is 8 envelope bytes plus 10 payload
    // bytes, so the skip must end at position 18 with the RGB record intact behind it.
    for (int code : {2, 5, 99}) {
        Bytes b;
        vizDataPutInt(b, code);
        vizDataPutInt(b, 10);
        b.insert(b.end(), 10, 0xAB);
        CAudioVizDataRGB next;
        next.blue = 0.75;
        Bytes more = envelopeOf(next);
        b.insert(b.end(), more.begin(), more.end());
        VectorInput in(b);
        Keeper held(new CAudioVizDataMeter);
        EXPECT_EQ(CAudioVizData::createAndLoad(in, held), 0) << code;
        // Skipping an unknown kind still succeeds, and it empties the keeper that held a meter.
        EXPECT_FALSE(held) << code;
        EXPECT_EQ(in.pos, 18u) << code;
        ASSERT_EQ(CAudioVizData::createAndLoad(in, held), 0) << code;
        ASSERT_TRUE(held);
        EXPECT_EQ(static_cast<CAudioVizDataRGB*>(held.get())->blue, 0.75);
    }
}

// Every cut of a valid record fails and leaves what the keeper held.
TEST(VizDataTest, TruncatedRecordsFailAndLeaveTheKeeperAlone)
{
    auto records = sampleRecords();
    for (auto* r : records) {
        Bytes full = envelopeOf(*r);
        // Every prefix from empty up to one byte short of the full envelope is tried.
        for (size_t cut = 0; cut < full.size(); ++cut) {
            VectorInput in(Bytes(full.begin(), full.begin() + cut));
            auto* before = new CAudioVizDataMeter;
            Keeper held(before);
            long err = CAudioVizData::createAndLoad(in, held);
            EXPECT_NE(err, 0) << "kind " << r->kind << " cut " << cut;
            takeLines(err);
            // On failure the keeper must still hold the very object it held before the call.
            EXPECT_EQ(held.get(), before);
        }
        delete r;
    }
}

// 8 envelope bytes, a 24-byte header and a 4-byte bin count make 36, so a pass proves none of the
// 64 padding bytes was read.
TEST(VizDataTest, DamagedCountsAreRefusedWithoutReadingOrAllocating)
{
    struct Case {
        char const* what;
        int32_t kind;
        int32_t length;
        int32_t bins; // for the spectrum
        std::string message;
    } const cases[] = {
        {"negative skip length", 5, -4, 0, "Invalid visualisation record length -4."},
        {"negative bin count", 3, 52, -1, "Invalid spectrum bin count -1."},
        {"huge bin count", 3, 52, 0x7FFFFFFF, "Invalid spectrum bin count 2147483647."},
    };
    for (auto const& c : cases) {
        Bytes b;
        vizDataPutInt(b, c.kind);
        vizDataPutInt(b, c.length);
        // A spectrum needs a real header in front so its bad bin count sits where `load` looks for
        // it.
        if (c.kind == CAudioVizData::KindSpectrum) {
            CAudioVizData header;
            Bytes h = payloadOf(header);
            b.insert(b.end(), h.begin(), h.end());
            vizDataPutInt(b, c.bins);
        }
        b.insert(b.end(), 64, 0);
        VectorInput in(b);
        auto* before = new CAudioVizDataRGB;
        Keeper held(before);
        EXPECT_EQ(takeMessage(CAudioVizData::createAndLoad(in, held)), c.message) << c.what;
        EXPECT_EQ(held.get(), before) << c.what;
        EXPECT_LE(in.pos, 36u) << c.what;
    }
}

// The stated payload length bounds what a known kind may read: a record that
// needs more fails, bytes it leaves are passed over, so one damaged length
// cannot shift every record after it.
TEST(VizDataTest, KnownKindsAreReadWithinTheirStatedLength)
{
    CAudioVizDataRGB next;
    next.blue = 0.75;
    Bytes const after = envelopeOf(next);
    auto records = sampleRecords();
    for (auto* r : records) {
        Bytes const payload = payloadOf(*r);
        // For each sample kind: one byte short and zero length must fail, a negative length is
        // refused, and a length 8 bytes too long succeeds while skipping the 8 filler bytes.
        int const size = static_cast<int>(payload.size());
        struct Case {
            int32_t length;
            int extra; // bytes after the payload, inside the stated length
            std::string message;
        } const cases[] = {
            {size - 1, 0, "Visualisation record longer than its length " + std::to_string(size - 1) + "."},
            {0, 0, "Visualisation record longer than its length 0."},
            {-1, 0, "Invalid visualisation record length -1."},
            {size + 8, 8, ""},
        };
        for (auto const& c : cases) {
            Bytes b;
            vizDataPutInt(b, r->kind);
            vizDataPutInt(b, c.length);
            b.insert(b.end(), payload.begin(), payload.end());
            b.insert(b.end(), c.extra, 0xEE);
            b.insert(b.end(), after.begin(), after.end());
            VectorInput in(b);
            auto* before = new CAudioVizDataMeter;
            Keeper held(before);
            EXPECT_EQ(takeMessage(CAudioVizData::createAndLoad(in, held)), c.message)
                << "kind " << r->kind << " length " << c.length;
            if (!c.message.empty()) {
                EXPECT_EQ(held.get(), before);
                continue;
            }
            ASSERT_NE(held.get(), before);
            expectSameFields(*r, *held, true);
            ASSERT_EQ(CAudioVizData::createAndLoad(in, held), 0);
            ASSERT_EQ(held->kind, CAudioVizData::KindRGB);
            EXPECT_EQ(static_cast<CAudioVizDataRGB*>(held.get())->blue, 0.75);
            // Reaching the end shows the filler was skipped and the following RGB record was read
            // whole.
            EXPECT_EQ(in.pos, b.size());
        }
        delete r;
    }
}

TEST(VizDataTest, SmallSpectraKeepTheirBinsInside)
{
    Keeper six(spectrum(6));
    Keeper seven(spectrum(7));
    auto* s6 = static_cast<CAudioVizDataSpectrum*>(six.get());
    auto* s7 = static_cast<CAudioVizDataSpectrum*>(seven.get());
    // Six bins fit inline; the seventh needs a pool block.
    EXPECT_TRUE(s6->bins.isInline());
    EXPECT_TRUE(s7->bins.isPoolBlock());
    EXPECT_EQ(s7->getBinCount(), 7);

    // Reloading with fewer bins gives the pool block back.
    VectorInput in(payloadOf(*s6));
    ASSERT_EQ(s7->load(in), 0);
    EXPECT_TRUE(s7->bins.isInline());
    expectSameFields(*s6, *s7, true);
}

// `spectrum(100)` adds a spectrum whose bins lie far outside the inline space.
TEST(VizDataTest, CopiesAreIndependentAndLeaveTimeAndSlotToTheCaller)
{
    auto records = sampleRecords();
    records.push_back(spectrum(100));
    for (auto* r : records) {
        Keeper c(CAudioVizData::copy(*r));
        ASSERT_TRUE(c);
        EXPECT_NE(c.get(), r);
        EXPECT_EQ(c->time, 0.0);
        EXPECT_EQ(c->exportSlot, -1);
        Bytes before = payloadOf(*r);
        expectSameFields(*r, *c, false);
        delete r; // the copy's bins and text are its own
        if (c->kind == CAudioVizData::KindSpectrum) {
            auto* s = static_cast<CAudioVizDataSpectrum*>(c.get());
            for (int i = 0; i < s->getBinCount(); ++i)
                ASSERT_EQ(s->bins[i], 0.5 * i - 3);
        }
        c->time = 0;
        Bytes after = payloadOf(*c);
        ASSERT_EQ(before.size(), after.size());
        // Only the bytes after the 24-byte header must match, since the copy's time and slot
        // differ from the original's.
        EXPECT_TRUE(std::equal(before.begin() + 24, before.end(), after.begin() + 24));
    }

    CAudioVizData odd;
    odd.kind = 7;
    setHeader(odd, 1, 2, 3, 4.0, 5);
    Keeper c(CAudioVizData::copy(odd));
    // A record whose kind code is 7 is copied as a plain record that keeps its header fields.
    EXPECT_EQ(c->kind, CAudioVizData::KindPlain);
    odd.kind = CAudioVizData::KindSpectrum; // a plain record is never read as a spectrum
    Keeper notSpectrum(CAudioVizData::copy(odd));
    EXPECT_EQ(notSpectrum->kind, CAudioVizData::KindPlain);
    EXPECT_EQ(c->channel, 1);
    EXPECT_EQ(c->group, 2);
    EXPECT_EQ(c->index, 3);

    CAudioVizDataInfo wide;
    wide.text = codes(U"\u4e2d");
    Keeper w(CAudioVizData::copy(wide));
    // A copy of wide text stays wide.
    EXPECT_TRUE(static_cast<CAudioVizDataInfo*>(w.get())->text.isWide());
}

} // namespace
} // namespace ziq::test
