/*
 * Checks CLinearBitmap's drawing, fading, copying and resizing against exact byte values.
 * Reference functions here restate the filled-rectangle, fade and image-layer rules one pixel at a
 * time. Seeded random rounds apply them to a copy of the bitmap's bytes, and the whole buffer is
 * compared after the real call, so a stray write anywhere also fails. Hand-picked cases then fix
 * the weight thresholds, clip placement, four-channel colours, merges and copies, and the extent
 * bound for both CLinearBitmap and CLinearBitmapDC. The last cases pass out-of-range, non-finite
 * and null arguments.
 */
#include "UI/Graphics/CLinearBitmap.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Core/App/CErrorCodeInfo.h"
#include "Other/Graphics/CImageLayer.h"
#include "UI/Graphics/CLinearBitmapDC.h"
#include "UI/BitmapTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The filled rectangle's rule, pixel by pixel.
void referenceFilledRect(std::vector<uint8_t>& bytes, int width, CRectangleInt r, CColor const& c, int shade,
                         double opacity)
{
    // The weight is 255 times the product of both opacities, rounded half away from zero by
    // llround. Colour opacity 1 with opacity 0.5 gives 127.5, so weight 128; 0.8 with 0.002 gives
    // 0.408, so weight 0 and nothing is drawn.
    int const a = static_cast<int>(std::llround(255.0 * c.getOpacity() * opacity)) & 0xFF;
    if (a == 0)
        return;
    int cr, cg, cb;
    // Only the three colour bytes are written below, so the fourth byte of each pixel keeps its
    // value.
    c.getRGB(cr, cg, cb, shade);
    int const rgb[3] = {cr, cg, cb};
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            for (int k = 0; k < 3; ++k) {
                uint8_t& d = bytes[(static_cast<size_t>(y) * width + x) * 4 + k];
                // Weight 255 stores the colour outright; any other weight mixes in 256ths. For
                // destination 40, colour 200 and weight 128: (40*128 + 200*128) >> 8 = 120.
                d = a == 255 ? uint8_t(rgb[k]) : uint8_t((d * (256 - a) + rgb[k] * a) >> 8);
            }
}

// Bytes above 150 drop by 4, bytes 81 to 150 drop by 70, and 80 or below stay: 151 gives 147, 150
// gives 80, 81 gives 11.
uint8_t referenceFade(uint8_t v)
{
    return v > 150 ? uint8_t(v - 4) : v > 80 ? uint8_t(v - 70) : v;
}

// The four- and sixteen-byte paths give the scalar rule's bytes at every
// alignment, width and weight.
TEST(LinearBitmap, VectorPathsMatchTheScalarRules)
{
    // A fixed seed makes every round reproducible, and the round number in each failure message
    // points at the failing draw.
    std::mt19937 rng(47);
    CLinearBitmap bitmap;
    for (int round = 0; round < 400; ++round) {
        // Widths of 1 to 37 pixels and heights of 1 to 5 give row lengths and rectangle starts at
        // many different byte offsets.
        int const width = 1 + static_cast<int>(rng() % 37), height = 1 + static_cast<int>(rng() % 5);
        bitmap.resize(width, height);
        fillRandom(bitmap, rng);
        std::vector<uint8_t> expected = bytesOf(bitmap);
        CRectangleInt r;
        // The rectangle always lies inside the bitmap and is never empty: with width 10 and x 7,
        // its width is 1 to 3.
        r.x = static_cast<int>(rng() % width);
        r.y = static_cast<int>(rng() % height);
        r.width = 1 + static_cast<int>(rng() % (width - r.x));
        r.height = 1 + static_cast<int>(rng() % (height - r.y));
        // The fixed opacities cover opaque, an exact half, a quarter and 0.999, which rounds to
        // weight 255. They also include 0.002, which is weight 1 at colour opacity 1 and weight 0
        // at 0.8, plus one random value below 1.
        double const opacities[] = {1.0, 0.5, 0.25, 0.999, 0.002, std::uniform_real_distribution<double>(0, 1)(rng)};
        double const opacity = opacities[rng() % 6];
        // Two rounds in three use an opaque colour and every third a colour of opacity 0.8, so the
        // product of the opacities varies too.
        CColor const colour = rampColor(rng() & 255, rng() & 255, rng() & 255, round % 3 ? 1.0 : 0.8);
        int const shade = static_cast<int>(rng() % 256);
        // The expected bytes are taken before drawing and updated by the reference, so comparing
        // whole buffers also catches writes outside the rectangle.
        referenceFilledRect(expected, width, r, colour, shade, opacity);
        bitmap.drawFilledRect(r, &colour, shade, opacity);
        ASSERT_EQ(bytesOf(bitmap), expected) << "round " << round;
    }

    // Start is at most 39 and count at most 249, so the range never reaches the end of the
    // 300-byte buffer. Bytes on both sides must come back unchanged, and count 0 must change
    // nothing.
    std::vector<uint8_t> bytes(300), expected(300);
    for (int round = 0; round < 200; ++round) {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = expected[i] = static_cast<uint8_t>(rng());
        size_t const start = rng() % 40, count = rng() % 250;
        for (size_t i = start; i < start + count; ++i)
            expected[i] = referenceFade(expected[i]);
        // fadeOutBytes is given arbitrary offsets and lengths, not whole pixels.
        CLinearBitmap::fadeOutBytes(bytes.data() + start, count);
        ASSERT_EQ(bytes, expected) << start << " " << count;
    }
}

