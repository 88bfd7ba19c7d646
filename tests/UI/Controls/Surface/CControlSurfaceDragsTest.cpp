// A control surface's freehand strokes and its bandwidth and dynamics
// drags: which points a stroke step sets and to what, the drag past its
// range and back, the pointer put back when a drag ends, and start values
// that stay with their points.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ControlSurfaceEditSupport.h"
#include "Platform/CPlatCursor.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CSDragIndex = CControlSurfaceStructs::CCSPointIndex;

class ControlSurfaceDragsTest : public ControlSurfaceEditFixture {
protected:
    // A surface whose plot area is 100 x 40 pixels at the view's origin,
    // one editable layer of `count` points on the given parameters.
    CControlSurface* surface(std::string const& tag, CSPairs surfaceAttrs, CSPairs layerAttrs,
                             std::vector<CSEditParam> params, int count)
    {
        CControlSurface* cs = makeSurface(("cs" + tag).c_str(), surfaceAttrs);
        layerAttrs.push_back({"is-editable", "true"});
        params.push_back({"ui-param-count", {{double(count)}}, 1, 10.0});
        editLayer(cs, "a", layerAttrs, params, tag);
        cs->surfaceArea = CRectangle{0.0, 0.0, 100.0, 40.0};
        takeLog();
        return cs;
    }
    // Point i of layer 0 drawn at (xs[i], ys[i]).
    static void drawAt(CControlSurface* cs, std::vector<double> const& xs, std::vector<double> const& ys)
    {
        cs->drawPoints.clear();
        for (size_t i = 0; i < ys.size(); ++i) {
            auto& d = cs->drawPoints.add();
            d.index = {0, int(i)};
            d.visualPosition = CPoint{xs[i], ys[i]};
        }
    }
    static double bandwidth(CControlSurface* cs, int point) { return cs->layers[0].getPoint(point)->bandwidth; }
};

} // namespace

TEST_F(ControlSurfaceDragsTest, FreehandStrokeSteps)
{
    struct Case {
        char const* what;
        bool isSlider;
        bool isVertical;
        bool isCtrl;
        std::vector<double> drawnAcross; // the points' drawn y (x when vertical)
        std::vector<CPoint> stroke;      // the press, then the steps
        std::vector<double> values;      // x (y when vertical) afterwards
    };
    Case const cases[] = {
        {"slider mode: the press sets the slider", true, false, false, {20}, {{30, 20}}, {0.30}},
        {"slider mode: so does each step", true, false, false, {20}, {{30, 20}, {70, 25}}, {0.70}},
        {"shorter than the delta of 3: nothing yet", false, false, false, {20}, {{30, 20}, {31, 20}}, {0.5}},
        {"longer: the pointer's x", false, false, false, {20}, {{30, 20}, {31, 20}, {40, 20}}, {0.40}},
        {"three points: two lines crossed, the last in its band",
         false,
         false,
         false,
         {10, 20, 30},
         {{50, 5}, {80, 35}},
         {0.55, 0.65, 0.80}},
        {"a horizontal step sets only the point whose band it is in",
         false,
         false,
         false,
         {10, 20, 30},
         {{50, 20}, {70, 20}},
         {0.5, 0.70, 0.5}},
        {"a vertical layer takes y", false, true, false, {20}, {{20, 10}, {20, 30}}, {0.25}},
        {"Ctrl sets the defaults of ui-param-y",
         false,
         false,
         true,
         {10, 20, 30},
         {{50, 5}, {80, 35}},
         {0.2, 0.4, 0.6}},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const t = "f" + std::to_string(++n);
        size_t const count = c.drawnAcross.size();
        std::vector<double> const start(count, 0.5);
        CControlSurface* cs =
            surface(t, {{"is-slider-mode", c.isSlider ? "true" : "false"}, {"freehand-right-button-delta", "3"}},
                    {{"is-vertical", c.isVertical ? "true" : "false"}},
                    {{"ui-param-x", {start}},
                     {"ui-param-y", {start}, 1, 1.0, std::vector<double>{0.2, 0.4, 0.6}},
                     {"ui-param-filter-mode", {std::vector<double>(count, 0.0)}, 1, 10.0},
                     {"ui-param-prev-filter-mode", {std::vector<double>(count, 2.0)}, 1, 10.0}},
                    int(count));
        ASSERT_EQ(cs->freehandRightButtonDelta, 3.0);
        std::vector<double> others(count, 50.0);
        if (c.isVertical)
            drawAt(cs, c.drawnAcross, others);
        else
            drawAt(cs, others, c.drawnAcross);
        ASSERT_EQ(cs->startFreehandStroke(c.stroke[0].x, c.stroke[0].y, c.isCtrl), 0);
        EXPECT_TRUE(cs->isFreehandButtonDown);
        for (size_t i = 1; i < c.stroke.size(); ++i)
            EXPECT_EQ(cs->handleFreeHandMode(c.stroke[i].x, c.stroke[i].y, c.isCtrl), 0);
        std::vector<double> const got = c.isVertical ? ys(cs, 0) : xs(cs, 0);
        ASSERT_EQ(got.size(), c.values.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.values[i], 1e-12) << "point " << i;
        // The stroke's parameter closes the gesture's undo entry.
        bool const isChanged = got != start;
        ASSERT_EQ(cs->dragParams.getItemCount(), isChanged ? 1 : 0);
        if (isChanged) {
            EXPECT_EQ(cs->dragParams[0], c.isVertical ? cs->layers[0].uiParamY : cs->layers[0].uiParamX);
        }
        // A point the stroke set has its filter switched on, the others
        // stay off.
        std::vector<double> const modes = values(("filter-mode_" + t).c_str());
        ASSERT_EQ(modes.size(), count);
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(modes[i], got[i] != start[i] ? 2.0 : 0.0) << "point " << i;
        // What changed goes to the parameter with the next update.
        EXPECT_EQ(cs->sendLayerUpdates(), 0);
        EXPECT_EQ(takeLog().changes.empty(), !isChanged);
    }
}

