// The scroller bar under the pointer, the wheel and its timer, on the main
// loop's manual clock: track paging, drags with the pointer hidden and put
// back, the ends of a drag, the wheel, hover drags in popups, the right
// button, pan mode (which no backend sends: its events are made here) and
// the scroll events other objects run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScrollerBarTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CScrollerBar;

class ScrollerBarInput : public ScrollerBarFixture {
protected:
    void SetUp() override
    {
        ScrollerBarFixture::SetUp();
        ensureClass(ziq::CGlobalSettings::Tag, &ziq::CGlobalSettings::create, &ziq::CGlobalSettings::registerHandlers);
        settings = static_cast<ziq::CGlobalSettings*>(build(ui, "global-settings", ziq::CGlobalSettings::Tag));
        s = scrolled("list", 200);
        bar = s.bar;
    }

    // The pointer at window point (x, y), as the window reports it; the
    // list and its bar sit at the window's corner.
    void pointerTo(double x, double y)
    {
        ziq::CAttributeMap map;
        map["x"] = x;
        map["y"] = y;
        shared->hidInfo.updateFromMouseEvent(map);
    }
    // A mouse event at y on the bar; the pointer goes there first.
    long mouse(char const* event, double y, std::vector<std::pair<char const*, int>> extra = {})
    {
        double const x = 5.0;
        pointerTo(bar->viewAreaTotal.x + x, bar->viewAreaTotal.y + y);
        ziq::CAttributeMap map;
        map["x"] = x;
        map["y"] = y;
        for (auto const& [key, value] : extra)
            map[ziq::CString(key)] = value;
        return bar->runEvent(event, map);
    }
    static std::pair<char const*, int> held(char button) { return {"button", int(button)}; }
    // One interval of the bar's 16-per-second timer.
    static void tick() { runLoopFor(1.0 / 16); }

    ziq::CGlobalSettings* settings = nullptr;
    Scrolled s;
    CScrollerBar* bar = nullptr;
};

TEST_F(ScrollerBarInput, TrackPressPagesOnceSkipsFourTicksThenPagesEachTickUntilRelease)
{
    place(s, 0.5, 0.1);
    ASSERT_EQ(bar->partRects[CScrollerBar::PartBody].y, 80); // the 40-pixel thumb at 80..120
    ASSERT_EQ(mouse("mouse-press", 20, {held('L')}), 0);
    EXPECT_EQ(bar->dragPart, CScrollerBar::PartNone);
    std::vector<double> offsets{bar->offset};
    for (int i = 0; i < 7; ++i) {
        tick();
        offsets.push_back(bar->offset);
    }
    std::vector<double> const paged{0.4, 0.4, 0.4, 0.4, 0.4, 0.3, 0.2, 0.1};
    ASSERT_EQ(offsets.size(), paged.size());
    for (size_t i = 0; i < paged.size(); ++i)
        EXPECT_NEAR(offsets[i], paged[i], 1e-9) << "tick " << i;
    // Past the start it stays at 0 and keeps ticking.
    tick();
    tick();
    EXPECT_NEAR(bar->offset, 0.0, 1e-12);
    ASSERT_EQ(mouse("mouse-release", 20, {held('L')}), 0);
    EXPECT_EQ(bar->scrollDelayTicks, 0);

    // After the release nothing moves; a press after the thumb pages forward.
    tick();
    EXPECT_NEAR(bar->offset, 0.0, 1e-12);
    ASSERT_EQ(mouse("mouse-press", 190, {held('L')}), 0);
    EXPECT_NEAR(bar->offset, 0.1, 1e-9);
    ASSERT_EQ(mouse("mouse-release", 190, {held('L')}), 0);
    for (int i = 0; i < 8; ++i)
        tick();
    EXPECT_NEAR(bar->offset, 0.1, 1e-9);
}

