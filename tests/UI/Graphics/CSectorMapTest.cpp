/*
 * Checks CSectorMap, which divides a window into a grid of 128-pixel sectors. Each sector has its
 * own bitmap, snapshot, snapshot views, update rectangle and layers of views by z-index. Trees of
 * CStubView built with CStubTree supply the views, and layerOf and dirtyOf read one sector's layer
 * and the map's dirty marks in order. resize builds or reshapes the grid and enters the visible
 * views; updateSectors, moveView, deleteView and clearSnapshot mark sectors dirty, widen update
 * rectangles and drop snapshots. getViewAt answers a hit test from the sector under a point.
 */
#include "UI/Graphics/CSectorMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>

#include "UI/SectorMapTestSupport.h"

using ziq::CRectangle;
using ziq::CSectorMap;
using ziq::CSectorMapView;
using ziqtest::CStubTree;
using ziqtest::CStubView;
using ziqtest::dirtyOf;
using ziqtest::layerOf;
using Marks = std::vector<std::pair<int, int>>;
using Views = std::vector<CSectorMapView*>;

// The cases fit columns = rounded width / 128 + 1 in whole numbers, capped at 33. So 300 and 256
// give 3, 127.6 rounds to 128 and gives 2, 4095.4 rounds to 4095 and gives 32, and negative or NaN
// sizes give 1.
TEST(CSectorMap, GridSizeFromWindowSize)
{
    struct Case {
        double width, height;
        int columns, rows;
    };
    const Case cases[] = {
        {300, 200, 3, 2},
        {256, 256, 3, 3},
        {1024, 1024, 9, 9},
        {0, 0, 1, 1},
        {127.4, 127.6, 1, 2},
        // A wild size stays within a bounded grid instead of allocating without end.
        // The bound is the bitmaps' (4096 pixels a side).
        {-5, NAN, 1, 1},
        {1e12, 0, 33, 1},
        {1e9, 1e9, 33, 33},
        {4096, 4095.4, 33, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        CSectorMap map;
        // A null root still builds the grid, every sector starts dirty, and isResizing is false
        // again once resize returns.
        EXPECT_EQ(map.resize(nullptr, c.width, c.height), 0);
        EXPECT_EQ(map.columns, c.columns);
        EXPECT_EQ(map.rows, c.rows);
        ASSERT_EQ(map.sectors.getItemCount(), c.columns * c.rows);
        EXPECT_FALSE(map.isResizing);
        EXPECT_EQ(map.dirtySectors.getItemCount(), c.columns * c.rows);
        // getSector counts row by row, so the last sector is the last list item and its area
        // starts (rows - 1) * 128 pixels down; indices outside the grid give null.
        ziq::CSector* last = map.getSector(c.columns - 1, c.rows - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last, map.sectors[c.columns * c.rows - 1]);
        EXPECT_EQ(last->position.x, c.columns - 1);
        EXPECT_EQ(last->area.y, (c.rows - 1) * 128);
        EXPECT_EQ(last->bitmap.getWidth(), 128);
        EXPECT_EQ(last->snapshot.getHeight(), 128);
        EXPECT_EQ(map.getSector(c.columns, 0), nullptr);
        EXPECT_EQ(map.getSector(0, -1), nullptr);
    }
}

// Ranges are inclusive and clamped to the grid, and run from the pixel holding x to the one before
// x + width. Width 128 from 0 stays in column 0, 129 reaches column 1, and 127.6 with width 10
// touches pixel 127 and so column 0.
TEST(CSectorMap, SectorRangesOfRectangles)
{
    CSectorMap map;
    map.resize(nullptr, 300, 200); // 3 x 2
    struct Case {
        CRectangle rect;
        int c0, c1, r0, r1;
    };
    const Case cases[] = {
        {{0, 0, 128, 128}, 0, 0, 0, 0},
        {{0, 0, 129, 128}, 0, 1, 0, 0},
        {{0, 0, 128, 129}, 0, 0, 0, 1},
        {{-50, -50, 100, 60}, 0, 0, 0, 0},
        {{-50, 10, 300, 20}, 0, 1, 0, 0},
        {{200, 150, 5000, 5000}, 1, 2, 1, 1},
        {{1e300, 1e300, 1e300, 1e300}, 2, 2, 1, 1},
        // Fractional borders: every pixel the rectangle touches counts.
        {{100, 0, 27.6, 10}, 0, 0, 0, 0},
        {{127.6, 0, 10, 10}, 0, 1, 0, 0},
        {{128, 0, 0.3, 10}, 1, 1, 0, 0},
        // Empty rectangles cover nothing.
        {{10, 10, 0, 5}, 0, -1, 0, -1},
        {{10, 10, 5, 0.000001}, 0, -1, 0, -1},
        {{10, 10, -5, 5}, 0, -1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x << " " << c.rect.y << " " << c.rect.width << " " << c.rect.height);
        // Starting at 9 shows that every output is written; empty results come back as 0, -1.
        int c0 = 9, c1 = 9, r0 = 9, r1 = 9;
        map.convertAreaToSectorRange(c.rect, c0, c1, r0, r1);
        EXPECT_EQ(std::tie(c0, c1, r0, r1), std::tie(c.c0, c.c1, c.r0, c.r1));
    }
    CSectorMap empty;
    int c0 = 9, c1 = 9, r0 = 9, r1 = 9;
    empty.convertAreaToSectorRange({0, 0, 10, 10}, c0, c1, r0, r1);
    // A map that was never resized has no sectors and also reports the empty range.
    EXPECT_EQ(std::tie(c0, c1, r0, r1), std::make_tuple(0, -1, 0, -1));
}

class SectorMapFixture : public testing::Test {
protected:
    CStubTree tree;
    // The root covers the 300 x 200 window, which makes a 3 x 2 grid.
    CStubView& root = tree.root({0, 0, 300, 200});
    CSectorMap map;

    void SetUp() override {}
    // Resizes, then forgets the marks so that a test sees only its own.
    void resizeClean(double width = 300, double height = 200)
    {
        ASSERT_EQ(map.resize(&root, width, height), 0);
        // resize marks every sector of a new grid, so the marks are cleared here.
        map.dirtySectors.clear();
    }
};

TEST_F(SectorMapFixture, ResizeEntersViewsDepthFirstInEverySectorTheyCover)
{
    // a spans columns 0 and 1 of row 0, and b at (140, 140) lies only in sector (1, 1).
    CStubView& a = tree.add(root, {10, 10, 200, 50});
    CStubView& a1 = tree.add(a, {20, 20, 20, 20});
    CStubView& b = tree.add(root, {140, 140, 100, 40});
    CStubView& hidden = tree.add(root, {0, 0, 50, 50});
    hidden.visible = false;
    CStubView& underHidden = tree.add(hidden, {5, 5, 5, 5}); // its own visibility counts
    CStubView& empty = tree.add(root, {0, 0, 0, 50});
    CStubView& other = tree.add(root, {0, 0, 50, 50});
    other.parent = nullptr; // the root view of another window
    tree.add(other, {0, 0, 10, 10});
    root.children.push_back(nullptr); // a child object that is no view
    CStubView& z2 = tree.add(a, {0, 0, 300, 200}, 2);

    resizeClean();
    // Sector (0, 0) lists root, a, a's child a1, then underHidden, in depth-first order. Not
    // entered are the hidden view itself, the zero-width view, the view whose parent is null along
    // with its child, and the null child.
    EXPECT_EQ(layerOf(map, 0, 0, 0), (Views{&root, &a, &a1, &underHidden}));
    EXPECT_EQ(layerOf(map, 1, 0, 0), (Views{&root, &a}));
    EXPECT_EQ(layerOf(map, 1, 1, 0), (Views{&root, &b}));
    EXPECT_EQ(layerOf(map, 2, 1, 0), (Views{&root}));
    EXPECT_EQ(layerOf(map, 0, 1, 0), (Views{&root}));
    // z2 goes into layer 2 of every sector, apart from layer 0.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(layerOf(map, c, r, 2), (Views{&z2}));
    (void)empty;

    // The same grid again changes and marks nothing.
    ziq::CSector* kept = map.getSector(1, 1);
    b.clip = {0, 0, 10, 10};
    // 310 x 210 still gives a 3 x 2 grid, so nothing is entered again: b stays in (1, 1) although
    // its clip moved.
    EXPECT_EQ(map.resize(&root, 310, 210), 0);
    EXPECT_TRUE(map.dirtySectors.isEmpty());
    EXPECT_EQ(layerOf(map, 1, 1, 0), (Views{&root, &b}));

    // A larger grid keeps the sectors it shares, enters every view anew,
    // drops the snapshots and marks every sector.
    kept->snapshotViews.add(&root);
    map.dirtySectors.add(ziq::CPointInt{1, 1});
    // 400 x 300 gives 4 x 3. The earlier mark (1, 1) stays first and the other eleven sectors are
    // appended row by row, and b now sits in (0, 0) after its clip change.
    EXPECT_EQ(map.resize(&root, 400, 300), 0);
    EXPECT_EQ(map.getSector(1, 1), kept);
    EXPECT_TRUE(kept->snapshotViews.isEmpty());
    EXPECT_EQ(layerOf(map, 1, 1, 0), (Views{&root}));
    EXPECT_EQ(layerOf(map, 0, 0, 0), (Views{&root, &a, &a1, &b, &underHidden}));
    EXPECT_EQ(dirtyOf(map),
              (Marks{{1, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}));
}

TEST_F(SectorMapFixture, ShrinkingDropsMarksOfVanishedSectors)
{
    // A 4 x 3 grid: the update marks (3, 2) and painted holds (3, 0), yet a 1 x 1 grid keeps only
    // the mark of (0, 0).
    resizeClean(400, 300); // 4 x 3
    map.updateSectors({390, 290, 5, 5}, nullptr);
    map.paintedSectors.add(ziq::CPointInt{3, 0});
    ASSERT_EQ(map.resize(&root, 100, 100), 0);
    EXPECT_EQ(map.columns, 1);
    EXPECT_EQ(dirtyOf(map), (Marks{{0, 0}}));
    EXPECT_TRUE(map.paintedSectors.isEmpty());
}

TEST_F(SectorMapFixture, HitsByZIndexThenEntryOrder)
{
    // low has z 1, high z 3, the plain views z 0 and negative z -1, so the root at z 0 wins over
    // negative at (10, 160).
    CStubView& low = tree.add(root, {0, 0, 100, 100}, 1);
    CStubView& high = tree.add(root, {50, 50, 100, 100}, 3);
    CStubView& first = tree.add(root, {200, 0, 50, 50});
    CStubView& later = tree.add(root, {220, 0, 50, 50});
    CStubView& negative = tree.add(root, {0, 150, 50, 50}, -1);
    resizeClean();
    struct Case {
        double x, y;
        CSectorMapView* expected;
    };
    // (300, 10) lies in column 2 of the grid but past the root's clip, which ends at 300.
    const Case cases[] = {
        {10, 10, &low},
        {60, 60, &high},
        {140, 60, &high},
        {99.9, 99.9, &high},
        {210, 10, &first},
        {230, 10, &later},
        {260, 10, &later},
        {280, 10, &root},
        {10, 160, &root},
        {299.9, 199.9, &root},
        // Outside the window's grid or before its origin: nothing.
        {-0.5, 10, nullptr},
        {10, -3, nullptr},
        {400, 10, nullptr},
        {NAN, 10, nullptr},
        {1e300, 1e300, nullptr},
        // Past the clip rectangle but inside the grid: nothing either.
        {300, 10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(map.getViewAt(c.x, c.y, false), c.expected);
    }
    (void)negative;
    // A hidden view is passed over.
    high.visible = false;
    EXPECT_EQ(map.getViewAt(60, 60, false), &low);
}

TEST_F(SectorMapFixture, DecorativeViewsHintLookupsAndRedirects)
{
    // The panel holds a decorative label, a decorative badge with a hint and a plain knob, and
    // target lies outside the panel so that redirects can be told apart.
    CStubView& panel = tree.add(root, {0, 0, 200, 200});
    CStubView& label = tree.add(panel, {10, 10, 50, 50}); // decorative, no hint
    label.decorative = true;
    CStubView& badge = tree.add(panel, {100, 10, 50, 50}); // decorative with a hint
    badge.decorative = true;
    badge.hint = true;
    CStubView& knob = tree.add(panel, {10, 100, 50, 50});
    CStubView& target = tree.add(root, {250, 0, 20, 20});
    resizeClean();

    struct Case {
        double x, y;
        bool isHintLookup;
        CSectorMapView* expected;
    };
    // No view has a hint but the badge: hint lookups elsewhere find none.
    const Case noHints[] = {
        {20, 20, false, &panel}, {20, 20, true, nullptr}, {110, 20, false, &panel},
        {110, 20, true, &badge}, {20, 110, false, &knob}, {20, 110, true, nullptr},
    };
    for (const Case& c : noHints) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << (c.isHintLookup ? " hint" : ""));
        EXPECT_EQ(map.getViewAt(c.x, c.y, c.isHintLookup), c.expected);
    }
    // The nearest ancestor with a hint answers, through its redirect.
    panel.hint = true;
    EXPECT_EQ(map.getViewAt(20, 110, true), &panel);
    EXPECT_EQ(map.getViewAt(20, 20, true), &panel); // the decorative label is still passed over
    panel.redirect = &target;
    EXPECT_EQ(map.getViewAt(20, 110, true), &target);
    // A plain lookup finds the knob and ignores the panel's redirect. Once the knob has its own
    // redirect, both kinds of lookup follow it.
    EXPECT_EQ(map.getViewAt(20, 110, false), &knob);
    knob.redirect = &target;
    EXPECT_EQ(map.getViewAt(20, 110, false), &target);
    knob.hint = true;
    EXPECT_EQ(map.getViewAt(20, 110, true), &target);
    knob.redirect = nullptr;
    EXPECT_EQ(map.getViewAt(20, 110, true), &knob);
}

TEST_F(SectorMapFixture, PointsWithinHalfAPixelOfASectorBorderFindTheirView)
{
    // endsLeft ends at 127.6 and startsRight begins there, both within the last pixel before the
    // sector border at 128.
    CStubView& endsLeft = tree.add(root, {100, 0, 27.6, 50});
    CStubView& startsRight = tree.add(root, {127.6, 60, 40, 50});
    resizeClean();
    // Each point lies within half a pixel of the border and is decided by the clip rectangles:
    // 127.55 and 127.7 fall inside the views, while across 127.6 each point falls through to root.
    EXPECT_EQ(map.getViewAt(127.55, 10, false), &endsLeft);
    EXPECT_EQ(map.getViewAt(127.7, 70, false), &startsRight);
    EXPECT_EQ(map.getViewAt(127.55, 70, false), &root);
    EXPECT_EQ(map.getViewAt(127.65, 10, false), &root);
}

TEST(CSectorMap, EveryPointInsideAClipRectangleFindsItsView)
{
    // Random fractional rectangles over sector borders: whatever a point
    // inside rounds to, the sector chosen for it holds the view.
    std::mt19937 rng(51);
    // Positions from -20 to 400 and sizes from 0.01 to 200 put rectangles across sector borders,
    // past the 384-pixel grid and before its origin.
    std::uniform_real_distribution<double> pos(-20, 400), size(0.01, 200), unit(0, 1);
    for (int round = 0; round < 2000; ++round) {
        CStubTree tree;
        CStubView& root = tree.root({0, 0, 0, 0});
        CStubView& v = tree.add(root, {pos(rng), pos(rng), size(rng), size(rng)});
        CSectorMap map;
        // 384 x 384 gives a 4 x 4 grid, and the root's empty clip leaves v as the only view that
        // can be hit.
        map.resize(&root, 384, 384);
        for (int i = 0; i < 20; ++i) {
            double x = v.clip.x + unit(rng) * v.clip.width, y = v.clip.y + unit(rng) * v.clip.height;
            // Points outside the grid, or on or past the clip's far edge, are skipped.
            if (x < 0 || y < 0 || x >= 384 || y >= 384 || x >= v.clip.x + v.clip.width || y >= v.clip.y + v.clip.height)
                continue;
            ASSERT_EQ(map.getViewAt(x, y, false), &v) << x << ", " << y;
        }
        // After a move, too.
        CRectangle old = v.clip;
        v.clip = {pos(rng), pos(rng), size(rng), size(rng)};
        // moveView gets both rectangles, the old one for the sectors to leave and the new one for
        // the sectors to enter.
        map.moveView(&v, old, v.clip);
        double x = v.clip.x + v.clip.width / 2, y = v.clip.y + v.clip.height / 2;
        if (x >= 0 && y >= 0 && x < 384 && y < 384) {
            ASSERT_EQ(map.getViewAt(x, y, false), &v) << x << ", " << y;
        }
    }
}

TEST_F(SectorMapFixture, UpdateSectorsWidensAndDropsSnapshotsOfStaticViews)
{
    CStubView& still = tree.add(root, {0, 0, 300, 200});
    CStubView& moving = tree.add(root, {0, 0, 300, 200});
    moving.dynamic = true;
    resizeClean();
    ziq::CSector* s00 = map.getSector(0, 0);
    ziq::CSector* s10 = map.getSector(1, 0);
    s00->snapshotViews.add(&still);
    s10->snapshotViews.add(&moving);

    // The rectangle spans x 120 to 140 and so marks (0, 0) and (1, 0); the snapshot in (1, 0)
    // holds the dynamic view and is kept.
    map.updateSectors({120, 10, 20, 20}, &moving);
    EXPECT_EQ(dirtyOf(map), (Marks{{0, 0}, {1, 0}}));
    EXPECT_EQ(s10->snapshotViews.getItemCount(), 1); // a dynamic view is drawn over the snapshot
    // This rectangle spans rows 50 to 150 and also marks (0, 1). Because still is static, the
    // snapshot in (0, 0) is dropped, and the sector's update rectangle becomes the union x 100 to
    // 140, y 10 to 150, that is {100, 10, 40, 140}.
    map.updateSectors({100, 50, 10, 100}, &still);
    EXPECT_EQ(dirtyOf(map), (Marks{{0, 0}, {1, 0}, {0, 1}}));
    EXPECT_TRUE(s00->snapshotViews.isEmpty());
    EXPECT_TRUE(s00->updateRect.isNear({100, 10, 40, 140}, 1e-9));
    EXPECT_TRUE(s10->updateRect.isNear({120, 10, 20, 20}, 1e-9));
    EXPECT_TRUE(map.getSector(0, 1)->updateRect.isNear({100, 50, 10, 100}, 1e-9));
    // An empty rectangle marks nothing.
    map.updateSectors({0, 0, 0, 0}, &still);
    EXPECT_EQ(map.dirtySectors.getItemCount(), 3);
}

TEST_F(SectorMapFixture, MovingWithinTheSameSectorsOnlyMarksTheOldRectangle)
{
    CStubView& v = tree.add(root, {10, 10, 30, 30}, 1);
    resizeClean();
    // Both rectangles lie in (0, 0), so only that sector is marked, with the old rectangle as its
    // update area, and the layer entries stay as they were.
    map.moveView(&v, {10, 10, 30, 30}, {40, 40, 30, 30});
    EXPECT_EQ(dirtyOf(map), (Marks{{0, 0}}));
    EXPECT_TRUE(map.getSector(0, 0)->updateRect.isNear({10, 10, 30, 30}, 1e-9));
    EXPECT_EQ(layerOf(map, 0, 0, 1), (Views{&v}));
    EXPECT_TRUE(layerOf(map, 1, 0, 1).empty());
}

TEST_F(SectorMapFixture, MovingAcrossSectorsMovesTheEntries)
{
    CStubView& v = tree.add(root, {100, 10, 60, 30}, 1); // sectors (0,0) and (1,0)
    CStubView& other = tree.add(root, {0, 0, 10, 10}, 1);
    resizeClean();
    map.getSector(0, 0)->snapshotViews.add(&v);
    // The old rectangle covers columns 0 and 1 of row 0 and the new one columns 1 and 2 of row 1.
    // Only the old sectors are marked, lose their entries and drop the snapshot holding v; the new
    // sectors get entries without marks.
    map.moveView(&v, {100, 10, 60, 30}, {200, 150, 60, 30}); // to (1,1) and (2,1)
    EXPECT_EQ(dirtyOf(map), (Marks{{0, 0}, {1, 0}}));
    EXPECT_EQ(layerOf(map, 0, 0, 1), (Views{&other}));
    EXPECT_TRUE(layerOf(map, 1, 0, 1).empty());
    EXPECT_EQ(layerOf(map, 1, 1, 1), (Views{&v}));
    EXPECT_EQ(layerOf(map, 2, 1, 1), (Views{&v}));
    EXPECT_TRUE(map.getSector(0, 0)->snapshotViews.isEmpty());
    EXPECT_TRUE(map.getSector(1, 0)->updateRect.isNear({100, 10, 60, 30}, 1e-9));
    EXPECT_TRUE(map.getSector(1, 1)->updateRect.isEmpty());
    // getViewAt reads the view's clip, so the clip must move before the hit tests.
    v.clip = {200, 150, 60, 30};
    EXPECT_EQ(map.getViewAt(210, 160, false), &v);
    EXPECT_EQ(map.getViewAt(110, 20, false), &root);
    // Moving in again enters the view once.
    map.moveView(&v, {200, 150, 60, 30}, {100, 10, 200, 170});
    EXPECT_EQ(layerOf(map, 2, 1, 1), (Views{&v}));
    EXPECT_EQ(layerOf(map, 0, 0, 1), (Views{&other, &v}));
}

TEST_F(SectorMapFixture, DeleteLeavesSectorsWithoutTheLayerUnmarked)
{
    CStubView& v = tree.add(root, {100, 10, 60, 30}, 4); // sectors (0,0) and (1,0)
    CStubView& dyn = tree.add(root, {0, 0, 20, 20}, 4);
    dyn.dynamic = true;
    resizeClean();
    map.getSector(0, 0)->snapshotViews.add(&v);
    // Only (0,0) and (1,0) have a layer 4; (2,0) and the second row have none.
    map.deleteView(&v, {100, 10, 200, 150});
    EXPECT_EQ(dirtyOf(map), (Marks{{0, 0}, {1, 0}}));
    EXPECT_EQ(layerOf(map, 0, 0, 4), (Views{&dyn}));
    EXPECT_TRUE(map.getSector(0, 0)->snapshotViews.isEmpty());
    EXPECT_TRUE(map.getSector(0, 0)->updateRect.isEmpty()); // redrawn whole without its snapshot
    EXPECT_TRUE(map.getSector(1, 0)->updateRect.isNear({100, 10, 200, 150}, 1e-9));
    ASSERT_NE(map.getSector(1, 0)->findLayer(4), nullptr); // the emptied layer stays
    EXPECT_EQ(map.getSector(1, 0)->findLayer(4)->getItemCount(), 0);
    // A dynamic view in a snapshot widens the update rectangle instead.
    map.dirtySectors.clear();
    map.getSector(0, 0)->snapshotViews.add(&dyn);
    map.deleteView(&dyn, {0, 0, 20, 20});
    EXPECT_EQ(map.getSector(0, 0)->snapshotViews.getItemCount(), 1);
    EXPECT_TRUE(map.getSector(0, 0)->updateRect.isNear({0, 0, 20, 20}, 1e-9));
    EXPECT_EQ(map.getViewAt(5, 5, false), &root);
}

TEST_F(SectorMapFixture, ClearSnapshotAndStaticQuery)
{
    CStubView& v = tree.add(root, {0, 0, 200, 50});
    CStubView& dyn = tree.add(root, {0, 0, 200, 50});
    dyn.dynamic = true;
    resizeClean();
    map.getSector(0, 0)->snapshotViews.add(&v);
    map.getSector(1, 0)->snapshotViews.add(&dyn);
    // A view counts as static in a sector only when that sector's snapshot holds it and the view
    // is not dynamic; (3, 0) lies outside the grid and gives false.
    EXPECT_TRUE(map.getIsViewStatic({0, 0}, &v));
    EXPECT_FALSE(map.getIsViewStatic({1, 0}, &dyn));
    EXPECT_FALSE(map.getIsViewStatic({1, 0}, &v));
    EXPECT_FALSE(map.getIsViewStatic({3, 0}, &v));
    // Clearing for dyn marks both sectors under {0, 0, 200, 50} but empties only the snapshot of
    // (1, 0), which held dyn; (0, 0) keeps v and an empty update rectangle.
    map.clearSnapshot({0, 0, 200, 50}, &dyn);
    EXPECT_EQ(dirtyOf(map), (Marks{{0, 0}, {1, 0}}));
    EXPECT_EQ(map.getSector(0, 0)->snapshotViews.getItemCount(), 1);
    EXPECT_TRUE(map.getSector(1, 0)->snapshotViews.isEmpty());
    EXPECT_TRUE(map.getSector(0, 0)->updateRect.isEmpty());
    map.clearSnapshot({0, 0, 200, 50}, &v);
    EXPECT_FALSE(map.getIsViewStatic({0, 0}, &v));
}
