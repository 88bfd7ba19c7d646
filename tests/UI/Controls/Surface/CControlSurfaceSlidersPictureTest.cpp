// The settings window's three precision sliders as the product lays them
// out (one horizontal one-point layer each, slider mode, an update timer of
// 15 per second), with their hairlines and rulers, drawn headless on the
// manual clock with the product's graphic data. With ZIQ_SLIDERS_PNG set,
// the window is written there as a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "UI/Controls/Surface/ControlSurfaceRenderTestSupport.h"
#include "UI/PngTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

constexpr int CSSlidersWidth = 420;
constexpr int CSSlidersHeight = 150;

class ControlSurfaceSlidersPicture : public ControlSurfaceRenderFixture {};

} // namespace

TEST_F(ControlSurfaceSlidersPicture, TheThreeSettingsSlidersBesideTheirHairlines)
{
    std::vector<CControlSurface*> sliders;
    double const values[] = {0.5, 0.5, 0.8}; // wheel, shift key, drag precision
    Recipe recipe;
    recipe.root = {{"palette", "Default"}, {"rgb", "1842204"}};
    recipe.fill = [&](CView* root) {
        swatchIn(root);
        for (int i = 0; i < 3; ++i) {
            CControlSurface* cs = surfaceIn(root, ("slider" + std::to_string(i)).c_str(), 30, 20 + 42 * i, 360, 26,
                                            {{"is-slider-mode", "true"},
                                             {"update-fps", "15"},
                                             {"ui-style-shadow-hidden", "false"},
                                             {"max-point-number-shown", "0"}});
            layerIn(cs, {{"name", "group"},
                         {"point-count", "1"},
                         {"is-balanced", "true"},
                         {"is-fixed-y", "true"},
                         {"is-vertical", "false"},
                         {"kind", "point"},
                         {"color", "0"},
                         {"is-editable", "true"}});
            cs->layers[0].getPoint(0)->x = values[i];
            sliders.push_back(cs);
        }
    };
    CPaintView* root = makeWindow("settings", CSSlidersWidth, CSSlidersHeight, recipe);
    settleLayout(root);
    runLoopFor(0.2); // the update timers tick to nobody
    for (CControlSurface* cs : sliders) {
        EXPECT_EQ(cs->updateControlSurface(), 0);
        cs->redrawAll();
    }
    settleLayout(root);
    auto const pixels = renderedPixels(rendererOf(root), CSSlidersWidth, CSSlidersHeight);

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CControlSurface* cs = sliders[size_t(i)];
        // Inset by half the handle: 7 design pixels each side.
        EXPECT_EQ(cs->surfaceArea.x, 7.0);
        EXPECT_EQ(cs->surfaceArea.width, 346.0);
        ASSERT_EQ(cs->sliderCount, 1);
        ASSERT_EQ(cs->hairlineViews.getItemCount(), 1);
        EXPECT_NE(cs->hairlineViews[0].get(), nullptr);
        ASSERT_EQ(cs->rulers.getItemCount(), 2);
        for (int r = 0; r < 2; ++r) {
            CRuler* ruler = cs->rulers[r].get();
            ASSERT_NE(ruler, nullptr);
            EXPECT_TRUE(ruler->isCoordRangeExternal);
        }
        EXPECT_NE(cs->updateTimer.get(), nullptr);
        // The handle is drawn at its point: not the window's colour.
        CPointInt const at = cs->drawPoints[0].pixelPosition;
        EXPECT_EQ(at.x, int(30 + 7 + 345 * values[i] + 0.5));
        EXPECT_NE(pixels[size_t(at.y) * CSSlidersWidth + at.x], pixels[0]);
        // The bar lies left and right of it on the same row.
        EXPECT_NE(pixels[size_t(at.y) * CSSlidersWidth + 45], pixels[0]);
        EXPECT_NE(pixels[size_t(at.y) * CSSlidersWidth + 380], pixels[0]);
    }

    if (char const* png = std::getenv("ZIQ_SLIDERS_PNG")) {
        CLinearBitmap copy;
        ASSERT_EQ(copy.resize(CSSlidersWidth, CSSlidersHeight), 0);
        for (int y = 0; y < CSSlidersHeight; ++y)
            for (int x = 0; x < CSSlidersWidth; ++x) {
                int const p = pixels[size_t(y) * CSSlidersWidth + x];
                uint8_t* q = copy.getPixel(x, y);
                q[0] = uint8_t(p >> 16);
                q[1] = uint8_t(p >> 8);
                q[2] = uint8_t(p);
            }
        EXPECT_TRUE(writePng(png, copy));
    }
}
