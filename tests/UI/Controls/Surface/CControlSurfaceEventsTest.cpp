// The control surface's events layer: the update timer "update-fps" makes,
// retunes and removes, the live attributes, next and previous point, the
// pointer leaving and entering, and zooming, panning and easing a scrolled
// view towards the edited points.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControlSurfaceTestSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "UI/Layout/CViewArea.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CSEvIndex = CControlSurfaceStructs::CCSPointIndex;

class ControlSurfaceEventsTest : public ControlSurfaceFixture {
protected:
    // The update timers among the surface's children.
    static std::vector<CObject*> updateTimers(CObject* cs)
    {
        std::vector<CObject*> out;
        for (int i = 0; i < cs->getChildCount(); ++i) {
            CObject* c = cs->getChild(i);
            if (narrow(c->getFiledBaseName()) == "update-timer")
                out.push_back(c);
        }
        return out;
    }

    // One editable layer of three points on an x parameter.
    CControlSurface* threePoints(CSPairs attrs = {})
    {
        arrayBridge("x", {{0.1, 0.5, 0.9}});
        CControlSurface* cs = makeSurface("cs", attrs);
        makeLayer(cs, "a", {{"is-editable", "true"}, {"point-count", "3"}}, {{"ui-param-x", {{"bridge", "ui.x"}}}});
        cs->viewArea->totalRect = CRectangle{0.0, 0.0, 300.0, 200.0};
        cs->viewArea->clipRect = cs->viewArea->totalRect;
        changes();
        return cs;
    }
};

// A scrolled view of 300 x 200 that a surface names as its scroller base
// view on every axis.
class ControlSurfaceScrollTest : public ControlSurfaceEventsTest {
protected:
    CView* scroller = nullptr;
    CControlSurface* cs = nullptr;

    void SetUp() override
    {
        ControlSurfaceEventsTest::SetUp();
        useManualLoopClock();
        scroller = load(add(win, "scroller", CView::Tag),
                        {{"placement", "overlay"}, {"is-scrollable", "true"}, {"width", "300"}, {"height", "200"}});
        ASSERT_TRUE(scroller->viewArea->isScrollable);
        scroller->viewArea->totalRect = CRectangle{0.0, 0.0, 300.0, 200.0};
        cs = threePoints({{"scroller-base-view-x", "^scroller"},
                          {"scroller-base-view-y", "^scroller"},
                          {"scroller-base-view-y-alt", "^scroller"}});
        cs->surfaceArea = CRectangle{0.0, 0.0, 300.0, 200.0};
        cs->setState(CObject::StateComplete);
    }

    void window(double offsetX, double ratioX, double offsetY = 0.0, double ratioY = 1.0)
    {
        EXPECT_EQ(scroller->setAttribute("ratio-x", ratioX, true), 0);
        EXPECT_EQ(scroller->setAttribute("offset-x", offsetX, true), 0);
        EXPECT_EQ(scroller->setAttribute("ratio-y", ratioY, true), 0);
        EXPECT_EQ(scroller->setAttribute("offset-y", offsetY, true), 0);
    }
    double offsetX() const { return scroller->viewArea->get(CViewArea::virtualOffsetX); }
    double ratioX() const { return scroller->viewArea->get(CViewArea::virtualRatioX); }
    double offsetY() const { return scroller->viewArea->get(CViewArea::virtualOffsetY); }
};

} // namespace

