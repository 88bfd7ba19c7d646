// The drag state of a control: steps and positions under fine adjustment,
// limits and locks, parent drags, pointer moves the program makes, and the
// pointer hidden, returned and shown again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/CPlatHeadlessWindow.h"
#include "UI/WindowTestSupport.h"
#include "UI/Windows/CDragInfo.h"
#include "UI/Windows/CGlobalSettings.h"

namespace ziqtest {
namespace {

using ziq::CDragInfo;

// Drags the knob while the shared pointer state starts each test at global (500, 400), so a drag
// started before any pointer move has its origin there.
class DragInfo : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ensureClass(ziq::CGlobalSettings::Tag, &ziq::CGlobalSettings::create, &ziq::CGlobalSettings::registerHandlers);
        settings = static_cast<ziq::CGlobalSettings*>(build(ui, "global-settings", ziq::CGlobalSettings::Tag));
        // Fine adjustment scales steps by this precision, which gives the 2.58199 expected below
        // for a 10-pixel fine step; with the settings released, the same step stays 10.
        ASSERT_EQ(settings->setAttribute("shift-key-precision", "0.5", true), 0);
        // The knob at global (200, 200), 100 x 200.
        recorderWindow("win", 200, 200, 300, 200, {}, [&](CRecorderView* root) {
            knob = recorder(root, "knob", {{"placement", "left"}, {"width", "100"}, {"height", "full"}});
        });
        // The renderer is bound to ui.window-shared-data by path before any drag starts on the
        // knob.
        window->windowSharedData.bindRequired(window, "ui.window-shared-data", ziq::CString(), nullptr, ziq::CString());
        // Cleared after the window is built, so the backend holds nothing from building it.
        ziq::CPlatHeadlessWindowBackend::instance().reset();
        pointerTo(500, 400);
    }

    void TearDown() override
    {
        ziq::CPlatHeadlessWindowBackend::instance().reset();
        WindowFixture::TearDown();
    }

    // A mouse event at a global point, as the window hands it on.
    void pointerTo(double x, double y)
    {
        // Only the position is set; the HID state takes it as the new reference position that
        // pointerBy measures from.
        ziq::CAttributeMap map;
        map["x"] = x;
        map["y"] = y;
        hid().updateFromMouseEvent(map);
    }
    // Moves relative to refPos, the last reported position, so a warp that also moves refPos
    // becomes the base of the next move.
    void pointerBy(double dx, double dy) { pointerTo(hid().refPos.x + dx, hid().refPos.y + dy); }

    ziq::CHIDInfo& hid() { return shared->hidInfo; }
    ziq::CPlatHeadlessCursor& cursor() { return ziq::CPlatHeadlessCursor::instance(); }
    // A started drag is in the HID update handlers; stop and destruction take it out.
    bool isJoined(CDragInfo* drag) { return hid().updateHandlers.find(drag) >= 0; }

    void setTablet(bool isOn) { ASSERT_EQ(settings->setAttribute("tablet-mode", isOn ? "true" : "false", true), 0); }

    ziq::CGlobalSettings* settings = nullptr;
    CRecorderView* knob = nullptr;
};

TEST_F(DragInfo, StepsFollowThePointerWithFineAdjustmentAndOffsetLimits)
{
    CDragInfo drag;
    ASSERT_EQ(drag.start(knob, nullptr, false, false, false), 0);
    EXPECT_TRUE(isJoined(&drag));
    pointerBy(10, 0);
    // With fine adjustment on, the 10-pixel step comes out as 2.58199 under the 0.5 precision set
    // in SetUp.
    drag.update(true);
    EXPECT_NEAR(drag.delta.x, 2.58199, 1e-5);
    EXPECT_EQ(drag.delta.y, 0.0);
    drag.update(false); // no movement since
    EXPECT_EQ(drag.delta.x, 0.0);

    // Offset limits cut the step and let it go as soon as the raw offset is back inside.
    ASSERT_EQ(drag.start(knob, nullptr, false, false, false), 0);
    // Starting again on the same object begins a fresh drag at the current pointer, and the limits
    // apply to the raw offset from that origin. Raw 30 clamps to 20; raw 35 and 27 stay above 20
    // and step 0; raw 17 is inside, so the full step of −10 passes and the position becomes 20 −
    // 10 = 10, not 17.
    drag.setMinMax(-10, 20);
    struct Step {
        double move, delta, position;
    } const steps[] = {{30, 20, 20}, {5, 0, 20}, {-8, 0, 20}, {-10, -10, 10}};
    for (auto const& s : steps) {
        pointerBy(s.move, 3);
        drag.update(false);
        EXPECT_EQ(drag.delta.x, s.delta) << s.move;
        EXPECT_EQ(drag.dragPos.x, s.position) << s.move;
        EXPECT_EQ(drag.delta.y, 3.0) << "the other axis is free";
    }
    // Stopping leaves the handlers and resets the position to 0.
    drag.stop();
    EXPECT_FALSE(isJoined(&drag));
    EXPECT_EQ(drag.dragPos.x, 0.0);
}

