// The control surface's records and their accessors: which point indices
// exist, how a layer's point storage grows, which channel group a layer
// edits, and what a reset asks of the layer's parameters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UI/Controls/Surface/CControlSurfaceVisual.h"
#include "UI/Params/UIParamTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CSIndex = CControlSurfaceStructs::CCSPointIndex;
using CSLines = std::vector<std::string>;

// Tests the surface's records on a bare CControlSurface made by create(), with no window or tree
// around it, driving its layers and indices directly.
class ControlSurfaceStructsTest : public UIParamFixture {
protected:
    void SetUp() override
    {
        UIParamFixture::SetUp();
        surface.reset(static_cast<CControlSurface*>(CControlSurface::create()));
    }
    // The surface is destroyed before the base fixture tears down, so it goes while the parameters
    // its layers were given still exist.
    void TearDown() override
    {
        surface.reset();
        UIParamFixture::TearDown();
    }

    // A bridge described with `count` elements in group 0.
    CParamBridge* describedBridge(char const* name, int count)
    {
        // Every element of the parameter is described in group 0 and starts at 0.5.
        std::string const param = std::string("plugin.") + name;
        CParamBridge* b = makeBridge(name, param.c_str());
        describe(b, bridgeInfo(param.c_str(), name, 0, 1, std::vector<double>(size_t(count), 0.5), false),
                 {std::vector<double>(size_t(count), 0.5)});
        return b;
    }

    std::unique_ptr<CControlSurface> surface;
};

} // namespace

TEST_F(ControlSurfaceStructsTest, IndicesPointsAndGroups)
{
    CControlSurface& cs = *surface;
    EXPECT_EQ(cs.addLayer("a"), 0);
    EXPECT_EQ(cs.addLayer("b"), 1);
    // pointCount is set without any storage behind it; the existence checks below go by this
    // count, not by the stored points.
    cs.layers[0].pointCount = 2;

    struct Case {
        CSIndex index;
        bool isDefined;
        bool exists;
    };
    // Only a negative point makes an index undefined ({-2, 0} is defined). An index exists only
    // when its layer is in range and its point is below that layer's pointCount: {0, 2} fails
    // because layer 0 has 2 points, and {1, 0} fails because layer 1 has none.
    Case const cases[] = {
        {{-1, -1}, false, false}, {{-2, 0}, true, false}, {{0, -1}, false, false}, {{0, 0}, true, true},
        {{0, 1}, true, true},     {{0, 2}, true, false},  {{1, 0}, true, false},   {{2, 0}, true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.index.layer) + "," + std::to_string(c.index.point));
        EXPECT_EQ(c.index.isDefined(), c.isDefined);
        EXPECT_EQ(cs.checkPointIndex(c.index), c.exists);
        EXPECT_EQ(cs.getPointStruct(c.index) != nullptr, c.exists);
    }

    // Storage past pointCount is not a point.
    auto& layer = cs.layers[0];
    layer.defaultPoint.color = 7;
    // Asking for slot 1 fills storage up to two items; asking for slot 5 fills it up to six and
    // returns the last.
    layer.getPoint(1);
    EXPECT_EQ(layer.points.getItemCount(), 2);
    layer.getPoint(5)->x = 0.75;
    // Slot 4 is stored but lies past pointCount 2, so it is not a point.
    EXPECT_EQ(cs.getPointStruct({0, 4}), nullptr);
    // Slots 2 to 5 are copies of the default point; pointCount stays.
    ASSERT_EQ(layer.points.getItemCount(), 6);
    EXPECT_EQ(layer.pointCount, 2);
    // Changing the default after the slots were made leaves them at 7, which shows they are copies
    // and not references.
    layer.defaultPoint.color = 9;
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(layer.points[i].color, 7) << i;
        EXPECT_EQ(layer.points[i].basePointNum, '1') << i;
        EXPECT_EQ(layer.points[i].filterMode, -1) << i;
    }
    EXPECT_EQ(layer.points[5].x, 0.75);
    EXPECT_EQ(layer.getPoint(5)->x, 0.75);

    // The group follows x, else y, else x/y; none and outside give -1.
    describedBridge("multi", 2);
    // With a group selector set to 3, the x/y parameter edits group 3. A y parameter without a
    // selector edits group 0 and wins over x/y once set.
    groupsel->index = 3;
    CUIParam* xy = handle("xy", {{"bridge", "ui.multi"}, {"group-selector", "ui.groupsel"}});
    CUIParam* y = handle("y", {{"bridge", "ui.multi"}});
    EXPECT_EQ(cs.getAudioGroup(1), -1);
    cs.layers[1].uiParamXY = xy;
    EXPECT_EQ(cs.getAudioGroup(1), 3);
    cs.layers[1].uiParamY = y;
    EXPECT_EQ(cs.getAudioGroup(1), 0);
    EXPECT_EQ(cs.getAudioGroup(-1), -1);
    EXPECT_EQ(cs.getAudioGroup(2), -1);
}