TEST_F(ScrollerBarInput, EnlargedThumbHidesThePointerAndPutsItBackOnItsMiddle)
{
    place(s, 0, 0.1); // thumb 0..40, twice the real range
    ASSERT_EQ(mouse("mouse-press", 20, {held('L')}), 0);
    EXPECT_EQ(bar->dragPart, CScrollerBar::PartBody);
    EXPECT_TRUE(bar->isCursorHiddenDrag);
    ASSERT_EQ(mouse("mouse-move", 30, {held('L')}), 0);
    EXPECT_NEAR(bar->offset, 0.05, 1e-9);
    EXPECT_TRUE(cursor().isHidden);
    // Out of the bar: the hidden pointer goes back to where the drag began,
    // and the drag stops at the end.
    int const warps = cursor().warpCalls;
    ASSERT_EQ(mouse("mouse-move", 400, {held('L')}), 0);
    EXPECT_NEAR(bar->offset, 0.9, 1e-9);
    EXPECT_GT(cursor().warpCalls, warps);
    ASSERT_EQ(mouse("mouse-release", 400, {held('L')}), 0);
    // Back on the middle of the thumb, now at 160..200.
    EXPECT_NEAR(cursor().y, bar->viewAreaTotal.y + 180, 1e-9);
    EXPECT_FALSE(cursor().isHidden);
    EXPECT_EQ(cursor().hideCalls, 1);
    EXPECT_EQ(cursor().hideCalls - cursor().showCalls, 0);
    EXPECT_EQ(shared->hidInfo.cursorHideCount, 0);
    EXPECT_EQ(bar->dragPart, CScrollerBar::PartNone);
}

TEST_F(ScrollerBarInput, PlainThumbDragsWithThePointerShownAndStopsAtBothEnds)
{
    place(s, 0.25, 0.5); // thumb 50..150
    ASSERT_EQ(mouse("mouse-press", 100, {held('L')}), 0);
    EXPECT_FALSE(bar->isCursorHiddenDrag);
    struct Step {
        double y, offset;
    } const steps[] = {{120, 0.35}, {400, 0.5}, {380, 0.5}, {-600, 0.0}, {-500, 0.0}, {-450, 0.0}};
    for (auto const& step : steps) {
        ASSERT_EQ(mouse("mouse-move", step.y, {held('L')}), 0);
        EXPECT_NEAR(bar->offset, step.offset, 1e-9) << step.y;
    }
    // The view moved with it.
    EXPECT_EQ(s.view->writes.back(), "offset-y=0");
    ASSERT_EQ(mouse("mouse-release", -450, {held('L')}), 0);
    EXPECT_EQ(cursor().hideCalls, 0);
    EXPECT_EQ(cursor().warpCalls, 0);
}

TEST_F(ScrollerBarInput, WheelStepsATenthAndRestsWhileDragging)
{
    place(s, 0.5, 0.25);
    ASSERT_EQ(mouse("mouse-wheel", 10, {{"delta", 1}}), 0);
    EXPECT_NEAR(bar->offset, 0.4, 1e-9);
    ASSERT_EQ(mouse("mouse-wheel", 10, {{"delta", -2}}), 0);
    EXPECT_NEAR(bar->offset, 0.6, 1e-9);
    // The scrolled view hands its wheel to its bar.
    ziq::CAttributeMap wheel;
    wheel["delta"] = 1.0;
    ASSERT_EQ(s.view->resendWheelEventToScroller(wheel), 0);
    EXPECT_NEAR(bar->offset, 0.5, 1e-9);

    ASSERT_EQ(mouse("mouse-press", 140, {held('L')}), 0);
    ASSERT_EQ(bar->dragPart, CScrollerBar::PartBody);
    ASSERT_EQ(mouse("mouse-wheel", 140, {{"delta", 1}}), 0);
    EXPECT_NEAR(bar->offset, 0.5, 1e-9);
    ASSERT_EQ(mouse("mouse-release", 140, {held('L')}), 0);
}

TEST_F(ScrollerBarInput, HeldButtonOverAPopupsBarDragsUntilThePointerLeaves)
{
    place(s, 0, 0.5); // thumb 0..100
    // Outside a popup a move with the button held only hovers.
    ASSERT_EQ(mouse("mouse-move", 50, {held('L')}), 0);
    EXPECT_EQ(bar->hoverPart, CScrollerBar::PartBody);
    EXPECT_EQ(bar->dragPart, CScrollerBar::PartNone);
    ASSERT_EQ(bar->runEvent("mouse-exit"), 0);
    EXPECT_EQ(bar->hoverPart, CScrollerBar::PartNone);

    ASSERT_EQ(scrollRoot->setAttribute("is-popup-window", "true", true), 0);
    ASSERT_EQ(mouse("mouse-move", 50, {held('L')}), 0);
    EXPECT_TRUE(bar->isHoverDrag);
    EXPECT_EQ(bar->dragPart, CScrollerBar::PartBody);
    ASSERT_EQ(mouse("mouse-move", 90, {held('L')}), 0);
    EXPECT_NEAR(bar->offset, 0.2, 1e-9);
    EXPECT_EQ(cursor().hideCalls, 0);
    ASSERT_EQ(bar->runEvent("mouse-exit"), 0);
    EXPECT_FALSE(bar->isHoverDrag);
    EXPECT_EQ(bar->dragPart, CScrollerBar::PartNone);
    // Without the button it is a plain hover again.
    ASSERT_EQ(mouse("mouse-move", 60, {held('?')}), 0);
    EXPECT_EQ(bar->dragPart, CScrollerBar::PartNone);
    EXPECT_NEAR(bar->offset, 0.2, 1e-9);
}