// These are exact weights at the edges of the rounding rule. Products of 0.001 and 0.003 round to
// weights 0 and 1, a zero or negative product draws nothing, and 0.5 from either opacity gives
// 128.
TEST(LinearBitmap, FilledRectWeights)
{
    struct Case {
        double colourOpacity, opacity;
        int weight; // -1: unchanged, 256: written
    };
    // Product 0.5 gives round(127.5) = 128; a product a hair above 1 draws
    // opaque instead of wrapping round to nothing.
    for (Case c :
         {Case{1.0, 0.0, -1}, Case{0.0, 1.0, -1}, Case{1.0, 1.0, 256}, Case{0.5, 1.0, 128}, Case{1.0, 0.5, 128},
          Case{1.0, 0.001, -1}, Case{1.0, 0.003, 1}, Case{1.0, 1.003, 256}, Case{1.0, -0.5, -1}}) {
        CLinearBitmap bitmap;
        bitmap.resize(9, 2);
        fillBytes(bitmap, 40);
        CColor const colour = flatColor(200, 100, 0, c.colourOpacity);
        // The rectangle covers the whole bitmap and uses shade 255; the rgb table below holds the
        // values expected from flatColor(200, 100, 0) at that shade.
        bitmap.drawFilledRect({0, 0, 9, 2}, &colour, 255, c.opacity);
        int const rgb[3] = {200, 100, 0};
        // These are the first, middle and last columns of the 9-pixel row.
        for (int x : {0, 4, 8}) {
            uint8_t const* p = bitmap.getPixel(x, 1);
            for (int k = 0; k < 3; ++k) {
                // Weight 1 gives (40*255 + 200) >> 8 = 40 for the first byte, so the faintest
                // drawn weight leaves it unchanged; weight 128 gives (40*128 + 200*128) >> 8 =
                // 120.
                int const expected = c.weight < 0      ? 40
                                     : c.weight == 256 ? rgb[k]
                                                       : (40 * (256 - c.weight) + rgb[k] * c.weight) >> 8;
                EXPECT_EQ(p[k], expected) << c.colourOpacity << " " << c.opacity << " x " << x;
            }
            // The fourth byte keeps its fill of 40 at every weight.
            EXPECT_EQ(p[3], 40);
        }
    }
}

// A raster of w x h pixels (shade or blue, green, red, then alpha) and the
// layer compiled from it.
struct LayerFixture {
    // The raster always holds four bytes per pixel, whatever channels says; channels, passed to
    // compile, decides which of those bytes the reference rule reads.
    int width, height, channels;
    std::vector<uint8_t> raster;
    CImageLayer layer;

