// Which drawn point, segment or slider lies under the pointer of a control
// surface, the hover it leaves, the rubber band, where the dragged element
// is, and which slider strips are redrawn after a change.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ControlSurfaceTestSupport.h"
#include "UI/Layout/CViewArea.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CSHitIndex = CControlSurfaceStructs::CCSPointIndex;

// Each helper writes straight into the surface's draw-point, segment and slider tables, so a case
// sets exact geometry and then queries the surface; layer indices 0, 1 and 2 in the cases are the
// layers "a", "b" and "fixed" in the order `surface` makes them.
class ControlSurfaceHitTestTest : public ControlSurfaceFixture {
protected:
    // Two editable layers of three points and one that is not editable,
    // at window origin (50, 20), plot area (10, 10, 200, 100).
    CControlSurface* surface(CSPairs const& attrs = {})
    {
        CControlSurface* cs = makeSurface("cs", attrs);
        makeLayer(cs, "a", {{"is-editable", "true"}, {"point-count", "3"}});
        makeLayer(cs, "b", {{"is-editable", "true"}, {"point-count", "3"}});
        // Lacking "is-editable", this third layer is the one that queries asked to skip
        // non-editing layers leave out.
        makeLayer(cs, "fixed", {{"point-count", "3"}});
        // The view's origin (50, 20) is added to segment points and shows in every queued redraw
        // rectangle, e.g. a slider at y 70 redraws at y 90.
        cs->viewArea->totalRect = CRectangle{50.0, 20.0, 300.0, 200.0};
        // Drag coordinates map x 0..1 onto 10..210 and y 0..1 upward onto 110..10, so y 0.25 lands
        // at 110 - 25 = 85.
        cs->surfaceArea = CRectangle{10.0, 10.0, 200.0, 100.0};
        return cs;
    }

    // A draw point centred at (x, y) with a hit box of `box` pixels.
    static void point(CControlSurface* cs, CSHitIndex index, double x, double y, double box = 10.0)
    {
        // The returned index of a hit is this record's position in `drawPoints`, so call order
        // fixes the numbers the cases expect.
        auto& d = cs->drawPoints.add();
        d.index = index;
        d.visualPosition = CPoint{x, y};
        d.pixelPosition = CPointInt{int(std::lround(x)), int(std::lround(y))};
        // With the default box a point at 100 covers 95..105; the first case shows 95 inside and
        // 105 outside.
        d.hitBox = CRectangle{x - box / 2, y - box / 2, box, box};
    }

    // A segment between two view points, stored in window pixels.
    static void segment(CControlSurface* cs, CSHitIndex from, CSHitIndex to, CPoint a, CPoint b)
    {
        auto& s = cs->drawSegments.add();
        s.from = from;
        s.to = to;
        CPoint const origin{cs->viewArea->totalRect.x, cs->viewArea->totalRect.y};
        // The array is sized to two before the indexed writes below.
        s.points.reset(2);
        s.points[0] = CPoint{a.x + origin.x, a.y + origin.y};
        s.points[1] = CPoint{b.x + origin.x, b.y + origin.y};
    }

    static void slider(CControlSurface* cs, CRectangle rect, CSHitIndex index)
    {
        // The rectangle and its point index share the slot at `sliderCount` in parallel arrays;
        // the count then moves on.
        cs->sliderRects[cs->sliderCount] = rect;
        cs->sliderPoints[cs->sliderCount] = index;
        ++cs->sliderCount;
    }

    // The redraw rectangles (window pixels) queued since the last call.
    static std::vector<std::string> redraws(CControlSurface* cs)
    {
        std::vector<std::string> out;
        for (int i = 0; i < cs->redrawRects.getItemCount(); ++i)
            out.push_back(narrow(CString(cs->redrawRects[i])));
        // Draining the queue and the full-redraw flag makes each later call report only what the
        // next update queued.
        cs->redrawRects.clear();
        cs->isFullRedraw = false;
        return out;
    }
};

} // namespace

