// A control surface's edits written back into its layers' parameters: one
// change per run of elements, linked points, the sweep's copies in other
// channel groups, and the echo held during a drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ControlSurfaceTestSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/Objects/CSharedAttribute.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CSIndex = CControlSurfaceStructs::CCSPointIndex;
using CSLines = std::vector<std::string>;

class ControlSurfaceSendTest : public ControlSurfaceFixture {
protected:
    // Layer 0 with x, y, bw, count and filter-mode parameters of four
    // points; layer 1 with an x/y parameter.
    CControlSurface* twoLayers(CSPairs const& attrs = {})
    {
        arrayBridge("x", {{0.1, 0.2, 0.3, 0.4}});
        arrayBridge("y", {{0.5, 0.5, 0.5, 0.5}});
        arrayBridge("bw", {{0.1, 0.1, 0.1, 0.1}});
        arrayBridge("count", {{4}}, 1, 10.0);
        arrayBridge("filter", {{1, 1, 1, 1}}, 1, 10.0);
        arrayBridge("xy", {{0.95, 0.5, 0.2, 0.2}}, 2);
        CControlSurface* cs = makeSurface("cs", attrs);
        makeLayer(cs, "a", {{"is-editable", "true"}},
                  {{"ui-param-x", {{"bridge", "ui.x"}}},
                   {"ui-param-y", {{"bridge", "ui.y"}}},
                   {"ui-param-bw", {{"bridge", "ui.bw"}}},
                   {"ui-param-count", {{"bridge", "ui.count"}}},
                   {"ui-param-filter-mode", {{"bridge", "ui.filter"}}}});
        makeLayer(cs, "b", {{"point-count", "2"}}, {{"ui-param-xy", {{"bridge", "ui.xy"}}}});
        changes();
        return cs;
    }
};

} // namespace

