// The settings window's precision slider, "ui:precision-slider" of the
// editor document compiled as the build compiles it, bound to
// "ui.global-data.drag-precision" in a headless window with the product's
// graphic data, driven by scripted pointer gestures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ControlSurfaceGestureSupport.h"
#include "ControlSurfacePrecisionSliderSupport.h"
#include "Core/MainLoopTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Gesture fixture that also loads the precision-slider template, so each test can create sliders
// bound to the drag-precision shared attribute.
class ControlSurfacePrecisionSliderTest : public ControlSurfaceGestureFixture {
protected:
    void SetUp() override
    {
        ControlSurfaceGestureFixture::SetUp();
        CObject* style = add(owner, "style");
        // Hidden shadows; the handle's hit box and drawn position are then checked without a
        // shadow offset.
        EXPECT_EQ(style->setAttribute("is-shadow-hidden", "true", false), 0);
        // The shared attribute every slider of these tests reads and writes; stored() reads its
        // store entry.
        setting = dragPrecision();
        loadPrecisionSlider(win, templateBytes, {"ui:precision-slider"});
    }

    // A slider of the template on the shared attribute, at value v, laid out.
    CControlSurface* slider(char const* name, double v)
    {
        // The value is written with six decimals and settled before the slider exists, so the
        // slider starts from it.
        EXPECT_EQ(setting->setValue(CString::ftos(v, 6)), 0);
        settle();
        CAttributeMap creation;
        // The creation attribute names the shared attribute the template binds the slider to.
        creation["setting"] = "drag-precision";
        CView* view = nullptr;
        long const err = win->createChild(view, "ui:precision-slider", name, true, &creation, nullptr);
        EXPECT_EQ(err, 0);
        // Every log line produced while creating the slider counts as a test failure.
        for (auto const& line : takeLines(err))
            ADD_FAILURE() << line;
        // Three passes of delayed operations so the new view is fully laid out before its areas
        // and draw points are read.
        for (int pass = 0; pass < 3; ++pass)
            EXPECT_EQ(win->updateDelayedOperations(), 0);
        // The surface is the template's ".slider" child; a null view or a missing child fails here
        // instead of crashing later.
        auto* cs = dynamic_cast<CControlSurface*>(view ? view->findObject(".slider") : nullptr);
        EXPECT_NE(cs, nullptr);
        if (CObject* window = cs ? cs->findWindow() : nullptr) {
            CRectangle const& total = cs->viewArea->totalRect;
            // viewOrigin is the window's position plus the view's offset in it; the tests subtract
            // it to turn the reported pointer position into view coordinates.
            viewOrigin = CPoint{window->getDoubleAttribute("actual-x") + total.x,
                                window->getDoubleAttribute("actual-y") + total.y};
        }
        // Empties the log so that the undo check after a gesture sees only what that gesture
        // produced.
        takeLog();
        return cs;
    }

    // The handle's drawn x for value v.
    static double handleX(double v) { return PrecisionSliderLeft + (PrecisionSliderWidth - 1.0) * v; }
    // Parses the stored string; a missing entry reads as -1.
    double stored() { return std::stod(narrow(setting->getStore()->getString(setting->getItemName(), "-1"))); }
    // The automation value of the slider's single point, element 0.
    double value(CControlSurface* cs) { return cs->layers[0].uiParamX->getAutomationValue(0, -1)[0]; }

    CSharedAttribute* setting = nullptr;
    std::vector<unsigned char> templateBytes;
};

} // namespace

