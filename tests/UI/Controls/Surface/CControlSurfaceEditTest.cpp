// A control surface's points added, removed and reset through its layers'
// parameters: count storage and simple x/y storage, the sweep's temporary
// points, the undo steps, and the sliders reset under the pointer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControlSurfaceEditSupport.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CSEditIndex = CControlSurfaceStructs::CCSPointIndex;
using CSEditLines = std::vector<std::string>;

// Adds nothing to ControlSurfaceEditFixture; the edit tests run under their own suite name.
class ControlSurfaceEditTest : public ControlSurfaceEditFixture {};

// Three points in count storage, every per-point parameter bound.
std::vector<CSEditParam> editTestThreePoints()
{
    // Each parameter holds one inner list per group, here only group 0 with one value per point;
    // the first case writes bw and dyn as 0.00 for the new point and then resets them.
    return {{"ui-param-x", {{0.1, 0.2, 0.3}}},
            {"ui-param-y", {{0.5, 0.5, 0.5}}},
            {"ui-param-bw", {{0.2, 0.2, 0.2}}},
            {"ui-param-dyn", {{0.3, 0.3, 0.3}}},
            {"ui-param-filter-mode", {{1, 1, 1}}, 1, 10.0},
            {"ui-param-prev-filter-mode", {{0, 0, 0}}, 1, 10.0},
            {"ui-param-count", {{3}}, 1, 10.0}};
}

// The same with a selection parameter: the new point is asked to be active.
std::vector<CSEditParam> editTestThreePointsAndSelection()
{
    std::vector<CSEditParam> params = editTestThreePoints();
    // In the first case this parameter is written last, after the count, with the same 4.00.
    params.push_back({"ui-param-sel", {{0}}, 1, 10.0});
    return params;
}

// Every point has its own x and y, so the log shows which point's values fill a removed point's
// place, such as point 3's 0.40 and 0.80.
std::vector<CSEditParam> editTestFourPoints()
{
    return {{"ui-param-x", {{0.1, 0.2, 0.3, 0.4}}},
            {"ui-param-y", {{0.5, 0.6, 0.7, 0.8}}},
            {"ui-param-count", {{4}}, 1, 10.0}};
}

std::vector<CSEditParam> editTestFivePoints()
{
    // One parameter with two values per point, x then y; the fifth list holds the pairs the two
    // end points fall back to, and only their y, 0.25, differs from the current values.
    return {{"ui-param-xy",
             {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.1}},
             2,
             1.0,
             {0.1, 0.25, 0.3, 0.25, 0.5, 0.25, 0.7, 0.25, 0.9, 0.25}}};
}

} // namespace

