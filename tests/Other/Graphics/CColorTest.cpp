/*
 * Checks CColor's 256-shade ramps: ramps built from an RGB colour with contrast, opacity and
 * brightness, white for any index outside the ramp or for a colour without one, linear ramps from
 * packed ARGB, and colour-space conversions that round-trip closely. A stored record is an f64
 * opacity followed by 256 bytes each of red, green and blue, 776 bytes in all. Reading from memory
 * makes the ramp point into the stream's bytes, while copying modes and file readers give the
 * colour its own block. A failed read must leave the colour as it was.
 */
#include "Other/Graphics/CColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Core/StreamTestSupport.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "Other/Graphics/GraphicsTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Opacity is not a field; every case passes 0.5.
struct RampCase {
    int r, g, b;
    double contrast, brightness;
    int shade;
    Shade expected;
};

TEST(Color, RampVectors)
{
    RampCase const cases[] = {
        {255, 0, 0, 0.5, 0.0, 0, {95, 0, 0}},
        {255, 0, 0, 0.5, 0.0, 9, {95, 0, 0}},
        {255, 0, 0, 0.5, 0.0, 64, {126, 0, 0}},
        {255, 0, 0, 0.5, 0.0, 128, {167, 0, 0}},
        {255, 0, 0, 0.5, 0.0, 255, {255, 0, 0}},
        {69, 69, 69, 0.5, 0.0, 0, {3, 3, 3}},
        {69, 69, 69, 0.5, 0.0, 8, {3, 3, 3}},
        {69, 69, 69, 0.5, 0.0, 9, {4, 4, 4}},
        {69, 69, 69, 0.5, 0.0, 64, {22, 22, 22}},
        {69, 69, 69, 0.5, 0.0, 128, {37, 37, 37}},
        {69, 69, 69, 0.5, 0.0, 255, {69, 69, 69}},
        {128, 128, 128, 1.0, 0.0, 0, {128, 128, 128}},
        {128, 128, 128, 1.0, 0.0, 77, {128, 128, 128}},
        {128, 128, 128, 1.0, 0.0, 255, {128, 128, 128}},
        {0, 0, 0, 0.5, 0.0, 0, {0, 0, 0}},
        {0, 0, 0, 0.5, 0.0, 255, {0, 0, 0}},
        {255, 255, 255, 0.5, 10.0, 128, {132, 132, 132}},
        {255, 255, 255, 0.5, 10.0, 255, {255, 255, 255}},
    };
    for (auto const& c : cases) {
        CColor color;
        // Arguments are r, g, b, contrast, opacity and brightness; the table shows contrast 1.0
        // gives a flat ramp and brightness 10 lifts white's shade 128 from gray to 132.
        color.assign(c.r, c.g, c.b, c.contrast, 0.5, c.brightness);
        EXPECT_EQ(shadeOf(color, c.shade), c.expected)
            << "(" << c.r << "," << c.g << "," << c.b << ") contrast " << c.contrast << " brightness " << c.brightness
            << " shade " << c.shade;
        EXPECT_EQ(color.getOpacity(), 0.5);
        // A ramp built by assign is owned by the colour.
        EXPECT_TRUE(color.ownsRamp());
    }
    // The darkest shades share one floor: red stays 95 up to shade 9.
    CColor red;
    red.assign(255, 0, 0, 0.5, 1.0, 0.0);
    for (int i = 0; i <= 9; ++i)
        EXPECT_EQ(shadeOf(red, i), Shade(95, 0, 0)) << "shade " << i;
}

TEST(Color, ShadeIndexOutsideTheRampAndMissingRampGiveWhite)
{
    CColor grey;
    grey.assign(69, 69, 69, 0.5, 1.0, 0.0);
    // Negative indices, 256 and larger, including 1 << 30, all fall outside the ramp.
    for (int index : {-1, 256, -1000, 1 << 30})
        EXPECT_EQ(shadeOf(grey, index), Shade(255, 255, 255)) << index;
    unsigned char r, g, b;
    // getRGB at 0 and 255 gives the ramp's two ends: the 3-valued floor and the colour itself.
    grey.getRGB(r, g, b, 0);
    EXPECT_EQ(Shade(r, g, b), Shade(3, 3, 3));
    grey.getRGB(r, g, b, 255);
    EXPECT_EQ(Shade(r, g, b), Shade(69, 69, 69));

    CColor empty;
    EXPECT_FALSE(empty.hasRamp());
    EXPECT_EQ(shadeOf(empty, 10), Shade(255, 255, 255));
}

