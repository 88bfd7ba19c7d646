// The selection of a control surface: next and previous, clicks on points
// and segments, the active point requested through the layers' selection
// parameters, multi-point edits and the selection contexts.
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

using CSSelIndex = CControlSurfaceStructs::CCSPointIndex;
using CSSelList = std::vector<CSSelIndex>;

// Fixture for a surface of three editable layers whose selection parameters are array bridges;
// `changes()` returns the writes recorded since its last call.
class ControlSurfaceSelectionTest : public ControlSurfaceFixture {
protected:
    // Layers a and b (three points, selection parameters "selA", "selB", a
    // y parameter on a and an x parameter on b) and c (two points, whose
    // selection parameter is a's audio parameter too).
    CControlSurface* surface()
    {
        // Only selA is single-group, and layers a and c share it, so a selection on one of them
        // writes the same parameter.
        arrayBridge("selA", {{0}}, 1, 10.0)->paramInfo.isSingleGroup = true;
        arrayBridge("selB", {{0}}, 1, 10.0);
        arrayBridge("y", {{0.5, 0.5, 0.5}});
        arrayBridge("x", {{0.5, 0.5, 0.5}});
        CControlSurface* cs = makeSurface("cs");
        makeLayer(cs, "a", {{"is-editable", "true"}, {"point-count", "3"}},
                  {{"ui-param-sel", {{"bridge", "ui.selA"}}}, {"ui-param-y", {{"bridge", "ui.y"}}}});
        makeLayer(cs, "b", {{"is-editable", "true"}, {"point-count", "3"}},
                  {{"ui-param-sel", {{"bridge", "ui.selB"}}}, {"ui-param-x", {{"bridge", "ui.x"}}}});
        makeLayer(cs, "c", {{"is-editable", "true"}, {"point-count", "2"}},
                  {{"ui-param-sel", {{"bridge", "ui.selA"}}}});
        cs->viewArea->totalRect = CRectangle{0.0, 0.0, 300.0, 200.0};
        // Drains the writes made while building, so each case starts with none.
        changes();
        return cs;
    }

    // A draw point at pixel x (y 100) with a hit box of 10.
    static void drawn(CControlSurface* cs, CSSelIndex index, int x)
    {
        // Draw points are added by hand; the hit box spans x-5 .. x+5 and 95 .. 105, so a click at
        // x+2 still hits.
        auto& d = cs->drawPoints.add();
        d.index = index;
        d.visualPosition = CPoint{double(x), 100.0};
        d.pixelPosition = CPointInt{x, 100};
        d.hitBox = CRectangle{x - 5.0, 95.0, 10.0, 10.0};
    }

    static CSSelList list(CControlSurfaceSelection::CIndexArray const& a)
    {
        CSSelList out;
        for (int i = 0; i < a.getItemCount(); ++i)
            out.push_back(a[i]);
        return out;
    }
};

} // namespace