TEST_F(ControlSurfaceHitTestTest, PointsSegmentsAndTheAreaUnderThePointer)
{
    struct Case {
        char const* what;
        std::function<void(CControlSurface*)> run;
    };
    Case const cases[] = {
        {"hit box: left and top edges inside, right and bottom outside",
         [](CControlSurface* cs) {
             point(cs, {0, 0}, 100, 100); // box 95 .. 105
             EXPECT_EQ(cs->getNearestDrawPoint(95.0, 95.0, true, false), 0);
             EXPECT_EQ(cs->getNearestDrawPoint(105.0, 100.0, true, false), -1);
             EXPECT_EQ(cs->getNearestDrawPoint(100.0, 105.0, true, false), -1);
             EXPECT_EQ(cs->getNearestDrawPoint(104.99, 104.99, true, false), 0);
         }},
        {"equal distances: the later drawn point wins; a nearer one wins anyway",
         [](CControlSurface* cs) {
             // Boxes 20 wide overlap: at x 102 points 0 and 1 are both 2 away and index 1 wins; at
             // 107 point 2 is 1 away against point 1's 3.
             point(cs, {0, 0}, 100, 100, 20);
             point(cs, {0, 1}, 104, 100, 20);
             point(cs, {1, 0}, 108, 100, 20);
             EXPECT_EQ(cs->getNearestDrawPoint(102.0, 100.0, true, false), 1);
             EXPECT_EQ(cs->getNearestDrawPoint(107.0, 100.0, true, false), 2);
         }},
        {"layers that do not take part in editing are skipped only when asked",
         [](CControlSurface* cs) {
             // Record 0 belongs to layer 2, so with skipping asked (third argument true) the
             // pointer exactly on it finds nothing.
             point(cs, {2, 0}, 100, 100);
             point(cs, {0, 0}, 130, 100);
             EXPECT_EQ(cs->getNearestDrawPoint(100.0, 100.0, true, false), -1);
             EXPECT_EQ(cs->getNearestDrawPoint(100.0, 100.0, false, false), 0);
             // Hidden points of layer 0 also drop out, so record 1 at 130 no longer hits.
             cs->layers[0].isPointsHidden = true;
             EXPECT_EQ(cs->getNearestDrawPoint(130.0, 100.0, true, false), -1);
         }},
        {"x only: no hit box and no limit; none without draw points",
         [](CControlSurface* cs) {
             EXPECT_EQ(cs->getNearestDrawPoint(0.0, 0.0, false, true), -1);
             point(cs, {0, 0}, 100, 100);
             point(cs, {0, 1}, 200, 100);
             // With x only, (1000, -500) lies in no box yet still picks the point at 200, the
             // nearer by x.
             EXPECT_EQ(cs->getNearestDrawPoint(1000.0, -500.0, true, true), 1);
             EXPECT_EQ(cs->getNearestDrawPoint(120.0, 0.0, true, true), 0);
         }},
        {"a segment at 5.9 pixels, not 6.0; never within 12 of an end",
         [](CControlSurface* cs) {
             segment(cs, {0, 0}, {0, 1}, CPoint{100, 100}, CPoint{200, 100});
             // The pick needs a distance under 6 pixels from the line: 5.9 hits, 6.0 misses.
             EXPECT_EQ(cs->getNearestSegment(150.0, 105.9, true), 0);
             EXPECT_EQ(cs->getNearestSegment(150.0, 106.0, true), -1);
             // The pick also needs 12 or more pixels from each end: 111 and 189 are 11 away and
             // miss, 112 hits.
             EXPECT_EQ(cs->getNearestSegment(111.0, 100.0, true), -1);
             EXPECT_EQ(cs->getNearestSegment(189.0, 101.0, true), -1);
             EXPECT_EQ(cs->getNearestSegment(112.0, 100.0, true), 0);
             // The pointer's view pixels meet the line's window pixels.
             CPoint foot{-1, -1};
             // 175 lies 75 into the 100-pixel run from 100 to 200, hence 0.75, and the foot falls
             // straight below at y 100.
             EXPECT_DOUBLE_EQ(cs->getPositionOnSegment(175.0, 103.0, cs->drawSegments[0], foot), 0.75);
             EXPECT_EQ(foot.x, 175.0);
             EXPECT_EQ(foot.y, 100.0);
         }},
        {"of equal segments the first; a segment of a fixed layer only when asked",
         [](CControlSurface* cs) {
             segment(cs, {2, 0}, {2, 1}, CPoint{100, 90}, CPoint{200, 90});
             segment(cs, {0, 0}, {0, 1}, CPoint{100, 110}, CPoint{200, 110});
             segment(cs, {1, 0}, {1, 1}, CPoint{100, 90}, CPoint{200, 90});
             // Segments 0 and 2 lie 5 pixels from y 95, segment 1 lies 15; at y 100 all three are
             // 10 away, past the 6-pixel limit.
             EXPECT_EQ(cs->getNearestSegment(150.0, 100.0, false), -1); // 10 px from each
             EXPECT_EQ(cs->getNearestSegment(150.0, 95.0, false), 0);
             // Skipping the fixed layer drops segment 0, leaving the tied segment 2.
             EXPECT_EQ(cs->getNearestSegment(150.0, 95.0, true), 2);
         }},
        {"hover: a point hides the segment under it; the slider holding the pointer",
         [](CControlSurface* cs) {
             point(cs, {0, 1}, 150, 100);
             segment(cs, {0, 0}, {0, 1}, CPoint{100, 100}, CPoint{200, 100});
             slider(cs, CRectangle{0, 0, 100, 50}, {1, 2});
             slider(cs, CRectangle{0, 50, 300, 100}, {0, 1});
             // Cleared first, so the flag checked below can only have come from this hover.
             cs->isHoverChanged = false;
             // (150, 101) lies in the point's box and 1 pixel off the segment; the point takes it,
             // and the second slider's band y 50..150 holds the pointer.
             cs->hoverAt(150.0, 101.0);
             EXPECT_EQ(cs->hoveredPoint, (CSHitIndex{0, 1}));
             ASSERT_EQ(cs->hoveredPoints.getItemCount(), 1);
             EXPECT_EQ(cs->hoveredSegment, -1);
             EXPECT_EQ(cs->hoveredSlider, (CSHitIndex{0, 1}));
             EXPECT_TRUE(cs->isHoverChanged);
             // Outside the point's box, 1 pixel from the line: the segment is hovered and the
             // point list empties.
             cs->hoverAt(130.0, 101.0);
             EXPECT_EQ(cs->hoveredPoint, CSHitIndex{});
             EXPECT_EQ(cs->hoveredPoints.getItemCount(), 0);
             EXPECT_EQ(cs->hoveredSegment, 0);
             // y 160 is below both slider rectangles and far from the segment, so every hover
             // field resets.
             cs->hoverAt(300.0, 160.0);
             EXPECT_EQ(cs->hoveredSegment, -1);
             EXPECT_EQ(cs->hoveredSlider, CSHitIndex{});
         }},
        {"rubber band: widened by 7; an empty one holds nothing",
         [](CControlSurface* cs) {
             EXPECT_FALSE(cs->isInsideSelectionArea(0.0, 0.0));
             cs->selectionArea = CRectangle{100, 100, 10, 10};
             // The 10-pixel band at 100 widened by 7 spans 93..117, with 93 inside and 117
             // outside.
             EXPECT_TRUE(cs->isInsideSelectionArea(94.0, 95.0));
             EXPECT_TRUE(cs->isInsideSelectionArea(93.0, 93.0));
             EXPECT_FALSE(cs->isInsideSelectionArea(117.0, 100.0));
             EXPECT_FALSE(cs->isInsideSelectionArea(92.9, 100.0));
         }},
        {"drag coordinates: nothing dragged, a point past the right edge, a segment",
         [](CControlSurface* cs) {
             CPoint at{-1, -1};
             // With nothing dragged the call reports false but still writes (10, 110), the
             // surface's bottom-left corner.
             EXPECT_FALSE(cs->getDragElementCoords(at));
             EXPECT_EQ(at.x, 10.0);
             EXPECT_EQ(at.y, 110.0);
             // x 1.2 would lie at 250; the expected 210 shows it held to the right edge.
             cs->layers[0].getPoint(1)->x = 1.2;
             cs->layers[0].getPoint(1)->y = 0.25;
             cs->dragPoint = {0, 1};
             EXPECT_TRUE(cs->getDragElementCoords(at));
             EXPECT_EQ(at.x, 210.0);
             EXPECT_EQ(at.y, 85.0);
             // A quarter along from (0, 0) at (0, 0) to (0, 2) at (1, 0.5).
             cs->layers[0].getPoint(0)->x = 0.0;
             cs->layers[0].getPoint(0)->y = 0.0;
             cs->layers[0].getPoint(2)->x = 1.0;
             cs->layers[0].getPoint(2)->y = 0.5;
             // Point 0 sits at (10, 110) and point 2 at (210, 60); a quarter along gives 10 + 50 =
             // 60 and 110 - 12.5 = 97.5.
             segment(cs, {0, 0}, {0, 2}, CPoint{10, 110}, CPoint{210, 60});
             cs->selection->segmentPoints.add(CSHitIndex{0, 0});
             cs->selection->segmentPoints.add(CSHitIndex{0, 2});
             cs->dragSegment = 0;
             cs->dragSegmentPosition = 0.25;
             EXPECT_TRUE(cs->getDragElementCoords(at));
             EXPECT_DOUBLE_EQ(at.x, 60.0);
             EXPECT_DOUBLE_EQ(at.y, 97.5);
             // The ends swapped places since: measured from the other end.
             cs->drawSegments[0].from = {0, 2};
             cs->drawSegments[0].to = {0, 0};
             EXPECT_TRUE(cs->getDragElementCoords(at));
             EXPECT_DOUBLE_EQ(at.x, 160.0);
             EXPECT_DOUBLE_EQ(at.y, 72.5);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CControlSurface* cs = surface();
        c.run(cs);
        cs->release();
    }
}

TEST_F(ControlSurfaceHitTestTest, DistancesFromLinesAndSegments)
{
    using CS = CControlSurfaceBase;
    CPoint const a{0, 0}, b{10, 0};
    // The line runs past its ends, so (50, 3) is still 3 away.
    EXPECT_DOUBLE_EQ(CS::getDistancePointToLine(CPoint{50, 3}, a, b), 3.0);
    // A line of no length is its point.
    EXPECT_DOUBLE_EQ(CS::getDistancePointToLine(CPoint{3, 4}, a, a), 5.0);
    CPoint foot{-1, -1};
    // The foot of (-3, 4) falls before `a`; the distance is to `a` (3-4-5) and `foot` stays
    // untouched.
    EXPECT_DOUBLE_EQ(CS::getDistancePointToSegment(CPoint{-3, 4}, a, b, &foot, false), 5.0);
    EXPECT_EQ(foot.x, -1.0); // outside the segment: no foot
    EXPECT_DOUBLE_EQ(CS::getDistancePointToSegment(CPoint{13, 4}, a, b, &foot, false), 5.0);
    EXPECT_DOUBLE_EQ(CS::getDistancePointToSegment(CPoint{4, 2}, a, b, &foot, false), 2.0);
    EXPECT_EQ(foot.x, 4.0);
    // With the last argument true, the same point whose foot lies inside gives `FarDistance`
    // instead of 2.
    EXPECT_EQ(CS::getDistancePointToSegment(CPoint{4, 2}, a, b, nullptr, true), CS::FarDistance);
    // A zero-length segment measures to its single point, as the line case above does.
    EXPECT_DOUBLE_EQ(CS::getDistancePointToSegment(CPoint{3, 4}, a, a, nullptr, false), 5.0);
}

TEST_F(ControlSurfaceHitTestTest, WeakUpdatesRedrawTheStripOfTheChangedSlider)
{
    // Outside slider mode every call asks for the whole surface.
    CControlSurface* curve = surface();
    curve->viewArea->isUpdateForced = false;
    curve->calcWeakUpdates();
    EXPECT_TRUE(curve->viewArea->isUpdateForced);
    curve->release();

    // Point numbers unlike table positions: layer 1's point 2 stands in
    // the first entry, layer 0's point 0 in the second.
    CControlSurface* cs = surface({{"is-slider-mode", "true"}});
    cs->isSliderMode = true;
    // Each slider rectangle is tied to its point by index, not by table position, which this order
    // tests.
    point(cs, {1, 2}, 20, 30);
    point(cs, {0, 0}, 20, 80);
    slider(cs, CRectangle{10, 20, 200, 20}, {1, 2});
    slider(cs, CRectangle{10, 70, 200, 20}, {0, 0});
    cs->viewArea->isUpdateForced = false;
    // With no earlier records to compare, the first pass forces a whole redraw and stores two
    // records.
    cs->calcWeakUpdates(); // new records: the whole surface
    EXPECT_TRUE(cs->viewArea->isUpdateForced);
    ASSERT_EQ(cs->lastDrawPoints.getItemCount(), 2);
    cs->viewArea->isUpdateForced = false;
    redraws(cs);
    cs->isSurfaceUpdatePending = false;

    cs->calcWeakUpdates(); // nothing changed
    EXPECT_TRUE(redraws(cs).empty());
    EXPECT_FALSE(cs->isSurfaceUpdatePending);

    // Only the changed point's strip is queued: the second slider's y 70 height 20 moved by the
    // view origin to y 90, stretched across the view's full width 300.
    cs->layers[0].getPoint(0)->x += 0.1;
    cs->calcWeakUpdates();
    EXPECT_EQ(redraws(cs), (std::vector<std::string>{"(50.00 90.00; 300.00 x 20.00)"}));
    EXPECT_TRUE(cs->isSurfaceUpdatePending);
    EXPECT_FALSE(cs->viewArea->isUpdateForced);

    // Hover and selection count as changes; a vertical layer's strip spans
    // the view's height.
    cs->layers[1].isVertical = true;
    cs->hoveredPoints.add(CSHitIndex{1, 2});
    cs->calcWeakUpdates();
    // For a vertical layer the strip turns: the slider's x 10 width 200 becomes x 60, across the
    // view's full height 200 from y 20.
    EXPECT_EQ(redraws(cs), (std::vector<std::string>{"(60.00 20.00; 200.00 x 200.00)"}));
    cs->selection->selectedPoints.add(CSHitIndex{0, 0});
    cs->calcWeakUpdates();
    EXPECT_EQ(redraws(cs), (std::vector<std::string>{"(50.00 90.00; 300.00 x 20.00)"}));

    // One draw point more: the records and the surface are rebuilt.
    point(cs, {0, 1}, 20, 100);
    // Three draw points against two stored records cannot be matched one to one, so the whole
    // surface is forced and the records rebuilt.
    cs->calcWeakUpdates();
    EXPECT_TRUE(cs->viewArea->isUpdateForced);
    EXPECT_EQ(cs->lastDrawPoints.getItemCount(), 3);
    cs->release();
}