    LayerFixture(int w, int h, int ch) : width(w), height(h), channels(ch), raster(static_cast<size_t>(w) * h * 4) {}
    // Returns the first of the pixel's four bytes, with no bounds check.
    uint8_t* at(int x, int y) { return &raster[(static_cast<size_t>(y) * width + x) * 4]; }
    void compile(int offsetX = 0, int offsetY = 0)
    {
        // Every call in this document uses offsets of 0.
        layer.compile(0, raster.data(), width, height, 32, offsetX, offsetY, 0, 0, 0.0, channels, 0.0);
    }
};

// The layer rules pixel by pixel from the raster: alpha below 6 is
// transparent, above 249 opaque, the rest translucent.
void referenceLayer(std::vector<uint8_t>& bytes, int bw, int bh, LayerFixture& f, int x, int y, CRectangleInt clip,
                    CColor const& colour, double opacity, bool full)
{
    // The weight is in 32768ths and floored. At colour opacity 1, opacity 0.996 gives 32636,
    // 0.9961 gives 32640 and 1.5/32768 gives 1.
    long long const w = static_cast<long long>(std::floor(opacity * 32768 * colour.getOpacity()));
    // The weighted formulas apply only when full is unset and the weight is below 32640; otherwise
    // the layer draws as if the weight were whole.
    bool const weighted = !full && w < 32640;
    for (int j = 0; j < f.height; ++j)
        for (int i = 0; i < f.width; ++i) {
            int const dx = x + i, dy = y + j;
            // A pixel is drawn only inside both the clip and the bitmap, and the clip may be
            // empty.
            if (dx < clip.x || dy < clip.y || dx >= clip.x + clip.width || dy >= clip.y + clip.height || dx >= bw ||
                dy >= bh || dx < 0 || dy < 0)
                continue;
            uint8_t const* s = f.at(i, j);
            int const a = s[3];
            // Alpha 0 to 5 draws nothing, whatever the weight.
            if (a < 6)
                continue;
            int rgb[3];
            // Four-channel pixels bring their own colour, with raster bytes 2, 1 and 0 going to
            // destination bytes 0, 1 and 2. One-channel layers take the colour at shade 255, and
            // two-channel layers take it at the pixel's first byte.
            if (f.channels == 4) {
                rgb[0] = s[2], rgb[1] = s[1], rgb[2] = s[0];
            } else {
                colour.getRGB(rgb[0], rgb[1], rgb[2], f.channels == 1 ? 255 : s[0]);
            }
            uint8_t* d = &bytes[(static_cast<size_t>(dy) * bw + dx) * 4];
            for (int k = 0; k < 3; ++k) {
                uint32_t const dv = d[k], c = rgb[k];
                // Opaque pixels (alpha above 249) copy the colour or mix it in 32768ths;
                // translucent ones mix by alpha in 256ths, or by alpha times weight in 2^23ths.
                // For red 255 over 0 at alpha 128: unweighted gives 255*128 >> 8 = 127, and weight
                // 32636 gives 255*128*32636 >> 23 = 126. An opaque pixel at that weight gives
                // 255*32636 >> 15 = 253.
                if (a > 249)
                    d[k] = weighted ? uint8_t((dv * (32768 - w) + c * w) >> 15) : uint8_t(c);
                else
                    d[k] = weighted ? uint8_t((dv * (8388608 - a * w) + c * a * w) >> 23)
                                    : uint8_t((dv * (256 - a) + c * a) >> 8);
            }
        }
}

