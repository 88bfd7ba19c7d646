/*
 * Tests how CLinearBitmap::drawPolyLine strokes a polyline through the CLineDrawer the bitmap
 * keeps. Each test loads brushes from stored bytes, strokes a polyline, then reads either the
 * drawer's per-row coverage spans or the bitmap's bytes. One test rebuilds the whole path by hand
 * and demands byte equality: clipping in coverage coordinates, stamping in fixed point with 22
 * fractional bits, keeping the larger coverage where stamps overlap, and the 8-bit or 23-bit
 * blend. Other tests cover the blend weights, how the drawer's buffer follows the bitmap's size
 * class, large and refused bitmaps, and points that are not finite. Each check reads the drawer
 * straight after its stroke and expects to see only that stroke's coverage.
 */
#include "UI/Graphics/CLineDrawer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Core/LogCapture.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Graphics/BrushTestSupport.h"
#include "UI/BitmapTestSupport.h"
#include "UI/Graphics/CLinearBitmap.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// A brush set read in place from bytes kept for the fixture's life.
struct Brushes {
    // Declared before set, so it is built first and destroyed last. The reader in the constructor
    // points into this string.
    std::string bytes;
    CBrushSet set;

    explicit Brushes(std::string stored) : bytes(std::move(stored))
    {
        // The set is loaded with uiScale at 1.0 to match the scaledData[1.0] entry that solidDot
        // fills. The old value is put back afterwards. EXPECT, not ASSERT, is used so a failed
        // load still restores the setting.
        double const keep = LocalSettings.uiScale;
        LocalSettings.uiScale = 1.0;
        CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EQ(set.loadSetFromStream(&in), 0);
        LocalSettings.uiScale = keep;
    }
    CBrush const* brush(int i = 0) const { return set.getBrush(i); }
};

// One pixel of full coverage, centred on the pixel.
std::string solidDot(double width)
{
    CBrushSet set;
    auto* brush = new CBrush;
    brush->setWidth(width);
    // Only the 1.0 scale entry is filled, which is the scale the Brushes constructor loads at.
    CBrush::CScaledData& data = brush->scaledData[1.0];
    // A 1×1 stamp of coverage 255 with centre 0.5, so the coverage lands on the single pixel that
    // holds the point.
    data.stampSize = 1;
    data.centre = 0.5;
    data.stamps.reset(1);
    data.stamps[0] = 255;
    set.addBrush(brush);
    // The set is serialised and handed back as bytes, so the test brush goes through the same load
    // path as the others.
    return storedSet(set);
}

// Coverage of one coverage row, columns 0 .. n - 1 (0 outside the span).
std::vector<int> coverageRow(CLineDrawer const& drawer, int row, int n)
{
    std::vector<int> out(n, 0);
    int first, end;
    drawer.getRowSpan(row, first, end);
    // A first of -1 marks a row with no coverage. Such a row is returned as all zeros.
    if (first == -1)
        return out;
    // Stops at n even when the span runs further right.
    for (int c = first; c < end && c < n; ++c)
        out[c] = drawer.getCoverage(row, c);
    return out;
}

int nonEmptyRows(CLineDrawer const& drawer)
{
    int rows = 0;
    // Also scans 16 rows past the buffer height, so any span reported there is counted.
    for (int r = 0; r < drawer.getBufferHeight() + 16; ++r) {
        int first, end;
        drawer.getRowSpan(r, first, end);
        rows += first != -1;
    }
    return rows;
}

