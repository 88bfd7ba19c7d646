/*
 * Tests the aliased line primitives of CLinearBitmap: drawPolyLineFast, drawPolyLineFastPerPixel,
 * drawPolyLineFilled and drawLineFast. Each case draws onto a fresh Canvas cleared to 0. It then
 * compares either the set of pixels with a nonzero red byte or one pixel's value. The cases pin
 * down where polyline ends are plotted, how a pixel plotted more than once blends, clipping to the
 * bitmap and to a smaller clip, the split of vertical runs between columns, filled columns, and
 * fixed-point weights.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "UI/BitmapTestSupport.h"
#include "UI/Graphics/CLinearBitmap.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels whose red byte is not 0, as (x, y).
Pixels drawn(CLinearBitmap const& b)
{
    Pixels out;
    for (int y = 0; y < b.getHeight(); ++y)
        for (int x = 0; x < b.getWidth(); ++x)
            if (b.getPixel(x, y)[0])
                out.insert({x, y});
    return out;
}

struct Canvas {
    CLinearBitmap bitmap;
    // A red byte of 200 is nonzero, so drawn() sees every pixel plotted at full opacity.
    CColor colour = flatColor(200, 0, 0);

    Canvas(int w, int h)
    {
        bitmap.resize(w, h);
        fillBytes(bitmap, 0);
    }
    CRectangleInt all() const { return {0, 0, bitmap.getWidth(), bitmap.getHeight()}; }
};

TEST(AliasedLines, PolyLineEnds)
{
    struct Case {
        char const* what;
        std::vector<CPoint> points;
        Pixels expected;
    };
    Case const cases[] = {
        {"one point draws nothing", {{3.5, 3.5}}, {}},
        {"an inner end is left to the final end pixel",
         {{1.5, 2.5}, {5.5, 2.5}},
         {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {"steep segment", {{2.5, 1.5}, {3.5, 5.5}}, {{2, 1}, {2, 2}, {3, 3}, {3, 4}, {3, 5}}},
        {"a segment ending in the last column plots it", {{7.5, 1.5}, {9.5, 1.5}}, {{7, 1}, {8, 1}, {9, 1}}},
        {"clipped to the bitmap",
         {{-5.0, 4.5}, {25.0, 4.5}},
         {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}}},
        // The clip's last column is no bitmap edge: only the final end pixel
        // plots it, and only after a visible last segment.
        {"a clipped end gets the final end pixel", {{1.5, 1.5}, {20.0, 1.5}}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"a last segment outside leaves no end pixel",
         {{1.5, 1.5}, {20.0, 1.5}, {20.0, 6.5}},
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
    };
    for (Case const& c : cases) {
        Canvas canvas(10, 8);
        CRectangleInt const clip =
            c.points.size() > 1 && c.points[1].x == 20.0 ? CRectangleInt{0, 0, 6, 8} : canvas.all();
        canvas.bitmap.drawPolyLineFast(c.points.data(), static_cast<int>(c.points.size()), 0, 0, clip, &canvas.colour,
                                       255, 1.0);
        EXPECT_EQ(drawn(canvas.bitmap), c.expected) << c.what;
    }
}

// Below full opacity every plot blends, so a pixel plotted twice shows it.
TEST(AliasedLines, PixelsPlottedTwiceBlendTwice)
{
    CColor const white = flatColor(255, 255, 255);
    // Half opacity gives t = 4194304 in units of 2^-23, so one plot of 255 over 0 gives 127.
    int const once = (255 * 4194304) >> 23; // t = round(0.5 * 8388608)
    // A second plot gives (127 + 255) / 2 = 191.
    int const twice = (once * 4194304 + 255 * 4194304) >> 23;
    struct Case {
        char const* what;
        std::vector<CPoint> points;
        int x, expected;
    };
    Case const cases[] = {
        {"two points in one pixel", {{4.2, 1.5}, {4.7, 1.5}}, 4, twice},
        {"an end in the last column, again the next start",
         {{5.5, 1.5}, {9.5, 1.5}, {9.5, 1.9}},
         9,
         255 - ((255 - twice) * 4194304 >> 23)},
        {"an inner end plotted once", {{1.5, 1.5}, {5.5, 1.5}, {7.5, 1.5}}, 5, once},
    };
    for (Case const& c : cases) {
        Canvas canvas(10, 3);
        canvas.bitmap.drawPolyLineFast(c.points.data(), static_cast<int>(c.points.size()), 0, 0, canvas.all(), &white,
                                       255, 0.5);
        EXPECT_EQ(canvas.bitmap.getPixel(c.x, 1)[0], c.expected) << c.what;
    }
}

TEST(AliasedLines, PerPixelSpans)
{
    struct Case {
        char const* what;
        std::vector<CPoint> points;
        CRectangleInt clip;
        Pixels expected;
    };
    Case const cases[] = {
        {"rising pair", {{0, 10}, {1, 14}}, {0, 0, 8, 20}, {{0, 10}, {0, 11}, {1, 12}, {1, 13}, {1, 14}}},
        {"falling pair", {{0, 14}, {1, 10}}, {0, 0, 8, 20}, {{0, 14}, {0, 13}, {1, 12}, {1, 11}, {1, 10}}},
        {"flat then rising, inner end left to the next",
         {{2, 5}, {3, 5}, {4, 8}},
         {0, 0, 8, 20},
         {{2, 5}, {3, 5}, {3, 6}, {4, 7}, {4, 8}}},
        {"cut to the clip", {{0, 10}, {1, 14}}, {1, 0, 8, 14}, {{1, 12}, {1, 13}}},
        {"stops at the clip's right edge", {{0, 3}, {1, 3}, {2, 3}, {3, 3}}, {0, 0, 2, 20}, {{0, 3}, {1, 3}}},
        {"x taken from the first point only", {{3.7, 2}, {100, 2}}, {0, 0, 8, 20}, {{3, 2}, {4, 2}}},
    };
    for (Case const& c : cases) {
        Canvas canvas(8, 20);
        canvas.bitmap.drawPolyLineFastPerPixel(c.points.data(), static_cast<int>(c.points.size()), 0, 0, c.clip,
                                               &canvas.colour, 255, 1.0);
        EXPECT_EQ(drawn(canvas.bitmap), c.expected) << c.what;
    }
}

TEST(AliasedLines, FilledCurve)
{
    Canvas single(6, 10);
    CPoint const point{2.2, 6.4};
    single.bitmap.drawPolyLineFilled(&point, 1, 0, 0, single.all(), &single.colour, 255, 1.0);
    // One point fills its column from row 6 (floor of 6.4) down to the last row.
    EXPECT_EQ(drawn(single.bitmap), (Pixels{{2, 6}, {2, 7}, {2, 8}, {2, 9}}));

    // A step down from 2 to 8 meets halfway: column 1 reaches up to row 5.
    Canvas step(6, 10);
    std::vector<CPoint> const points = {{0, 2}, {1, 8}};
    // The clip is 9 rows high, so row 9 stays empty.
    step.bitmap.drawPolyLineFilled(points.data(), 2, 0, 0, {0, 0, 6, 9}, &step.colour, 255, 1.0);
    Pixels expected;
    for (int y = 2; y < 9; ++y)
        expected.insert({0, y});
    // Halfway between 2 and 8 is 5, where column 1 starts.
    for (int y = 5; y < 9; ++y)
        expected.insert({1, y});
    EXPECT_EQ(drawn(step.bitmap), expected);

    Canvas half(2, 2);
    CColor const white = flatColor(255, 255, 255);
    // The offset (-2, -6) moves the point to (0.2, 0.4), and the column is clipped to 2 rows. Half
    // opacity gives (255 * 32768 + 32768) >> 16 = 128.
    half.bitmap.drawPolyLineFilled(&point, 1, -2, -6, half.all(), &white, 255, 0.5);
    EXPECT_EQ(half.bitmap.getPixel(0, 0)[0], (255 * 32768 + 32768) >> 16);
    EXPECT_EQ(half.bitmap.getPixel(1, 0)[0], 0);
}

TEST(AliasedLines, LineFast)
{
    struct Case {
        int x1;
        int first, last;
    };
    // The end column is set only when it is the bitmap's last.
    for (Case c : {Case{10, 5, 9}, Case{19, 5, 19}}) {
        Canvas canvas(20, 10);
        canvas.bitmap.drawLineFast(5, 5, c.x1, 5, static_cast<unsigned char>(9), 8, 7);
        Pixels expected;
        for (int x = c.first; x <= c.last; ++x)
            expected.insert({x, 5});
        EXPECT_EQ(drawn(canvas.bitmap), expected) << c.x1;
        // Colour 9, 8, 7 is written as given, so the green byte reads 8.
        EXPECT_EQ(canvas.bitmap.getPixel(5, 5)[1], 8);
    }
    Canvas weighted(20, 10);
    // The weight 4194304 is half of 2^23, so 255 over 0 gives 127 on rows 2..5, and the end row 6
    // stays empty.
    weighted.bitmap.drawLineFast(5, 2, 5, 6, 255, 255, 255, 4194304);
    EXPECT_EQ(weighted.bitmap.getPixel(5, 2)[0], 127);
    EXPECT_EQ(weighted.bitmap.getPixel(5, 5)[0], 127);
    EXPECT_EQ(weighted.bitmap.getPixel(5, 6)[0], 0);
    weighted.bitmap.drawLineFast(5, 5, 25, 5, 255, 255, 255); // an end outside draws nothing
    EXPECT_EQ(weighted.bitmap.getPixel(6, 5)[0], 0);
}

} // namespace
