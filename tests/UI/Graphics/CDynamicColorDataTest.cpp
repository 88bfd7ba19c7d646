/*
 * Tests the record that turns three adjustments (brightness, contrast, opacity) and up to three
 * tones into a set of colour ramps, plus a hover ramp if one was asked for. update() recomputes
 * only when a parameter has changed, and says whether it did. writeToStream and readFromStream
 * carry the whole record, ramps included. The helpers compare a step against an assigned() colour
 * built with this file's fixed adjustments, and serialise records so their bytes can be compared
 * before and after. They also read from a buffer that is freed right after the read, so that a
 * ramp still pointing into it shows up.
 */
#include "UI/Graphics/CDynamicColorData.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Other/Graphics/GraphicsTestSupport.h"
#include "UI/DynamicPaletteTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// These adjustments go both to update() and to assigned(), so rampShows compares colours built the
// same way.
constexpr double Contrast = 0.6, Opacity = 0.8, Brightness = 5.0;

bool rampShows(CDynamicColorData const& d, int index, int r, int g, int b)
{
    // Builds one flat colour with the same adjustments; sameRamp then checks the record's step
    // against it.
    CColor const expected = assigned(r, g, b, Contrast, Opacity, Brightness);
    return sameRamp(d.getRamp(index), &expected);
}

std::string colorDataBytesOf(CDynamicColorData const& d)
{
    CWriteSeqBuffer out(1024);
    EXPECT_EQ(d.writeToStream(out), 0);
    CDataSet::ByteBuffer all;
    // Collects the written bytes as a string, so two serialisations can be compared with
    // EXPECT_EQ.
    out.moveToBuffer(all);
    return toString(all);
}

// Reads from a heap copy of the bytes that is freed before the caller looks
// at the record, as the palette frees its cache item.
long readFromShortLivedBuffer(CDynamicColorData& d, std::string const& bytes)
{
    auto copy = std::make_unique<std::vector<unsigned char>>(bytes.begin(), bytes.end());
    CMemoryReader reader(copy->data(), static_cast<int>(copy->size()));
    long code = d.readFromStream(reader);
    // The copy is freed before returning, so the caller looks at the record only after its source
    // bytes are gone.
    copy.reset();
    return code;
}

TEST(CDynamicColorData, BlendsTwoAndThreeToneGradients)
{
    // Black, white, blue over five steps: 127.5 rounds to 128.
    CDynamicColorData five(5, false);
    ASSERT_TRUE(five.update(Brightness, Contrast, Opacity, 0x000000, 0xFFFFFF, 0x0000FF));
    // The tones sit on steps 0, 2 and 4. Step 1 lies halfway from black to white, and step 3
    // halfway from white to blue.
    int const expected[5][3] = {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {128, 128, 255}, {0, 0, 255}};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(rampShows(five, i, expected[i][0], expected[i][1], expected[i][2])) << i;

    struct Case {
        int size;
        int tone3;
        std::vector<std::tuple<int, int, int>> shows;
    };
    // Size 1 shows only the first tone. Size 2 runs from tone to tone2, with NoTone as the third.
    // Size 3 puts each tone on its own step.
    Case const cases[] = {
        {1, 0x00FF00, {{0x12, 0x34, 0x56}}}, // tone2 and tone3 play no part
        {2, CDynamicColorData::NoTone, {{0x12, 0x34, 0x56}, {0xAB, 0xCD, 0xEF}}},
        {3, 0x00FF00, {{0x12, 0x34, 0x56}, {0xAB, 0xCD, 0xEF}, {0x00, 0xFF, 0x00}}},
    };
    for (auto const& c : cases) {
        CDynamicColorData d(c.size, false);
        ASSERT_TRUE(d.update(Brightness, Contrast, Opacity, 0x123456, 0xABCDEF, c.tone3));
        ASSERT_EQ(d.getRampCount(), c.size);
        for (int i = 0; i < c.size; ++i) {
            auto const [r, g, b] = c.shows[i];
            EXPECT_TRUE(rampShows(d, i, r, g, b)) << c.size << " step " << i;
        }
    }
}