TEST_F(ControlSurfaceDragsTest, BandwidthDragPastItsRangeAndBack)
{
    CControlSurface* cs = surface("bw", {}, {}, {{"ui-param-x", {{0.5}}}, {"ui-param-bw", {{0.9}}}}, 1);
    cs->selection->selectPoint({0, 0}, true);
    pointerTo(100, 100);
    EXPECT_EQ(cs->startBandwidthMode(), 0);
    struct Step {
        char const* what;
        double dx;
        double bandwidth;
    };
    Step const steps[] = {
        {"5 pixels of 100 right", 5, 0.95}, {"5 more reach the end", 5, 1.0},    {"1 past it: held", 1, 1.0},
        {"40 further: held", 40, 1.0},      {"2 back: lower at once", -2, 0.99}, {"50 back", -50, 0.49},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(s.what);
        pointerTo(windowData->hidInfo.refPos.x + s.dx, 100);
        EXPECT_EQ(cs->handleBandwidthMode(0, 0, false), 0);
        EXPECT_TRUE(cs->isBandwidthMode);
        EXPECT_NEAR(bandwidth(cs, 0), s.bandwidth, 1e-9);
    }
    cs->stopBandwidthMode();
    EXPECT_FALSE(cs->isBandwidthMode);
    EXPECT_FALSE(cs->bandwidthDrag.isStarted);
    EXPECT_EQ(cs->sendLayerUpdates(), 0);
    // The point's parameters go out whole (in no set order), the bandwidth
    // changed.
    auto log = takeLog().changes;
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"bw g0 0+1 r0 [0.49]", "x g0 0+1 r0 [0.50]"}));
}