// Random layers of every channel count with long and short runs, placed
// across the clip's edges at every weight: the run walk, its skipping and
// the four-pixel steps give what the per-pixel rules give. The wide case
// takes runs past four pixels at any offset, any alpha and the smallest
// weights.
TEST(LinearBitmap, ImageLayersMatchThePixelRules)
{
    // Each case holds a seed, a round count, the bitmap size, the largest layer size, the longest
    // long run, and whether translucent alphas are randomised per pixel.
    struct Case {
        unsigned seed;
        int rounds, bitmapW, bitmapH, maxWidth, maxHeight, longRun;
        bool anyAlpha;
    };
    // The second case uses a 200-pixel-wide bitmap, layers up to 260 pixels wide and runs up to
    // 120 pixels, so runs outgrow the bitmap and start at every offset.
    Case const cases[] = {{4711, 600, 48, 10, 70, 5, 45, false}, {815, 400, 200, 12, 260, 7, 120, true}};
    for (Case const& k : cases) {
        std::mt19937 rng(k.seed);
        // These alphas sit on both sides of the thresholds at 6 and 250, plus 0 and 255.
        int const alphas[] = {0, 3, 5, 6, 100, 128, 249, 250, 255};
        for (int round = 0; round < k.rounds; ++round) {
            int const channels = (int[]){1, 2, 4}[rng() % 3];
            LayerFixture f(1 + static_cast<int>(rng() % k.maxWidth), 1 + static_cast<int>(rng() % k.maxHeight),
                           channels);
            for (int j = 0; j < f.height; ++j) {
                for (int i = 0; i < f.width;) {
                    // About three runs in four are 1 to 6 pixels long and the rest are up to
                    // longRun; every pixel of a run shares the alpha picked for it.
                    int const run = 1 + static_cast<int>(rng() % (rng() % 4 ? 6 : k.longRun));
                    int const alpha = alphas[rng() % 9];
                    for (int m = 0; m < run && i < f.width; ++m, ++i) {
                        uint8_t* p = f.at(i, j);
                        p[0] = static_cast<uint8_t>(rng());
                        p[1] = static_cast<uint8_t>(rng());
                        p[2] = static_cast<uint8_t>(rng());
                        // With anyAlpha, a translucent pick becomes a random alpha from 6 to 249
                        // for each pixel of the run.
                        p[3] = static_cast<uint8_t>(k.anyAlpha && alpha > 5 && alpha < 250 ? 6 + rng() % 244 : alpha);
                    }
                }
            }
            f.compile();
            // Without pixel data the comparison below would test nothing.
            ASSERT_NE(f.layer.current.getPixelData(), nullptr);

            int const bw = k.bitmapW, bh = k.bitmapH;
            CLinearBitmap bitmap;
            bitmap.resize(bw, bh);
            fillRandom(bitmap, rng);
            std::vector<uint8_t> expected = bytesOf(bitmap);
            // The clip starts in the left five twelfths and top two fifths of the bitmap and never
            // reaches past its right or bottom edge; a width or height of 0 gives an empty clip.
            // With bw 48, clip.x is 0 to 19 and clip.width is 0 to 48 - clip.x.
            CRectangleInt clip{static_cast<int>(rng() % (bw * 5 / 12)), static_cast<int>(rng() % (bh * 2 / 5)), 0, 0};
            clip.width = static_cast<int>(rng() % (bw + 1 - clip.x));
            clip.height = static_cast<int>(rng() % (bh + 1 - clip.y));
            // Placements range from a whole maximum layer width left of the bitmap to 11 pixels
            // past its right edge, and from 5 rows above to the last row, so layers straddle every
            // edge.
            int const x = static_cast<int>(rng() % (bw + k.maxWidth + 12)) - k.maxWidth,
                      y = static_cast<int>(rng() % (bh + 6)) - 5;
            // These opacities sit on both sides of the unweighted threshold (0.996 is weighted,
            // 0.9961 is not) and include zero. In the wide case they add weight 1 and, at colour
            // opacity 1, the largest weighted value, 32639.
            double const opacities[] = {
                1.0,         0.996,          0.9961, 0.5, 0.0, std::uniform_real_distribution<double>(0, 1)(rng),
                1.5 / 32768, 32639.5 / 32768};
            double const opacity = opacities[rng() % (k.anyAlpha ? 8 : 6)];
            // One round in four sets full, which draws unweighted whatever the opacity.
            bool const full = rng() % 4 == 0;
            CColor const colour = rampColor(rng() & 255, rng() & 255, rng() & 255, rng() % 2 ? 1.0 : 0.7);
            referenceLayer(expected, bw, bh, f, x, y, clip, colour, opacity, full);
            bitmap.drawImageLayer(&f.layer, x, y, clip, &colour, opacity, full);
            ASSERT_EQ(bytesOf(bitmap), expected)
                << "seed " << k.seed << " round " << round << " channels " << channels << " at " << x << "," << y
                << " clip " << clip.x << "," << clip.y << " " << clip.width << "x" << clip.height;
        }
    }
}