TEST_F(ControlSurfaceEventsTest, UpdateFPSMakesRetunesAndRemovesOneTimer)
{
    useManualLoopClock();
    CControlSurface* cs = threePoints({{"update-fps", "15"}});
    struct Step {
        char const* value;
        int fps;       // 0: no timer
        bool isNewOne; // another object than the step before
    };
    Step const steps[] = {{"15", 15, true}, {"30", 30, false}, {"0", 0, false}, {"15", 15, true}, {"abc", 0, false}};
    uint64_t previous = 0;
    for (Step const& s : steps) {
        SCOPED_TRACE(s.value);
        if (&s != &steps[0]) {
            EXPECT_EQ(cs->setAttribute("update-fps", s.value, true), 0);
        }
        settle(); // a released timer goes through the bridge
        CObject* timer = cs->updateTimer.get();
        EXPECT_EQ(updateTimers(cs).size(), s.fps ? 1u : 0u);
        if (!s.fps) {
            EXPECT_EQ(timer, nullptr);
            continue;
        }
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->getIntAttribute("fps"), s.fps);
        EXPECT_NEAR(static_cast<CTimer*>(timer)->getInterval(), 1.0 / s.fps, 1e-12);
        EXPECT_EQ(timer->getSerial() != previous, s.isNewOne);
        previous = timer->getSerial();
    }

    // Idle, the surface does not hear the ticks: a moved point waits.
    EXPECT_EQ(cs->setAttribute("update-fps", "15", true), 0);
    cs->layers[0].getPoint(1)->x = 0.7;
    cs->updateLayerPoint({0, 1});
    runLoopFor(0.5);
    EXPECT_TRUE(changes().empty());
    // Heard from a press: the next tick writes it.
    cs->updateTimer.listen("tick", "update-timer");
    runLoopFor(0.1);
    EXPECT_EQ(changes(), (std::vector<std::string>{"plugin.x g0 1+1 r0 [0.70]"}));
}