TEST(Color, LinearRampIgnoresAlphaAndKeepsOpacity)
{
    // The alpha byte is 0x00, 0xFF and 0x7F in turn, and all three must give the same ramp: black
    // at 0, 0x80, 0x40, 0xC0 = (128, 64, 192) at 255, and half that at 128.
    for (int argb : {0x008040C0, static_cast<int>(0xFF8040C0u), 0x7F8040C0}) {
        CColor c;
        c.setOpacity(0.25);
        c.assignARGBIntLinear(argb);
        EXPECT_EQ(shadeOf(c, 0), Shade(0, 0, 0));
        EXPECT_EQ(shadeOf(c, 128), Shade(64, 32, 96));
        EXPECT_EQ(shadeOf(c, 255), Shade(128, 64, 192));
        EXPECT_EQ(c.getOpacity(), 0.25);
    }
}

TEST(Color, ConversionsMeetTheWhitePointAndInvert)
{
    CColor::CColorXYZ xyz;
    // Full white must map to Y = 100, and then to L = 100 with a and b near zero.
    CColor::convertRGBtoXYZ({255, 255, 255}, xyz);
    EXPECT_NEAR(xyz.x, 95.05, 0.01);
    EXPECT_NEAR(xyz.y, 100.0, 1e-9);
    EXPECT_NEAR(xyz.z, 108.9, 0.01);
    CColor::CColorLAB lab;
    CColor::convertXYZtoLAB(xyz, lab);
    EXPECT_NEAR(lab.l, 100.0, 0.01);
    EXPECT_NEAR(lab.a, 0.0, 0.05);
    EXPECT_NEAR(lab.b, 0.0, 0.05);

    // Each colour goes RGB to XYZ to LAB and back, and must return within 0.1 per channel.
    for (CColor::CColorRGB in : {CColor::CColorRGB{255, 0, 0}, CColor::CColorRGB{12, 200, 90},
                                 CColor::CColorRGB{1, 2, 3}, CColor::CColorRGB{69, 69, 69}}) {
        CColor::CColorXYZ a, b;
        CColor::CColorLAB l;
        CColor::CColorRGB out;
        CColor::convertRGBtoXYZ(in, a);
        CColor::convertXYZtoLAB(a, l);
        CColor::convertLABtoXYZ(l, b);
        CColor::convertXYZtoRGB(b, out);
        // The matrices are rounded to four places, so the trip is close, not exact.
        EXPECT_NEAR(out.r, in.r, 0.1);
        EXPECT_NEAR(out.g, in.g, 0.1);
        EXPECT_NEAR(out.b, in.b, 0.1);
    }
}

// A record whose shade i is (i, 255 - i, i / 2).
std::vector<unsigned char> recordBytes(double opacity)
{
    // 8 bytes of opacity plus 3 × 256 shade bytes make 776 bytes, so shade 10 reads (10, 245, 5).
    LEBytes b;
    b.f64(opacity);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            b.u8(c == 0 ? i : c == 1 ? 255 - i : i / 2);
    return std::vector<unsigned char>(b.s.begin(), b.s.end());
}

TEST(Color, RecordLayoutRoundTrips)
{
    auto const bytes = recordBytes(0.625);
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    CColor c;
    ASSERT_EQ(c.readFromStream(in), 0);
    EXPECT_EQ(c.getOpacity(), 0.625);
    EXPECT_EQ(shadeOf(c, 10), Shade(10, 245, 5));

    ziq::test::VectorOutput out;
    ASSERT_EQ(c.writeToStream(out), 0);
    ASSERT_EQ(out.bytes.size(), 776u);
    // Writing must reproduce the input bytes exactly.
    EXPECT_EQ(out.bytes, bytes);
}