// A two-channel layer of one opaque row of 40 pixels (a two-byte run
// header) and one translucent pixel of alpha 128 below it.
struct SampleLayer : LayerFixture {
    // The raster starts zeroed, so every pixel not set here has alpha 0 and is skipped; the set
    // pixels carry 255 in their first byte.
    SampleLayer() : LayerFixture(40, 2, 2)
    {
        for (int i = 0; i < 40; ++i) {
            at(i, 0)[0] = 255;
            at(i, 0)[3] = 255;
        }
        at(0, 1)[0] = 255;
        at(0, 1)[3] = 128;
        compile();
    }
};

TEST(LinearBitmap, ImageLayerWeights)
{
    struct Case {
        double opacity;
        bool full;
        int opaque, translucent; // red of the pixels drawn over black
    };
    CColor const red = flatColor(255, 0, 0);
    Case const cases[] = {
        {1.0, false, 255, 127},    // w = 32768, unweighted: B8(128) gives 127
        {0.996, false, 253, 126},  // w = 32636, weighted: B15 and B23(128 w)
        {0.9961, false, 255, 127}, // w = 32640 draws unweighted
        {0.0, true, 255, 127},     // the flag draws unweighted whatever the opacity
        {0.0, false, 0, 0},
    };
    for (Case const& c : cases) {
        SampleLayer f;
        CLinearBitmap bitmap;
        bitmap.resize(40, 2);
        fillBytes(bitmap, 0);
        bitmap.drawImageLayer(&f.layer, 0, 0, {0, 0, 40, 2}, &red, c.opacity, c.full);
        EXPECT_EQ(bitmap.getPixel(39, 0)[0], c.opaque) << c.opacity;
        EXPECT_EQ(bitmap.getPixel(0, 1)[0], c.translucent) << c.opacity;
        // The rest of row 1 has alpha 0 and stays black, and the destination's fourth byte is not
        // written.
        EXPECT_EQ(bitmap.getPixel(1, 1)[0], 0);
        EXPECT_EQ(bitmap.getPixel(0, 0)[3], 0);
    }
}

TEST(LinearBitmap, ImageLayerPlacement)
{
    CColor const white = flatColor(255, 255, 255);
    struct Case {
        char const* what;
        int x, y;
        CRectangleInt clip;
        int firstColumn, lastColumn; // drawn in row 3; -1: nothing drawn
    };
    // The layer's 40-pixel run starts at x; the bitmap is 64 x 8.
    Case const cases[] = {
        {"run straddles the clip's left edge", 0, 3, {5, 0, 64, 8}, 5, 39},
        {"run straddles both edges", 10, 3, {20, 0, 10, 8}, 20, 29},
        {"left of the clip", -40, 3, {0, 0, 64, 8}, -1, -1},
        {"right of the clip", 30, 3, {0, 0, 30, 8}, -1, -1},
        {"above the clip", 0, 1, {0, 3, 64, 5}, -1, -1},
        {"below the clip", 0, 3, {0, 0, 64, 3}, -1, -1},
        {"empty clip", 0, 3, {0, 0, 0, 8}, -1, -1},
        {"starts left of the bitmap", -30, 3, {0, 0, 64, 8}, 0, 9},
    };
    for (Case const& c : cases) {
        SampleLayer f;
        CLinearBitmap bitmap;
        bitmap.resize(64, 8);
        fillBytes(bitmap, 0);
        bitmap.drawImageLayer(&f.layer, c.x, c.y, c.clip, &white, 1.0, false);
        std::vector<uint8_t> const all = bytesOf(bitmap);
        int drawn = 0;
        // White changes three bytes of each drawn pixel and leaves the fourth at 0, which gives
        // the count checked below.
        for (size_t i = 0; i < all.size(); ++i)
            drawn += all[i] != 0;
        if (c.firstColumn < 0) {
            EXPECT_EQ(drawn, 0) << c.what;
            continue;
        }
        // For x = -30 the 40-pixel run covers columns -30 to 9; only 0 to 9 are inside, so 10
        // pixels change 30 bytes.
        EXPECT_EQ(drawn, 3 * (c.lastColumn - c.firstColumn + 1)) << c.what;
        EXPECT_EQ(bitmap.getPixel(c.firstColumn, 3)[1], 255) << c.what;
        EXPECT_EQ(bitmap.getPixel(c.lastColumn, 3)[1], 255) << c.what;
    }
}