TEST_F(DragInfo, PositionLimitsClampThePositionAndLocksHoldAnAxis)
{
    CDragInfo drag;
    drag.start(knob, nullptr, false, false, false);
    drag.setMinMaxAuto(); // at 0: a minimum
    // Below the minimum the position holds at 0 while delta still reports the raw −5; the next +3
    // starts from the held 0 and reaches 3, not −2.
    pointerBy(-5, 0);
    drag.update(false);
    EXPECT_EQ(drag.dragPos.x, 0.0);
    EXPECT_EQ(drag.delta.x, -5.0);
    pointerBy(3, 0);
    drag.update(false);
    EXPECT_EQ(drag.dragPos.x, 3.0);

    // At 12 on the vertical axis: only a maximum on y.
    drag.start(knob, nullptr, true, false, false);
    pointerBy(0, 12);
    drag.update(false);
    // Set after moving 12 down, the auto limits take the current position as a maximum on the
    // drag's axis only, so the further +4 is held at 12.
    drag.setMinMaxAuto();
    EXPECT_TRUE(drag.isMaxY);
    EXPECT_EQ(drag.maxPos.y, 12.0);
    EXPECT_FALSE(drag.isMinY || drag.isMinX || drag.isMaxX || drag.isOffsetLimited);
    pointerBy(0, 4);
    drag.update(false);
    EXPECT_EQ(drag.dragPos.y, 12.0);

    // The results fit minimum = outer start − inner end (0 − 30) and maximum = outer end − inner
    // start (100 − 10, 50 − 10).
    drag.setMinMaxFromRect(ziq::CRectangle{0, 0, 100, 50}, ziq::CRectangle{10, 10, 20, 20});
    EXPECT_TRUE(drag.isMinX && drag.isMinY && drag.isMaxX && drag.isMaxY);
    EXPECT_EQ(drag.minPos.x, -30.0);
    EXPECT_EQ(drag.minPos.y, -30.0);
    EXPECT_EQ(drag.maxPos.x, 90.0);
    EXPECT_EQ(drag.maxPos.y, 40.0);

    // A lock at 7 on x.
    drag.start(knob, nullptr, false, false, false);
    // A lock pins one axis at lockPos and zeroes its step, while y moves freely by 4.
    drag.isLockX = true;
    drag.lockPos.x = 7;
    pointerBy(5, 4);
    drag.update(false);
    EXPECT_EQ(drag.dragPos.x, 7.0);
    EXPECT_EQ(drag.delta.x, 0.0);
    EXPECT_EQ(drag.dragPos.y, 4.0);
    EXPECT_EQ(drag.delta.y, 4.0);
}

TEST_F(DragInfo, AChildFollowsItsParentsStepUnscaledAndDistanceIsFromTheOrigin)
{
    CDragInfo parent, child;
    parent.start(knob, nullptr, false, false, false);
    pointerBy(1, 1);
    // The child starts after the pointer has moved, yet it takes the parent's origin rather than
    // the current point.
    child.start(knob, &parent, false, false, false);
    EXPECT_EQ(child.origin.x, parent.origin.x);
    pointerBy(9, -1);
    parent.update(false);
    // Although the child asks for fine adjustment, it takes the parent's step unscaled: 1 + 9 = 10
    // since the origin in x, and 1 − 1 = 0 in y.
    child.update(true);
    EXPECT_EQ(child.delta.x, 10.0);
    EXPECT_EQ(child.delta.y, 0.0);
    EXPECT_EQ(child.dragPos.x, 10.0);

    pointerTo(parent.origin.x + 3, parent.origin.y + 4);
    // Distance is the straight line from the origin, so a (3, 4) offset gives 5; a drag that was
    // never started reports 0.
    EXPECT_EQ(parent.getCursorDistance(), 5.0);
    CDragInfo idle;
    EXPECT_EQ(idle.getCursorDistance(), 0.0);
}