TEST_F(ControlSurfacePrecisionSliderTest, TheTemplateLaysOutASliderWithItsHairlines)
{
    CControlSurface* cs = slider("drag", 0.8);
    ASSERT_NE(cs, nullptr);
    EXPECT_TRUE(cs->isSliderMode);
    EXPECT_EQ(cs->surfaceArea.x, PrecisionSliderLeft);
    EXPECT_EQ(cs->surfaceArea.width, PrecisionSliderWidth);
    ASSERT_EQ(cs->sliderCount, 1);
    ASSERT_EQ(cs->drawPoints.getItemCount(), 1);
    // The laid-out handle sits exactly where handleX puts value 0.8.
    EXPECT_NEAR(cs->drawPoints[0].visualPosition.x, handleX(0.8), 1e-9);
    ASSERT_EQ(cs->hairlineViews.getItemCount(), 1);
    ASSERT_EQ(cs->rulers.getItemCount(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_NE(cs->rulers[r].get(), nullptr);
    EXPECT_NE(cs->updateTimer.get(), nullptr);
}

TEST_F(ControlSurfacePrecisionSliderTest, ScriptedGestures)
{
    // With the manual clock, runLoopFor advances the update timer in fixed steps, so ticks happen
    // only when a test asks for them.
    useManualLoopClock();
    // Shift or both buttons: the fine factor of "shift-key-precision" 0.5.
    double const fine = settings->shiftKeyPrecision;
    struct Case {
        char const* what;
        double start;
        std::function<void(CControlSurface*)> gesture;
        double value;
        double pressX;
        bool isCursorBack; // warped back onto the handle at the grab offset
    };
    // Press positions inside the handle but off its centre (2 pixels right, 3 left), so each
    // gesture grabs the handle with an offset that the warp-back check must reproduce.
    double const x0 = handleX(0.0) + 2.0, x5 = handleX(0.5) + 2.0, x3 = handleX(0.3) - 3.0;
    double const y = PrecisionSliderRow;
    Case const cases[] = {
        {"a drag across the whole width", 0.0,
         [&](CControlSurface* cs) {
             ASSERT_EQ(press(cs, x0, y), 0);
             EXPECT_EQ(move(cs, x0 + 100, y), 0);
             // The pointer is hidden once a drag starts.
             EXPECT_EQ(windowData->hidInfo.cursorHideCount, 1);
             // Moving past the end and 30 pixels below still ends at 1.0: the value is clamped and
             // vertical motion does not change it.
             EXPECT_EQ(move(cs, x0 + PrecisionSliderWidth, y + 30), 0);
             EXPECT_EQ(release(cs, x0 + PrecisionSliderWidth, y + 30), 0);
         },
         1.0, x0, true},
        {"past the end and back: the first pixel back counts", 0.5,
         [&](CControlSurface* cs) {
             ASSERT_EQ(press(cs, x5, y), 0);
             // The point clamps at 1.0 at once, while the automation value waits for a timer tick;
             // the overshoot is not accumulated, so one pixel back gives 1 - 1/width.
             EXPECT_EQ(move(cs, x5 + 300, y), 0);
             EXPECT_NEAR(value(cs), 0.5, 1e-12); // not written before a tick
             EXPECT_NEAR(cs->layers[0].getPoint(0)->x, 1.0, 1e-12);
             EXPECT_EQ(move(cs, x5 + 299, y), 0);
             EXPECT_EQ(release(cs, x5 + 299, y), 0);
         },
         1.0 - 1.0 / PrecisionSliderWidth, x5, true},
        {"Shift: fine", 0.5,
         [&](CControlSurface* cs) {
             // Shift scales the motion: 100 pixels move the value by 100 times the fine factor
             // over the width.
             ASSERT_EQ(press(cs, x5, y, CSShift), 0);
             EXPECT_EQ(move(cs, x5 + 100, y, CSShift), 0);
             EXPECT_EQ(release(cs, x5 + 100, y, CSShift), 0);
         },
         0.5 + 100.0 * fine / PrecisionSliderWidth, x5, true},
        {"both buttons: fine", 0.5,
         [&](CControlSurface* cs) {
             ASSERT_EQ(press(cs, x5, y), 0);
             // Both buttons during the move alone are enough for the fine factor.
             EXPECT_EQ(move(cs, x5 - 100, y, CSBothButtons), 0);
             EXPECT_EQ(release(cs, x5 - 100, y), 0);
         },
         0.5 - 100.0 * fine / PrecisionSliderWidth, x5, true},
        {"released 60 pixels below, over another view: cancelled", 0.0,
         [&](CControlSurface* cs) {
             ASSERT_EQ(press(cs, x0, y), 0);
             EXPECT_EQ(move(cs, x0 + 100, y), 0);
             EXPECT_EQ(windowData->hidInfo.cursorHideCount, 1);
             // After the cancel the value reached by the 100-pixel move stays, as the case's
             // expected value 100/width shows.
             pointerTo(viewOrigin.x + x0 + 100, viewOrigin.y + y + 60);
             EXPECT_EQ(cs->runEvent("mouse-cancel"), 0);
         },
         100.0 / PrecisionSliderWidth, x0, true},
        {"a click without movement", 0.3,
         [&](CControlSurface* cs) {
             ASSERT_EQ(press(cs, x3, y), 0);
             // A press selects the slider's point; the common checks then expect the selection to
             // be empty again after the release.
             EXPECT_EQ(cs->selection->getSelectedPointCount(false), 1);
             EXPECT_EQ(release(cs, x3, y), 0);
         },
         0.3, x3, false},
        {"a double-click: the setting's default", 0.3,
         [&](CControlSurface* cs) {
             ASSERT_EQ(press(cs, x3, y), 0);
             EXPECT_EQ(release(cs, x3, y), 0);
             // The second press is a double-click, and the test expects the setting's default 0.8
             // instead of the 0.3 it started from.
             ASSERT_EQ(press(cs, x3, y, CSDoubleClick), 0);
             EXPECT_EQ(release(cs, x3, y), 0);
         },
         0.8, x3, false},
        {"tablet mode: never hidden, never warped", 0.0,
         [&](CControlSurface* cs) {
             settings->isTabletMode = true;
             ASSERT_EQ(press(cs, x0, y), 0);
             // Here the value is 0.5: the later test expects 34.6 pixels to give 0.1, so the width
             // is 346, and 173 pixels are half of it; the 40 pixels down are ignored.
             EXPECT_EQ(move(cs, x0 + 173, y + 40), 0);
             EXPECT_EQ(windowData->hidInfo.cursorHideCount, 0);
             EXPECT_EQ(release(cs, x0 + 173, y + 40), 0);
             settings->isTabletMode = false;
         },
         0.5, x0, false},
    };
    int k = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new slider with its own name per case, starting at the case's value.
        CControlSurface* cs = slider(("slider" + std::to_string(k++)).c_str(), c.start);
        ASSERT_NE(cs, nullptr);
        // Snapshot of the stored text, to check that a gesture that ends at its start value writes
        // nothing at all.
        std::string const before = narrow(setting->getStore()->getString(setting->getItemName(), ""));
        c.gesture(cs);
        settle();
        // The setting keeps four decimals.
        EXPECT_NEAR(stored(), c.value, 1e-4);
        EXPECT_NEAR(value(cs), c.value, 1e-4);
        if (c.value == c.start) {
            // Nothing was written at all.
            EXPECT_EQ(narrow(setting->getStore()->getString(setting->getItemName(), "")), before);
        }
        // The slider never stays selected; the pointer is shown again.
        EXPECT_EQ(cs->selection->getSelectedPointCount(false), 0);
        EXPECT_EQ(windowData->hidInfo.cursorHideCount, 0);
        EXPECT_FALSE(cs->isMousePressed);
        EXPECT_FALSE(cs->pointDrag.isStarted);
        // Where the pointer stands in the slider's view, and the handle as
        // the next frame lays it out.
        CPoint const pointer{windowData->hidInfo.pos.x - viewOrigin.x, windowData->hidInfo.pos.y - viewOrigin.y};
        // Lays out the next frame so the handle's hit box reflects the final value before the
        // pointer is tested against it.
        EXPECT_EQ(cs->updateControlSurface(), 0);
        CRectangle const& hit = cs->drawPoints[0].hitBox;
        bool const isOnHandle =
            pointer.x >= hit.x && pointer.x < hit.x + hit.width && pointer.y >= hit.y && pointer.y < hit.y + hit.height;
        // The pointer ends on the handle only when it was warped back, or when the value never
        // moved away from it.
        EXPECT_EQ(isOnHandle, c.isCursorBack || c.value == c.start)
            << pointer.x << "," << pointer.y << " box " << hit.x << "," << hit.y << " " << hit.width << "x"
            << hit.height;
        if (c.isCursorBack) {
            // At the offset from the handle's position at which it was
            // grabbed (that position counts the area's full width).
            double const grab = c.pressX - (PrecisionSliderLeft + PrecisionSliderWidth * c.start);
            double const at = PrecisionSliderLeft + PrecisionSliderWidth * cs->layers[0].getPoint(0)->x;
            EXPECT_NEAR(pointer.x, at + grab, 1e-9);
            EXPECT_NEAR(pointer.y, y, 1e-9);
        }
        // A settings slider changes no audio parameter: no undo entry.
        EXPECT_TRUE(takeLog().titles.empty());
        // Lets any remaining timer ticks run before the next case creates its slider.
        runLoopFor(0.3);
    }
}

TEST_F(ControlSurfacePrecisionSliderTest, TheStoreFollowsAtTheUpdateRateAndAtTheRelease)
{
    useManualLoopClock();
    CControlSurface* cs = slider("drag", 0.0);
    ASSERT_NE(cs, nullptr);
    double const x = handleX(0.0), y = PrecisionSliderRow;
    runLoopFor(0.5);
    ASSERT_EQ(press(cs, x, y), 0);
    // 34.6 of 346 pixels is 0.1, but nothing is stored until the update timer ticks.
    EXPECT_EQ(move(cs, x + 34.6, y), 0);
    settle();
    EXPECT_NEAR(stored(), 0.0, 1e-9);
    // One tick at the update rate, here a fifteenth of a second, stores the value reached so far.
    runLoopFor(1.0 / 15.0);
    settle();
    EXPECT_NEAR(stored(), 0.1, 1e-4);
    // The move to 0.2 is not stored before the next tick; the release stores it at once.
    EXPECT_EQ(move(cs, x + 69.2, y), 0);
    settle();
    EXPECT_NEAR(stored(), 0.1, 1e-4);
    EXPECT_EQ(release(cs, x + 69.2, y), 0);
    settle();
    EXPECT_NEAR(stored(), 0.2, 1e-4);
    EXPECT_NEAR(std::stod(narrow(setting->getStringAttribute("drag-precision"))), 0.2, 1e-4);
    // After the release the timer's ticks write nothing more.
    cs->layers[0].getPoint(0)->x = 0.7;
    cs->updateLayerPoint(CSGestureIndex{0, 0});
    runLoopFor(0.5);
    settle();
    EXPECT_NEAR(stored(), 0.2, 1e-4);
}
