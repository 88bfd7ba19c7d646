/*
 * Checks the static CViewDraw helpers without a view object. DrawFixture wires a palette, a colour
 * table, an image set and clip regions into one CViewDrawSource. Each test draws into a
 * SectorFixture bitmap and reads back the red channel, and reported errors are counted in the
 * fixture's recording console. drawAll is checked for its clip and opacity thresholds and for the
 * morph cross-fade. The image helpers are checked for range lookup, prepared colour lists, tiling
 * and alignment, and the fill helpers for the disabled look, emptied regions and draw opacity.
 */
#include <gtest/gtest.h>

#include "UI/Views/CViewDraw.h"
#include "UI/DrawingTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// A view as the helpers see it: two built-in clip regions over a rectangle,
// a colour table with the states "" and "Hover" on a palette, an image set.
struct DrawFixture {
    // Receives the console lines that countLines searches for reported errors.
    test::RecordingConsole log;
    CPalette palette;
    CViewColors colors;
    CImageSet images;
    CStructArray<CViewClipRegion, 32> regions;
    CViewDrawSource source;
    // source.fullName points here, so reported errors end with "// ui.win.view".
    CString const name{"ui.win.view"};
    // Index returned by addColorState; state 0 is the base state, so the morphs below run from 0
    // to this index.
    int hoverState = 0;
    // Counts fillDraw calls, which shows how many look passes drawAll made.
    int draws = 0;

    explicit DrawFixture(CRectangle rect = {0, 0, 512, 512})
    {
        // Flat colours whose red channel is what the tests read back; "Panel_Hover" is what the
        // base name "Panel" resolves to in the hover state.
        addFlat(palette, "Panel", 50);
        addFlat(palette, "Panel_Hover", 150);
        addFlat(palette, "PanelText", 60);
        addFlat(palette, "Disabled", 200);
        addFlat(palette, "DisabledText", 210);
        colors.rootColors = &colors;
        colors.setPalette(&palette);
        colors.setBaseColorName("Panel");
        hoverState = colors.addColorState("Hover");
        // Resolves the table once palette, base name and states are all set; getResolvedColor only
        // reads what this step stored.
        colors.update();
        // Region 0 has no parent and region 1 is its child over the same rectangle; region 1 is
        // the one the fill helpers draw into.
        for (int i = 0; i < 2; ++i) {
            CViewClipRegion& r = regions.add();
            r.parentRegion = i ? &regions[0] : nullptr;
            r.requestedRect = rect;
            r.doUpdate();
        }
        source.clipRegions = &regions;
        source.colors = &colors;
        source.imageSet = &images;
        source.fullName = &name;
    }
    // Appends a child of region 0 and returns its index, so the first call returns 2 after the two
    // built-in regions.
    int addRegion(CRectangle rect)
    {
        CViewClipRegion& r = regions.add();
        r.parentRegion = &regions[0];
        r.requestedRect = rect;
        r.doUpdate();
        return regions.getItemCount() - 1;
    }
    // The control's draw: fills region 1 with colour 0 of the pass's state.
    static void fillDraw(void* context, CSector const& sector)
    {
        auto* f = static_cast<DrawFixture*>(context);
        ++f->draws;
        // Region 1, colour slot 0 of the pass's colour state, full alpha; during a morph drawAll
        // calls this once for each look, each time with a different colorStateIndex.
        CViewDraw::drawFilledRect(f->source, sector, 1, f->colors.getResolvedColor(sector.colorStateIndex, 0), 255);
    }
    void drawAll(SectorFixture& s, CViewDrawLooks const& looks, double opacity, CRectangle clip = {0, 0, 512, 512})
    {
        // Passes the fixture as context so the static fillDraw can reach its draw counter and
        // colour table.
        CViewDraw::drawAll(s.sector, source, looks, clip, opacity, false, &fillDraw, this);
    }
};

int red(CLinearBitmap const& b, int x = 5, int y = 5)
{
    return b.getPixel(x, y)[0];
}