// The offset-coded brush (width 4: stamps 1 apart) shows each stamp's
// column and sub-pixel offset as fx + 1; overlapping stamps keep the larger.
TEST(LineDrawer, StampPositions)
{
    Brushes coded(offsetCodedBrush(4.0));
    // With width 0 the spacing width / 4 is 0, so a segment gets no inner stamps, only the closing
    // stamp.
    Brushes codedZero(offsetCodedBrush(0.0));
    CLinearBitmap bitmap;
    bitmap.resize(64, 64);
    CColor const white = flatColor(255, 255, 255);
    // Bitmap x plus 7.5 is the stamp's corner: 10.75 puts it at 18.25.
    auto expectedRow = [](std::vector<double> const& corners) {
        std::vector<int> row(64, 0);
        for (double x : corners) {
            int const column = static_cast<int>(std::floor(x));
            // For example, corner 19.159 gives column 19 and floor(0.159 * 16) + 1 = 3.
            int const value = static_cast<int>(std::floor((x - column) * 16)) + 1;
            // The larger code is kept, to match the drawer keeping the larger coverage where
            // stamps overlap.
            row[column] = std::max(row[column], value);
        }
        return row;
    };
    std::vector<double> tenStamps;
    for (int k = 0; k < 10; ++k)
        tenStamps.push_back(18.25 + k * 10.0 / 11.0); // n = 10 stamps, not 11
    std::vector<double> withClosing = tenStamps;
    // The closing stamp sits on the final end: 20.75 + 7.5.
    withClosing.push_back(28.25);

    struct Case {
        char const* what;
        Brushes const* brushes;
        std::vector<CPoint> points;
        std::vector<double> corners; // in coverage row 28
    };
    // Every point has y 20.5, and 20.5 + 7.5 = 28.0, so all stamps land in coverage row 28. In "a
    // short last segment" column 28 holds codes 5 (28.25) and 9 (28.5), and the larger one, 9, is
    // expected.
    Case const cases[] = {
        {"length 10, spacing 1", &coded, {{10.75, 20.5}, {20.75, 20.5}}, withClosing},
        {"shorter than the spacing: the closing stamp only", &coded, {{10.75, 20.5}, {11.25, 20.5}}, {18.75}},
        {"width 0: the closing stamp only", &codedZero, {{10.75, 20.5}, {20.75, 20.5}}, {28.25}},
        {"a short last segment",
         &coded,
         {{10.75, 20.5}, {20.75, 20.5}, {21.0, 20.5}},
         [&] {
             auto c = tenStamps;
             c.push_back(28.25);
             c.push_back(28.5);
             return c;
         }()},
        {"one point places nothing", &coded, {{10.75, 20.5}}, {}},
    };
    for (Case const& c : cases) {
        bitmap.drawPolyLine(c.points.data(), static_cast<int>(c.points.size()), 0, 0, c.brushes->brush(),
                            {0, 0, 64, 64}, &white, 255, 1.0);
        CLineDrawer const& drawer = *bitmap.getLineDrawer();
        EXPECT_EQ(coverageRow(drawer, 28, 64), expectedRow(c.corners)) << c.what;
        // Exactly one row after each stroke also shows that the previous case's coverage was
        // cleared. A single point leaves no rows at all.
        EXPECT_EQ(nonEmptyRows(drawer), c.corners.empty() ? 0 : 1) << c.what;
    }
    // Stamps 2 and 3 share column 20: the larger offset code, not the sum.
    bitmap.drawPolyLine(cases[0].points.data(), 2, 0, 0, coded.brush(), {0, 0, 64, 64}, &white, 255, 1.0);
    // Stamp 2 sits at 20.068, code 2, and stamp 3 at 20.977, code 16. The expected 16 is the
    // maximum; the sum would be 18.
    EXPECT_EQ(coverageRow(*bitmap.getLineDrawer(), 28, 64)[20], 16);
}