TEST(CDynamicColorData, HoverRampFollowsTheFirstToneTenBrighter)
{
    CDynamicColorData d(3, true);
    ASSERT_TRUE(d.update(Brightness, Contrast, Opacity, 0x204060, 0xFFFFFF, 0x00FF00));
    CColor const expected = assigned(0x20, 0x40, 0x60, Contrast, Opacity, Brightness + 10.0);
    EXPECT_TRUE(sameRamp(d.getHoverRamp(), &expected));
    // Without the hover flag there is no hover ramp object at all, not just an empty one.
    EXPECT_EQ(CDynamicColorData(3, false).getHoverRamp(), nullptr);
}

TEST(CDynamicColorData, UnchangedParametersComputeNothing)
{
    // A new record given its own starting values counts as unchanged.
    CDynamicColorData fresh(2, true);
    EXPECT_FALSE(fresh.update(-1.0, -1.0, -1.0, -1, -1, -1));
    EXPECT_FALSE(fresh.getRamp(0)->hasRamp());
    EXPECT_FALSE(fresh.getHoverRamp()->hasRamp());

    CDynamicColorData d(2, false);
    ASSERT_TRUE(d.update(0.5, 0.5, 0.5, 0x10, 0x20, -1));
    std::string const before = colorDataBytesOf(d);
    // Within 2^-52 of each stored adjustment: no change, stored values kept.
    EXPECT_FALSE(d.update(0.5 + DBL_EPSILON, 0.5 - DBL_EPSILON, 0.5 + DBL_EPSILON, 0x10, 0x20, -1));
    EXPECT_EQ(d.getBrightness(), 0.5);
    EXPECT_EQ(d.getContrast(), 0.5);
    EXPECT_EQ(d.getOpacity(), 0.5);
    EXPECT_EQ(colorDataBytesOf(d), before);
    // Two epsilons above 0.5 goes past the tolerance, so this update counts as a change.
    EXPECT_TRUE(d.update(0.5 + 2 * DBL_EPSILON, 0.5, 0.5, 0x10, 0x20, -1));

    // Bits 24..31 do not colour, but a change of them is a change.
    CDynamicColorData plain(1, false), high(1, false);
    ASSERT_TRUE(plain.update(0, 0.5, 1, 0xFF8000, 0, -1));
    ASSERT_TRUE(high.update(0, 0.5, 1, 0x7FFF8000, 0, -1));
    EXPECT_TRUE(sameRamp(plain.getRamp(0), high.getRamp(0)));
    EXPECT_TRUE(plain.update(0, 0.5, 1, 0x7FFF8000, 0, -1));
    // The stored tone keeps the high bits exactly as they were given.
    EXPECT_EQ(plain.getTone(), 0x7FFF8000);
}