TEST_F(ControlSurfaceDragsTest, EndingADragPutsThePointerBack)
{
    auto& cursor = CPlatHeadlessCursor::instance();
    for (bool isDynamics : {false, true}) {
        SCOPED_TRACE(isDynamics ? "dynamics" : "bandwidth");
        std::string const t = isDynamics ? "dyn" : "bw";
        CControlSurface* cs =
            surface(t, {}, {}, {{"ui-param-x", {{0.5}}}, {"ui-param-bw", {{0.2}}}, {"ui-param-dyn", {{0.2}}}}, 1);
        cs->selection->selectPoint({0, 0}, true);
        // The press's drag holds where the press was.
        pointerTo(120, 80);
        ASSERT_EQ(cs->pointDrag.start(cs, nullptr, false, true, false), 0);
        EXPECT_EQ(isDynamics ? cs->startDynMode() : cs->startBandwidthMode(), 0);
        pointerTo(150, 80);
        EXPECT_EQ(isDynamics ? cs->handleDynMode(0, 0, false) : cs->handleBandwidthMode(0, 0, false), 0);
        auto const* p = cs->layers[0].getPoint(0);
        EXPECT_NEAR(isDynamics ? p->dynamics : p->bandwidth, 0.5, 1e-9);
        EXPECT_NEAR(isDynamics ? p->bandwidth : p->dynamics, 0.2, 1e-9);
        // Alt let go: the move stops the drag.
        int const warps = cursor.warpCalls;
        isDynamics ? cs->stopDynMode() : cs->stopBandwidthMode();
        EXPECT_EQ(cursor.warpCalls, warps + 1);
        EXPECT_EQ(cursor.x, 120.0);
        EXPECT_EQ(cursor.y, 80.0);
        EXPECT_FALSE(isDynamics ? cs->isDynamicsMode : cs->isBandwidthMode);
        // A second stop does nothing.
        isDynamics ? cs->stopDynMode() : cs->stopBandwidthMode();
        EXPECT_EQ(cursor.warpCalls, warps + 1);
        cs->pointDrag.stop();
    }
}

TEST_F(ControlSurfaceDragsTest, StartValuesStayWithTheirPoints)
{
    // Selected first, point 2 has no record once the count drops to 2: the
    // others keep their own start values.
    for (bool isDynamics : {false, true}) {
        SCOPED_TRACE(isDynamics ? "dynamics" : "bandwidth");
        std::string const t = isDynamics ? "k7d" : "k7b";
        CControlSurface* cs = surface(t, {}, {},
                                      {{"ui-param-x", {{0.1, 0.5, 0.9}}},
                                       {"ui-param-bw", {{0.1, 0.2, 0.3}}},
                                       {"ui-param-dyn", {{0.1, 0.2, 0.3}}}},
                                      3);
        for (int point : {2, 0, 1})
            cs->selection->selectPoint({0, point}, true);
        cs->layers[0].pointCount = 2;
        pointerTo(100, 100);
        EXPECT_EQ(isDynamics ? cs->startDynMode() : cs->startBandwidthMode(), 0);
        EXPECT_EQ((isDynamics ? cs->dynamicsStartValues : cs->bandwidthStartValues).getItemCount(), 2);
        pointerTo(110, 100);
        EXPECT_EQ(isDynamics ? cs->handleDynMode(0, 0, false) : cs->handleBandwidthMode(0, 0, false), 0);
        auto value = [&](int point) {
            auto const* p = cs->layers[0].getPoint(point);
            return isDynamics ? p->dynamics : p->bandwidth;
        };
        EXPECT_NEAR(value(0), 0.2, 1e-9);
        EXPECT_NEAR(value(1), 0.3, 1e-9);
        EXPECT_NEAR(value(2), 0.3, 1e-9);
        // Its record back, point 2 still has no start value: left alone.
        cs->layers[0].pointCount = 3;
        pointerTo(120, 100);
        EXPECT_EQ(isDynamics ? cs->handleDynMode(0, 0, false) : cs->handleBandwidthMode(0, 0, false), 0);
        EXPECT_NEAR(value(0), 0.3, 1e-9);
        EXPECT_NEAR(value(1), 0.4, 1e-9);
        EXPECT_NEAR(value(2), 0.3, 1e-9);
        isDynamics ? cs->stopDynMode() : cs->stopBandwidthMode();
    }
}