TEST(LineDrawer, ClosingStampOnlyAfterAVisibleLastSegment)
{
    Brushes coded(offsetCodedBrush(4.0));
    CLinearBitmap bitmap;
    bitmap.resize(64, 64);
    CColor const white = flatColor(255, 255, 255);
    // Clip 30 wide: the box's right edge lies at coverage x 45 - 1e-5.
    std::vector<CPoint> const leaving = {{10.5, 20.5}, {60.0, 20.5}};
    std::vector<CPoint> const endingOutside = {{10.5, 20.5}, {60.0, 20.5}, {60.0, 30.5}};
    bitmap.drawPolyLine(leaving.data(), 2, 0, 0, coded.brush(), {0, 0, 30, 40}, &white, 255, 1.0);
    EXPECT_NE(coverageRow(*bitmap.getLineDrawer(), 28, 64)[44], 0);
    bitmap.drawPolyLine(endingOutside.data(), 3, 0, 0, coded.brush(), {0, 0, 30, 40}, &white, 255, 1.0);
    std::vector<int> const row = coverageRow(*bitmap.getLineDrawer(), 28, 64);
    // With a third segment lying wholly outside the clip, the last segment is invisible. The cut
    // end gets no closing stamp, but the first segment's inner stamps, such as column 42, stay.
    EXPECT_EQ(row[44], 0);
    EXPECT_NE(row[42], 0);
}