TEST(CViewDraw, DrawAllThresholds)
{
    // Each case starts on a background of red 20 with base colour red 50. A clip 0.1 px wide or
    // high, or an opacity below 0.001, skips the draw. 0.999 counts as opaque and draws straight,
    // while 0.5 blends the look over the background to 35.
    struct Case {
        CRectangle clip;
        double opacity;
        int draws;
        int red;
    } const cases[] = {
        {{0, 0, 0.1, 512}, 1.0, 0, 20},                                      // 0.1 px wide: nothing
        {{0, 0, 512, 0.1}, 1.0, 0, 20},   {{0, 0, 512, 512}, 0.0009, 0, 20}, // below 0.001: nothing
        {{0, 0, 512, 512}, 0.999, 1, 50},                                    // opaque: drawn straight
        {{0, 0, 512, 512}, 0.5, 1, 35},                                      // blended: 20 + (50 - 20) / 2
    };
    for (auto const& c : cases) {
        DrawFixture f;
        SectorFixture s(0, 0, 20);
        f.drawAll(s, CViewDrawLooks{}, c.opacity, c.clip);
        EXPECT_EQ(f.draws, c.draws) << c.opacity;
        EXPECT_EQ(red(s.bitmap), c.red) << c.opacity;
        // drawAll leaves the sector pointing at the fixture bitmap afterwards, the blended pass
        // included.
        EXPECT_EQ(s.sector.target, &s.bitmap);
    }
}

TEST(CViewDraw, MorphCrossFadesTheLooks)
{
    auto blend = [](int d, int c, double w) {
        // blend16 takes the weight as a fraction of 65536, so 0.5 becomes 32768.
        return CLinearBitmap::blend16(d, c, static_cast<uint32_t>(std::round(w * 65536)));
    };
    // A factor of 0.005 or 0.995 leaves one look with a weight under 0.01, so only one pass draws;
    // 0.5 draws both.
    struct Case {
        double factor;
        double opacity;
        int draws;
    } const cases[] = {{0.005, 1.0, 1}, {0.5, 1.0, 2}, {0.995, 1.0, 1}, {0.5, 0.5, 2}};
    for (auto const& c : cases) {
        DrawFixture f;
        SectorFixture s(0, 0, 20);
        CViewDrawLooks looks;
        looks.isMorphRunning = true;
        looks.factor = c.factor;
        // Old look in the base state (red 50), new look in the hover state (red 150).
        looks.fromColorState = 0;
        looks.toColorState = f.hoverState;
        f.drawAll(s, looks, c.opacity);
        EXPECT_EQ(f.draws, c.draws) << c.factor;
        // The old look is laid over the background 20 and the new look over that, each with its
        // weight; at factor 0.5 this gives 35 and then about 92.
        int v = 20;
        if (1.0 - c.factor > 0.01)
            v = blend(v, 50, 1.0 - c.factor);
        if (c.factor > 0.01)
            v = blend(v, 150, c.factor);
        // Opacity blends the finished cross-fade once against the untouched background 20, not
        // against v.
        if (c.opacity < 0.999)
            v = blend(20, v, c.opacity);
        EXPECT_EQ(red(s.bitmap), v) << c.factor << " " << c.opacity;
    }
}

TEST(CViewDraw, RangesPickImages)
{
    DrawFixture f;
    // Image i is 4 + i wide and 2 high, so the drawn width shows which index was picked.
    for (int i = 0; i < 16; ++i)
        putSolidImage(f.images, i, 4 + i, 2);
    f.images.setRange("Pushed", 11, 15);
    // With ranges on, index 2 counts from the range start 11, giving image 13.
    CImage* image = CViewDraw::getImageNoContext(f.source, 2, true, "Pushed");
    EXPECT_EQ(image, f.images.getImage(13));
    f.source.imageSetRange = "Pushed";
    // An empty range name falls back to source.imageSetRange; with ranges off the plain index is
    // used.
    EXPECT_EQ(CViewDraw::getImageNoContext(f.source, 2, true, ""), f.images.getImage(13));
    EXPECT_EQ(CViewDraw::getImageNoContext(f.source, 2, false, ""), f.images.getImage(2));
    // An unknown range uses the plain index and logs once.
    EXPECT_EQ(CViewDraw::getImageNoContext(f.source, 2, true, "Missing"), f.images.getImage(2));
    EXPECT_EQ(countLines(f.log, "Range not found <Missing>"), 1);
    // An index with no image gives null.
    EXPECT_EQ(CViewDraw::getImageNoContext(f.source, 40, false, ""), nullptr);

    // Drawing reads the pass's range from the sector: image 13 is 17 wide.
    SectorFixture s(0, 0, 0);
    s.sector.imageSetRange = "Pushed";
    CColorList colors;
    // prepareDrawImage fills the colour list that drawImage needs for this image, here one entry.
    CViewDraw::prepareDrawImage(f.source, 2, true, "Pushed", colors);
    ASSERT_EQ(colors.getItemCount(), 1);
    // Ranges are on but no range is passed, so drawImage takes "Pushed" from the sector and draws
    // image 13's 17 columns, 0 to 16.
    CViewDraw::drawImage(f.source, s.sector, 2, true, colors, {0, 0}, 1, 1.0, false, false, false);
    EXPECT_NE(red(s.bitmap, 16, 0), 0);
    EXPECT_EQ(red(s.bitmap, 17, 0), 0);
}

