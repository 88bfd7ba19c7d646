// The layer object of a control surface: the points it builds from its
// attributes or its "ui:cs-point" children, the parameter slots its
// "ui:ui-param" children fill by name, and the range objects it binds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ControlSurfaceTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class ControlSurfaceLayerTest : public ControlSurfaceFixture {};

} // namespace

TEST_F(ControlSurfaceLayerTest, PointsFromAttributesAndChildren)
{
    struct Case {
        char const* what;
        CSPairs attrs;
        std::vector<CSPairs> points;
        std::vector<double> x, y;
        std::vector<int> colors, kinds, labels; // labels: basePointNum of each point
        std::function<void(CControlSurfaceLayer*)> after = nullptr;
    };
    Case const cases[] = {
        {"3 balanced horizontal",
         {{"point-count", "3"}, {"is-balanced", "true"}, {"is-vertical", "false"}},
         {},
         {0, 0, 0},
         {0, 0.5, 1},
         {0, 0, 0},
         {0, 0, 0},
         {'1', '1', '1'}},
        {"3 balanced vertical",
         {{"point-count", "3"}, {"is-balanced", "true"}, {"is-vertical", "true"}},
         {},
         {0, 0.5, 1},
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         {'1', '1', '1'}},
        {"one balanced point at 0.5", {{"point-count", "1"}, {"is-balanced", "true"}}, {}, {0}, {0.5}, {0}, {0}, {'1'}},
        {"unbalanced", {{"point-count", "2"}}, {}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {'1', '1'}},
        {"two cs-points: 0.8 and the balanced 1.0, colour -1 takes the layer's",
         {{"point-count", "0"}, {"is-balanced", "true"}, {"color", "4"}, {"base-point-num", "A"}},
         {{{"y", "0.8"}, {"color", "-1"}}, {{"kind", "anchor"}}},
         {0, 0},
         {0.8, 1.0},
         {4, 0},
         {0, 3},
         {'1', '1'}},
        {"\"Anchor\" keeps the kind; \"anchor\" then other text keeps 3",
         {{"point-count", "1"}, {"kind", "Anchor"}},
         {},
         {0},
         {0},
         {0},
         {0},
         {'1'},
         [](CControlSurfaceLayer* l) {
             EXPECT_EQ(l->setAttribute("kind", "anchor", true), 0);
             EXPECT_EQ(l->setAttribute("kind", "other", true), 0);
             EXPECT_EQ(l->defaultPoint.kind, 3);
         }},
        {"base-point-num empty keeps, A labels from A",
         {{"point-count", "2"}, {"base-point-num", "A"}},
         {},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {'A', 'A'},
         [](CControlSurfaceLayer* l) {
             EXPECT_EQ(l->setAttribute("base-point-num", "", true), 0);
             EXPECT_EQ(l->defaultPoint.basePointNum, 'A');
         }},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CControlSurface* cs = makeSurface(("cs" + std::to_string(n++)).c_str());
        CControlSurfaceLayer* layer = makeLayer(cs, "group", c.attrs, {}, c.points);
        ASSERT_EQ(layer->layerIndex, 0);
        EXPECT_EQ(xs(cs, 0), c.x);
        EXPECT_EQ(ys(cs, 0), c.y);
        std::vector<int> colors, kinds, labels;
        for (int i = 0; i < cs->layers[0].pointCount; ++i) {
            auto* p = cs->layers[0].getPoint(i);
            colors.push_back(p->color);
            kinds.push_back(p->kind);
            labels.push_back(p->basePointNum);
        }
        EXPECT_EQ(colors, c.colors);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(labels, c.labels);
        if (c.after)
            c.after(layer);
    }
}

TEST_F(ControlSurfaceLayerTest, ParameterSlotsCountChangesAndRanges)
{
    arrayBridge("x", {{0.1, 0.2, 0.3, 0.4, 0.5}});
    CParamBridge* count = arrayBridge("count", {{3}}, 1, 10.0, {3});
    CControlSurface* cs = makeSurface("cs");
    ensureClass(CMinMax::Tag, &CMinMax::create, &CMinMax::registerHandlers);
    build(cs, "range", CMinMax::Tag);
    CControlSurfaceLayer* layer =
        makeLayer(cs, "group", {{"point-count", "3"}, {"is-fixed-y", "true"}, {"is-balanced", "true"}},
                  {{"ui-param-x", {{"bridge", "ui.x"}}},
                   {"ui-param-count", {{"bridge", "ui.count"}}},
                   {"UI-param-y", {{"bridge", "ui.x"}}}});
    auto& l = cs->layers[0];
    EXPECT_NE(l.uiParamX, nullptr);
    EXPECT_EQ(l.uiParamCount, layer->uiParamCount);
    // A name differing only in case fills no slot.
    EXPECT_EQ(l.uiParamY, nullptr);
    EXPECT_EQ(xs(cs, 0), (std::vector<double>{0.1, 0.2, 0.3}));

    // The count from 3 to 5: five records, the first three keep their x,
    // the fixed y comes from the layer object.
    l.getPoint(0)->x = 0.9; // a free coordinate stays where the model had it
    update(count, paramControllerInfo("plugin.count", 0, 10, {3}), 0, 0, {5}, false);
    EXPECT_EQ(layer->getIntAttribute("point-count"), 5);
    EXPECT_EQ(l.pointCount, 5);
    EXPECT_EQ(xs(cs, 0), (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5}));
    EXPECT_EQ(ys(cs, 0), (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));

    // A range bound, then emptied: no range and no error.
    EXPECT_EQ(layer->setAttribute("min-max-x", "^range", true), 0);
    EXPECT_NE(l.minMaxX.get(), nullptr);
    EXPECT_EQ(layer->setAttribute("min-max-x", "", true), 0);
    EXPECT_EQ(l.minMaxX.get(), nullptr);
    EXPECT_TRUE(l.minMaxX.getObjectName().isEmpty());
    // A name that resolves to nothing is an error and keeps the reference.
    EXPECT_EQ(layer->setAttribute("min-max-y", "^range", true), 0);
    long const err = layer->setAttribute("min-max-y", "^nothing", true);
    ASSERT_NE(err, 0);
    EXPECT_NE(takeLines(err)[0].find("non-existent"), std::string::npos);
    EXPECT_NE(l.minMaxY.get(), nullptr);
}

