// A control surface's point records following its layers' parameters:
// counts, the active point, filter modes, element ranges, the display
// order, simple x/y sorting and defaults, hidden points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ControlSurfaceTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Notes the "index" of every "band-mode-changed" of the surface.
class CControlSurfacePointsTestProbe : public CObject {
public:
    static constexpr char const* Tag = "test:cs-points-probe";
    static CObject* create() { return new CControlSurfacePointsTestProbe; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CObject::registerHandlers(h);
        h.regEvent("band", [](CObject* o, CAttributeMap& m) {
            static_cast<CControlSurfacePointsTestProbe*>(o)->indices.push_back(m["index"].getInt(-1));
            return 0L;
        });
    }
    std::vector<int> indices;
};

class ControlSurfacePointsTest : public ControlSurfaceFixture {
protected:
    void SetUp() override
    {
        ControlSurfaceFixture::SetUp();
        ensureClass(CControlSurfacePointsTestProbe::Tag, &CControlSurfacePointsTestProbe::create,
                    &CControlSurfacePointsTestProbe::registerHandlers);
    }
};

} // namespace

TEST_F(ControlSurfacePointsTest, CountStorage)
{
    CParamBridge* count = arrayBridge("count", {{2.5}}, 1, 10.0);
    arrayBridge("x", {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}});
    arrayBridge("bw", {{0.5, 0.5, 0.7, 0.8, 0.5, 0.5}});
    CParamBridge* filter = arrayBridge("filter", {{1, 2, 3, 4, 5, 6}}, 1, 10.0);
    CParamBridge* sel = arrayBridge("sel", {{0}}, 1, 10.0);
    CControlSurface* cs = makeSurface("cs");
    auto* probe =
        static_cast<CControlSurfacePointsTestProbe*>(build(win, "probe", CControlSurfacePointsTestProbe::Tag));
    probe->listenObject(cs->getFullName(), "band-mode-changed", "band");
    makeLayer(cs, "group", {{"is-editable", "true"}},
              {{"ui-param-count", {{"bridge", "ui.count"}}},
               {"ui-param-x", {{"bridge", "ui.x"}}},
               {"ui-param-bw", {{"bridge", "ui.bw"}}},
               {"ui-param-filter-mode", {{"bridge", "ui.filter"}}},
               {"ui-param-sel", {{"bridge", "ui.sel"}}}});
    auto& l = cs->layers[0];
    auto info = [](char const* name, double max) { return paramControllerInfo(name, 0, max, {0}); };

    // 2.5 rounds to three points, 2.49 to two.
    EXPECT_EQ(l.pointCount, 3);
    update(count, info("plugin.count", 10), 0, 0, {2.49}, false);
    EXPECT_EQ(l.pointCount, 2);

    // The selection context names the group and the bridge of x.
    EXPECT_EQ(narrow(cs->requestedContextName), "Group=0,Bridge=ui.x");

    // 2 -> 4 reads x and bw of the new points, not their filter modes (a
    // change held meanwhile stays unread); back to 2 keeps the records and
    // orders two points.
    l.uiParamFilterMode->holdUpdates();
    update(filter, info("plugin.filter", 10), 0, 2, {8}, false);
    EXPECT_EQ(cs->setLayerPointCount(0, 4), 0);
    EXPECT_EQ(xs(cs, 0), (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(l.getPoint(3)->bandwidth, 0.8);
    EXPECT_EQ(l.getPoint(2)->filterMode, 3);
    EXPECT_EQ(l.uiParamFilterMode->unholdUpdates(), 0);
    EXPECT_EQ(l.getPoint(2)->filterMode, 8);
    EXPECT_EQ(cs->setLayerPointCount(0, 2), 0);
    EXPECT_EQ(l.points.getItemCount(), 6); // grown to the filter modes read
    EXPECT_EQ(order(cs, 0), (std::vector<int>{0, 1}));

    // One "band-mode-changed" per changed element.
    update(count, info("plugin.count", 10), 0, 0, {6}, false);
    probe->indices.clear();
    update(filter, info("plugin.filter", 10), 0, 0, {1, 9, 8, 7}, false);
    EXPECT_EQ(probe->indices, (std::vector<int>{1, 3}));
    update(filter, info("plugin.filter", 10), 0, 0, {1, 9}, false);
    EXPECT_EQ(probe->indices, (std::vector<int>{1, 3}));

    // Elements 5 to 6 of six points: the whole layer is read.
    for (int i = 0; i < 6; ++i)
        l.getPoint(i)->x = 0.99;
    EXPECT_EQ(cs->updateParamState(0, l.uiParamX, 5, 2), 0);
    EXPECT_EQ(xs(cs, 0), (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}));

    // Selection 3 asks for point 2; 0 clears the active point of this layer.
    update(sel, info("plugin.sel", 10), 0, 0, {3}, false);
    EXPECT_TRUE((cs->nextActivePoint == CControlSurfaceStructs::CCSPointIndex{0, 2}));
    ASSERT_EQ(cs->selection->updateActivePoint({0, 2}, true), 0);
    EXPECT_EQ(cs->getIntAttribute("curpos-band-sel"), 2);
    update(sel, info("plugin.sel", 10), 0, 0, {0.4}, false);
    EXPECT_FALSE(cs->activePoint.isDefined());
    EXPECT_EQ(cs->getIntAttribute("curpos-band-sel"), -1);
}