TEST(CViewDraw, PreparedColorsMismatchDrawsNothing)
{
    DrawFixture f;
    putSolidImage(f.images, 0, 8, 8, 3);
    CColorList colors;
    // The list is built by hand rather than by prepareDrawImage and does not fit image 0, so
    // drawImage draws nothing and logs one line naming the source's fullName.
    colors.add(f.palette.findColor("Panel", 0));
    colors.add(f.palette.findColor("Panel", 0));
    SectorFixture s(0, 0, 0);
    CViewDraw::drawImage(f.source, s.sector, 0, false, colors, {0, 0}, 1, 1.0, false, false, false);
    EXPECT_EQ(red(s.bitmap, 1, 1), 0);
    EXPECT_EQ(countLines(f.log, "PreparedColors mismatch // ui.win.view"), 1);
}

TEST(CViewDraw, TilesStartLeftOfTheSector)
{
    // firstTileStart gives the last tile start at or left of the sector edge on the grid start + k
    // * width. For edge 128 that is 3 + 12 * 10 = 123, for edge 0 it is 3 - 10 = -7, and a start
    // of 130 steps back to 120.
    EXPECT_EQ(CViewDraw::firstTileStart(3, 10, 128), 123);
    EXPECT_EQ(CViewDraw::firstTileStart(3, 10, 0), -7);
    EXPECT_EQ(CViewDraw::firstTileStart(130, 10, 128), 120);
    DrawFixture f;
    std::vector<bool> mask(10, false);
    mask[0] = true; // one opaque column marks each tile's start
    CImage* image = f.images.putImage(0, new CImage);
    // A 10 x 1 layer whose only opaque column is its first.
    addSolidLayer(*image, 10, 1, 0, mask);
    CColorList colors;
    CViewDraw::prepareDrawImage(f.source, 0, false, "", colors);
    // Sector column 1 covers global x 128 to 255, which is why the starts are shifted by 128.
    SectorFixture s(1, 0, 0);
    // Position (3, 4) with horizontal tiling only; the first tile starts at 123, left of the
    // sector.
    CViewDraw::drawImage(f.source, s.sector, 0, false, colors, {3, 4}, 1, 1.0, true, false, false);
    std::vector<int> starts;
    for (int x = 0; x < 128; ++x)
        if (red(s.bitmap, x, 4))
            starts.push_back(128 + x);
    std::vector<int> expected;
    for (int x = 133; x <= 253; x += 10) // tiles 123 to 253; 123 lies left of the sector
        expected.push_back(x);
    EXPECT_EQ(starts, expected);
    EXPECT_EQ(red(s.bitmap, 5, 5), 0); // one row only without vertical tiling
}

TEST(CViewDraw, AlignedImageCoords)
{
    DrawFixture f;
    // A 31 x 11 image aligned within region 2, {10, 20, 100, 40}.
    putSolidImage(f.images, 0, 31, 11);
    int const clip = f.addRegion({10, 20, 100, 40});
    // Align 0 centres: 10 + (100 - 31) / 2 = 44.5 gives 45, and 20 + (40 - 11) / 2 = 34.5 gives
    // 35. Align 1 goes right and bottom, giving 79 and 49. Align -1 and the out-of-range 2 and 5
    // go left and top.
    struct Case {
        int alignH, alignV, x, y;
    } const cases[] = {{0, 0, 45, 35}, {1, 1, 79, 49}, {-1, -1, 10, 20}, {2, 5, 10, 20}};
    for (auto const& c : cases) {
        CPointInt p{-1, -1};
        CViewDraw::getAlignedImageCoords(f.source, 0, false, "", c.alignH, c.alignV, clip, p);
        EXPECT_EQ(p.x, c.x) << c.alignH;
        EXPECT_EQ(p.y, c.y) << c.alignV;
    }
    // The valid calls log nothing.
    EXPECT_EQ(countLines(f.log, "getAlignedImageCoords CLIP 0"), 0);
    CPointInt p{-1, -1};
    CViewDraw::getAlignedImageCoords(f.source, 5, false, "", 0, 0, 0, p); // no image: unchanged
    EXPECT_EQ(p.x, -1);
    // The failed call logs one line with the clip index and the source's fullName.
    EXPECT_EQ(countLines(f.log, "getAlignedImageCoords CLIP 0 // ui.win.view"), 1);
}

