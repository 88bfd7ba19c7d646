// Freeform drawing of a control surface layer: switched on, dense points
// on a spline through the old ones; switched off, thinned again; one undo
// step each, and a switch that cannot work changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlSurfaceEditSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Adds nothing to ControlSurfaceEditFixture; it names the freeform tests' suite.
class ControlSurfaceFreeformTest : public ControlSurfaceEditFixture {};

} // namespace

// Each case switches a simple x/y layer's freeform drawing on or off once, then checks the mode,
// the cleared selection, the x and y columns, the freeform parameter and the undo title.
TEST_F(ControlSurfaceFreeformTest, SwitchOnAndOff)
{
    struct Case {
        char const* what;
        std::vector<double> points; // x, y, ...
        bool isOn;
        char const* threshold;
        std::vector<double> xAfter;
        std::vector<double> yAfter;
    };
    // Switched on with a point count of 5, x becomes 0, 0.25, 0.5, 0.75 and 1; switched off, a
    // middle point on its neighbours' line goes at threshold 0.05 but stays at 0, and one 0.05 off
    // that line stays at 0.05.
    Case const cases[] = {
        {"on without points: y 0", {}, true, "0.05", {0, 0.25, 0.5, 0.75, 1}, {0, 0, 0, 0, 0}},
        {"on with one point: its y", {0.5, 0.3}, true, "0.05", {0, 0.25, 0.5, 0.75, 1}, {0.3, 0.3, 0.3, 0.3, 0.3}},
        {"on over 0.2 to 0.8: 0 outside",
         {0.2, 0.5, 0.8, 0.5},
         true,
         "0.05",
         {0, 0.25, 0.5, 0.75, 1},
         {0, 0.5, 0.5, 0.5, 0}},
        {"off: collinear points thin to two", {0, 0, 0.5, 0.5, 1, 1}, false, "0.05", {0, 1}, {0, 1}},
        {"off: a point at the threshold stays", {0, 0, 0.5, 0.05, 1, 0}, false, "0.05", {0, 0.5, 1}, {0, 0.05, 0}},
        {"off: threshold 0 keeps everything", {0, 0, 0.5, 0.5, 1, 1}, false, "0", {0, 0.5, 1}, {0, 0.5, 1}},
        {"off: coincident neighbours keep the point between",
         {0.5, 0.5, 0.7, 0.9, 0.5, 0.5},
         false,
         "1",
         {0.5, 0.7, 0.5},
         {0.5, 0.9, 0.5}},
    };
    int tag = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const t = std::to_string(++tag);
        CControlSurface* cs = makeSurface(("cs" + t).c_str(), {{"is-simple-xy-param-mode", "true"}});
        editLayer(cs, "a",
                  {{"is-editable", "true"},
                   {"freeform-drawing-point-count", "5"},
                   {"freeform-drawing-distance-threshold", c.threshold}},
                  {{"ui-param-xy", {c.points}, 2}, {"ui-param-freeform-drawing", {{c.isOn ? 0.0 : 1.0}}}}, t);
        ASSERT_EQ(cs->layers[0].isFreeformDrawing, !c.isOn);
        // A selected point that the switch is expected to clear.
        cs->selection->selectedPoints.add(CControlSurfaceStructs::CCSPointIndex{0, 0});
        takeLog();
        EXPECT_EQ(cs->setFreeformDrawingMode(0, c.isOn), 0);
        EXPECT_EQ(cs->layers[0].isFreeformDrawing, c.isOn);
        EXPECT_EQ(cs->selection->getSelectedPointCount(false), 0);
        std::string const xy = "xy_" + t;
        // The last argument picks the column of each pair: 0 gives the x values, 1 the y values.
        EXPECT_EQ(values(xy.c_str(), 0, 0), c.xAfter);
        std::vector<double> const y = values(xy.c_str(), 0, 1);
        ASSERT_EQ(y.size(), c.yAfter.size());
        // The y values come from a curve, so they are compared within 1e-12.
        for (size_t i = 0; i < y.size(); ++i)
            EXPECT_NEAR(y[i], c.yAfter[i], 1e-12) << i;
        EXPECT_EQ(values(("freeform-drawing_" + t).c_str()), std::vector<double>{c.isOn ? 1.0 : 0.0});
        // One undo step covers the whole switch, however many points are written.
        EXPECT_EQ(takeLog().titles, std::vector<std::string>{"Freeform drawing mode toggle"});
        // Again in the same mode: nothing at all.
        EXPECT_EQ(cs->setFreeformDrawingMode(0, c.isOn), 0);
        EXPECT_TRUE(takeLog().changes.empty());
    }
}