TEST(Color, MemoryReadReferencesBytesAndAssignLeavesThemAlone)
{
    auto bytes = recordBytes(1.0);
    auto const original = bytes;
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    CColor c;
    c.assign(1, 2, 3, 0.5, 1.0, 0.0); // an owned ramp is given up
    ASSERT_EQ(c.readFromStream(in), 0);
    EXPECT_FALSE(c.ownsRamp());
    // The ramp starts right after the 8-byte opacity.
    EXPECT_EQ(c.getRamp(), bytes.data() + 8);
    bytes[8 + 7] = 99; // the shades are the stream's bytes
    EXPECT_EQ(std::get<0>(shadeOf(c, 7)), 99);
    // The byte is put back so the last check can compare the buffer with the original.
    bytes[8 + 7] = 7;

    CColor copy(c); // a copy references the same bytes
    EXPECT_EQ(copy.getRamp(), bytes.data() + 8);

    // assign builds a fresh owned ramp and must not write into the referenced bytes.
    c.assign(0, 0, 255, 0.5, 1.0, 0.0);
    EXPECT_TRUE(c.ownsRamp());
    EXPECT_EQ(bytes, original);
}

// Read, then the bytes go; under the sanitizer build any reference to them
// would be reported.
TEST(Color, CopyingReadsOwnTheirShades)
{
    CColor fromMemory, fromFile;
    {
        // The buffer lives only in this block, so any later reference to it would read freed
        // memory.
        auto bytes = std::make_unique<std::vector<unsigned char>>(recordBytes(0.5));
        CMemoryReader in(bytes->data(), static_cast<int>(bytes->size()));
        ASSERT_EQ(fromMemory.readFromStream(in, CColor::ERampRead::AlwaysCopy), 0);
    }
    EXPECT_TRUE(fromMemory.ownsRamp());
    EXPECT_EQ(shadeOf(fromMemory, 200), Shade(200, 55, 100));

    TempDir dir;
    auto const bytes = recordBytes(0.5);
    writeFile(dir.path("c.rec"), std::string(bytes.begin(), bytes.end()));
    {
        // The read uses the default mode, yet a file reader must still give the colour its own
        // copy of the shades.
        CResourceReader in;
        ASSERT_EQ(in.open(CString(dir.path("c.rec").c_str())), 0);
        ASSERT_EQ(fromFile.readFromStream(in), 0);
    }
    EXPECT_TRUE(fromFile.ownsRamp());
    EXPECT_EQ(shadeOf(fromFile, 255), Shade(255, 0, 127));

    // Copies of owning colours get blocks of their own.
    CColor copy;
    copy = fromFile;
    EXPECT_TRUE(copy.ownsRamp());
    // The copy's ramp is a different block with the same shades.
    EXPECT_NE(copy.getRamp(), fromFile.getRamp());
    EXPECT_EQ(shadeOf(copy, 255), Shade(255, 0, 127));
}

TEST(Color, CutOrDamagedRecordFailsAndLeavesTheColour)
{
    struct Case {
        size_t keep;
        double opacity;
        CColor::ERampRead mode;
    };
    // Records cut at 100, 4 (inside the opacity) and 775 bytes, then full records with opacity
    // NaN, 1.5 and -0.25.
    Case const cases[] = {
        {100, 0.5, CColor::ERampRead::ReferenceInMemory},
        {100, 0.5, CColor::ERampRead::AlwaysCopy},
        {4, 0.5, CColor::ERampRead::ReferenceInMemory},
        {775, 0.5, CColor::ERampRead::ReferenceInMemory},
        {776, std::nan(""), CColor::ERampRead::ReferenceInMemory},
        {776, 1.5, CColor::ERampRead::AlwaysCopy},
        {776, -0.25, CColor::ERampRead::ReferenceInMemory},
    };
    for (auto const& c : cases) {
        auto bytes = recordBytes(c.opacity);
        bytes.resize(c.keep);
        CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
        CColor color;
        // The colour gets opacity 0.75 and a 69-gray ramp first, so any change made by the failed
        // read shows up.
        color.assign(69, 69, 69, 0.5, 0.75, 0.0);
        long code = color.readFromStream(in, c.mode);
        EXPECT_NE(code, 0) << c.keep << " bytes, opacity " << c.opacity;
        auto lines = errorLines(code);
        ASSERT_FALSE(lines.empty());
        // Any cut record must report the end of the stream, and any full record must report the
        // opacity.
        if (c.keep < 776)
            EXPECT_NE(lines[0].find("Premature end of memory resource"), std::string::npos) << lines[0];
        else
            EXPECT_NE(lines[0].find("Invalid colour opacity"), std::string::npos) << lines[0];
        EXPECT_TRUE(color.ownsRamp());
        EXPECT_EQ(color.getOpacity(), 0.75);
        EXPECT_EQ(shadeOf(color, 255), Shade(69, 69, 69));
    }
}

} // namespace