// A UI parameter released while the view lives leaves its slot empty: the
// resets, the sending, the re-reading and the read-outs that walk the slots
// meet no freed object.
TEST_F(ControlSurfaceLayerTest, AReleasedParameterLeavesItsSlot)
{
    arrayBridge("x", {{0.1, 0.2}});
    arrayBridge("y", {{0.3, 0.4}});
    arrayBridge("count", {{2}}, 1, 10.0, {2});
    CControlSurface* cs = makeSurface("cs");
    CControlSurfaceLayer* layer = makeLayer(cs, "group", {{"is-editable", "true"}},
                                            {{"ui-param-x", {{"bridge", "ui.x"}}},
                                             {"ui-param-y", {{"bridge", "ui.y"}}},
                                             {"ui-param-count", {{"bridge", "ui.count"}}}});
    auto& l = cs->layers[0];
    ASSERT_NE(l.uiParamX, nullptr);
    ASSERT_NE(l.uiParamCount, nullptr);
    l.uiParamX->release();
    l.uiParamCount->release();
    EXPECT_EQ(l.uiParamX, nullptr);
    EXPECT_EQ(l.uiParamCount, nullptr);
    EXPECT_EQ(layer->uiParamCount, nullptr);
    ASSERT_NE(l.uiParamY, nullptr);

    sent();
    l.getPoint(1)->y = 0.9;
    cs->updateLayerPoint({0, 1});
    EXPECT_EQ(cs->sendLayerUpdates(), 0);
    EXPECT_EQ(changes(), (std::vector<std::string>{"plugin.y g0 1+1 r0 [0.90]"}));
    cs->updateLayerPointsFromParams(0);
    EXPECT_EQ(cs->updateExportedReadouts(), 0);
    l.resetPoint(-1, -1);
    std::vector<std::string> resets;
    for (auto const& line : sent()) {
        if (line.rfind("reset-param", 0) == 0)
            resets.push_back(line);
    }
    EXPECT_EQ(resets.size(), 1u); // y's only
    EXPECT_EQ(layer->rebuildPoints(), 0);
}

// Counts from the audio side (past the count parameter's maximum, infinite,
// not a number) and from the document are held to the parameter's maximum
// and to a fixed bound before any record is made.
TEST_F(ControlSurfaceLayerTest, HostileCountsMakeBoundedRecords)
{
    struct Case {
        double max;   // of the count parameter
        double value; // sent by the audio side
        int points;
    };
    double const inf = std::numeric_limits<double>::infinity();
    Case const cases[] = {
        {10, 100000, 10},
        {10, inf, 10},
        {10, -inf, 0},
        {10, std::nan(""), 0},
        {10, 7, 7},
        {1e12, 1e9, CControlSurfaceBase::MaxPointCount},
        {inf, inf, CControlSurfaceBase::MaxPointCount},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(n);
        std::string const tag = std::to_string(n++);
        CParamBridge* count = arrayBridge(("count" + tag).c_str(), {{2}}, 1, c.max, {2});
        CControlSurface* cs = makeSurface(("cs" + tag).c_str());
        CControlSurfaceLayer* layer =
            makeLayer(cs, "group", {}, {{"ui-param-count", {{"bridge", narrow(count->getFullName())}}}});
        update(count, paramControllerInfo(("plugin.count" + tag).c_str(), 0, c.max, {2}), 0, 0, {c.value}, false);
        EXPECT_EQ(cs->layers[0].pointCount, c.points);
        EXPECT_LE(cs->layers[0].points.getItemCount(), std::max(c.points, 2));
        EXPECT_EQ(layer->getIntAttribute("point-count"), c.points);
        int got = 0, max = 0;
        EXPECT_EQ(cs->getPointCount(0, got, max, -1), 0);
        EXPECT_EQ(got, c.points);
        EXPECT_LE(max, CControlSurfaceBase::MaxPointCount);
    }

    // A document's count is held to the fixed bound too.
    CControlSurface* cs = makeSurface("doc");
    makeLayer(cs, "group", {{"point-count", "2147483647"}});
    EXPECT_EQ(cs->layers[0].pointCount, CControlSurfaceBase::MaxPointCount);
    EXPECT_EQ(cs->layers[0].points.getItemCount(), CControlSurfaceBase::MaxPointCount);
}