// The stamps' coverage, kept per row as spans, against a dense buffer
// stamped with the same positions; then the blend rules, inside the clip only.
TEST(LineDrawer, StrokesMatchDenseStamping)
{
    Brushes discs(shippedLikeBrushes());
    // A fixed seed, so a failing round number repeats.
    std::mt19937 rng(110);
    CLinearBitmap bitmap;
    bitmap.resize(48, 40);
    for (int round = 0; round < 300; ++round) {
        CBrush const& brush = *discs.brush(static_cast<int>(rng() % 5));
        std::vector<CPoint> points(2 + rng() % 5);
        for (CPoint& p : points)
            p = {std::uniform_real_distribution<double>(-10, 58)(rng),
                 std::uniform_real_distribution<double>(-10, 50)(rng)};
        // The clip always lies inside the bitmap: x is 0..19 and the width is 1..48 - x, and
        // likewise in y.
        CRectangleInt clip{static_cast<int>(rng() % 20), static_cast<int>(rng() % 20), 0, 0};
        clip.width = 1 + static_cast<int>(rng() % (48 - clip.x));
        clip.height = 1 + static_cast<int>(rng() % (40 - clip.y));
        // 1.0 takes the blend8 path and 0.6 the blend23 path.
        double const opacity = rng() % 2 ? 1.0 : 0.6;
        CColor const colour = rampColor(rng() & 255, rng() & 255, rng() & 255);
        int const shade = static_cast<int>(rng() % 256);
        fillRandom(bitmap, rng);
        std::vector<uint8_t> expected = bytesOf(bitmap);

        // Dense reference in coverage coordinates (bitmap + 8).
        int const W = 48 + 32, H = 40 + 32;
        std::vector<int> dense(W * H, 0);
        int const s = brush.getStampSize(), bits = brush.getSubPixelBits();
        auto place = [&](int64_t x, int64_t y) {
            // Positions carry 22 fractional bits. The shift keeps `bits` of them: with 4 bits, x =
            // 20.3 * 2^22 becomes px = 324, which is column 20 with sub-pixel 4.
            int64_t const px = x >> (22 - bits), py = y >> (22 - bits);
            int const column = static_cast<int>(px >> bits), row = static_cast<int>(py >> bits);
            // The x and y sub-pixel parts together pick one of the 2^(2*bits) s×s masks stored one
            // after another.
            int const variant = static_cast<int>((px & ((1 << bits) - 1)) + ((py & ((1 << bits) - 1)) << bits));
            unsigned char const* mask = brush.getStamps() + variant * s * s;
            for (int j = 0; j < s; ++j)
                for (int i = 0; i < s; ++i)
                    dense[(row + j) * W + column + i] =
                        std::max(dense[(row + j) * W + column + i], int(mask[j * s + i]));
        };
        // The offset moves points into coverage coordinates (bitmap + 8) and back by the brush
        // centre, so each point lands on a stamp corner. For the offset-coded brush this is the
        // 7.5 used above.
        double const o = 8.0 - brush.getCentre(), spacing = brush.getWidth() / 4;
        double const left = clip.x + 1e-5, top = clip.y + 1e-5;
        // Stamp corners are kept within clip.x .. clip.x + clip.width - s + 16 on each axis, moved
        // 1e-5 inward. With width 30 and s 1, the right edge is 45 - 1e-5.
        double const right = clip.x + clip.width - s + 16 - 1e-5, bottom = clip.y + clip.height - s + 16 - 1e-5;
        bool lastVisible = false;
        CPoint end;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            CPoint a{points[i].x + o, points[i].y + o}, b{points[i + 1].x + o, points[i + 1].y + o};
            // Plain Cohen-Sutherland.
            auto code = [&](CPoint const& p) {
                return (p.x < left ? 8 : 0) | (p.x > right ? 4 : 0) | (p.y < top ? 2 : 0) | (p.y > bottom ? 1 : 0);
            };
            int ca = code(a), cb = code(b);
            // Reset for every segment, so after the loop it describes only the final segment.
            lastVisible = false;
            for (;;) {
                if (!(ca | cb)) {
                    lastVisible = true;
                    break;
                }
                if (ca & cb)
                    break;
                // The endpoint that is outside is moved onto the box edge it crosses, one edge at
                // a time. Its outcode is then recomputed until the segment is accepted or
                // rejected.
                CPoint& m = ca ? a : b;
                CPoint const& other = ca ? b : a;
                int const c = ca ? ca : cb;
                if (c & 8)
                    m = {left, m.y + (other.y - m.y) * (left - m.x) / (other.x - m.x)};
                else if (c & 4)
                    m = {right, m.y + (other.y - m.y) * (right - m.x) / (other.x - m.x)};
                else if (c & 2)
                    m = {m.x + (other.x - m.x) * (top - m.y) / (other.y - m.y), top};
                else
                    m = {m.x + (other.x - m.x) * (bottom - m.y) / (other.y - m.y), bottom};
                (ca ? ca : cb) = code(m);
            }
            // A hidden segment places no stamps and leaves end as it was. lastVisible stays false,
            // so no closing stamp follows.
            if (!lastVisible)
                continue;
            end = b;
            // For example, length 10 with spacing 1 gives n = 10. Spacing 0 gives no inner stamps.
            int const n = spacing > 0 ? static_cast<int>(std::floor(std::hypot(b.x - a.x, b.y - a.y) / spacing)) : 0;
            int64_t x = static_cast<int64_t>(std::floor(a.x * 4194304)),
                    y = static_cast<int64_t>(std::floor(a.y * 4194304));
            // The step is rounded once per segment and added in integers. The stamps fall at a, a
            // + step, and so on, never on b itself.
            int64_t const sx = std::llround((b.x - a.x) / (n + 1) * 4194304),
                          sy = std::llround((b.y - a.y) / (n + 1) * 4194304);
            for (int k = 0; k < n; ++k, x += sx, y += sy)
                place(x, y);
        }
        // One closing stamp, at the clipped end of the final segment, and only when that segment
        // was visible.
        if (lastVisible)
            place(static_cast<int64_t>(std::floor(end.x * 4194304)), static_cast<int64_t>(std::floor(end.y * 4194304)));

        int cr, cg, cb;
        colour.getRGB(cr, cg, cb, shade);
        int const rgb[3] = {cr, cg, cb};
        // Opacity in units of 1/32768: 0.6 gives 19661. The largest v * w, 255 * 32768 = 8355840,
        // stays below 2^23.
        uint32_t const w = static_cast<uint32_t>(std::llround(32768 * opacity));
        for (int y = clip.y; y < clip.y + clip.height; ++y)
            for (int x = clip.x; x < clip.x + clip.width; ++x) {
                uint32_t const v = dense[(y + 8) * W + x + 8];
                if (!v)
                    continue;
                // Only bytes 0..2 are blended. The fourth byte of each pixel is left as it was.
                for (int k = 0; k < 3; ++k) {
                    uint8_t& d = expected[(y * 48 + x) * 4 + k];
                    d = w >= 32768 ? CLinearBitmap::blend8(d, rgb[k], v) : CLinearBitmap::blend23(d, rgb[k], v * w);
                }
            }
        bitmap.drawPolyLine(points.data(), static_cast<int>(points.size()), 0, 0, &brush, clip, &colour, shade,
                            opacity);
        // ASSERT stops at the first round that differs, so only that round is reported.
        ASSERT_EQ(bytesOf(bitmap), expected) << "round " << round;
    }
}

