// The scroller bar's offset and ratio over a stand-in scrolled view: the
// clamps, the dropped repeat, the 40-pixel thumb that moves at half speed
// round the real range, the centred ratio change, an unscrollable view, the
// frame's "shown" state, the two snapshots and the UI parameters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScrollerBarTestSupport.h"
#include "UI/Params/CUIParam.h"

namespace ziqtest {
namespace {

using ziq::CScrollerBar;

// Adds nothing to the bar fixture; each test builds its own views.
class ScrollerBar : public ScrollerBarFixture {};

// Each case builds a fresh 100-wide view, places it at the start values, runs one action, and
// checks the real range, the drawn range, the thumb pixels and the writes the view received.
TEST_F(ScrollerBar, OffsetRatioAndThumbGeometry)
{
    struct Case {
        char const* name;
        double length;
        bool isScrollable;
        double startOffset, startRatio;
        std::function<long(CScrollerBar*)> act;
        double offset, ratio, displayOffset, displayRatio, thumb;
        std::vector<std::string> writes;
    };
    // The actions are made per value. `place` sets the offset with `false, true`, which counts no
    // writes, while this form is the one whose writes each case expects.
    auto offsetTo = [](double v) { return [v](CScrollerBar* b) { return b->setScrollOffset(v, true, true); }; };
    auto ratioTo = [](double v) { return [v](CScrollerBar* b) { return b->setScrollRatio(v, 0, true); }; };
    // Example traces: a ratio of 0.1 on 200 pixels is 20 real pixels, drawn as 40, so the display
    // ratio is 0.2; offset 0.1 draws at 0.05, whose range 0.05..0.25 holds the real range
    // 0.1..0.2. A centred change from 0.2/0.2 (centre 0.3) to ratio 0.4 gives offset 0.1; a
    // 30-pixel bar cannot fit 40 and is drawn whole.
    Case const cases[] = {
        {"a negative offset becomes 0", 200, true, 0.5, 0.25, offsetTo(-0.3), 0, 0.25, 0, 0.25, 50, {"offset-y=0"}},
        {"an offset past the end stops at 1 - ratio",
         200,
         true,
         0,
         0.25,
         offsetTo(0.9),
         0.75,
         0.25,
         0.75,
         0.25,
         50,
         {"offset-y=0.75"}},
        {"the same offset again does nothing",
         200,
         true,
         0.5,
         0.25,
         offsetTo(0.5 + 1e-17),
         0.5,
         0.25,
         0.5,
         0.25,
         50,
         {}},
        {"a 40-pixel thumb moves half as far",
         200,
         true,
         0,
         0.1,
         offsetTo(0.1),
         0.1,
         0.1,
         0.05,
         0.2,
         40,
         {"offset-y=0.1"}},
        {"the enlarged thumb keeps the real range inside",
         200,
         true,
         0.75,
         0.1,
         offsetTo(0.9),
         0.9,
         0.1,
         0.8,
         0.2,
         40,
         {"offset-y=0.9"}},
        {"a 30-pixel bar is all thumb", 30, true, 0, 0.5, offsetTo(0.2), 0.2, 0.5, 0, 1, 30, {"offset-y=0.2"}},
        {"a centred ratio change keeps the centre",
         200,
         true,
         0.2,
         0.2,
         ratioTo(0.4),
         0.1,
         0.4,
         0.1,
         0.4,
         80,
         {"offset-y=0.1", "ratio-y=0.4"}},
        {"near the end the offset becomes 1 - ratio",
         200,
         true,
         0.7,
         0.2,
         ratioTo(0.4),
         0.6,
         0.4,
         0.6,
         0.4,
         80,
         {"offset-y=0.6", "ratio-y=0.4"}},
        {"a ratio above 1 becomes 1", 200, true, 0.2, 0.5, ratioTo(3), 0, 1, 0, 1, 200, {"offset-y=0", "ratio-y=1"}},
        {"an unscrollable view reads as the whole",
         200,
         false,
         0.4,
         0.3,
         [](CScrollerBar* b) { return b->updateScroller(); },
         0,
         1,
         0,
         1,
         200,
         {}},
    };
    // Gives every case's view its own name under the shared root.
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases are vertical; only the length and whether the view scrolls vary.
        Scrolled s = scrolled(("list" + std::to_string(n++)).c_str(), c.length, {}, true, c.isScrollable);
        ASSERT_NE(s.bar, nullptr);
        ASSERT_EQ(s.bar->getLength(), c.length);
        // The start position is set without counting writes, so `writes` holds only what `act`
        // caused.
        place(s, c.startOffset, c.startRatio);
        ASSERT_EQ(c.act(s.bar), 0);
        EXPECT_NEAR(s.bar->offset, c.offset, 1e-12);
        EXPECT_NEAR(s.bar->ratio, c.ratio, 1e-12);
        EXPECT_NEAR(s.bar->displayOffset, c.displayOffset, 1e-12);
        EXPECT_NEAR(s.bar->displayRatio, c.displayRatio, 1e-12);
        // `thumbPixels` measures the drawn body, which can be larger than ratio × length.
        EXPECT_NEAR(thumbPixels(s.bar), c.thumb, 1e-9);
        EXPECT_EQ(s.view->writes, c.writes);
        // The real range always lies inside the drawn thumb.
        EXPECT_LE(s.bar->displayOffset, s.bar->offset + 1e-12);
        EXPECT_GE(s.bar->displayOffset + s.bar->displayRatio, s.bar->offset + s.bar->ratio - 1e-12);
    }
}

// The thumb spans 0.25..0.75 of 200 pixels, 50..150. The 6-pixel caps sit at 50 and 150 − 6 = 144,
// and the middle fills 56..144, 88 pixels.
TEST_F(ScrollerBar, CapsMiddleAndImageOriginsFollowTheThumb)
{
    Scrolled s = scrolled("list", 200);
    place(s, 0.25, 0.5);
    CScrollerBar* bar = s.bar;
    // Thumb 50..150 of the 200-pixel bar, 0 wide while the frame is hidden.
    auto const& regions = bar->CView::clipRegions;
    EXPECT_EQ(regions[bar->clipRegions[CScrollerBar::ImageStartCap]].requestedRect.y, 50);
    EXPECT_EQ(regions[bar->clipRegions[CScrollerBar::ImageStartCap]].requestedRect.height, 6);
    EXPECT_EQ(regions[bar->clipRegions[CScrollerBar::ImageEndCap]].requestedRect.y, 144);
    EXPECT_EQ(regions[bar->clipRegions[CScrollerBar::ImageMiddle]].requestedRect.y, 56);
    EXPECT_EQ(regions[bar->clipRegions[CScrollerBar::ImageMiddle]].requestedRect.height, 88);
    EXPECT_EQ(bar->imageCoords[CScrollerBar::ImageStartCap].y, 50);
    EXPECT_EQ(bar->imageCoords[CScrollerBar::ImageEndCap].y, 144);
}

TEST_F(ScrollerBar, FrameIsShownOnlyWithSomethingToScrollAndAtOnceWhileOpening)
{
    Scrolled s = scrolled("list", 200);
    ziq::CView* frame = s.frame;
    // Shown means the frame holds an active state node named "shown".
    auto isShown = [&] { return frame->activeStates.findNode("shown") != nullptr; };
    EXPECT_FALSE(isShown());
    // Within the first second after init: no transition.
    shared->time = s.bar->initTime + 0.5;
    // A ratio below 1 leaves something to scroll, so the state is added; within the first second
    // its width applies fully at the next layout.
    ASSERT_EQ(s.bar->setScrollRatio(0.5, 0, true), 0);
    EXPECT_TRUE(isShown());
    ASSERT_EQ(scrollRoot->updateDelayedOperations(), 0);
    EXPECT_EQ(frame->viewArea->get(ziq::CViewArea::sizeX), 22);
    // A ratio of 1 removes the state, and the width drops back to 0.
    ASSERT_EQ(s.bar->setScrollRatio(1.0, 0, true), 0);
    EXPECT_FALSE(isShown());
    ASSERT_EQ(scrollRoot->updateDelayedOperations(), 0);
    EXPECT_EQ(frame->viewArea->get(ziq::CViewArea::sizeX), 0);
    // Later the state's transition runs.
    shared->time = s.bar->initTime + 1.5;
    ASSERT_EQ(s.bar->setScrollRatio(0.25, 0, true), 0);
    EXPECT_TRUE(isShown());
    EXPECT_TRUE(frame->isSimpleTransitionRunning);
    ASSERT_EQ(scrollRoot->updateDelayedOperations(), 0);
    // The manual clock is not advanced after the 0.1-second transition starts, so the frame is
    // still narrower than 22.
    EXPECT_LT(frame->viewArea->get(ziq::CViewArea::sizeX), 22);
}

TEST_F(ScrollerBar, TwoSnapshotsSwapTheWholeContentAndTheUsersPlace)
{
    Scrolled off = scrolled("plain", 200);
    place(off, 0.5, 0.25);
    // Without "is-snapshots-enabled" the event writes nothing to the view.
    ASSERT_EQ(off.bar->runEvent("switch-snapshot"), 0);
    EXPECT_TRUE(off.view->writes.empty()) << "snapshots disabled";

    Scrolled s = scrolled("list", 200, {{"is-snapshots-enabled", "true"}});
    place(s, 0.5, 0.25);
    s.bar->hoverPart = CScrollerBar::PartBody;
    // The hover is set by hand to check that the switch clears it.
    ASSERT_EQ(s.bar->runEvent("switch-snapshot"), 0);
    // The first switch shows the whole content: offset 0, then ratio 1.
    EXPECT_EQ(s.view->writes, (std::vector<std::string>{"offset-y=0", "ratio-y=1"}));
    // The view's "update-scroller" brought the bar along.
    EXPECT_EQ(s.bar->offset, 0.0);
    EXPECT_EQ(s.bar->ratio, 1.0);
    EXPECT_EQ(s.bar->hoverPart, CScrollerBar::PartNone);
    s.view->writes.clear();
    // The second switch brings back the place saved by the first, 0.5 and 0.25.
    ASSERT_EQ(s.bar->switchSnapshot(), 0);
    EXPECT_EQ(s.view->writes, (std::vector<std::string>{"offset-y=0.5", "ratio-y=0.25"}));
    EXPECT_NEAR(s.bar->offset, 0.5, 1e-6);
    EXPECT_NEAR(s.bar->ratio, 0.25, 1e-6);

    // A double-click switches with snapshots on and starts no drag.
    s.view->writes.clear();
    ziq::CAttributeMap press;
    press["x"] = 5.0;
    press["y"] = 120.0;
    // With snapshots on, a double-click press switches as "switch-snapshot" does; the view goes
    // back to the whole content.
    press["is-double-click"] = 1;
    ASSERT_EQ(s.bar->runEvent("mouse-press", press), 0);
    EXPECT_EQ(s.view->writes, (std::vector<std::string>{"offset-y=0", "ratio-y=1"}));
    EXPECT_EQ(s.bar->dragPart, CScrollerBar::PartNone);
    ASSERT_EQ(s.bar->runEvent("mouse-release", press), 0);
}

TEST_F(ScrollerBar, ParametersFollowTheBarAndOnlyAReplacementMovesTheView)
{
    // The parameter class must be registered before the bar's children are loaded as parameters.
    ensureClass(ziq::CUIParam::Tag, &ziq::CUIParam::create, &ziq::CUIParam::registerHandlers);
    Scrolled s;
    s.view = loaded<CScrollerTestView>(
        scrollRoot, "list", CScrollerTestView::Tag,
        {{"placement", "overlay"}, {"width", "100"}, {"height", "200"}, {"is-scrollable", "true"}},
        [&](CScrollerTestView* v) {
            // Built by hand rather than through `scrolled`, so that the two parameters can be
            // added as bar children inside `fill`, before `initAttrs` and `initChilds`.
            s.frame = loaded<ziq::CView>(
                v, "scroller-v", ziq::CView::Tag,
                {{"placement", "scroller-v"}, {"width", "22"}, {"height", "full"}, {"scrolled-view", "^"}},
                [&](ziq::CView* f) {
                    s.bar = loaded<CScrollerBar>(f, "bar", CScrollerBar::Tag,
                                                 {{"placement", "full"},
                                                  {"width", "100%"},
                                                  {"height", "100%"},
                                                  {"is-vertical", "true"},
                                                  {"timer-tag", "core:timer"},
                                                  {"scroll-fps", "16"}},
                                                 [&](CScrollerBar* b) {
                                                     b->imageSet = &images;
                                                     b->imageSetRange = "VBar";
                                                     // Both parameters are simple attributes over 0..1,
                                                     // the same range as offset and ratio.
                                                     for (char const* name : {"ui-param-offset", "ui-param-ratio"})
                                                         loaded<ziq::CObject>(b, name, ziq::CUIParam::Tag,
                                                                              {{"is-simple-attr", "true"},
                                                                               {"simple-min-value", "0"},
                                                                               {"simple-max-value", "1"}});
                                                 });
                });
        });
    ASSERT_EQ(scrollRoot->updateDelayedOperations(), 0);
    CScrollerBar* bar = s.bar;
    ziq::CUIParam* offsetParam = bar->getDeclaredParam(bar->offsetParamId);
    ziq::CUIParam* ratioParam = bar->getDeclaredParam(bar->ratioParamId);
    ASSERT_NE(offsetParam, nullptr);
    ASSERT_NE(ratioParam, nullptr);
    // The parameters check their own state first; only then does the bar's check set
    // `isParamsActive`.
    offsetParam->checkActiveState();
    ratioParam->checkActiveState();
    ASSERT_EQ(bar->checkUIParamActivity(), 0);
    ASSERT_TRUE(bar->isParamsActive);
    EXPECT_FALSE(bar->getIsDisabled());

    // The bar's own moves reach the parameters and come back as element
    // writes, which leave the view alone.
    place(s, 0, 0.25);
    ASSERT_EQ(bar->setScrollOffset(0.5, true, true), 0);
    EXPECT_EQ(s.view->writes, std::vector<std::string>{"offset-y=0.5"});
    // The bar's own offset write also updated the offset parameter to 0.5.
    EXPECT_NEAR(offsetParam->getAutomationValue(0, -1)[0], 0.5, 1e-4);
    s.view->writes.clear();
    // Handled with 1 as the second field, the update changes nothing on the view.
    ASSERT_EQ(bar->handleUIParam({0, 1, offsetParam, bar->offsetParamId}), 0);
    EXPECT_TRUE(s.view->writes.empty());

    // A parameter replaced as a whole moves the view: ratio first.
    ziq::CSubDouble r;
    r[0] = 0.5;
    // The ratio parameter becomes 0.5 and is handled with 0 as the second field. The view then
    // gets the ratio first, then the offset, which stays 0.5 since 0.5 + 0.5 still ends at 1.
    ratioParam->setAutomationValue(0, r, -1);
    s.view->writes.clear();
    ASSERT_EQ(bar->handleUIParam({0, 0, ratioParam, bar->ratioParamId}), 0);
    ASSERT_GE(s.view->writes.size(), 2u);
    EXPECT_EQ(s.view->writes[0], "ratio-y=0.5");
    EXPECT_EQ(s.view->writes[1], "offset-y=0.5");
    EXPECT_NEAR(bar->ratio, 0.5, 1e-4);
    EXPECT_NEAR(bar->offset, 0.5, 1e-4);
}

TEST_F(ScrollerBar, WithoutAScrolledViewNothingMoves)
{
    // No frame with "scrolled-view" above it: every position call is a no-op.
    auto* lone = static_cast<CScrollerBar*>(view(
        scrollRoot, "lone", {{"timer-tag", "core:timer"}, {"width", "20"}, {"height", "200"}, {"is-vertical", "true"}},
        nullptr, CScrollerBar::Tag));
    // With no frame naming a scrolled view above it, each call still returns 0, and the bar stays
    // at offset 0 and ratio 1.
    EXPECT_EQ(lone->setScrollOffset(0.5, true, true), 0);
    EXPECT_EQ(lone->setScrollRatio(0.5, 0, true), 0);
    EXPECT_EQ(lone->updateScroller(), 0);
    EXPECT_EQ(lone->offset, 0.0);
    EXPECT_EQ(lone->ratio, 1.0);
    ziq::CAttributeMap press;
    press["y"] = 100.0;
    // The press is recorded, but there is no thumb to grab, so no drag starts.
    EXPECT_EQ(lone->runEvent("mouse-press", press), 0);
    EXPECT_TRUE(lone->isPressed);
    EXPECT_EQ(lone->dragPart, CScrollerBar::PartNone);
    EXPECT_EQ(lone->runEvent("mouse-release", press), 0);
}

} // namespace
} // namespace ziqtest