TEST_F(ControlSurfacePointsTest, OrderHiddenPointsAndSimpleXY)
{
    arrayBridge("x", {{0.5, 0.2, 0.5}});
    CParamBridge* hide = arrayBridge("hide", {{0}});
    CControlSurface* cs = makeSurface("cs");
    makeLayer(cs, "group", {{"point-count", "3"}, {"is-sorted", "true"}},
              {{"ui-param-x", {{"bridge", "ui.x"}}}, {"ui-param-hide-points", {{"bridge", "ui.hide"}}}});
    // Equal positions keep increasing numbers.
    EXPECT_EQ(order(cs, 0), (std::vector<int>{1, 0, 2}));

    // Hidden above 0.5, which also empties the selection.
    cs->selection->selectedPoints.add(CControlSurfaceStructs::CCSPointIndex{0, 1});
    struct Case {
        double value;
        bool isHidden;
    };
    for (Case const c : {Case{0.7, true}, Case{0.5, false}}) {
        update(hide, paramControllerInfo("plugin.hide", 0, 1, {0}), 0, 0, {c.value}, false);
        EXPECT_EQ(cs->layers[0].isPointsHidden, c.isHidden) << c.value;
    }
    EXPECT_EQ(cs->selection->selectedPoints.getItemCount(), 0);

    // Simple x/y: sorted by x in one change, references renumbered.
    arrayBridge("xy", {{0.3, 0.5, 0.1, 0.6, 0.2, 0.7}}, 2);
    CControlSurface* simple = makeSurface("simple", {{"is-simple-xy-param-mode", "true"}});
    makeLayer(simple, "group", {{"is-editable", "true"}}, {{"ui-param-xy", {{"bridge", "ui.xy"}}}});
    EXPECT_EQ(simple->layers[0].pointCount, 3);
    simple->hoveredPoints.add(CControlSurfaceStructs::CCSPointIndex{0, 0});
    simple->hoveredPoints.add(CControlSurfaceStructs::CCSPointIndex{0, 1});
    simple->dragPoint = {0, 0}; // no drag running: stays
    changes();
    EXPECT_EQ(simple->sortSimpleXYPoints(0, true, -1, nullptr), 0);
    EXPECT_EQ(changes(), (std::vector<std::string>{"plugin.xy g0 0+3 r1 [0.10 0.60 0.20 0.70 0.30 0.50]"}));
    EXPECT_TRUE((simple->hoveredPoints[0] == CControlSurfaceStructs::CCSPointIndex{0, 2}));
    EXPECT_TRUE((simple->hoveredPoints[1] == CControlSurfaceStructs::CCSPointIndex{0, 0}));
    EXPECT_TRUE((simple->dragPoint == CControlSurfaceStructs::CCSPointIndex{0, 0}));
    EXPECT_EQ(xs(simple, 0), (std::vector<double>{0.1, 0.2, 0.3}));
    // In order: nothing written.
    EXPECT_EQ(simple->sortSimpleXYPoints(0, true, -1, nullptr), 0);
    EXPECT_TRUE(changes().empty());
    // Equal keys: the second moves up a key and the order stays.
    arrayBridge("tie", {{0.50003, 0.1, 0.50001, 0.2}}, 2);
    CControlSurface* tied = makeSurface("tied", {{"is-simple-xy-param-mode", "true"}});
    makeLayer(tied, "group", {}, {{"ui-param-xy", {{"bridge", "ui.tie"}}}});
    changes();
    EXPECT_EQ(tied->sortSimpleXYPoints(0, true, -1, nullptr), 0);
    EXPECT_TRUE(changes().empty());
}