// Each case builds a fresh surface and runs its act; it then compares what was logged during the
// act alone (changes, undo titles and resets), the surface's insertedPoint and layer 0's
// pointCount.
TEST_F(ControlSurfaceEditTest, InsertRemoveAndReset)
{
    CSPairs const simple{{"is-simple-xy-param-mode", "true"}};
    CSPairs const editable{{"is-editable", "true"}};
    struct Case {
        char const* what;
        CSPairs surface;
        std::vector<CSEditParam> params;
        std::function<void(CControlSurface*)> act;
        CSEditLines changes;
        CSEditLines titles;
        CSEditLines resets;
        CSEditIndex inserted;
        int pointCount;
    };
    // In the change lines, g is the group and a+b means b elements from element a; on the 100 by
    // 100 area, (20, 70) gives x 0.20 and y 1 - 0.70 = 0.30, and the rule 0,1,7 gives filter mode
    // 7 for x 0.2, which lies inside 0 to 1.
    Case const cases[] = {
        {"3 points: element 3 written before the count, one undo step",
         {{"add-band-auto-types", "0,1,7"}},
         editTestThreePointsAndSelection(),
         [](CControlSurface* cs) { EXPECT_EQ(cs->insertPointAt(0, 20, 70, false, -1), 0); },
         {"x g0 3+1 r0 [0.20]", "y g0 3+1 r0 [0.30]", "bw g0 3+1 r0 [0.00]", "dyn g0 3+1 r0 [0.00]",
          "filter-mode g0 3+1 r0 [7.00]", "prev-filter-mode g0 3+1 r0 [0.00]", "count g0 0+1 r0 [4.00]",
          "sel g0 0+1 r0 [4.00]"},
         {"Control point add"},
         {"bw g0 e3", "dyn g0 e3"},
         {0, 3},
         4},
        {"temporary: the sweep's values, no undo step, the bandwidth kept",
         {},
         editTestThreePoints(),
         [](CControlSurface* cs) {
             // A temporary insert writes the sweep's mode and bandwidth, 5.00 and 0.70; because a
             // bandwidth is given, only dyn is reset afterwards.
             cs->sweep->tempPointFilterMode = 5;
             cs->sweep->tempPointBandwidth = 0.7;
             EXPECT_EQ(cs->insertPointAt(0, 20, 70, true, 0), 0);
         },
         {"x g0 3+1 r0 [0.20]", "y g0 3+1 r0 [0.30]", "bw g0 3+1 r0 [0.70]", "dyn g0 3+1 r0 [0.00]",
          "filter-mode g0 3+1 r0 [5.00]", "prev-filter-mode g0 3+1 r0 [0.00]", "count g0 0+1 r0 [4.00]"},
         {},
         {"dyn g0 e3"},
         {0, 3},
         4},
        {"temporary in another group: its own element reset there, not an own group's point",
         {},
         {{"ui-param-x", {{0.1, 0.2, 0.3}, {0.4}}},
          {"ui-param-dyn", {{0.3, 0.3, 0.3}, {0.3}}},
          {"ui-param-count", {{3}, {1}}, 1, 10.0}},
         [](CControlSurface* cs) { EXPECT_EQ(cs->insertPointAt(0, 20, 70, true, 1), 0); },
         {"x g1 1+1 r0 [0.20]", "dyn g1 1+1 r0 [0.00]", "count g1 0+1 r0 [2.00]"},
         {},
         {"dyn g1 e1"},
         {0, 1},
         3},
        {"no count parameter: nothing, the hover stays",
         {},
         {{"ui-param-x", {{0.1, 0.2}}}},
         [](CControlSurface* cs) {
             // The hover is set first, so the check after the refused insert shows it was not
             // cleared.
             cs->hoveredPoint = {0, 1};
             EXPECT_EQ(cs->insertPointAt(0, 50, 50, false, -1), 0);
             EXPECT_TRUE((cs->hoveredPoint == CSEditIndex{0, 1}));
         },
         {},
         {},
         {},
         {},
         0},
        {"simple x/y: not within 0.001 of an end; 0.5 goes to number 2",
         simple,
         {{"ui-param-xy", {{0.2, 0.1, 0.4, 0.2, 0.8, 0.3}}, 2}},
         [](CControlSurface* cs) {
             // The points' x values are 0.2, 0.4 and 0.8: 20.09 gives 0.2009, within 0.001 of the
             // first end, and 79.91 gives 0.7991, within 0.001 of the last, so neither is
             // inserted.
             EXPECT_EQ(cs->insertPointAt(0, 20.09, 50, false, -1), 0);
             EXPECT_FALSE(cs->insertedPoint.isDefined());
             EXPECT_EQ(cs->insertPointAt(0, 79.91, 50, false, -1), 0);
             EXPECT_FALSE(cs->insertedPoint.isDefined());
             // x 0.5 lies between 0.4 and 0.8, so the pair (0.5, 0.5) becomes number 2 and all
             // four pairs are rewritten from element 0 in one change.
             EXPECT_EQ(cs->insertPointAt(0, 50, 50, false, -1), 0);
             EXPECT_EQ(xs(cs, 0), (std::vector<double>{0.2, 0.4, 0.5, 0.8}));
         },
         {"xy g0 0+4 r1 [0.20 0.10 0.40 0.20 0.50 0.50 0.80 0.30]"},
         {},
         {},
         {0, 2},
         4},
        {"simple x/y, one point: no x range",
         simple,
         {{"ui-param-xy", {{0.5, 0.5}}, 2}},
         [](CControlSurface* cs) { EXPECT_EQ(cs->insertPointAt(0, 50, 50, false, -1), 0); },
         {},
         {},
         {},
         {},
         1},
        {"removing 1 of 4: the last moves into the gap",
         {},
         editTestFourPoints(),
         [](CControlSurface* cs) {
             // Point 3's x 0.4 and y 0.8 are copied into element 1 and the count drops from 4 to
             // 3.
             EXPECT_EQ(cs->deletePoint({0, 1}, false, -1), 0);
         },
         {"x g0 1+1 r0 [0.40]", "y g0 1+1 r0 [0.80]", "count g0 0+1 r0 [3.00]"},
         {"Control point remove"},
         {},
         {},
         3},
        {"removing the last rewrites it onto itself",
         {},
         editTestFourPoints(),
         [](CControlSurface* cs) {
             // Point 3 is both the removed point and the last one, so its own values are written
             // back to element 3 before the count drops.
             EXPECT_EQ(cs->deletePoint({0, 3}, false, -1), 0);
         },
         {"x g0 3+1 r0 [0.40]", "y g0 3+1 r0 [0.80]", "count g0 0+1 r0 [3.00]"},
         {"Control point remove"},
         {},
         {},
         3},
        {"removing the only point leaves 0; with none nothing happens",
         {},
         {{"ui-param-x", {{0.1}}}, {"ui-param-count", {{1}}, 1, 10.0}},
         [](CControlSurface* cs) {
             EXPECT_EQ(cs->deletePoint({0, 0}, false, -1), 0);
             // The count is now 0, so this second call logs nothing; the expected lines hold a
             // single count change.
             EXPECT_EQ(cs->deletePoint({0, 0}, false, -1), 0);
         },
         {"x g0 0+1 r0 [0.10]", "count g0 0+1 r0 [0.00]"},
         {"Control point remove"},
         {},
         {},
         0},
        {"simple x/y ends: only their height returns to the default",
         simple,
         editTestFivePoints(),
         [](CControlSurface* cs) {
             // Ends are not removed in simple x/y mode: pointCount stays 5, each end's y goes back
             // to 0.25 and no undo title is logged.
             EXPECT_EQ(cs->deletePoint({0, 0}, false, -1), 0);
             EXPECT_EQ(cs->deletePoint({0, 4}, false, -1), 0);
         },
         {"xy g0 0+1 r0 [0.10 0.25]", "xy g0 4+1 r0 [0.90 0.25]"},
         {},
         {},
         {},
         5},
        {"simple x/y, 2 of 5: four elements in one change",
         simple,
         editTestFivePoints(),
         [](CControlSurface* cs) {
             // The pairs after point 2 shift down one place, so elements 0 to 3 are written at
             // once under the title xy change.
             EXPECT_EQ(cs->deletePoint({0, 2}, false, -1), 0);
         },
         {"xy g0 0+4 r1 [0.10 0.20 0.30 0.40 0.70 0.80 0.90 0.10]"},
         {"xy change"},
         {},
         {},
         4},
        {"temporary removal: another mode stays; with mode -1 it goes",
         {},
         {{"ui-param-x", {{0.1, 0.2}}},
          {"ui-param-filter-mode", {{3, 3}}, 1, 10.0},
          {"ui-param-count", {{2}}, 1, 10.0}},
         [](CControlSurface* cs) {
             // The point's filter mode is 3, so a temporary removal while the sweep's mode is 5
             // leaves the point; the second call, with -1, removes it without an undo title.
             cs->sweep->tempPointFilterMode = 5;
             EXPECT_EQ(cs->deletePoint({0, 1}, true, 0), 0);
             cs->sweep->tempPointFilterMode = -1;
             EXPECT_EQ(cs->deletePoint({0, 1}, true, 0), 0);
         },
         {"x g0 1+1 r0 [0.20]", "filter-mode g0 1+1 r0 [3.00]", "count g0 0+1 r0 [1.00]"},
         {},
         {},
         {},
         1},
    };
    int tag = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const t = std::to_string(++tag);
        CControlSurface* cs = makeSurface(("cs" + t).c_str(), c.surface);
        editLayer(cs, "a", editable, c.params, t);
        // A 100 by 100 area turns pixels into hundredths, with y measured up from the bottom edge.
        cs->surfaceArea = CRectangle{0.0, 0.0, 100.0, 100.0};
        // Drops what building the layer logged, so the comparisons below see only the act.
        takeLog();
        c.act(cs);
        CSEditLog const log = takeLog();
        EXPECT_EQ(log.changes, c.changes);
        EXPECT_EQ(log.titles, c.titles);
        EXPECT_EQ(log.resets, c.resets);
        EXPECT_TRUE((cs->insertedPoint == c.inserted));
        EXPECT_EQ(cs->layers[0].pointCount, c.pointCount);
    }
}