TEST(LineDrawer, Blending)
{
    Brushes dot(solidDot(1.0));
    // Two equal points make a zero-length segment, so only the closing stamp is drawn.
    CPoint const same[] = {{5.5, 5.5}, {5.5, 5.5}};
    struct Case {
        double colourOpacity, opacity;
        int expected;
    };
    // Full weight blends coverage 255 by B8: white over black is 254.
    for (Case c : {Case{1.0, 1.0, 254}, Case{1.0, 0.5, 127}, Case{0.5, 1.0, 127}, Case{1.0, 0.0, 0}}) {
        CLinearBitmap bitmap;
        bitmap.resize(10, 10);
        fillBytes(bitmap, 0);
        CColor const white = flatColor(255, 255, 255, c.colourOpacity);
        bitmap.drawPolyLine(same, 2, 0, 0, dot.brush(), {0, 0, 10, 10}, &white, 255, c.opacity);
        EXPECT_EQ(bitmap.getPixel(5, 5)[0], c.expected) << c.colourOpacity << " " << c.opacity;
        // The fourth byte stays 0, and pixel (0, 0), outside the dot, is untouched.
        EXPECT_EQ(bitmap.getPixel(5, 5)[3], 0);
        EXPECT_EQ(bytesOf(bitmap)[0], 0);
    }
}

TEST(LineDrawer, BufferFollowsTheSizeClass)
{
    Brushes dot(solidDot(1.0));
    CPoint const line[] = {{2.5, 2.5}, {8.5, 2.5}};
    CColor const white = flatColor(255, 255, 255);
    CLinearBitmap a, b;
    a.resize(128, 128);
    b.resize(100, 100);
    a.drawPolyLine(line, 2, 0, 0, dot.brush(), {0, 0, 128, 128}, &white, 255, 1.0);
    b.drawPolyLine(line, 2, 0, 0, dot.brush(), {0, 0, 100, 100}, &white, 255, 1.0);
    ASSERT_NE(a.getLineDrawer(), b.getLineDrawer());
    // The buffer side is 1 << bitLength(size): 128 has bit length 8, giving 256, while 100 has 7,
    // giving 128.
    EXPECT_EQ(a.getLineDrawer()->getBufferWidth(), 256);
    EXPECT_EQ(b.getLineDrawer()->getBufferWidth(), 128);

    uint8_t const* buffer = a.getLineDrawer()->getBuffer();
    a.resize(200, 128); // bit length 8 as for 128
    a.drawPolyLine(line, 2, 0, 0, dot.brush(), {0, 0, 200, 128}, &white, 255, 1.0);
    // Width 200 is in the same class as 128, so the same buffer is used again rather than
    // reallocated.
    EXPECT_EQ(a.getLineDrawer()->getBuffer(), buffer);
    a.resize(256, 128);
    a.drawPolyLine(line, 2, 0, 0, dot.brush(), {0, 0, 256, 128}, &white, 255, 1.0);
    // Width 256 has bit length 9, giving 512. The height, still 128, gives 256.
    EXPECT_EQ(a.getLineDrawer()->getBufferWidth(), 512);
    EXPECT_EQ(a.getLineDrawer()->getBufferHeight(), 256);

    // Zero still counts as one bit, so the smallest buffer side is 2.
    EXPECT_EQ(CLineDrawer::bitLength(0), 1);
    EXPECT_EQ(CLineDrawer::bitLength(1), 1);
    EXPECT_EQ(CLineDrawer::bitLength(255), 8);
    EXPECT_EQ(CLineDrawer::bitLength(600), 10);
    EXPECT_EQ(CLineDrawer::bitLength(0x80000000u), 32);
}