TEST(CDynamicColorData, RecordsRoundTripWithOwnedRamps)
{
    for (bool hover : {false, true}) {
        CDynamicColorData d(4, hover);
        ASSERT_TRUE(d.update(3.0, 0.7, 0.9, 0x7F102030, 0x405060, 0x708090));
        std::string const bytes = colorDataBytesOf(d);
        // The header takes 40 bytes: three doubles for the adjustments, then three 32-bit tones
        // and the 32-bit ramp count. After it come one colour record per ramp, a one-byte hover
        // flag, and the hover record if there is one.
        ASSERT_EQ(bytes.size(), 40u + 4 * CColor::RecordBytes + 1 + (hover ? CColor::RecordBytes : 0));

        // This record starts with zero ramps and no hover, so everything back shows afterwards
        // must come from the stream.
        CDynamicColorData back(0, false);
        ASSERT_EQ(readFromShortLivedBuffer(back, bytes), 0);
        // The buffer is gone: reading the shades shows any reference into it.
        ASSERT_EQ(back.getRampCount(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(back.getRamp(i)->ownsRamp());
            EXPECT_TRUE(sameRamp(back.getRamp(i), d.getRamp(i))) << i;
        }
        EXPECT_EQ(back.getHoverRamp() != nullptr, hover);
        if (hover) {
            EXPECT_TRUE(sameRamp(back.getHoverRamp(), d.getHoverRamp()));
        }
        EXPECT_EQ(std::make_tuple(back.getBrightness(), back.getContrast(), back.getOpacity()),
                  std::make_tuple(3.0, 0.7, 0.9));
        EXPECT_EQ(std::make_tuple(back.getTone(), back.getTone2(), back.getTone3()),
                  std::make_tuple(0x7F102030, 0x405060, 0x708090));
        // The parameters read are the stored ones: asking again computes nothing.
        EXPECT_FALSE(back.update(3.0, 0.7, 0.9, 0x7F102030, 0x405060, 0x708090));
        EXPECT_EQ(colorDataBytesOf(back), bytes);
    }
}

TEST(CDynamicColorData, ReadsCountZeroAndAnyNonZeroFlag)
{
    // Builds a little-endian header. tone3 is all ones, which reads back as -1, and the ramp count
    // comes last.
    auto head = [](int count) { return LEBytes().f64(1).f64(0.5).f64(1).u32(1).u32(2).u32(0xFFFFFFFF).u32(count); };
    CDynamicColorData d(3, true);
    ASSERT_EQ(readFromShortLivedBuffer(d, head(0).u8(0).s), 0);
    EXPECT_EQ(d.getRampCount(), 0);
    EXPECT_EQ(d.getHoverRamp(), nullptr);
    EXPECT_EQ(d.getTone3(), -1);

    // A flag byte of 2 also counts as a hover ramp. The hover record follows the flag, after the
    // gradient records.
    ASSERT_EQ(readFromShortLivedBuffer(d, head(1).flatColor(1, 9, 8, 7).u8(2).flatColor(0.5, 1, 2, 3).s), 0);
    ASSERT_EQ(d.getRampCount(), 1);
    ASSERT_NE(d.getHoverRamp(), nullptr);
    EXPECT_EQ(shadeOf(*d.getHoverRamp(), 17), Shade(1, 2, 3));
    EXPECT_EQ(shadeOf(*d.getRamp(0), 200), Shade(9, 8, 7));
}

TEST(CDynamicColorData, RefusesBadCountsAndCutRecordsUnchanged)
{
    auto head = [](uint64_t count) { return LEBytes().f64(7).f64(0.5).f64(1).u32(1).u32(2).u32(3).u32(count); };
    struct Case {
        std::string bytes;
        char const* message;
    };
    // The count is read as a signed number, so 0xFFFFFFFF and 0x80000000 come out negative. Both
    // of them, and 1025, fail the limit of 1024.
    Case const cases[] = {
        {head(0xFFFFFFFF).s, "Invalid colour ramp count -1 (at most 1024)."},
        {head(0x80000000).s, "Invalid colour ramp count -2147483648 (at most 1024)."},
        {head(1025).s, "Invalid colour ramp count 1025 (at most 1024)."},
        // A count the bytes cannot back ends at their end.
        {head(1000).flatColor(1, 1, 1, 1).s, "Premature end of memory resource"},
        {head(1).flatColor(1, 1, 1, 1).s, "Premature end of memory resource"},
        {head(0).u8(1).f64(1).s, "Premature end of memory resource"},
        {LEBytes().f64(7).f64(0.5).s, "Premature end of memory resource"},
    };
    // A filled record to compare against: every refused read must leave its serialised bytes
    // unchanged.
    CDynamicColorData d(2, true);
    ASSERT_TRUE(d.update(0.0, 0.5, 1.0, 0x112233, 0x445566, -1));
    std::string const before = colorDataBytesOf(d);
    for (auto const& c : cases) {
        std::string const message = errorMessage(readFromShortLivedBuffer(d, c.bytes));
        // rfind at position 0 checks that the message begins with the expected text.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        EXPECT_EQ(colorDataBytesOf(d), before);
    }
}

} // namespace