// Layer a's sliders sit at x 10 and 50, with hit boxes from 0 to 20 and from 40 to 60; sliders are
// reset by position, and layer a is linked to layer b.
TEST_F(ControlSurfaceEditTest, SlidersResetUnderThePointer)
{
    CControlSurface* cs = makeSurface("cs");
    cs->isSliderMode = true;
    editLayer(cs, "a", {{"is-editable", "true"}, {"point-count", "2"}, {"linked-layer", "b"}},
              {{"ui-param-x", {{0.1, 0.2}}}}, "a");
    editLayer(cs, "b", {{"is-editable", "true"}, {"point-count", "1"}}, {{"ui-param-x", {{0.5}}}}, "b_1");
    for (CSEditIndex index : {CSEditIndex{0, 0}, CSEditIndex{0, 1}}) {
        auto& d = cs->drawPoints.add();
        d.index = index;
        d.visualPosition = CPoint{index.point ? 50.0 : 10.0, 50.0};
        d.hitBox = CRectangle{d.visualPosition.x - 10, 40, 20, 20};
    }
    takeLog();
    // The linked layer has no point 1; its point 0 follows point 0.
    cs->hoveredSlider = {0, 1};
    // x 55 lies in point 1's box from 40 to 60, so layer a's element 1 is reset and the hovered
    // slider is cleared.
    cs->resetSliderAt(55, 50, true);
    EXPECT_FALSE(cs->hoveredSlider.isDefined());
    // With the last argument true, the linked layer's point 0 is reset after layer a's; with false
    // only layer a's is reset, which gives the log's x, x_b, x order.
    cs->resetSliderAt(10, 50, true);
    cs->resetSliderAt(10, 50, false);
    cs->resetSliderAt(90, 90, true); // no slider there
    EXPECT_EQ(takeLog().resets, (CSEditLines{"x g0 e1", "x g0 e0", "x_b g0 e0", "x g0 e0"}));
    // Outside slider mode, the same spot resets nothing.
    cs->isSliderMode = false;
    cs->resetSliderAt(10, 50, true);
    EXPECT_TRUE(takeLog().resets.empty());
}