TEST_F(DragInfo, PointerMovesTheProgramMakesAddNothing)
{
    // A single 1440 × 900 screen gives wrapAroundCursor the edges it works with.
    ziq::CPlatHeadlessWindowBackend::instance().screens = {ziq::CPlatScreen{0, 0, 1440, 900, 0, 0, 1440, 900}};
    CDragInfo drag;
    // The fourth argument asks for a hidden pointer, which is hidden once the first update sees
    // movement.
    drag.start(knob, nullptr, false, true, false);
    pointerBy(5, 0);
    drag.update(false);
    EXPECT_EQ(drag.delta.x, 5.0);
    EXPECT_TRUE(cursor().isHidden);
    // Warping back to the origin (500 from SetUp) also moves refPos, so the next update counts
    // only the +3 and the position becomes 5 + 3 = 8.
    drag.moveCursorToOrigin();
    EXPECT_EQ(cursor().x, 500.0);
    EXPECT_EQ(hid().refPos.x, 500.0);
    pointerBy(3, 0);
    drag.update(false);
    EXPECT_EQ(drag.delta.x, 3.0);
    EXPECT_EQ(drag.dragPos.x, 8.0);

    // Near the right edge the window carries the pointer to the left.
    pointerTo(1380, 400);
    drag.update(false);
    // From 503 to 1380 the step is 877.
    EXPECT_EQ(drag.delta.x, 877.0);
    // The wrap puts the pointer at 80, and the update after it adds nothing; the next +2 brings
    // the position to 8 + 877 + 2 = 887.
    drag.wrapAroundCursor();
    EXPECT_EQ(cursor().x, 80.0);
    drag.update(false);
    EXPECT_EQ(drag.delta.x, 0.0);
    pointerBy(2, 0);
    drag.update(false);
    EXPECT_EQ(drag.delta.x, 2.0);
    EXPECT_EQ(drag.dragPos.x, 887.0);

    // Stopping shows the pointer and brings the HID hide count back to 0, with one hide and one
    // show over the whole drag.
    drag.stop();
    EXPECT_FALSE(cursor().isHidden);
    EXPECT_EQ(hid().cursorHideCount, 0);
    EXPECT_EQ(cursor().hideCalls, 1);
    EXPECT_EQ(cursor().showCalls, 1);
}

TEST_F(DragInfo, ThePointerIsHiddenAtMostOnceAndShownAgainInEveryMode)
{
    // Each case runs a hidden-pointer drag with fine adjustment. Warps count moveCursorToOrigin,
    // center and the return at stop, so a case warps either all three times or not at all.
    struct Case {
        char const* name;
        bool isTablet;
        bool isTabletLater; // switched on after the first update
        bool isSettingsGone;
        int hides, warps, shows;
    } const cases[] = {
        {"hidden at the first update, returned, shown", false, false, false, 1, 1, 1},
        {"tablet mode moves and hides nothing", true, false, false, 0, 0, 0},
        {"hidden before tablet mode came: shown, not returned", false, true, false, 1, 0, 1},
        {"no settings: no tablet mode", false, false, true, 1, 1, 1},
    };
    for (auto const& c : cases) {
        setTablet(c.isTablet);
        // Only the last case releases the settings, so no later case touches them.
        if (c.isSettingsGone)
            settings->release();
        // The counters are reset for each case so that its counts stand alone.
        cursor().reset();
        {
            CDragInfo drag;
            drag.start(knob, nullptr, false, true, true);
            pointerBy(10, 0);
            drag.update(true);
            if (!c.isTabletLater) {
                // Without settings no precision applies, and the step stays 10.
                EXPECT_NEAR(drag.delta.x, c.isSettingsGone ? 10.0 : 2.58199, 1e-5) << c.name;
            } else {
                setTablet(true);
            }
            drag.moveCursorToOrigin();
            drag.center(ziq::CRectangle{0, 0, 100, 200});
            drag.wrapAroundCursor();
            EXPECT_EQ(cursor().hideCalls, c.hides) << c.name;
            // The second stop must change no counter.
            drag.stop();
            drag.stop();
            EXPECT_EQ(cursor().hideCalls, c.hides) << c.name;
            EXPECT_EQ(cursor().showCalls, c.shows) << c.name;
            EXPECT_EQ(hid().cursorHideCount, 0) << c.name;
            EXPECT_FALSE(cursor().isHidden) << c.name;
            if (!c.isTablet && !c.isTabletLater) {
                // Outside tablet mode, stop returns the pointer to the origin, which refPos shows.
                EXPECT_EQ(hid().refPos.x, drag.origin.x) << c.name;
            }
        }
        // Returned to the origin at stop, moved there and to the centre before.
        EXPECT_EQ(cursor().warpCalls, c.warps == 0 ? 0 : 3) << c.name;
        if (c.isTabletLater)
            setTablet(false);
    }

    // A drag that goes with its owner still running gives the pointer back.
    cursor().reset();
    // Destroying a running drag without calling stop shows the pointer, resets the hide count and
    // leaves the HID handler list empty.
    auto drag = std::make_unique<CDragInfo>();
    drag->start(knob, nullptr, false, true, false);
    pointerBy(1, 0);
    drag->update(false);
    EXPECT_TRUE(cursor().isHidden);
    drag.reset();
    EXPECT_FALSE(cursor().isHidden);
    EXPECT_EQ(hid().cursorHideCount, 0);
    EXPECT_TRUE(hid().updateHandlers.isEmpty());
}

} // namespace
} // namespace ziqtest