// Positions past 512 coverage pixels do not fit 22 fractional bits in 32;
// a large bitmap strokes as a small one does, and a huge one is refused.
TEST(LineDrawer, LargeBitmaps)
{
    Brushes discs(shippedLikeBrushes());
    CColor const white = flatColor(255, 255, 255);
    CPoint const far[] = {{550.25, 580.75}, {590.5, 540.125}, {560.0, 560.0}};
    CPoint near[3];
    for (int i = 0; i < 3; ++i)
        near[i] = {far[i].x - 540, far[i].y - 530};
    CLinearBitmap big, small;
    big.resize(600, 600);
    small.resize(64, 64);
    fillBytes(big, 0);
    fillBytes(small, 0);
    big.drawPolyLine(far, 3, 0, 0, discs.brush(4), {0, 0, 600, 600}, &white, 255, 1.0);
    small.drawPolyLine(near, 3, 0, 0, discs.brush(4), {0, 0, 64, 64}, &white, 255, 1.0);
    int differing = 0, drawn = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Pixels of the window that fall outside the big bitmap count as 0.
            int const b = x + 540 < 600 && y + 530 < 600 ? big.getPixel(x + 540, y + 530)[0] : 0;
            drawn += small.getPixel(x, y)[0] != 0;
            differing += b != small.getPixel(x, y)[0];
        }
    // Requiring more than 40 drawn pixels keeps the test from passing on two empty strokes.
    EXPECT_GT(drawn, 40);
    EXPECT_EQ(differing, 0);
    // Nothing may land in column 560 above the stroke's area.
    for (int y = 0; y < 530; ++y)
        ASSERT_EQ(big.getPixel(560, y)[0], 0) << y;

    // A bitmap past the strokes' bound cannot be made at all now; a stroke
    // into the empty bitmap draws nothing and makes no drawer.
    CLinearBitmap huge;
    EXPECT_TRUE(isError(huge.resize(5000, 2)));
    CPoint const line[] = {{10, 1}, {4900, 1}};
    // The refused resize leaves the bitmap empty, and stroking it creates no drawer.
    huge.drawPolyLine(line, 2, 0, 0, discs.brush(2), {0, 0, 5000, 2}, &white, 255, 1.0);
    EXPECT_EQ(huge.getLineDrawer(), nullptr);
}

} // namespace

namespace {

// Points that are not numbers or lie far away, and a clip past the bitmap,
// stamp nothing outside the buffer.
TEST(LineDrawer, WildPointsAndClips)
{
    Brushes discs(shippedLikeBrushes());
    CColor const white = flatColor(255, 255, 255);
    CLinearBitmap bitmap;
    bitmap.resize(16, 16);
    fillBytes(bitmap, 0);
    // Only the segment from (-1e18, 8.5) to (8.5, 8.5) has both ends finite and crosses the
    // bitmap.
    CPoint const wild[] = {{NAN, 2}, {3, INFINITY}, {1e300, -1e300}, {-1e18, 8.5}, {8.5, 8.5}, {1e308, 1e308}};
    // The clip is far larger than the 16×16 bitmap.
    for (int i = 0; i < 5; ++i)
        bitmap.drawPolyLine(wild, 6, 0, 0, discs.brush(i), {-40, -40, 400, 400}, &white, 255, 1.0);
    // The stroke must still reach pixel (8, 8).
    EXPECT_GT(bitmap.getPixel(8, 8)[0], 200);
    // A null brush and a null colour carry no expectation; these calls pass only by returning.
    bitmap.drawPolyLine(wild, 6, 0, 0, nullptr, {0, 0, 16, 16}, &white, 255, 1.0);
    bitmap.drawPolyLine(wild, 6, 0, 0, discs.brush(2), {0, 0, 16, 16}, nullptr, 255, 1.0);
}

} // namespace