// Each case runs on a fresh surface and bridges. In the writes, the value is the selected point's
// index plus one, and 0 when that parameter's layers have none.
TEST_F(ControlSurfaceSelectionTest, ActivePointSelectionAndContexts)
{
    struct Case {
        char const* what;
        std::function<void(CControlSurface*, CControlSurfaceSelection*)> run;
    };
    Case const cases[] = {
        {"next from the right-most wraps to the left-most, previous back",
         [&](CControlSurface* cs, CControlSurfaceSelection* sel) {
             // By pixel x the order is (0,1) at 10, (0,2) at 20, (0,0) at 30; from (0,0), next
             // wraps to (0,1), which writes selA as 1 + 1 = 2.
             drawn(cs, {0, 0}, 30);
             drawn(cs, {0, 1}, 10);
             drawn(cs, {0, 2}, 20);
             cs->activePoint = {0, 0};
             EXPECT_EQ(sel->selectNextActivePoint(1), 0);
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{0, 1}}));
             EXPECT_EQ(changes(), (std::vector<std::string>{"plugin.selA g0 0+1 r0 [2.00]"}));
             cs->activePoint = {0, 1};
             EXPECT_EQ(sel->selectNextActivePoint(-1), 0);
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{0, 0}}));
             EXPECT_EQ(sel->getSelectedPointCount(true), 0);
         }},
        {"no active point: point 0 of the current layer either way",
         [&](CControlSurface* cs, CControlSurfaceSelection* sel) {
             drawn(cs, {0, 2}, 20);
             // With no active point, both directions select point 0 of the current layer, here
             // layer b, written as selB 0 + 1 = 1.
             cs->currentLayer = 1;
             EXPECT_EQ(sel->selectNextActivePoint(-1), 0);
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{1, 0}}));
             EXPECT_EQ(changes(), (std::vector<std::string>{"plugin.selB g0 0+1 r0 [1.00]"}));
         }},
        {"equal pixel x: draw order; next reaches the first, previous the last",
         [&](CControlSurface* cs, CControlSurfaceSelection* sel) {
             // (0,1) and (1,0) share x 10; ties keep draw order, so next lands on the first of
             // them and previous on the last.
             drawn(cs, {0, 0}, 5);
             drawn(cs, {0, 1}, 10);
             drawn(cs, {1, 0}, 10);
             cs->activePoint = {0, 0};
             sel->selectNextActivePoint(1);
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{0, 1}}));
             sel->selectNextActivePoint(-1);
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{1, 0}}));
         }},
        {"an active point not drawn: the first or the last; nothing drawn: itself",
         [&](CControlSurface* cs, CControlSurfaceSelection* sel) {
             // Nothing is drawn, so the active point itself is selected.
             cs->activePoint = {1, 2};
             sel->selectNextActivePoint(1);
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{1, 2}}));
             drawn(cs, {0, 0}, 5);
             drawn(cs, {0, 1}, 10);
             sel->selectNextActivePoint(1);
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{0, 0}}));
             // The request's echo cleared the active point; set it again.
             cs->activePoint = {1, 2};
             sel->selectNextActivePoint(-1);
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{0, 1}}));
         }},
        {"a request across layers; one write for one audio parameter",
         [&](CControlSurface* cs, CControlSurfaceSelection* sel) {
             cs->activePoint = {0, 1};
             // Moving the active point from layer a to layer b clears selA to 0 and sets selB to 2
             // + 1 = 3.
             sel->requestActivePoint({1, 2});
             EXPECT_EQ(changes(),
                       (std::vector<std::string>{"plugin.selA g0 0+1 r0 [0.00]", "plugin.selB g0 0+1 r0 [3.00]"}));
             // Layer c shares selA with layer a, so one write of 0 + 1 = 1 both sets c's point and
             // clears a's.
             sel->requestActivePoint({2, 0});
             EXPECT_EQ(changes(), (std::vector<std::string>{"plugin.selA g0 0+1 r0 [1.00]"}));
             sel->clearSelectedPoints(false);
             EXPECT_TRUE(changes().empty());
         }},
        {"toggle clicks: add and request, then off with the active point",
         [&](CControlSurface* cs, CControlSurfaceSelection* sel) {
             drawn(cs, {0, 1}, 50);
             drawn(cs, {1, 1}, 80);
             // Toggle clicks add in click order, so (1,1) comes before (0,1) in both lists.
             sel->selectPointAt(80, 100, true, true);
             sel->selectPointAt(50, 100, true, true);
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{1, 1}, {0, 1}}));
             EXPECT_EQ(list(sel->explicitPoints), (CSSelList{{1, 1}, {0, 1}}));
             changes();
             cs->activePoint = {0, 1};
             // x 52 lies within (0,1)'s hit box 45 .. 55.
             EXPECT_TRUE(sel->hasSelectedPointsAt(52, 100));
             // A toggle click on the selected active point removes it and clears selA to 0.
             sel->selectPointAt(50, 100, true, true);
             EXPECT_EQ(changes(), (std::vector<std::string>{"plugin.selA g0 0+1 r0 [0.00]"}));
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{1, 1}}));
             EXPECT_FALSE(sel->hasSelectedPointsAt(52, 100));
         }},
        {"freeform: a click requests the point but does not select it",
         [&](CControlSurface* cs, CControlSurfaceSelection* sel) {
             drawn(cs, {0, 2}, 50);
             cs->layers[0].isFreeformDrawing = true;
             // Freeform drawing: selA is written as 2 + 1 = 3, but the selection stays empty.
             sel->selectPointAt(50, 100, false, true);
             EXPECT_EQ(changes(), (std::vector<std::string>{"plugin.selA g0 0+1 r0 [3.00]"}));
             EXPECT_TRUE(sel->selectedPoints.getItemCount() == 0);
         }},
        {"a segment click selects its ends; the release restores the selection",
         [&](CControlSurface* cs, CControlSurfaceSelection* sel) {
             drawn(cs, {0, 0}, 20);
             drawn(cs, {0, 1}, 120);
             auto& s = cs->drawSegments.add();
             s.from = {0, 0};
             s.to = {0, 1};
             s.points.reset(2);
             // The segment runs along y 100 from x 20 to 120, so the click at 70,103 lands 3
             // pixels off its middle.
             s.points[0] = CPoint{20, 100};
             s.points[1] = CPoint{120, 100};
             sel->selectPoint({1, 1}, true);
             // The selection before the segment click is what `clearSelectedSegment` gives back.
             sel->pointsBeforeSegment = sel->selectedPoints;
             // The drag position at the click becomes the x lock position.
             cs->pointDrag.dragPos.x = 42.0;
             EXPECT_EQ(sel->selectPointAt(70, 103, false, true), 0);
             EXPECT_EQ(sel->selectedSegment, 0);
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{1, 1}, {0, 0}, {0, 1}}));
             EXPECT_EQ(list(sel->explicitPoints), (CSSelList{{1, 1}}));
             EXPECT_EQ(list(sel->segmentPoints), (CSSelList{{0, 0}, {0, 1}}));
             EXPECT_TRUE(cs->pointDrag.isLockX);
             EXPECT_EQ(cs->pointDrag.lockPos.x, 42.0);
             sel->clearSelectedSegment();
             EXPECT_EQ(sel->selectedSegment, -1);
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{1, 1}}));
             EXPECT_TRUE(sel->segmentPoints.getItemCount() == 0);
         }},
        {"the next active point is applied once, at the drawing",
         [&](CControlSurface* cs, CControlSurfaceSelection* sel) {
             // Only `actualizeNextActivePoint` applies the pending point; it sets the active
             // point, "curpos-band-sel" to index 2 and the selection, then resets the pending
             // point to the default index.
             sel->setNextActivePoint({1, 2});
             sel->actualizeNextActivePoint();
             EXPECT_EQ(cs->activePoint, (CSSelIndex{1, 2}));
             EXPECT_EQ(cs->getIntAttribute("curpos-band-sel"), 2);
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{1, 2}}));
             EXPECT_EQ(cs->nextActivePoint, CSSelIndex{});
             // The sweep keeps and gives back the active point and the
             // selection.
             sel->rememberStateBeforeSweep();
             sel->selectPoint({0, 0}, true);
             changes();
             // Restoring writes selB as 2 + 1 = 3 again for the remembered active point (1,2).
             sel->restoreStateBeforeSweep();
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{1, 2}}));
             EXPECT_EQ(changes(), (std::vector<std::string>{"plugin.selB g0 0+1 r0 [3.00]"}));
         }},
        {"canScalePoint: anything unselected; then only selected numbers of y (or x/y)",
         [&](CControlSurface* cs, CControlSurfaceSelection* sel) {
             CUIParam* y = cs->layers[0].uiParamY;
             CUIParam* x = cs->layers[1].uiParamX;
             // The knobs' controllers reach the selection through the surface.
             auto* filter = dynamic_cast<CUIParamScaleFilter*>(static_cast<CObject*>(cs));
             ASSERT_NE(filter, nullptr);
             EXPECT_TRUE(filter->canScalePoint(x, 1));
             sel->selectPoint({0, 1}, true);
             sel->selectPoint({1, 1}, true);
             // With points selected, y's number 1 may scale but number 2 may not, and x's number 1
             // may not either.
             EXPECT_TRUE(filter->canScalePoint(y, 1));
             EXPECT_FALSE(filter->canScalePoint(y, 2));
             EXPECT_FALSE(filter->canScalePoint(x, 1));
             EXPECT_FALSE(sel->canScalePoint(nullptr, 1));
         }},
        {"a new context starts with the explicit points of single-group layers",
         [&](CControlSurface* cs, CControlSurfaceSelection* sel) {
             sel->selectPoint({0, 1}, true);
             sel->selectPoint({1, 1}, true);
             sel->selectPoint({0, 2}, false);
             // A new context name makes `updateSelectionContext` switch to another selection
             // object bound to the same surface.
             cs->requestedContextName = "Group=1,Bridge=ui.x";
             EXPECT_EQ(cs->updateSelectionContext(), 0);
             CControlSurfaceSelection* other = cs->selection;
             ASSERT_NE(other, sel);
             EXPECT_EQ(other->controlSurface, cs);
             // Only single-group layers carry over, so layer a's (0,1) does and layer b's (1,1)
             // does not.
             EXPECT_EQ(list(other->selectedPoints), (CSSelList{{0, 1}}));
             EXPECT_EQ(list(other->explicitPoints), (CSSelList{{0, 1}}));
             // Back: the same object, less points that no longer exist.
             sel->selectedPoints.add(CSSelIndex{1, 7});
             cs->requestedContextName = "";
             EXPECT_EQ(cs->updateSelectionContext(), 0);
             EXPECT_EQ(cs->selection, sel);
             // Layer a's points follow the other context's explicit ones.
             EXPECT_EQ(list(sel->selectedPoints), (CSSelList{{1, 1}, {0, 1}}));
             // Going back reuses the first object, so there are two contexts, not three.
             EXPECT_EQ(cs->selections.getItemCount(), 2);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // `bridges` is refilled by `surface()`, so it holds only this case's bridges.
        bridges.clear();
        CControlSurface* cs = surface();
        c.run(cs, cs->selection);
        // The surface is released first. Then every recorder under `owner` loses its bridge
        // pointer, so none points at a bridge that is about to be released.
        cs->release();
        for (int i = 0; i < owner->getChildCount(); ++i) {
            if (auto* r = dynamic_cast<CParamChangeRecorder*>(owner->getChild(i)))
                r->bridge = nullptr;
        }
        for (CParamBridge* b : bridges)
            b->release();
    }
}
