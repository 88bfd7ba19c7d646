/*
 * Tests how a clip region turns a requested rectangle into an effective one and then into pieces
 * of a grid of 128-pixel sectors. Each region is built by setting its parent and requested
 * rectangle and then calling doUpdate. The effective rectangle is the requested one clipped to the
 * parent's. The pieces come from getSectorDrawArea, which gives each sector's part in sector-local
 * pixels, cut to the area being drawn. Edge rounding, empty regions, empty parents and very large
 * coordinates are each checked.
 */
#include <gtest/gtest.h>

#include "UI/Views/CViewClipRegion.h"

using namespace ziq;

namespace {

// The parent is kept as a pointer, so the parent must stay alive while the returned region is
// used.
CViewClipRegion regionOf(CRectangle rect, CViewClipRegion* parent = nullptr)
{
    CViewClipRegion r;
    r.parentRegion = parent;
    r.requestedRect = rect;
    r.doUpdate();
    return r;
}

TEST(CViewClipRegion, PixelEdgesRoundTwice)
{
    struct Case {
        double value;
        int32_t edge;
    } const cases[] = {{255.46, 256}, {255.44, 255}, {2.46, 3}, {2.44, 2}, {-0.46, -1}, {0.0, 0}, {127.95, 128}};
    for (auto const& c : cases)
        EXPECT_EQ(CViewClipRegion::toPixelEdge(c.value), c.edge) << c.value;
}

TEST(CViewClipRegion, PiecesPerSector)
{
    // 100..300 x 10..20 touches columns 0 to 2 of row 0.
    CViewClipRegion r = regionOf({100, 10, 200, 10});
    ASSERT_EQ(r.sectorColumns, 3);
    ASSERT_EQ(r.sectorRows, 1);
    EXPECT_EQ(r.firstSectorColumn, 0);
    CRectangleInt const whole{0, 0, 128, 128};
    CRectangleInt a;
    // Sector columns cover 0..128, 128..256 and 256..384. Column 0 holds 100..128 (28 wide) at
    // local x 100, column 1 is full, and column 2 holds 256..300 (44 wide).
    ASSERT_TRUE(r.getSectorDrawArea(0, 0, whole, a));
    EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, a.height}), (std::vector<int>{100, 10, 28, 10}));
    ASSERT_TRUE(r.getSectorDrawArea(1, 0, whole, a));
    EXPECT_EQ((std::vector<int>{a.x, a.width}), (std::vector<int>{0, 128}));
    ASSERT_TRUE(r.getSectorDrawArea(2, 0, whole, a));
    EXPECT_EQ((std::vector<int>{a.x, a.width}), (std::vector<int>{0, 44}));
    // Sectors outside the grid, and a draw area of zero width, give no piece.
    EXPECT_FALSE(r.getSectorDrawArea(3, 0, whole, a));
    EXPECT_FALSE(r.getSectorDrawArea(1, 1, whole, a));
    EXPECT_FALSE(r.getSectorDrawArea(1, 0, CRectangleInt{0, 0, 0, 128}, a));
    // Cut to the part of the sector being drawn; may leave nothing.
    ASSERT_TRUE(r.getSectorDrawArea(0, 0, CRectangleInt{0, 0, 110, 128}, a));
    EXPECT_EQ((std::vector<int>{a.x, a.width}), (std::vector<int>{100, 10}));
    // A draw area at rows 50..60 misses 10..20. The call still succeeds, but the piece has zero
    // height.
    ASSERT_TRUE(r.getSectorDrawArea(0, 0, CRectangleInt{0, 50, 128, 10}, a));
    EXPECT_EQ(a.height, 0);
}

TEST(CViewClipRegion, EdgeOnSectorBorderAddsEmptyPiece)
{
    // The far edges land exactly on 128, so the grid gains a second column and row, but their
    // pieces are empty.
    CViewClipRegion r = regionOf({0, 0, 128, 128});
    EXPECT_EQ(r.sectorColumns, 2);
    EXPECT_EQ(r.sectorRows, 2);
    CRectangleInt a;
    EXPECT_TRUE(r.getSectorDrawArea(0, 0, {0, 0, 128, 128}, a));
    EXPECT_EQ(a.width, 128);
    EXPECT_FALSE(r.getSectorDrawArea(1, 0, {0, 0, 128, 128}, a));
    EXPECT_FALSE(r.getSectorDrawArea(0, 1, {0, 0, 128, 128}, a));
}

TEST(CViewClipRegion, NestedInParent)
{
    CViewClipRegion parent = regionOf({50, 50, 100, 100});
    // The child's 0..300 is clipped to the parent's 50..150. Its rows 100..120 already lie inside
    // the parent.
    CViewClipRegion child = regionOf({0, 100, 300, 20}, &parent);
    EXPECT_DOUBLE_EQ(child.effectiveRect.x, 50);
    EXPECT_DOUBLE_EQ(child.effectiveRect.width, 100);
    EXPECT_DOUBLE_EQ(child.effectiveRect.y, 100);
    EXPECT_DOUBLE_EQ(child.effectiveRect.height, 20);
    // Outside the parent: clamped to a line, empty.
    CViewClipRegion outside = regionOf({200, 200, 10, 10}, &parent);
    EXPECT_EQ(outside.sectorColumns, 0);
    // A width of 1e-6 rounds to no pixels, so the region has no columns.
    CViewClipRegion tiny = regionOf({60, 60, 1e-6, 10}, &parent);
    EXPECT_EQ(tiny.sectorColumns, 0);
    // An empty parent leaves every child empty.
    CViewClipRegion emptyParent = regionOf({0, 0, 0, 0});
    CViewClipRegion underEmpty = regionOf({10, 10, 10, 10}, &emptyParent);
    EXPECT_EQ(underEmpty.sectorColumns, 0);
    CRectangleInt a;
    EXPECT_FALSE(underEmpty.getSectorDrawArea(0, 0, {0, 0, 128, 128}, a));
}

TEST(CViewClipRegion, AbsurdCoordinatesStayBounded)
{
    CViewClipRegion big = regionOf({-1e12, 0, 2e12, 10});
    EXPECT_EQ(big.firstSectorColumn, 0);
    // Coordinates of about 1e12 are held to 0..65536. That gives 512 + 1 = 513 columns, starting
    // at column 0.
    EXPECT_EQ(big.sectorColumns, 65536 / 128 + 1);
    CRectangleInt a;
    EXPECT_TRUE(big.getSectorDrawArea(0, 0, {0, 0, 128, 128}, a));
    EXPECT_EQ(a.width, 128);
}

} // namespace