TEST_F(ControlSurfaceEventsTest, LiveAttributesAndEvents)
{
    CControlSurface* cs = threePoints();
    auto layoutAsked = [cs] {
        bool const asked = cs->viewArea->isUpdateForced;
        cs->viewArea->isUpdateForced = false;
        return asked;
    };
    layoutAsked();
    struct Case {
        char const* name;
        char const* value;
        std::function<bool()> stored;
        bool isLayoutAsked;
    };
    Case const cases[] = {
        {"is-crosshair-shown", "true", [cs] { return cs->isCrosshairShown; }, false},
        {"is-crosshair-shown", "junk", [cs] { return !cs->isCrosshairShown; }, false},
        {"is-slider-mode", "true", [cs] { return cs->isSliderMode; }, true},
        {"is-slider-mode", "true", [cs] { return cs->isSliderMode; }, false},
        {"is-slider-mode", "false", [cs] { return !cs->isSliderMode; }, true},
        {"ui-style-shadow-hidden", "false", [cs] { return !cs->isShadowHidden; }, false},
        {"ui-style-shadow-hidden", "true", [cs] { return cs->isShadowHidden; }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        EXPECT_EQ(cs->setAttribute(c.name, c.value, true), 0);
        EXPECT_TRUE(c.stored());
        EXPECT_EQ(layoutAsked(), c.isLayoutAsked);
    }

    // "sel-next" and "sel-prev" move the active point, except in simple
    // x/y mode.
    for (int i = 0; i < 3; ++i) {
        auto& d = cs->drawPoints.add();
        d.index = {0, i};
        d.visualPosition = CPoint{10.0 + 100.0 * i, 100.0};
    }
    cs->activePoint = {0, 0};
    EXPECT_EQ(cs->runEvent("sel-next"), 0);
    ASSERT_EQ(cs->selection->selectedPoints.getItemCount(), 1);
    EXPECT_EQ(cs->selection->selectedPoints[0], (CSEvIndex{0, 1}));
    cs->selection->clearSelectedPoints(false);
    cs->isSimpleXYParamMode = true;
    EXPECT_EQ(cs->runEvent("sel-next"), 0);
    EXPECT_EQ(cs->runEvent("sel-prev"), 0);
    EXPECT_EQ(cs->selection->selectedPoints.getItemCount(), 0);

    // A layer without the freeform parameters refuses the switch and keeps
    // its mode (the switch itself is tested with the edits).
    CAttributeMap none;
    long const refused = cs->runEvent("toggle-freeform-drawing", none);
    EXPECT_NE(refused, 0);
    logAndDrop(refused);
    EXPECT_FALSE(cs->layers[0].isFreeformDrawing);

    // No notification: nothing to release.
    EXPECT_EQ(cs->runEvent("freq-notify-timer"), 0);
    EXPECT_EQ(cs->freqNotifyObject, nullptr);
}

TEST_F(ControlSurfaceEventsTest, LeavingClearsTheHoverBeforeTheReadouts)
{
    CControlSurface* cs = threePoints({{"is-export-x", "true"}});
    cs->surfaceArea = CRectangle{0.0, 0.0, 300.0, 200.0};
    cs->isMouseOutside = false;
    cs->hoveredPoint = {0, 1};
    cs->hoveredPoints.add(CSEvIndex{0, 1});
    cs->hoveredSegment = 0;
    ASSERT_EQ(cs->updateExportedReadouts(), 0);
    EXPECT_EQ(cs->getIntAttribute("curpos-hide-labels"), 0);

    EXPECT_EQ(cs->onMouseExit(), 0);
    EXPECT_FALSE(cs->hoveredPoint.isDefined());
    EXPECT_EQ(cs->hoveredPoints.getItemCount(), 0);
    EXPECT_EQ(cs->hoveredSegment, -1);
    EXPECT_TRUE(cs->isMouseOutside);
    EXPECT_TRUE(cs->isHoverChanged);
    // The read-outs saw the pointer outside and no point under it.
    EXPECT_EQ(cs->getIntAttribute("curpos-hide-labels"), 1);
    EXPECT_EQ(cs->getIntAttribute("curpos-hide-values"), 1);

    EXPECT_EQ(cs->onMouseEnter(), 0);
    EXPECT_FALSE(cs->isMouseOutside);
    EXPECT_EQ(cs->getIntAttribute("curpos-hide-labels"), 0);
}

TEST_F(ControlSurfaceScrollTest, ZoomAndPan)
{
    struct Case {
        char const* what;
        double minRatio;
        CPoint start, end;
        double offset, ratio; // x axis afterwards
    };
    // A surface 256 wide: 10 pixels are an exact fraction of it.
    cs->surfaceArea.width = 256.0;
    double const d99 = 9.9 / 256.0, d10 = 10.0 / 256.0;
    Case const cases[] = {
        {"a diagonal of 9.9 pixels changes nothing", 0.0001, {0.25, 0.1}, {0.25 + d99, 0.1}, 0.0, 1.0},
        {"a diagonal of 10.0 zooms", 0.0001, {0.25, 0.1}, {0.25 + d10, 0.1}, 0.25, d10},
        {"narrower than the minimum ratio: widened about its centre", 0.2, {0.5, 0.1}, {0.4, 0.6}, 0.35, 0.2},
        {"past the right end: offset 1 - width", 0.5, {0.7, 0.1}, {0.95, 0.6}, 0.5, 0.5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scroller->setAttribute("min-ratio-x", c.minRatio, true), 0);
        window(0.0, 1.0);
        cs->zoomAreaStart = c.start;
        EXPECT_EQ(cs->zoomIn(c.end), 0);
        // The view area keeps offsets and ratios to four decimals.
        EXPECT_NEAR(offsetX(), c.offset, 1e-4);
        EXPECT_NEAR(ratioX(), c.ratio, 1e-4);
    }
    // The y axis follows the alternative y view the same way.
    EXPECT_NEAR(offsetY(), 0.1, 1e-6);
    EXPECT_NEAR(scroller->viewArea->get(CViewArea::virtualRatioY), 0.5, 1e-6);
    EXPECT_EQ(cs->zoomOut(), 0);
    EXPECT_NEAR(offsetX(), 0.0, 1e-6);
    EXPECT_NEAR(ratioX(), 1.0, 1e-6);

    // Panning stops at either end.
    EXPECT_EQ(scroller->setAttribute("min-ratio-x", 0.0001, true), 0);
    window(0.2, 0.5, 0.2, 0.5);
    EXPECT_EQ(cs->zoomPan(-0.5, 0.1), 0);
    EXPECT_NEAR(offsetX(), 0.0, 1e-6);
    EXPECT_NEAR(offsetY(), 0.3, 1e-6);
    EXPECT_EQ(cs->zoomPan(0.9, 0.9), 0);
    EXPECT_NEAR(offsetX(), 0.5, 1e-6);
    EXPECT_NEAR(offsetY(), 0.5, 1e-6);
}

TEST_F(ControlSurfaceScrollTest, KeepingPointsInTheWindow)
{
    struct Case {
        char const* what;
        double offset, ratio;           // x window at the start
        std::vector<double> selectedXs; // selected points 0.., in order
        double activeX;                 // the active point (point 2); < 0: none
        double target;                  // x target offset after one tick
    };
    Case const cases[] = {
        {"20 pixels inside: unchanged", 0.0, 0.5, {0.3}, -1.0, 0.0},
        {"5 pixels from the right edge: the window ends 20 past it", 0.0, 0.5, {145.0 / 300.0}, -1.0, 0.05},
        {"left of the window: 20 pixels before it", 0.5, 0.5, {0.4}, -1.0, 100.0 / 300.0},
        {"selected points farther apart than the window: the later wins", 0.25, 0.5, {0.05, 0.95}, -1.0, 0.5},
        {"the active point comes last and wins", 0.25, 0.5, {0.95}, 0.05, 0.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        window(c.offset, c.ratio);
        cs->selection->clearSelectedPoints(false);
        for (size_t i = 0; i < c.selectedXs.size(); ++i) {
            cs->layers[0].getPoint(int(i))->x = c.selectedXs[i];
            cs->selection->selectPoint({0, int(i)}, true);
        }
        cs->activePoint = c.activeX < 0.0 ? CSEvIndex{} : CSEvIndex{0, 2};
        if (c.activeX >= 0.0)
            cs->layers[0].getPoint(2)->x = c.activeX;
        cs->scrollToPointStart();
        EXPECT_TRUE(cs->isScrollToPointPending);
        EXPECT_EQ(cs->onAutoScrollTimer(), 0);
        EXPECT_NEAR(cs->scrollTargetOffset.x, c.target, 1e-6);
        // One tick eases 15 percent of the way.
        EXPECT_NEAR(offsetX(), c.offset * 0.85 + c.target * 0.15, 1e-6);
    }

    // The easing ends by itself, although offsets come back as floats.
    window(0.0, 0.5);
    cs->selection->clearSelectedPoints(false);
    cs->activePoint = {0, 2};
    cs->layers[0].getPoint(2)->x = 0.8;
    cs->scrollToPointStart();
    int ticks = 0;
    while (cs->isScrollToPointPending && ticks < 2000) {
        EXPECT_EQ(cs->onAutoScrollTimer(), 0);
        ++ticks;
    }
    EXPECT_LT(ticks, 200);
    // Within what the view's stored offset resolves: a third of a pixel.
    EXPECT_NEAR(offsetX(), (0.8 * 300.0 + 20.0 - 150.0) / 300.0, 1e-3);

    // Slider mode, and views too small: no tick moves anything.
    window(0.0, 0.5);
    cs->scrollToPointStart();
    cs->isSliderMode = true;
    EXPECT_EQ(cs->onAutoScrollTimer(), 0);
    EXPECT_NEAR(offsetX(), 0.0, 1e-9);
    EXPECT_TRUE(cs->isScrollToPointPending);
    cs->isSliderMode = false;
    scroller->viewArea->totalRect = CRectangle{0.0, 0.0, 0.05, 0.05};
    EXPECT_EQ(cs->onAutoScrollTimer(), 0);
    EXPECT_NEAR(offsetX(), 0.0, 1e-9);
}