TEST_F(ControlSurfaceSendTest, MarkedPointsAndLinkedChanges)
{
    struct Case {
        char const* what;
        std::function<void(CControlSurface*)> mark;
        CSLines written;
    };
    Case const cases[] = {
        {"(0, 2) twice and (0, 3): one change per parameter; count and filter never",
         [](CControlSurface* cs) {
             cs->layers[0].getPoint(2)->x = 0.6;
             cs->updateLayerPoint({0, 2});
             cs->updateLayerPoint({0, 2});
             cs->updateLayerPoint({0, 3});
         },
         {"plugin.x g0 2+2 r0 [0.60 0.40]", "plugin.y g0 2+2 r0 [0.50 0.50]", "plugin.bw g0 2+2 r0 [0.10 0.10]"}},
        {"a whole layer; a later mark of its point adds nothing",
         [](CControlSurface* cs) {
             cs->updateLayer(1);
             cs->updateLayerPoint({1, 0});
         },
         {"plugin.xy g0 0+2 r0 [0.95 0.50 0.20 0.20]"}},
        {"a linked dx 0.1 at 0.95 gives 1.0",
         [](CControlSurface* cs) {
             auto& c = cs->linkedChanges.add();
             c.index = {1, 0};
             c.isChangedX = true;
             c.dx = 0.1;
             c.dy = 0.05;
         },
         {"plugin.xy g0 0+1 r0 [1.00 0.55]"}},
        {"dropped: no flag, a point past the count, a layer past the layers, a mark of no point",
         [](CControlSurface* cs) {
             cs->linkedChanges.add().index = {1, 0};
             auto& past = cs->linkedChanges.add();
             past.index = {1, 2};
             past.isChangedX = true;
             cs->updateLayerPoint({5, 0});
             cs->updateLayerPoint({0, -1});
             cs->updateLayerPoint({0, 7});
         },
         {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        bridges.clear();
        CControlSurface* cs = twoLayers();
        c.mark(cs);
        EXPECT_EQ(cs->sendLayerUpdates(), 0);
        CSLines got = changes();
        std::sort(got.begin(), got.end());
        CSLines want = c.written;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_TRUE(cs->layersToSend.isEmpty());
        EXPECT_TRUE(cs->pointsToSend.isEmpty());
        EXPECT_EQ(cs->linkedChanges.getItemCount(), 0);
        EXPECT_EQ(cs->groupUndo.getParamCount(), int(want.size()));
        cs->release();
        // The next case makes bridges of the same names: the recorders of
        // these must not read them once they are gone.
        for (int i = 0; i < owner->getChildCount(); ++i) {
            if (auto* r = dynamic_cast<CParamChangeRecorder*>(owner->getChild(i)))
                r->bridge = nullptr;
        }
        for (CParamBridge* b : bridges)
            b->release();
    }
}

TEST_F(ControlSurfaceSendTest, TheTemporaryPointMovesInEveryGroup)
{
    arrayBridge("x", {{0.1, 0.2}, {0.1, 0.2, 0.3}, {0.1}});
    CControlSurface* cs = makeSurface("cs");
    makeLayer(cs, "a", {{"is-editable", "true"}, {"point-count", "2"}}, {{"ui-param-x", {{"bridge", "ui.x"}}}});
    changes();
    cs->sweep->tempPoint = {0, 1};
    cs->sweep->tempPoints[0] = CSIndex{0, 1};
    cs->sweep->tempPoints[1] = CSIndex{0, 2};
    cs->sweep->tempPoints[2] = CSIndex{0, 0};
    cs->layers[0].getPoint(1)->x = 0.7;
    cs->updateLayerPoint({0, 1});
    EXPECT_EQ(cs->sendLayerUpdates(), 0);
    CSLines got = changes();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (CSLines{"plugin.x g0 1+1 r0 [0.70]", "plugin.x g1 2+1 r0 [0.70]", "plugin.x g2 0+1 r0 [0.70]"}));
}

TEST_F(ControlSurfaceSendTest, HeldEchoes)
{
    useManualLoopClock();
    CControlSurface* cs = twoLayers();
    auto* x = cs->layers[0].uiParamX;
    auto held = [&] { return x->isHoldingUpdates(); };

    // Held from the press: a written value does not flow back until the
    // release's timer ticks 0.2 s later.
    cs->holdEditableLayers();
    EXPECT_FALSE(cs->layers[1].uiParamXY->isHoldingUpdates()); // not editable
    cs->holdEditableLayers();                                  // held twice keeps what it collected
    cs->layers[0].getPoint(0)->x = 0.9;
    cs->updateLayerPoint({0, 0});
    EXPECT_EQ(cs->sendLayerUpdates(), 0);
    cs->layers[0].getPoint(0)->x = 0.5; // the echo would overwrite this
    EXPECT_EQ(cs->unholdEditableLayers(), 0);
    EXPECT_TRUE(held());
    EXPECT_EQ(cs->layers[0].getPoint(0)->x, 0.5);
    // A second release within 0.2 s releases the first hold at once.
    cs->holdEditableLayers();
    EXPECT_EQ(cs->unholdEditableLayers(), 0);
    EXPECT_FALSE(held());
    EXPECT_EQ(cs->layers[0].getPoint(0)->x, 0.9);
    // Its own timer ends the next hold 0.2 s after it was made.
    cs->holdEditableLayers();
    runLoopFor(0.1);
    EXPECT_TRUE(held());
    runLoopFor(0.15);
    EXPECT_FALSE(held());
    EXPECT_EQ(cs->unholdTimer.get(), nullptr);

    // No timer template: released at once, the failure still reported.
    EXPECT_EQ(cs->setAttribute("timer-tag", "test:none", false), 0);
    cs->holdEditableLayers();
    long const err = cs->unholdEditableLayers();
    ASSERT_NE(err, 0);
    EXPECT_NE(takeLines(err)[0].find("test:none"), std::string::npos);
    EXPECT_FALSE(held());
}

TEST_F(ControlSurfaceSendTest, TheProductSliderFollowsAndWritesTheDragPrecision)
{
    appData.attach(AppDataGlobal);
    ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &CObject::registerHandlers);
    auto sharedIn = [](CObject* data) {
        CAttributeMap m;
        m["is-global"] = "true";
        m["attribute"] = "drag-precision";
        m["def-value"] = "0.8";
        CSharedAttribute* made = nullptr;
        EXPECT_EQ(data->createChild(made, CSharedAttribute::Tag, "drag-precision", false, nullptr, &m), 0);
        return made;
    };
    sharedIn(build(owner, "global-data", "core:object"));
    // A second editor's tree on the same global item.
    CSharedAttribute* other = sharedIn(build(build(makeRoot(), "ui", CLoopOwner::Tag), "global-data", "core:object"));

    // The product's layer: one balanced point, y fixed, x on the setting.
    CControlSurface* cs = makeSurface("cs", {{"is-slider-mode", "true"}, {"update-fps", "15"}});
    makeLayer(cs, "group",
              {{"point-count", "1"},
               {"is-balanced", "true"},
               {"is-fixed-y", "true"},
               {"is-vertical", "false"},
               {"kind", "point"},
               {"base-point-num", "1"},
               {"color", "0"},
               {"is-editable", "true"},
               {"min-distance", "-1"}},
              {{"ui-param-x", dragPrecisionAttrs()}});
    auto& l = cs->layers[0];
    ASSERT_EQ(l.pointCount, 1);
    EXPECT_EQ(xs(cs, 0), std::vector<double>{0.8});
    EXPECT_EQ(ys(cs, 0), std::vector<double>{0.5});

    // Changed in the other editor: the point follows.
    ASSERT_EQ(other->setValue("0.3"), 0);
    settle();
    EXPECT_EQ(xs(cs, 0), std::vector<double>{0.3});

    // Moved and sent: the attribute and the global item, once.
    l.getPoint(0)->x = 0.65;
    cs->updateLayerPoint({0, 0});
    cs->holdEditableLayers();
    EXPECT_EQ(cs->sendLayerUpdates(), 0);
    EXPECT_EQ(cs->sendLayerUpdates(), 0); // nothing pending: nothing written
    settle();
    EXPECT_EQ(cs->unholdEditableLayers(), 0);
    EXPECT_EQ(cs->doUnholdEditableLayers(), 0);
    EXPECT_EQ(narrow(AppDataGlobal.getString("drag-precision", CString())), "0.6500");
    EXPECT_EQ(narrow(other->getStringAttribute("drag-precision")), "0.6500");
    EXPECT_EQ(xs(cs, 0), std::vector<double>{0.65});
    AppDataGlobal.assignBaseFolder();
}
