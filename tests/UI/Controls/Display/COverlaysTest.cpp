/*
 * Tests two overlay views. CGlobalTexture places its image by the window rather than by its own
 * panel. CGradient builds its own raster, ImageWidth pixels wide, whose alpha rises from the top
 * row to a peak row and falls again. placeAt feeds a view a layout update at a chosen rectangle
 * without a real layout. raster and rowOf fill and read a raster through CGradient::fillRaster
 * directly, which lets the row values be checked apart from any drawing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Other/Graphics/CImageLayer.h"
#include "UI/Controls/ControlsTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class OverlayViews : public ControlsFixture {
protected:
    // Reports the area the layout would give a panel at `total`.
    static void placeAt(CView* v, CRectangle const& total)
    {
        // Total and clip are the same rectangle, as a layout with nothing clipped would report.
        v->viewArea->totalRect = total;
        v->viewArea->clipRect = total;
        ASSERT_EQ(v->handleViewAreaUpdate(total, total), 0);
    }
    // Row y of the gradient's image: red, green, blue, alpha of its first pixel.
    static std::vector<int> rowOf(std::vector<uint8_t> const& raster, int y)
    {
        // Each row is ImageWidth pixels of four bytes.
        uint8_t const* p = &raster[size_t(y) * CGradient::ImageWidth * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    static std::vector<uint8_t> raster(int h, bool isRgb, uint32_t top, uint32_t middle, uint32_t bottom)
    {
        // Prefilled with 7 so that any byte fillRaster leaves unwritten shows up in the checks.
        std::vector<uint8_t> r(size_t(h) * CGradient::ImageWidth * 4, 7);
        CGradient::fillRaster(r.data(), h, isRgb, top, middle, bottom);
        return r;
    }
};

TEST_F(OverlayViews, LightSitsInWindowCoordinatesShiftedByAQuarterOfThePanel)
{
    CImageSet light;
    // A 400 x 300 image, so half of it is 200 x 150.
    putSolidImage(light, 0, 400, 300);
    struct Row {
        char const* x;
        char const* y;
        CRectangle panel;
        int px, py;
    };
    int n = 0;
    // The numbers fit an 800 x 500 window: 0.3 * 800 - 200 + 200 / 4 = 90 and 0.2 * 500 - 150 +
    // 100 / 4 = -25. Without a position the image is centred on the window's origin, -200 and
    // -150, and then shifted by a quarter of the panel's offset. For the panel at -2.5, 2.5 the
    // shifts of -0.625 and 0.625 end at 39 and -49.
    for (Row const& row : std::vector<Row>{{"0.3", "0.2", {0, 0, 800, 500}, 40, -50},
                                           {"0.3", "0.2", {200, 100, 300, 200}, 90, -25},
                                           {"0.3", "0.2", {-2.5, 2.5, 300, 200}, 39, -49},
                                           {nullptr, nullptr, {0, 0, 800, 500}, -200, -150},
                                           {nullptr, nullptr, {200, 100, 300, 200}, -150, -125}}) {
        SCOPED_TRACE(std::to_string(row.panel.x) + (row.x ? " with pos" : " without pos"));
        Attrs attrs{{"crop", "0"}, {"width", "100%"}, {"height", "100%"}};
        if (row.x) {
            attrs.emplace_back("pos-x", row.x);
            attrs.emplace_back("pos-y", row.y);
        }
        std::string const name = "light" + std::to_string(++n);
        auto* t = control<CGlobalTexture>(CGlobalTexture::Tag, name.c_str(), attrs);
        t->imageSet = &light;
        placeAt(t, row.panel);
        EXPECT_EQ(t->imagePos.x, row.px);
        EXPECT_EQ(t->imagePos.y, row.py);
        // Read once: a later "pos-x" moves nothing.
        ASSERT_EQ(t->setAttribute("pos-x", "0.9", true), 0);
        placeAt(t, row.panel);
        EXPECT_EQ(t->imagePos.x, row.px);
        t->imageSet = nullptr;
        placeAt(t, row.panel); // no image: nothing to place, nothing drawn
        EXPECT_TRUE(t->prepareDraw());
    }
}

TEST_F(OverlayViews, GradientRowsRiseToTheMiddleAndFall)
{
    struct Row {
        double height;
        std::vector<int> alphas;
    };
    // The peak row is 3 of 6, 4 of 7 and 2 of 3. The rows before it step by 255 divided by the
    // peak, truncated, as in 255 * 1 / 4 = 63 for height 7. The rows after it mirror that.
    for (Row const& row : std::vector<Row>{
             {6, {0, 85, 170, 255, 170, 85}}, {2.4, {0, 127, 255}}, {7, {0, 63, 127, 191, 255, 191, 127}}}) {
        SCOPED_TRACE(row.height);
        int const h = CGradient::imageHeightFor(row.height);
        ASSERT_EQ(h, int(row.alphas.size()));
        auto const r = raster(h, false, 0, 0, 0);
        for (int y = 0; y < h; ++y) {
            EXPECT_EQ(rowOf(r, y), (std::vector<int>{255, 255, 255, row.alphas[size_t(y)]})) << "row " << y;
            // The row is 128 bytes, 32 pixels of four; byte 31 * 4 + 3 is the last pixel's alpha,
            // which must match the first's.
            EXPECT_EQ(r[size_t(y) * 128 + 31 * 4 + 3], row.alphas[size_t(y)]) << "the row's last pixel";
        }
    }
    // Heights are kept between 3 and 1024, and a fractional 100.5 goes up to 101.
    EXPECT_EQ(CGradient::imageHeightFor(5000), 1024);
    EXPECT_EQ(CGradient::imageHeightFor(-4), 3);
    EXPECT_EQ(CGradient::imageHeightFor(100.5), 101);
}

TEST_F(OverlayViews, GradientRgbModeBlendsEachByteTowardsTheMiddleColour)
{
    // Transparent black at the edges, opaque white in the middle.
    auto const r = raster(6, true, 0x00000000u, 0xFFFFFFFFu, 0x00000000u);
    EXPECT_EQ(rowOf(r, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(rowOf(r, 1), (std::vector<int>{85, 85, 85, 85}));
    EXPECT_EQ(rowOf(r, 2), (std::vector<int>{170, 170, 170, 170}));
    EXPECT_EQ(rowOf(r, 3), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(rowOf(r, 5), (std::vector<int>{85, 85, 85, 85}));
    // Bytes in the bitmaps' order (red low), each truncated on its own:
    // 0x10 * 170 / 255 + 0xF0 * 85 / 255 = 10 + 80.
    auto const mixed = raster(6, true, 0x20304010u, 0x80C020F0u, 0x00000000u);
    // Green works the same way: 0x40 * 170 / 255 + 0x20 * 85 / 255 = 42 + 10 = 52.
    EXPECT_EQ(rowOf(mixed, 1), (std::vector<int>{90, 52, 96, 63}));
}

TEST_F(OverlayViews, GradientImageFollowsTheHeightInStepsOfTwo)
{
    auto* g = control<CGradient>(CGradient::Tag, "gradient",
                                 {{"width", "40"},
                                  {"height", "100"},
                                  {"is-tiling-x", "true"},
                                  {"crop", "0"},
                                  {"image-set", "shared::pal.Blue"}});
    ASSERT_NE(g->gradientImageSet, nullptr);
    // The gradient keeps its own image set, whatever the "image-set" attribute names.
    EXPECT_EQ(g->imageSet, g->gradientImageSet); // "image-set" is ignored
    layout();
    ASSERT_NE(g->gradientLayer, nullptr);
    struct Step {
        char const* height;
        int image;
    };
    // The image is rebuilt only when the height moves by 2 or more from lastHeight. So 101 after
    // 100 and 101 after 102 keep the old image, while 99 after 102 and the clamped 1024 and 3
    // rebuild it.
    for (Step const& step : std::vector<Step>{
             {"100", 100}, {"101", 100}, {"102", 102}, {"101", 102}, {"99", 99}, {"5000", 1024}, {"1", 3}}) {
        SCOPED_TRACE(step.height);
        ASSERT_EQ(g->setAttribute("height", step.height, true), 0);
        layout();
        EXPECT_EQ(g->lastHeight, step.image);
        EXPECT_EQ(g->gradientLayer->current.imageHeight, step.image);
        EXPECT_EQ(g->gradientLayer->current.imageWidth, CGradient::ImageWidth);
    }
    // Clearing the attribute later does not take the gradient's own set away either.
    ASSERT_EQ(g->setAttribute("image-set", "", true), 0);
    EXPECT_EQ(g->imageSet, g->gradientImageSet);
}

TEST_F(OverlayViews, PlainGradientDrawsTheViewColourWithTheRowAlpha)
{
    auto* g = control<CGradient>(CGradient::Tag, "gradient",
                                 {{"width", "40"}, {"height", "6"}, {"is-tiling-x", "true"}, {"crop", "0"}});
    layout();
    auto const s = drawn(g, 1);
    EXPECT_EQ(red(*s, 0, 0), 0);
    // Row 3 is the peak of height 6, where alpha is 255.
    EXPECT_EQ(red(*s, 0, 3), 40);  // "Panel" at full alpha in the middle
    EXPECT_EQ(red(*s, 39, 3), 40); // repeated past 32 pixels
    EXPECT_GT(red(*s, 0, 2), 0);
    EXPECT_LT(red(*s, 0, 2), 40);
    // Row 6 lies below the 6-pixel view, so nothing is drawn there.
    EXPECT_EQ(red(*s, 0, 6), 0);
}

TEST_F(OverlayViews, GradientWithoutInitDeletesNothingButItself)
{
    // create alone runs no init, so no image set is made and delete has only the object itself to
    // free.
    CObject* bare = CGradient::create();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(static_cast<CGradient*>(bare)->gradientImageSet, nullptr);
    delete bare;
}

} // namespace
