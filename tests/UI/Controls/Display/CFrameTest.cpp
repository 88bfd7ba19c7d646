/*
 * Checks how CFrame lays out and draws its nine pieces. Each case builds a frame with given
 * attributes and size, hands it a local set of eight solid images, lays it out, optionally changes
 * it between layout and drawing, then draws it. The checks cover whether drawing was prepared,
 * whether borders are shown, the widths of row 0's three cells, red values at probe pixels, and
 * whether a layer-count mismatch was logged. A second test checks the clip regions a new frame
 * registers and where its bottom-right piece lands. The image set lives on the test's stack, so
 * the frame's pointer to it is cleared before it goes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "UI/Controls/ControlsTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Images 0-7 of a frame: corners 4 high, the left ones (6, 4) `left` wide,
// the right ones (7, 5) `right` wide, edges 2 long (the top and bottom
// ones opaque in their first column only); every image one layer
// in slot 0 ("Panel", red 40). Image 6 may carry a second layer, in slot 1,
// which has no colour of its own ("Default", red 9).
struct CFrameTestImages {
    // Width of images 1, 4 and 6.
    int left = 4;
    // Width of images 2, 5 and 7.
    int right = 4;
    // False leaves image 5 out, and the "flat without image 5" case then expects drawing not to be
    // prepared.
    bool withFill = true;
    // True gives image 6 two layers against one in the others; this is what the mismatch case
    // relies on.
    bool isTopLeftDouble = false;

    void build(CImageSet& set) const
    {
        // Images 0 and 3 go through addSolidLayer directly so that a per-column opacity pattern
        // can be given; the rest use putSolidImage.
        addSolidLayer(*set.putImage(0, new CImage), 2, 4, 0, {true, false});
        putSolidImage(set, 1, left, 2);
        putSolidImage(set, 2, right, 2);
        addSolidLayer(*set.putImage(3, new CImage), 2, 4, 0, {true, false});
        putSolidImage(set, 4, left, 4);
        if (withFill)
            putSolidImage(set, 5, right, 4);
        putSolidImage(set, 6, left, 4, isTopLeftDouble ? 2 : 1);
        putSolidImage(set, 7, right, 4);
    }
};

struct CFrameTestProbe {
    int x, y, red;
};

struct CFrameTestCase {
    char const* name;
    char const* tag;
    std::vector<std::pair<char const*, char const*>> attrs;
    CFrameTestImages images;
    int width, height;
    std::function<void(ControlsFixture&, CFrame*)> after; // between layout and drawing
    // Expected isPrepareDraw after drawing.
    bool prepared;
    // Expected isFrameShown after drawing.
    bool shown;
    std::vector<double> cellWidths; // row 0, columns 0-2; empty: not checked
    // Each probe is a pixel and its expected red; 0 means nothing drawn there.
    std::vector<CFrameTestProbe> probes;
    // Whether "PreparedColors mismatch" should appear in the console.
    bool isMismatchLogged;
};

class FrameView : public ControlsFixture {};

TEST_F(FrameView, FillsCellsAndPiecesAsLaidOut)
{
    // The layout as a scrolled area reports it: 30 pixels of the view above
    // the visible part.
    auto scrolled = [](ControlsFixture&, CFrame* f) {
        // Total starts at -30 and is 60 high while the clip is 12 high, so rows 30 to 41 of the
        // view are visible.
        CRectangle const total{0, -30, 20, 60}, clip{0, 0, 20, 12};
        f->viewArea->totalRect = total;
        f->viewArea->clipRect = clip;
        ASSERT_EQ(f->handleViewAreaUpdate(total, clip), 0);
    };
    // For 20 wide with corners 4 on each side, the cells are 4, 20 - 4 - 4 = 12, and 4. Corners of
    // 10 and 6 in a frame 12 wide exceed it, and the expected cells are 8, 0 and 4. In the
    // scrolled cases, x 11 is offset 7 from the left edge of 4, a transparent column of the 2-long
    // top and bottom edges. So the fixed frame, whose edges follow the visible part, shows red 0
    // there at rows 0 and 11. The plain frame's edges are scrolled out of view.
    std::vector<CFrameTestCase> const cases = {
        {"flat fill",
         CFrame::Tag,
         {},
         {},
         20,
         10,
         nullptr,
         true,
         false,
         {},
         {{0, 0, 40}, {19, 9, 40}, {20, 0, 0}},
         false},
        {"flat without image 5", CFrame::Tag, {}, {4, 4, false}, 20, 10, nullptr, false, false, {}, {{0, 0, 0}}, false},
        {"framed",
         CFrame::Tag,
         {{"has-borders", "true"}},
         {},
         20,
         12,
         nullptr,
         true,
         true,
         {4, 12, 4},
         {{0, 0, 40}, {10, 0, 40}, {0, 6, 40}, {10, 6, 40}, {19, 11, 40}, {20, 6, 0}},
         false},
        {"shadow tag",
         CFrame::ShadowTag,
         {{"has-borders", "true"}},
         {},
         20,
         12,
         nullptr,
         true,
         true,
         {4, 12, 4},
         {{0, 0, 40}, {10, 0, 40}, {0, 6, 40}, {10, 6, 40}, {19, 11, 40}, {20, 6, 0}},
         false},
        {"corners 10 and 6 in 12",
         CFrame::Tag,
         {{"has-borders", "true"}},
         {10, 6},
         12,
         10,
         nullptr,
         true,
         true,
         {8, 0, 4},
         {{0, 0, 40}, {7, 0, 40}, {8, 0, 40}, {11, 9, 40}, {0, 5, 40}, {11, 5, 40}},
         false},
        {"width 0.05 keeps the cells",
         CFrame::Tag,
         {{"has-borders", "true"}},
         {},
         20,
         12,
         [](ControlsFixture&, CFrame* f) {
             // Preparing at full size first stores the 20 x 12 cells; the expected widths 4, 12, 4
             // show the thin update left them unchanged.
             ASSERT_TRUE(f->getIsPrepareDraw(1000)); // the cells of 20 x 12
             CRectangle const thin{0, 0, 0.05, 12};
             f->viewArea->totalRect = thin;
             f->viewArea->clipRect = thin;
             ASSERT_EQ(f->handleViewAreaUpdate(thin, thin), 0);
             EXPECT_TRUE(f->prepareDraw()); // the renderer skips so thin a view
         },
         true,
         false,
         {4, 12, 4},
         {{0, 0, 0}, {10, 6, 0}},
         false},
        {"fixed frame hugs the visible part",
         CFrame::Tag,
         {{"has-borders", "true"}, {"is-fixed-frame", "true"}},
         {},
         20,
         60,
         scrolled,
         true,
         true,
         {4, 12, 4},
         {{0, 0, 40}, {11, 0, 0}, {11, 6, 40}, {11, 11, 0}},
         false},
        {"plain frame scrolls with its content",
         CFrame::Tag,
         {{"has-borders", "true"}},
         {},
         20,
         60,
         scrolled,
         true,
         true,
         {4, 12, 4},
         {{0, 0, 40}, {11, 0, 40}, {11, 11, 40}, {10, 12, 0}},
         false},
        {"ignoring colour opacity at 0.5",
         CFrame::Tag,
         {{"has-borders", "true"}, {"is-ignore-color-opacity", "true"}, {"draw-opacity", "0.5"}},
         {},
         20,
         12,
         nullptr,
         true,
         true,
         {4, 12, 4},
         {{0, 0, 40}, {10, 0, 40}, {10, 6, 20}},
         false},
        {"draw opacity 0.5",
         CFrame::Tag,
         {{"has-borders", "true"}, {"draw-opacity", "0.5"}},
         {},
         20,
         12,
         nullptr,
         true,
         true,
         {4, 12, 4},
         {{0, 0, 20}, {10, 0, 20}, {10, 6, 20}},
         false},
        {"layer counts differ from image 6",
         CFrame::Tag,
         {{"has-borders", "true"}},
         {4, 4, true, true},
         20,
         12,
         nullptr,
         true,
         true,
         {4, 12, 4},
         {{0, 0, 9}, {10, 0, 0}, {0, 6, 0}, {10, 6, 40}},
         true},
        {"attributes after init are not read",
         CFrame::Tag,
         {},
         {},
         20,
         10,
         [](ControlsFixture&, CFrame* f) {
             // Set after the frame was built; the expectations (no borders, same probes as "flat
             // fill") show none of them take effect.
             ASSERT_EQ(f->setAttribute("has-borders", "true", true), 0);
             ASSERT_EQ(f->setAttribute("is-ignore-color-opacity", "true", true), 0);
             ASSERT_EQ(f->setAttribute("width", "22", true), 0);
         },
         true,
         false,
         {},
         {{0, 0, 40}, {19, 9, 40}},
         false},
    };
    // Gives each control its own name, f1, f2 and so on, and serves as the frame number passed to
    // drawn.
    int frame = 1;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that countLog sees only this case's messages.
        console.lines.clear();
        std::string const name = "f" + std::to_string(frame);
        std::vector<std::pair<char const*, char const*>> attrs = c.attrs;
        // These strings hold the text that attrs points into, so they must outlive the control()
        // call.
        std::string const w = std::to_string(c.width), h = std::to_string(c.height);
        attrs.emplace_back("width", w.c_str());
        attrs.emplace_back("height", h.c_str());
        auto* f = control<CFrame>(c.tag, name.c_str(), attrs);
        ASSERT_NE(f, nullptr);
        CImageSet images;
        c.images.build(images);
        // The local image set dies at the end of each pass, which is why the pointer is reset at
        // the bottom of the loop.
        f->imageSet = &images;
        layout();
        if (c.after)
            c.after(*this, f);
        auto const s = drawn(f, frame++);
        EXPECT_EQ(f->isPrepareDraw, c.prepared);
        EXPECT_EQ(f->isFrameShown, c.shown);
        // pieceRegion[col][0] is row 0 of each column, used as an index into clipRegions.
        for (int col = 0; col < int(c.cellWidths.size()); ++col)
            EXPECT_NEAR(f->clipRegions[f->pieceRegion[col][0]].requestedRect.width, c.cellWidths[col], 1e-9)
                << "column " << col;
        for (auto const& p : c.probes)
            EXPECT_EQ(red(*s, p.x, p.y), p.red) << "at " << p.x << "," << p.y;
        EXPECT_EQ(countLog("PreparedColors mismatch") > 0, c.isMismatchLogged);
        f->imageSet = nullptr;
    }
}

TEST_F(FrameView, NewFrameLaysOutItsPiecesAtTheFirstPrepareAndRegistersNineRegions)
{
    auto* f = control<CFrame>(CFrame::Tag, "f", {{"has-borders", "true"}, {"width", "20"}, {"height", "12"}});
    // Set before any prepare; the first prepare clears it.
    EXPECT_TRUE(f->isAreaDirty);
    int const regions = f->clipRegions.getItemCount();
    // One region for the total area plus nine pieces gives totalClipRegionIndex + 10.
    EXPECT_EQ(regions, f->totalClipRegionIndex + 10);
    // Index is total + 1 + col * 3 + row; for [2][2] that is total + 1 + 6 + 2 = total + 9.
    EXPECT_EQ(f->pieceRegion[0][0], f->totalClipRegionIndex + 1); // column by column, rows within
    EXPECT_EQ(f->pieceRegion[0][2], f->totalClipRegionIndex + 3);
    EXPECT_EQ(f->pieceRegion[2][2], f->totalClipRegionIndex + 9);
    CImageSet images;
    CFrameTestImages{}.build(images);
    f->imageSet = &images;
    layout();
    EXPECT_TRUE(f->getIsPrepareDraw(1));
    EXPECT_FALSE(f->isAreaDirty);
    // With 4-pixel corners in 20 x 12, the corner starts at 20 - 4 = 16 and 12 - 4 = 8.
    EXPECT_EQ(f->piecePos[2][2].x, 16); // the bottom-right corner in its cell's outer corner
    EXPECT_EQ(f->piecePos[2][2].y, 8);
    f->imageSet = nullptr;
}

} // namespace