TEST(LinearBitmap, FourChannelLayersDrawTheirOwnColours)
{
    LayerFixture f(3, 1, 4);
    // The pixels are one opaque, one at alpha 128 and one fully transparent, given in raster byte
    // order; the ramp colour must not replace them.
    uint8_t const pixels[3][4] = {{10, 20, 30, 255}, {40, 50, 60, 128}, {1, 2, 3, 0}};
    for (int i = 0; i < 3; ++i)
        std::memcpy(f.at(i, 0), pixels[i], 4);
    f.compile();
    CColor const anyRamp = rampColor(255, 0, 255);
    CLinearBitmap bitmap;
    bitmap.resize(3, 1);
    fillBytes(bitmap, 0);
    bitmap.drawImageLayer(&f.layer, 0, 0, {0, 0, 3, 1}, &anyRamp, 1.0, false);
    // The colour bytes land reversed (30, 20, 10). Alpha 128 mixes over black as value * 128 >> 8,
    // and the alpha-0 pixel stays black.
    std::vector<uint8_t> const expected = {30, 20, 10, 0, 60 * 128 >> 8, 50 * 128 >> 8, 40 * 128 >> 8, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytesOf(bitmap), expected);

    // The colour still weights the drawing.
    CColor const half = rampColor(255, 0, 255, 0.5);
    fillBytes(bitmap, 0);
    bitmap.drawImageLayer(&f.layer, 0, 0, {0, 0, 3, 1}, &half, 1.0, false);
    // Colour opacity 0.5 gives weight 16384, so the opaque pixel mixes over black as 30 * 16384 >>
    // 15 = 15.
    EXPECT_EQ(bitmap.getPixel(0, 0)[0], 30 * 16384 >> 15);
}

TEST(LinearBitmap, CopiesAndMerges)
{
    CLinearBitmap a, b, small;
    a.resize(5, 3);
    b.resize(5, 3);
    small.resize(4, 3);
    fillBytes(a, 0);
    fillBytes(b, 255);
    fillBytes(small, 255);

    a.mergeFrom(small, 0.5); // sizes differ: nothing
    EXPECT_EQ(bytesOf(a), std::vector<uint8_t>(60, 0));
    a.mergeFrom(b, 0.5); // w = 32768: 0 over 255 gives 128, byte 3 too
    EXPECT_EQ(bytesOf(a), std::vector<uint8_t>(60, 128));
    fillBytes(a, 0);
    // The area covers pixels (1,1) and (2,1) only; the next pixel in that row and the row above
    // stay 0.
    a.mergeFromArea(b, 0.5, {1, 1, 2, 1});
    EXPECT_EQ(a.getPixel(1, 1)[3], 128);
    EXPECT_EQ(a.getPixel(3, 1)[0], 0);
    EXPECT_EQ(a.getPixel(1, 0)[0], 0);
    a.mergeFrom(b, 1.0); // a plain copy
    EXPECT_EQ(bytesOf(a), bytesOf(b));

    fillBytes(a, 7);
    // The area spans columns 2 to 4 of rows 1 and 2, and pixels left of it or above it keep the
    // fill of 7.
    a.copyFromArea(b, {2, 1, 3, 2});
    EXPECT_EQ(a.getPixel(2, 1)[0], 255);
    EXPECT_EQ(a.getPixel(4, 2)[3], 255);
    EXPECT_EQ(a.getPixel(1, 1)[0], 7);
    EXPECT_EQ(a.getPixel(2, 0)[0], 7);

    a.copyFrom(small); // resizes first
    EXPECT_EQ(a.getWidth(), 4);
    EXPECT_EQ(bytesOf(a), bytesOf(small));
    CLinearBitmap empty;
    // Copying an empty bitmap releases the pixels and leaves width 0.
    a.copyFrom(empty);
    EXPECT_EQ(a.getPixels(), nullptr);
    EXPECT_EQ(a.getWidth(), 0);
}