// Each case lacks one thing the switch needs; the error's first line names it, and the mode, the
// selection and the log stay as they were.
TEST_F(ControlSurfaceFreeformTest, ARefusedSwitchChangesNothing)
{
    struct Case {
        char const* what;
        bool isSimple;
        bool hasXY;
        char const* count;
        char const* message;
    };
    Case const cases[] = {
        {"no count parameter outside simple x/y mode", false, true, "60", "UIParamCount not defined."},
        {"no \"ui-param-xy\"", true, false, "60", "needs \"ui-param-xy\" and \"ui-param-freeform-drawing\""},
        {"a count of 1", true, true, "1", "needs a point count of 2 or more, not 1."},
        {"a count of 0", true, true, "0", "needs a point count of 2 or more, not 0."},
    };
    int tag = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const t = std::to_string(++tag);
        CSPairs surface;
        if (c.isSimple)
            surface.push_back({"is-simple-xy-param-mode", "true"});
        CControlSurface* cs = makeSurface(("cs" + t).c_str(), surface);
        // The freeform parameter is 0, so switching on would be a real change if the switch could
        // work.
        std::vector<CSEditParam> params{{"ui-param-freeform-drawing", {{0.0}}}};
        if (c.hasXY)
            params.push_back({"ui-param-xy", {{0.2, 0.3, 0.6, 0.7}}, 2});
        else
            params.push_back({"ui-param-x", {{0.2, 0.6}}});
        // point-count 2 gives the layer two points; the freeform point count is the value under
        // test.
        editLayer(cs, "a", {{"is-editable", "true"}, {"point-count", "2"}, {"freeform-drawing-point-count", c.count}},
                  params, t);
        cs->selection->selectedPoints.add(CControlSurfaceStructs::CCSPointIndex{0, 0});
        takeLog();
        long const err = cs->setFreeformDrawingMode(0, true);
        ASSERT_NE(err, 0);
        // These are the error's message lines; only the first is checked.
        std::vector<std::string> const lines = takeLines(err);
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_FALSE(cs->layers[0].isFreeformDrawing);
        EXPECT_EQ(cs->selection->getSelectedPointCount(false), 1);
        CSEditLog const log = takeLog();
        EXPECT_TRUE(log.changes.empty());
        EXPECT_TRUE(log.titles.empty());
    }
}

// The events act on the surface's current layer.
TEST_F(ControlSurfaceFreeformTest, TheEventsSwitchTheCurrentLayer)
{
    CControlSurface* cs = makeSurface("csev", {{"is-simple-xy-param-mode", "true"}});
    editLayer(cs, "a", {{"is-editable", "true"}, {"freeform-drawing-point-count", "5"}},
              {{"ui-param-xy", {{0.2, 0.5, 0.8, 0.5}}, 2}, {"ui-param-freeform-drawing", {{0.0}}}}, "ev");
    cs->currentLayer = 0;
    CAttributeMap none;
    // Toggled twice: back where it started, one undo step each.
    takeLog();
    long const err = cs->runEvent("toggle-freeform-drawing", none);
    ASSERT_EQ(err, 0) << takeLines(err)[0];
    EXPECT_TRUE(cs->layers[0].isFreeformDrawing);
    EXPECT_EQ(cs->runEvent("toggle-freeform-drawing", none), 0);
    EXPECT_FALSE(cs->layers[0].isFreeformDrawing);
    EXPECT_EQ(takeLog().titles.size(), 2u);
    // "disable-freeform-drawing" only ever switches off.
    EXPECT_EQ(cs->runEvent("toggle-freeform-drawing", none), 0);
    EXPECT_EQ(cs->runEvent("disable-freeform-drawing"), 0);
    EXPECT_FALSE(cs->layers[0].isFreeformDrawing);
    // Already off, the second disable changes nothing and still returns 0.
    EXPECT_EQ(cs->runEvent("disable-freeform-drawing"), 0);
    EXPECT_FALSE(cs->layers[0].isFreeformDrawing);
    // A current layer past the layers changes nothing.
    cs->currentLayer = 3;
    // With no layer 3, the toggle still returns 0.
    EXPECT_EQ(cs->runEvent("toggle-freeform-drawing", none), 0);
    EXPECT_FALSE(cs->layers[0].isFreeformDrawing);
}
