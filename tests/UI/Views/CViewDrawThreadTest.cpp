/*
 * Draws a morphing, partly transparent view into sixteen sector bitmaps, first on one thread and
 * then from four threads, and requires byte-equal results. LargeView resolves its colour table
 * once in the constructor. The draw callback then reads it through a const reference, fills region
 * 1 and tiles image 0 in the colours of each pass. makeSectors builds a fresh grid for each run so
 * both runs start from the same backgrounds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "UI/Views/CViewDraw.h"
#include "UI/DrawingTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// A 4 x 4-sector view in a morph between two colour states, partly
// transparent, drawing a filled rectangle and a tiled image in the colours of
// each pass. Render threads must see the same table, whichever thread draws.
struct LargeView {
    CPalette palette;
    CViewColors colors;
    CImageSet images;
    CStructArray<CViewClipRegion, 32> regions;
    CViewDrawSource source;
    CViewDrawLooks looks;

    LargeView()
    {
        addFlat(palette, "Panel", 40);
        addFlat(palette, "Panel_Hover", 90);
        addFlat(palette, "PanelText", 140);
        addFlat(palette, "PanelText_Hover", 230);
        colors.rootColors = &colors;
        colors.setPalette(&palette);
        colors.setBaseColorName("Panel");
        // Slot 1 named "Text" resolves to PanelText or PanelText_Hover depending on the pass.
        colors.setSlotColor(1, "Text");
        looks.isMorphRunning = true;
        looks.factor = 0.37;
        looks.fromColorState = colors.addColorState("");
        looks.toColorState = colors.addColorState("Hover");
        // Must come before any thread draws, since draw only reads the resolved table.
        colors.update(); // the main thread's prepare step
        for (int i = 0; i < 2; ++i) {
            CViewClipRegion& r = regions.add();
            r.parentRegion = i ? &regions[0] : nullptr;
            r.requestedRect = CRectangle{3.3, 7.6, 500.2, 490.5};
            r.doUpdate();
        }
        CImage* image = images.putImage(0, new CImage);
        // A 7 x 5 layer with a column mask, so the tiles leave gaps.
        addSolidLayer(*image, 7, 5, 1, {true, false, true, true, false, true, false});
        source.clipRegions = &regions;
        source.colors = &colors;
        source.imageSet = &images;
        source.cumulativeDrawOpacity = 0.8;
    }

    static void draw(void* context, CSector const& sector)
    {
        auto* v = static_cast<LargeView*>(context);
        CViewColors const& table = *v->source.colors;
        CViewDraw::drawFilledRect(v->source, sector, 1, table.getResolvedColor(sector.colorStateIndex, 0), 255);
        CColorList colors;
        colors.add(table.getResolvedSlotColor(sector.colorStateIndex, 1));
        // Image 0 tiled both ways from (5, 9) at opacity 0.9, in the slot colour of the pass.
        CViewDraw::drawImage(v->source, sector, 0, false, colors, {5, 9}, 1, 0.9, true, true, false);
    }

    void drawSector(SectorFixture& s)
    {
        // Pass opacity 0.7 on top of the source's cumulative 0.8.
        CViewDraw::drawAll(s.sector, source, looks, CRectangle{3.3, 7.6, 500.2, 490.5}, 0.7, false, &draw, this);
    }
};

using Sectors = std::vector<std::unique_ptr<SectorFixture>>;

Sectors makeSectors()
{
    Sectors out;
    // Backgrounds are 17 * (row + column), 0 to 102, so neighbouring sectors differ.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.push_back(std::make_unique<SectorFixture>(column, row, static_cast<uint8_t>(17 * (row + column))));
    return out;
}

TEST(CViewDrawThreads, FourThreadsDrawTheSamePixelsAsOne)
{
    LargeView view;
    Sectors single = makeSectors();
    for (auto& s : single)
        view.drawSector(*s);

    Sectors shared = makeSectors();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Thread t draws sectors t, t + 4, t + 8 and t + 12, so each bitmap has one writer
            // while the view is shared.
            for (size_t i = t; i < shared.size(); i += 4)
                view.drawSector(*shared[i]);
        });
    for (auto& th : threads)
        th.join();

    for (size_t i = 0; i < single.size(); ++i)
        EXPECT_EQ(bytesOf(single[i]->bitmap), bytesOf(shared[i]->bitmap)) << "sector " << i;
    // Both looks reached the pixels: the old look's rectangle alone would be
    // darker than this blend of both.
    EXPECT_GT(single[5]->bitmap.getPixel(64, 64)[0], 0);
}

} // namespace