TEST_F(ControlSurfacePointsTest, SimpleXYDefaultsAreMappedAndWrittenBackUnchanged)
{
    // An empty x/y parameter with two default points, drawn on an x range
    // twice the parameter's: shown at half their automation value.
    arrayBridge("xy", {{}}, 2, 1.0, {0.25, 0.5, 0.75, 0.5});
    CControlSurface* cs =
        makeSurface("cs", {{"is-simple-xy-param-mode", "true"}, {"is-simple-xy-ignore-minmax", "false"}});
    ensureClass(CMinMax::Tag, &CMinMax::create, &CMinMax::registerHandlers);
    CObject* range = add(cs, "range", CMinMax::Tag);
    EXPECT_EQ(range->setAttribute("min", "0", false), 0);
    EXPECT_EQ(range->setAttribute("max", "2", false), 0);
    EXPECT_EQ(range->init(), 0);
    EXPECT_EQ(range->initAttrs(), 0);
    EXPECT_EQ(range->initChilds(), 0);
    makeLayer(cs, "group", {{"is-editable", "true"}, {"min-max-x", "^range"}},
              {{"ui-param-xy", {{"bridge", "ui.xy"}}}});
    EXPECT_TRUE(cs->isSimpleXYDefaultsShown);
    EXPECT_EQ(xs(cs, 0), (std::vector<double>{0.125, 0.375}));

    // Moving point 0 writes both points; point 1 keeps its default value.
    cs->layers[0].getPoint(0)->x = 0.05;
    changes();
    cs->updateLayerPoint({0, 0});
    EXPECT_EQ(cs->sendLayerUpdates(), 0);
    EXPECT_EQ(changes(), (std::vector<std::string>{"plugin.xy g0 0+2 r0 [0.10 0.50 0.75 0.50]"}));
    EXPECT_FALSE(cs->isSimpleXYDefaultsShown);
}

// A value that is not a number reads as 0 wherever a parameter's value is
// rounded to a count, a point number or a filter mode.
TEST_F(ControlSurfacePointsTest, NotANumberReadsAsZero)
{
    double const nan = std::nan("");
    arrayBridge("x", {{0.1, 0.2, 0.3}});
    CParamBridge* filter = arrayBridge("filter", {{1, 2, 3}}, 1, 10.0);
    CParamBridge* sel = arrayBridge("sel", {{0}}, 1, 10.0);
    CControlSurface* cs = makeSurface("cs");
    makeLayer(cs, "group", {{"is-editable", "true"}, {"point-count", "3"}},
              {{"ui-param-x", {{"bridge", "ui.x"}}},
               {"ui-param-filter-mode", {{"bridge", "ui.filter"}}},
               {"ui-param-sel", {{"bridge", "ui.sel"}}}});
    auto& l = cs->layers[0];
    auto info = [](char const* name) { return paramControllerInfo(name, 0, 10, {0}); };

    update(filter, info("plugin.filter"), 0, 0, {nan, 2, nan}, false);
    EXPECT_EQ(l.getPoint(0)->filterMode, 0);
    EXPECT_EQ(l.getPoint(1)->filterMode, 2);
    EXPECT_EQ(l.getPoint(2)->filterMode, 0);

    // A selection of 2 asks for point 1; NaN then means no active point.
    update(sel, info("plugin.sel"), 0, 0, {2}, false);
    EXPECT_TRUE((cs->nextActivePoint == CControlSurfaceStructs::CCSPointIndex{0, 1}));
    ASSERT_EQ(cs->selection->updateActivePoint({0, 1}, true), 0);
    update(sel, info("plugin.sel"), 0, 0, {nan}, false);
    EXPECT_FALSE(cs->activePoint.isDefined());
    EXPECT_FALSE(cs->nextActivePoint.isDefined() && cs->nextActivePoint.point < 0);

    // The shared rounding: halves away from zero, NaN 0, far values held.
    struct Case {
        double value;
        int rounded;
    };
    for (Case const c : {Case{2.5, 3}, Case{2.49, 2}, Case{-2.5, -3}, Case{nan, 0}, Case{1e300, 1000000000},
                         Case{-std::numeric_limits<double>::infinity(), -1000000000}})
        EXPECT_EQ(CControlSurfaceStructs::roundToInt(c.value), c.rounded) << c.value;
}