TEST(CViewDraw, DisabledLookAndFirstLayerColour)
{
    DrawFixture f;
    putSolidImage(f.images, 0, 8, 8, 1);
    // With isDrawDisabled set, the helpers draw in the palette's disabled colours whatever colour
    // the caller asks for.
    f.source.isDrawDisabled = true;
    CColorList colors;
    CViewDraw::prepareDrawImage(f.source, 0, false, "", colors);
    ASSERT_EQ(colors.getItemCount(), 1);
    EXPECT_EQ(colors[0], f.palette.findColor("Disabled", 0));
    CColor const* first = nullptr;
    int shade = -1;
    // getFirstLayerColor still gives the normal look, Panel, with the first layer's fillIndex as
    // the shade.
    CViewDraw::getFirstLayerColor(f.source, 0, false, "", first, shade);
    EXPECT_EQ(first, f.palette.findColor("Panel", 0));
    EXPECT_EQ(shade, f.images.getImage(0)->getFirstLayer()->current.fillIndex);

    SectorFixture s(0, 0, 0);
    // Asked for Panel, the disabled fill draws red 200, the "Disabled" colour.
    CViewDraw::drawFilledRect(f.source, s.sector, 1, f.palette.findColor("Panel", 0), 255);
    EXPECT_EQ(red(s.bitmap), 200);
    CImageLayer const* layer = f.images.getImage(0)->getFirstLayer();
    CColor const* panel = f.palette.findColor("Panel", 0);
    SectorFixture t(0, 0, 0), u(0, 0, 0);
    // Drawn disabled, a layer with the boolean true matches a normal draw in DisabledText and with
    // false a normal draw in Disabled, whatever colour is passed; the two differ.
    CViewDraw::drawImageLayer(f.source, t.sector, layer, {0, 0}, 1, panel, 1.0, true, false);
    CViewDraw::drawImageLayer(f.source, u.sector, layer, {0, 0}, 1, panel, 1.0, false, false);
    f.source.isDrawDisabled = false;
    SectorFixture refText(0, 0, 0), refPlain(0, 0, 0);
    CViewDraw::drawImageLayer(f.source, refText.sector, layer, {0, 0}, 1, f.palette.findColor("DisabledText", 0), 1.0,
                              true, false);
    CViewDraw::drawImageLayer(f.source, refPlain.sector, layer, {0, 0}, 1, f.palette.findColor("Disabled", 0), 1.0,
                              false, false);
    EXPECT_EQ(bytesOf(t.bitmap), bytesOf(refText.bitmap));
    EXPECT_EQ(bytesOf(u.bitmap), bytesOf(refPlain.bitmap));
    EXPECT_NE(bytesOf(t.bitmap), bytesOf(u.bitmap));
}

TEST(CViewDraw, ClearedRegionAndDrawOpacity)
{
    DrawFixture f;
    int const clip = f.addRegion({0, 0, 50, 50});
    // An empty requested rectangle leaves the region with no area, so the fill into it changes
    // nothing.
    f.regions[clip].requestedRect = CRectangle{};
    f.regions[clip].doUpdate();
    SectorFixture s(0, 0, 20);
    CViewDraw::drawFilledRect(f.source, s.sector, clip, f.palette.findColor("Panel", 0), 255);
    EXPECT_EQ(red(s.bitmap), 20);
    // cumulativeDrawOpacity scales the fill, so the result lies between background 20 and colour
    // 50.
    f.source.cumulativeDrawOpacity = 0.5;
    CViewDraw::drawFilledRect(f.source, s.sector, 1, f.palette.findColor("Panel", 0), 255);
    EXPECT_NE(red(s.bitmap), 20);
    EXPECT_NE(red(s.bitmap), 50);
    // The debug frame inverts the whole visible area.
    SectorFixture d(0, 0, 0);
    f.source.cumulativeDrawOpacity = 1.0;
    CViewDraw::drawInvertedRect(f.source, d.sector, 1);
    // Inverting a black background gives 255 in channels 0 and 3.
    EXPECT_EQ(d.bitmap.getPixel(3, 3)[0], 255);
    EXPECT_EQ(d.bitmap.getPixel(3, 3)[3], 255);
}

} // namespace