TEST(LinearBitmap, FadeOutAndResize)
{
    CLinearBitmap bitmap;
    bitmap.resize(7, 3);
    // Each pair is a byte before and after fadeOut, following the same steps as referenceFade. The
    // values cycle over all 28 bytes of each 7-pixel row, fourth bytes included, so fadeOut must
    // change every byte.
    std::vector<std::pair<int, int>> const steps = {{255, 251}, {151, 147}, {150, 80}, {81, 11}, {80, 80}, {0, 0}};
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 28; ++i)
            bitmap.getPixel(0, y)[i] = static_cast<uint8_t>(steps[(y * 28 + i) % steps.size()].first);
    bitmap.fadeOut();
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 28; ++i)
            ASSERT_EQ(bitmap.getPixel(0, y)[i], steps[(y * 28 + i) % steps.size()].second) << y << " " << i;

    uint8_t* pixels = bitmap.getPixels();
    // resize returns 0 on success.
    EXPECT_EQ(bitmap.resize(7, 3), 0);
    EXPECT_EQ(bitmap.getPixels(), pixels); // the same size keeps the pixels
    // A new size starts transparent black, whatever the heap held before
    // (the freed pixels of the same size are the likeliest block to come back).
    EXPECT_EQ(bitmap.resize(9, 4), 0);
    // This fills all 36 pixels (144 bytes), so a block handed back unchanged would show 0xAB in
    // the check below.
    std::memset(bitmap.getPixels(), 0xAB, 36 * 4);
    EXPECT_EQ(bitmap.resize(0, 0), 0);
    EXPECT_EQ(bitmap.resize(9, 4), 0);
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 36; ++i)
            ASSERT_EQ(bitmap.getPixel(0, y)[i], 0) << y << " " << i;
    EXPECT_EQ(bitmap.resize(7, 3), 0);
    pixels = bitmap.getPixels();
    EXPECT_EQ(bitmap.resize(7, 3), 0);
    EXPECT_EQ(bitmap.getPixels(), pixels); // the same size keeps the pixels
    // A zero width empties the bitmap whatever the height: there are no pixels, and width, height
    // and row size are all 0.
    EXPECT_EQ(bitmap.resize(0, 5), 0);
    EXPECT_EQ(bitmap.getPixels(), nullptr);
    EXPECT_EQ(bitmap.getWidth() + bitmap.getHeight() + bitmap.getBytesPerRow(), 0);
    // fadeOut and drawing on an empty bitmap must do nothing.
    bitmap.fadeOut();
    CColor const white = flatColor(255, 255, 255);
    bitmap.drawFilledRect({0, 0, 5, 5}, &white, 255, 1.0); // nothing to draw into
}

// Sizes from documents: an extent past the bound is an error that leaves the
// bitmap as it was, for the plain and the platform bitmap alike (a terabyte
// request used to abort the process, INT32_MAX x 2 to overflow the row size).
TEST(LinearBitmap, OversizedExtentsAreRefusedAndChangeNothing)
{
    struct Case {
        int width, height;
        char const* size;
    };
    Case const cases[] = {{1 << 20, 1 << 20, "1048576 x 1048576"},
                          {INT32_MAX, 2, "2147483647 x 2"},
                          {CLinearBitmap::MaxExtent + 1, 1, "4097 x 1"},
                          {1, CLinearBitmap::MaxExtent + 1, "1 x 4097"}};
    CLinearBitmap plain;
    CLinearBitmapDC platform;
    // Both the plain bitmap and CLinearBitmapDC are driven through a CLinearBitmap pointer, so the
    // same checks run on each.
    for (CLinearBitmap* bitmap : {&plain, static_cast<CLinearBitmap*>(&platform)}) {
        // A valid 7 x 3 bitmap comes first, so a refused resize can be seen to keep both its
        // pixels and its size.
        ASSERT_EQ(bitmap->resize(7, 3), 0);
        uint8_t* const pixels = bitmap->getPixels();
        for (Case const& c : cases) {
            SCOPED_TRACE(c.size);
            long const code = bitmap->resize(c.width, c.height);
            ASSERT_NE(code, 0);
            CString text;
            // isError fills text with the message for the code, and the check looks for the size
            // written as in the case.
            EXPECT_TRUE(isError(code, text, false));
            std::string const message = reinterpret_cast<char const*>(text.getData8());
            EXPECT_NE(message.find(std::string("A bitmap of ") + c.size + " pixels is larger than 4096 pixels a side."),
                      std::string::npos)
                << message;
            EXPECT_EQ(bitmap->getPixels(), pixels);
            EXPECT_EQ(bitmap->getWidth(), 7);
            EXPECT_EQ(bitmap->getHeight(), 3);
        }
        // The bound itself is a size like any other.
        ASSERT_EQ(bitmap->resize(CLinearBitmap::MaxExtent, 2), 0);
        EXPECT_EQ(bitmap->getWidth(), CLinearBitmap::MaxExtent);
    }
}