TEST_F(ControlSurfaceStructsTest, ResetAsksEachBoundParameterInOrder)
{
    CParamBridge* ff = describedBridge("ff", 1);
    CParamBridge* pts = describedBridge("pts", 4);
    CParamBridge* bw = describedBridge("bw", 4);
    CParamBridge* cnt = describedBridge("cnt", 1);
    // Each expected line names a parameter by its bridge's listener id.
    auto id = [](CParamBridge* b) { return std::to_string(b->listenerId); };
    auto& layer = surface->layers[surface->addLayer("l")];
    layer.uiParamFreeformDrawing = handle("ff", {{"bridge", "ui.ff"}});
    layer.uiParamX = handle("x", {{"bridge", "ui.pts"}});
    layer.uiParamBW = handle("bw", {{"bridge", "ui.bw"}});
    layer.uiParamCount = handle("count", {{"bridge", "ui.cnt"}});
    // Drains the setup's lines. The counter reset makes the undo ids that parameters create
    // themselves predictable: (1 << 16) + 1 = 65537 first, then 65538.
    sent();
    client->undoStepCounter = 0;

    struct Case {
        int point;
        int undoId;
        CSLines lines;
    };
    std::string const own = std::to_string((1 << 16) + 1);
    // With point -1, the freeform flag is reset at element 0 and the others at -1. With a single
    // point, the freeform and count parameters are skipped.
    Case const cases[] = {
        // Every point: the freeform flag first, the count last.
        {-1,
         7,
         {"reset-param " + id(ff) + " 0 0 7 0", "reset-param " + id(pts) + " 0 -1 7 0",
          "reset-param " + id(bw) + " 0 -1 7 0", "reset-param " + id(cnt) + " 0 -1 7 0"}},
        // One point: its element of the per-point parameters only.
        {3, 7, {"reset-param " + id(pts) + " 0 3 7 0", "reset-param " + id(bw) + " 0 3 7 0"}},
        // No open record: each parameter records its own.
        {2,
         -1,
         {"create-undo-data " + own + " 'pts reset (1)' 0 -1", "reset-param " + id(pts) + " 0 2 " + own + " 0",
          "submit-undo-data " + own + " ''",
          "create-undo-data " + std::to_string((1 << 16) + 2) + " 'bw reset (1)' 0 -1",
          "reset-param " + id(bw) + " 0 2 " + std::to_string((1 << 16) + 2) + " 0",
          "submit-undo-data " + std::to_string((1 << 16) + 2) + " ''"}},
    };
    // The cases share one layer and run in order; sent() drains each case's lines, so no case sees
    // another's output.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.point);
        layer.resetPoint(c.point, c.undoId);
        EXPECT_EQ(sent(), c.lines);
    }
}

TEST_F(ControlSurfaceStructsTest, AFreshViewStartsAtItsStatedDefaults)
{
    CControlSurface const& cs = *surface;
    // A fresh surface has every point index undefined and the segment indices at -1.
    for (CSIndex const* index : {&cs.activePoint, &cs.nextActivePoint, &cs.hoveredPoint, &cs.hoveredSlider,
                                 &cs.dragPoint, &cs.insertedPoint, &cs.undefinedPoint})
        EXPECT_FALSE(index->isDefined());
    EXPECT_EQ(cs.hoveredSegment, -1);
    EXPECT_EQ(cs.dragSegment, -1);
    // The surface area starts at 0.001 by 0.001, not zero.
    EXPECT_EQ(cs.surfaceArea.width, 0.001);
    EXPECT_EQ(cs.surfaceArea.height, 0.001);
    EXPECT_TRUE(cs.isMouseOutside);
    EXPECT_TRUE(cs.isShadowHidden);
    EXPECT_FALSE(cs.isCrosshairShown);
    EXPECT_EQ(cs.currentLayer, 0);
    EXPECT_EQ(cs.layers.getItemCount(), 0);
    EXPECT_EQ(cs.selection, nullptr);

    // A new layer record: visible, the freeform defaults, no parameters.
    CControlSurface& m = *surface;
    // addLayer returns the new layer's position, which is used to reach its record.
    auto const& layer = m.layers[m.addLayer("l")];
    EXPECT_TRUE(layer.isVisible);
    EXPECT_FALSE(layer.isEditable);
    EXPECT_EQ(layer.freeformDrawingDistanceThreshold, 0.05);
    EXPECT_EQ(layer.freeformDrawingPointCount, 60);
    EXPECT_EQ(layer.minDistance, -1.0);
    EXPECT_EQ(layer.uiParamXY, nullptr);
    EXPECT_EQ(layer.defaultPoint.basePointNum, '1');
    EXPECT_EQ(layer.defaultPoint.filterMode, -1);
}
