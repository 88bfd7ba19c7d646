/*
 * Checks that drawing one view from four threads at once gives the same pixels as drawing it from
 * one thread. The fixture writes a palette file named Blue and loads it into a palette object. The
 * test view fills its box and draws a two-layer image, with opacity set and a colour morph running
 * toward "Hover" so that the colour state is resolved per pass. It then draws sixteen sectors in
 * order, draws a fresh set of sixteen spread over four threads, and compares the two sector by
 * sector.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Core/FileTestSupport.h"
#include "Other/Graphics/GraphicsTestSupport.h"
#include "UI/DrawingTestSupport.h"
#include "UI/Resources/CPaletteObject.h"
#include "UI/ViewTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Fills its box with colour 0 and strokes a tiled image in its slot colours,
// both in the colour state of each pass.
class CPatternView : public CView {
public:
    // Class tag under which the fixture registers create with the object factory.
    static constexpr char const* Tag = "test:pattern-view";
    static CObject* create() { return new CPatternView; }
    void draw(CSector const& sector) const override
    {
        // Colour 0 is resolved for the sector's own colour state, so every pass of a morph can
        // draw with different colours.
        drawFilledRect(sector, totalClipRegionIndex, viewColors->getResolvedColor(sector.colorStateIndex, 0), 255);
        CColorList colors;
        getImageColors(sector, 0, false, colors);
        drawImage(sector, 0, false, colors, CPointInt{7, 3}, totalClipRegionIndex, 0.8, true, true, false);
    }
};

class ViewThreadDraw : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // Uses the base view's handlers, since the test view only changes draw.
        ensureClass(CPatternView::Tag, &CPatternView::create, &CView::registerHandlers);
        ensureClass(CPaletteObject::Tag, &CPaletteObject::create, &CPaletteObject::registerHandlers);
        CObject* pal = add(CObject::SharedObject.get(), "pal");
        std::string const path = dir.path("Blue.pal");
        // Written little-endian: a list of named flat colours that the palette object loads from
        // the "file" attribute.
        writeFile(path, LEBytes()
                            .u32(1)
                            .u32(4)
                            .str("Default")
                            .flatColor(1.0, 9, 9, 9)
                            .str("Panel")
                            .flatColor(1.0, 40, 50, 60)
                            .str("Panel_Hover")
                            .flatColor(1.0, 90, 20, 200)
                            .str("PanelText_Hover")
                            .flatColor(0.7, 250, 120, 5)
                            .u32(0)
                            .s);
        CObject* blue = build(pal, "Blue", CPaletteObject::Tag);
        EXPECT_EQ(blue->setAttribute("file", path.c_str(), true), 0);
    }
    TempDir dir;
};

TEST_F(ViewThreadDraw, FourRenderThreadsDrawWhatOneDraws)
{
    CView* root = windowRoot("win", {{"palette", "Blue"}, {"width", "600"}, {"height", "600"}});
    auto* v = static_cast<CPatternView*>(view(
        root, "pattern", {{"width", "500"}, {"height", "480"}, {"color-slots", ".|Text"}}, nullptr, CPatternView::Tag));
    // Runs the layout and any other work that was put off, so the view has its size before sectors
    // are drawn.
    ASSERT_EQ(root->updateDelayedOperations(), 0);
    CImageSet images;
    CImage* image = images.putImage(0, new CImage);
    // Two 9x6 layers with different masks, so each slot colour covers its own set of cells.
    addSolidLayer(*image, 9, 6, 0, {true, true, false, true, false, false, true, true, false});
    addSolidLayer(*image, 9, 6, 1, {false, true, true, false, false, true, false, true, true});
    v->imageSet = &images;
    ASSERT_EQ(v->setAttribute("opacity", "0.6", true), 0);
    v->isMorphTransitionRunning = true;
    v->morphTransition.factor = 0.42;
    v->morphTransition.toState.colorState = "Hover";
    // Setup that only the main thread may do for the frame, done once before any sector is drawn.
    ASSERT_TRUE(v->getIsPrepareDraw(1)); // the main thread's part of the frame

    auto makeSectors = [] {
        std::vector<std::unique_ptr<SectorFixture>> out;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                out.push_back(
                    std::make_unique<SectorFixture>(column, row, static_cast<uint8_t>(30 + row * 4 + column)));
        return out;
    };
    auto single = makeSectors();
    for (auto& s : single)
        v->drawAll(s->sector);
    auto shared = makeSectors();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Thread t draws sectors t, t+4, t+8 and t+12, so all four threads draw at the same
            // time and no sector is drawn twice.
            for (size_t i = t; i < shared.size(); i += 4)
                v->drawAll(shared[i]->sector);
        });
    for (auto& th : threads)
        th.join();
    for (size_t i = 0; i < single.size(); ++i)
        EXPECT_EQ(bytesOf(single[i]->bitmap), bytesOf(shared[i]->bitmap)) << "sector " << i;
    // Sector 0 no longer holds only its starting fill of 30, so the matching bitmaps are not just
    // blank ones.
    EXPECT_NE(bytesOf(single[0]->bitmap), std::vector<uint8_t>(128 * 128 * 4, 30)); // something was drawn
}

} // namespace