TEST(LinearBitmap, InvertedRect)
{
    CLinearBitmap bitmap;
    bitmap.resize(4, 2);
    fillBytes(bitmap, 0x0F);
    // Each expected byte is 0x0F XOR one mask: byte 0 with 0xFF, byte 1 with 0x01, byte 2 with
    // 0x10 and byte 3 with 0x80. Only pixels (1,1) and (2,1) change.
    bitmap.drawInvertedRect({1, 1, 2, 1}, 0x80, 0xFF, 0x01, 0x10, 0.0);
    EXPECT_EQ(std::vector<uint8_t>(bitmap.getPixel(1, 1), bitmap.getPixel(1, 1) + 4),
              (std::vector<uint8_t>{0xF0, 0x0E, 0x1F, 0x8F}));
    EXPECT_EQ(bitmap.getPixel(0, 1)[0], 0x0F);
    EXPECT_EQ(bitmap.getPixel(1, 0)[0], 0x0F);
    EXPECT_EQ(bitmap.getPixel(3, 1)[0], 0x0F);
}

} // namespace

namespace {

// Rectangles and clips that reach past the bitmap, and points that are not
// numbers or lie far away, draw what falls inside and nothing else.
TEST(LinearBitmap, WildArgumentsStayInside)
{
    CLinearBitmap bitmap;
    bitmap.resize(8, 6);
    fillBytes(bitmap, 0);
    CColor const white = flatColor(255, 255, 255);
    // The rectangle from (-4, 4) is cut to columns 0 to 7 of rows 4 and 5, and row 3 stays 0.
    bitmap.drawFilledRect({-4, 4, 100, 100}, &white, 255, 1.0);
    EXPECT_EQ(bitmap.getPixel(0, 4)[0], 255);
    EXPECT_EQ(bitmap.getPixel(7, 5)[0], 255);
    EXPECT_EQ(bitmap.getPixel(7, 3)[0], 0);
    // The rectangle is cut to columns 6 and 7 of row 0, and mask 1 flips the first byte of (7, 0)
    // from 0 to 1.
    bitmap.drawInvertedRect({6, -3, 9, 4}, 0, 1, 1, 1, 0.0);
    EXPECT_EQ(bitmap.getPixel(7, 0)[0], 1);

    CRectangleInt const beyond{-50, -50, 500, 500};
    // Only the last point is finite and inside. Segments to the others must not reach outside the
    // bitmap, and the point (4.5, 2.5) must still turn pixel (4, 2) white.
    CPoint const wild[] = {{NAN, 2}, {3, INFINITY}, {1e300, -1e300}, {-1e18, 2.5}, {4.5, 2.5}};
    bitmap.drawPolyLineFast(wild, 5, 0, 0, beyond, &white, 255, 1.0);
    EXPECT_EQ(bitmap.getPixel(4, 2)[0], 255);
    bitmap.drawPolyLineFastPerPixel(wild + 2, 3, 0, 0, beyond, &white, 255, 1.0);
    bitmap.drawPolyLineFilled(wild, 5, 0, 0, beyond, &white, 255, 0.5);
    bitmap.drawLineFast(-1, 0, 3, 3, static_cast<unsigned char>(9), 9, 9);
    // A null layer and a null colour must be ignored without changing the bitmap's size.
    bitmap.drawImageLayer(nullptr, 0, 0, beyond, &white, 1.0, false);
    bitmap.drawFilledRect({0, 0, 8, 6}, nullptr, 255, 1.0);
    EXPECT_EQ(bitmap.getWidth(), 8);
}

} // namespace