TEST_F(ScrollerBarInput, RightPressOnTheTrackDoesNothingOnTheThumbItDragsHidden)
{
    place(s, 0.25, 0.25); // thumb 50..100
    ASSERT_EQ(mouse("mouse-press-r", 180, {held('R')}), 0);
    EXPECT_EQ(bar->dragPart, CScrollerBar::PartNone);
    for (int i = 0; i < 8; ++i)
        tick();
    EXPECT_NEAR(bar->offset, 0.25, 1e-9);
    ASSERT_EQ(mouse("mouse-release-r", 180, {held('R')}), 0);
    EXPECT_FALSE(bar->isPressed);

    ASSERT_EQ(mouse("mouse-press-r", 75, {held('R')}), 0);
    EXPECT_EQ(bar->dragPart, CScrollerBar::PartBody);
    EXPECT_TRUE(bar->isCursorHiddenDrag);
    ASSERT_EQ(mouse("mouse-move", 95, {held('R')}), 0);
    EXPECT_NEAR(bar->offset, 0.35, 1e-9);
    ASSERT_EQ(mouse("mouse-release-r", 95, {held('R')}), 0);
    // Put back on the thumb's middle (now 70..120), shown again.
    EXPECT_NEAR(cursor().y, bar->viewAreaTotal.y + 95, 1e-9);
    EXPECT_EQ(cursor().hideCalls - cursor().showCalls, 0);
    EXPECT_EQ(bar->dragPart, CScrollerBar::PartNone);
}

TEST_F(ScrollerBarInput, PanModeDragsTheBodyFromAnywhere)
{
    place(s, 0, 0.5);
    auto pan = std::pair<char const*, int>{"is-pan", 1};
    ASSERT_EQ(mouse("mouse-press", 180, {held('L'), pan}), 0);
    EXPECT_EQ(bar->dragPart, CScrollerBar::PartBody);
    EXPECT_EQ(bar->hoverPart, CScrollerBar::PartBody);
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(mouse("mouse-move", 180 + i, {held('L'), pan}), 0);
    EXPECT_EQ(bar->panMoveCount, 10);
    EXPECT_EQ(cursor().warpCalls, 1); // put back on the tenth step
    ASSERT_EQ(mouse("mouse-release", 190, {held('L'), pan}), 0);
    EXPECT_EQ(bar->hoverPart, CScrollerBar::PartNone);
    EXPECT_EQ(cursor().hideCalls - cursor().showCalls, 0);
    EXPECT_GT(bar->offset, 0.0);
}

TEST_F(ScrollerBarInput, ScrollEventsOfOtherObjects)
{
    Scrolled sized = scrolled("sized", 200, {{"is-resizeable", "true"}});
    struct Case {
        char const* name;
        bool isResizeable;
        char const* event;
        char const* param;
        double value;
        double offset, ratio;
    } const cases[] = {
        {"scroll", false, "scroll", "offset", 0.3, 0.3, 0.25},
        {"scroll without an offset goes to the start", false, "scroll", nullptr, 0, 0.0, 0.25},
        {"scroll-by", false, "scroll-by", "delta", -0.15, 0.35, 0.25},
        {"change-ratio-by is ignored", false, "change-ratio-by", "delta", 0.2, 0.5, 0.25},
        {"change-ratio-by keeps the centre", true, "change-ratio-by", "delta", 0.2, 0.4, 0.45},
        {"the wheel zooms a resizeable bar", true, "mouse-wheel", "delta", -1.0, 0.55, 0.15},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Scrolled const& t = c.isResizeable ? sized : s;
        place(t, 0.5, 0.25);
        ziq::CAttributeMap params;
        if (c.param)
            params[ziq::CString(c.param)] = c.value;
        ASSERT_EQ(t.bar->runEvent(c.event, params), 0);
        EXPECT_NEAR(t.bar->offset, c.offset, 1e-9);
        EXPECT_NEAR(t.bar->ratio, c.ratio, 1e-9);
    }
}

} // namespace
} // namespace ziqtest
