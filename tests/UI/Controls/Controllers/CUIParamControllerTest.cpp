// The parameter controller over real parameter bridges: drags at the user's
// precision, fine and auto-limited drags, sub-values, channel groups moving
// together, scales, the update timer, wheel steps and resets, each gesture
// one undo step.
#include "UI/Controls/Controllers/CUIParamController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Core/MainLoopTestSupport.h"
#include "UI/Controls/ParamControllerTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

// Each test starts with the bridge "time" over "plugin.time", range 0 to 10, described with three
// groups at 0, 5 and 4 (0, 0.5 and 0.4 of the range). Every value check below is on that 0-to-1
// scale, and the drags start from group 0 at 0.
class UIParamControllerTest : public ParamControllerFixture {
protected:
    void SetUp() override
    {
        ParamControllerFixture::SetUp();
        time = makeBridge("time", "plugin.time");
        // The later checks are consistent with this order: group 0 at 0, group 1 at 5, group 2 at
        // 4.
        describe(time, paramControllerInfo("plugin.time", 0, 10, {5}), {{0}, {5}, {4}});
        // The describe messages are taken off here, so later checks of sent lines or resets see
        // only what the test itself causes.
        sent();
    }

    // The drag factor of the product's drag precision 0.8.
    static double dragFactor() { return std::exp(0.8 * CGlobalSettings::DragScale + CGlobalSettings::DragOffset); }

    CParamBridge* time = nullptr;
};

} // namespace

// A pixel upward (a negative dy) raises the value. After 457 pixels the value is 457 *
// dragFactor(), about 0.9994, which is just short of the clamp at 1.
TEST_F(UIParamControllerTest, ALinearDragOfAbout457PixelsCrossesTheRangeAsOneUndoStep)
{
    // No "sensitivity": the drag still follows the user's precision.
    CUIParamController* c = makeController("knob-time", "ui.time");
    EXPECT_EQ(c->sensitivity, 1.0);
    EXPECT_NEAR(1.0 / dragFactor(), 457.3, 0.01);
    c->startDrag(CUIParamController::ChangeModeLinear, 0, 1, nullptr);
    EXPECT_TRUE(c->isDragging);
    EXPECT_FALSE(c->isChangeStarted); // nothing written yet, so nothing opened
    EXPECT_EQ(undoLines(), Lines{});
    for (int step = 0; step < 457; ++step)
        dragBy(c, -1);
    EXPECT_NEAR(value(c), 457 * dragFactor(), 1e-9);
    EXPECT_GT(value(c), 0.999);
    // The pointer stays hidden for the whole drag and comes back at finish().
    EXPECT_TRUE(CPlatHeadlessCursor::instance().isHidden);
    c->finish();
    EXPECT_FALSE(CPlatHeadlessCursor::instance().isHidden);
    // The 457 writes are bracketed by one create/submit pair, not one pair per move.
    EXPECT_EQ(undoLines(), (Lines{"create-undo-data", "submit-undo-data"}));

    // A fine drag takes the shift-key precision's share of the movement.
    c->startDrag(CUIParamController::ChangeModeLinear, 0, 1, nullptr);
    dragBy(c, 100, true);
    c->finish();
    // 100 fine pixels downward take 100 * shiftKeyPrecision pixels' worth off the value of the
    // first drag.
    EXPECT_NEAR(value(c), 457 * dragFactor() - 100 * settings->shiftKeyPrecision * dragFactor(), 1e-9);
    EXPECT_EQ(undoLines(), (Lines{"create-undo-data", "submit-undo-data"}));

    // A half sensitivity halves the step; move before a start or after the end does nothing.
    CUIParamController* half = makeController("knob-half", "ui.time", {{"sensitivity", "0.5"}});
    // This move comes before any start and must leave the value unchanged.
    half->move(false, false, false);
    half->startDrag(CUIParamController::ChangeModeLinear, 0, 1, nullptr);
    double const before = value(half);
    dragBy(half, 40);
    half->finish();
    // 40 pixels at sensitivity 0.5 count as 20 pixels.
    EXPECT_NEAR(value(half), before - 20 * dragFactor(), 1e-9);
    // This drag comes after finish() and is ignored.
    dragBy(half, 40);
    EXPECT_NEAR(value(half), before - 20 * dragFactor(), 1e-9);
}

TEST_F(UIParamControllerTest, AnAutoLimitedDragComesBackAtOnce)
{
    struct Case {
        bool isAutoLimited;
        double afterReturn; // the value 10 pixels back after 600 pixels up from 0
    };
    // Limited: the offset stops at 458 pixels, the first past 1.0001.
    for (Case const& k : {Case{true, 448 * dragFactor()}, Case{false, 1.0}}) {
        CUIParamController* c = makeController(k.isAutoLimited ? "knob-limited" : "knob-free", "ui.time");
        c->startDrag(CUIParamController::ChangeModeLinear, 0, 1, nullptr);
        for (int step = 0; step < 600; ++step)
            dragBy(c, -1, false, k.isAutoLimited);
        EXPECT_EQ(value(c), 1.0) << k.isAutoLimited; // the bridge clamps
        dragBy(c, 10, false, k.isAutoLimited);
        EXPECT_NEAR(value(c), k.afterReturn, 1e-9) << k.isAutoLimited;
        c->finish();
    }
}

TEST_F(UIParamControllerTest, TwoSubValueElementsChangeOnlyTheSecond)
{
    CParamBridge* band = makeBridge("band", "plugin.band");
    // Two sub-values per element: element 0 is (0.2, 0.3) and element 1 is (0.6, 0.7).
    describe(band, paramControllerInfo("plugin.band", 0, 10, {2, 3, 6, 7}, 2), {{2, 3, 6, 7}});
    CUIParamController* c = makeController("knob-band", "ui.band");
    // As the checks below show, this manual change goes to element 1's second sub-value. Its first
    // sub-value and element 0 stay as they were.
    c->startDrag(CUIParamController::ChangeModeManual, 1, 1, nullptr);
    EXPECT_TRUE(c->isSecondSubValue);
    c->move(false, false, false); // no movement in a manual drag
    c->setValueManually(0.25);
    c->finish();
    CSubDouble const e1 = c->uiParam->getAutomationValue(1, -1);
    EXPECT_NEAR(e1[0], 0.6, 1e-12);
    EXPECT_NEAR(e1[1], 0.25, 1e-12);
    EXPECT_NEAR(c->uiParam->getAutomationValue(0, -1)[1], 0.3, 1e-12);
}

TEST_F(UIParamControllerTest, MultiChangeMovesTheListedGroupsByTheSameAmount)
{
    CUIParamController* c = makeController("knob-groups", "ui.time", {{"active-audio-groups", "^groups"}});
    // The list is built next to the controller, which reaches it through "^groups". Per the
    // checks, "Main;1" and "Side;3" stand for groups 0 and 2.
    auto* list = static_cast<CValueList*>(build(c->getParent(), "groups", CValueList::Tag));
    CStructArray<CString, 32> entries;
    entries.add(CString("Main;1"));
    entries.add(CString("Side;3"));
    entries.add(CString("Odd")); // not a name and a number: skipped
    ASSERT_EQ(list->setValues(entries), 0);
    // Group 0 is put at 2 of 10 (0.2), so setting 0.5 manually is a move of +0.3. That move also
    // carries group 2 from 0.4 to 0.7, while group 1 is not listed and stays at 0.5.
    update(time, paramControllerInfo("plugin.time", 0, 10, {5}), 0, 0, {2}, true);
    c->isMultiChange = true;
    c->startDrag(CUIParamController::ChangeModeManual, 0, 1, nullptr);
    c->setValueManually(0.5);
    c->finish();
    EXPECT_NEAR(value(c, 0, 0), 0.5, 1e-12);
    EXPECT_NEAR(value(c, 0, 1), 0.5, 1e-12); // not listed
    EXPECT_NEAR(value(c, 0, 2), 0.7, 1e-12);
    ASSERT_EQ(c->activeGroups.getItemCount(), 2);
    EXPECT_EQ(undoLines(), (Lines{"create-undo-data", "submit-undo-data"}));

    // A reset takes the groups of now: with multi-change off only the
    // current group goes back to its default (5 of 10).
    c->isMultiChange = false;
    // Group 0 is moved off its default in its own change bracket, so the reset has something to
    // send. sent() then drops those messages.
    c->uiParam->startChange(false, -1, nullptr);
    c->uiParam->setAutomationValue(0, uiParamSub(0.9), -1);
    c->uiParam->finishChange();
    sent();
    c->reset(0, 1);
    EXPECT_EQ(resets(), Lines{"g0 e0"});
    EXPECT_TRUE(c->activeGroups.isEmpty());
    c->isMultiChange = true;
    // The listed groups are read again at reset time, so turning multi-change back on brings group
    // 2 back in.
    c->reset(0, 1);
    EXPECT_EQ(resets(), (Lines{"g0 e0", "g2 e0"}));
}

TEST_F(UIParamControllerTest, ScaleSpreadsTheValuesAboutTheirMiddle)
{
    struct Case {
        double a, b, factor;
        bool isAxisZero;
        double wantA, wantB;
    };
    // Each value becomes middle + (value - middle) * factor. For example, 0.2 and 0.4 have middle
    // 0.3, and a factor of 2 gives 0.1 and 0.5. With is-axis-zero the middle is 0.5, so 0.2 goes
    // to -0.1 and 0.4 goes to 0.3.
    Case const cases[] = {
        {0.4, 0.6, 2.0, false, 0.3, 0.7},
        {0.2, 0.4, 2.0, false, 0.1, 0.5},
        {0.2, 0.4, 2.0, true, -0.0, 0.3}, // about 0.5; the bridge clamps -0.1 to 0
        {0.2, 0.4, 0.0, false, 0.3, 0.3}, // no factor: onto the axis
    };
    CParamBridge* pair = makeBridge("pair", "plugin.pair");
    int n = 0;
    for (Case const& k : cases) {
        // Each case describes the bridge again and needs a controller under a new name, so that
        // the "is-axis-zero" setting is read fresh.
        describe(pair, paramControllerInfo("plugin.pair", 0, 1, {0, 0}), {{k.a, k.b}});
        std::string const name = "knob-pair" + std::to_string(n++);
        CUIParamController* c =
            makeController(name.c_str(), "ui.pair", {{"is-axis-zero", k.isAxisZero ? "true" : "false"}});
        sent();
        CAttributeMap m;
        m["scale"] = k.factor;
        // The "scale" event carries the factor, and each scale is one undo step.
        ASSERT_EQ(c->runEvent("scale", m), 0);
        EXPECT_NEAR(value(c, 0), k.wantA, 1e-12) << n;
        EXPECT_NEAR(value(c, 1), k.wantB, 1e-12) << n;
        EXPECT_EQ(undoLines(), (Lines{"create-undo-data", "submit-undo-data"})) << n;
    }
}

TEST_F(UIParamControllerTest, AnUpdateTimerBoundsTheWritesAndTheLastValueGoesOutAtRelease)
{
    // At 10 fps writes go out on a 0.1 s tick.
    CUIParamController* c = makeController("knob-timed", "ui.time", {{"update-fps", "10"}});
    ASSERT_NE(c->updateTimer, nullptr);
    c->startDrag(CUIParamController::ChangeModeLinear, 0, 1, nullptr);
    // Five moves within one tenth of a second: one write at the tick.
    for (int step = 0; step < 5; ++step) {
        dragBy(c, -10);
        runLoopFor(0.019);
    }
    EXPECT_EQ(sentCount("change-param"), 0);
    runLoopFor(0.01);
    EXPECT_EQ(sentCount("change-param"), 1);
    EXPECT_NEAR(value(c), 50 * dragFactor(), 1e-9);
    dragBy(c, -10);
    c->finish(); // no tick since: the release writes it
    EXPECT_NEAR(value(c), 60 * dragFactor(), 1e-9);
    EXPECT_TRUE(c->pendingValues.isEmpty());

    // Turning the rate off drops the timer at once. settle() lets its child object go, and after
    // that every move writes immediately.
    ASSERT_EQ(c->setAttribute("update-fps", "0", true), 0);
    EXPECT_EQ(c->updateTimer, nullptr);
    settle();
    EXPECT_EQ(c->findObject(".update-timer"), nullptr);
    c->startDrag(CUIParamController::ChangeModeLinear, 0, 1, nullptr);
    dragBy(c, -10);
    EXPECT_NEAR(value(c), 70 * dragFactor(), 1e-9); // at once again
    c->finish();
}

TEST_F(UIParamControllerTest, AWheelStepMovesADragThatHasNotWrittenAndIsRefusedWhileItWrites)
{
    CUIParamController* c = makeController("knob-wheel", "ui.time");
    double const step = settings->mouseWheelPrecision;
    c->startDrag(CUIParamController::ChangeModeLinear, 0, 1, nullptr);
    // The drag has not written yet, so the wheel step moves the value and also rebases
    // startValues. The drag then continues from the stepped value.
    c->shift(1.0, 0, 1, false);
    EXPECT_NEAR(value(c), step, 1e-12);
    EXPECT_NEAR(c->startValues[0], step, 1e-12);
    dragBy(c, -10);
    EXPECT_NEAR(value(c), step + 10 * dragFactor(), 1e-12);
    c->shift(1.0, 0, 1, false); // the drag is writing
    EXPECT_NEAR(value(c), step + 10 * dragFactor(), 1e-12);
    c->finish();
    // The wheel step and the drag are two separate undo steps.
    EXPECT_EQ(undoLines(), (Lines{"create-undo-data", "submit-undo-data", "create-undo-data", "submit-undo-data"}));

    // Fine steps, and the wheel clamps at the ends.
    c->shift(1.0, 0, 1, true);
    // A fine wheel step is mouseWheelPrecision * shiftKeyPrecision.
    EXPECT_NEAR(value(c), step + 10 * dragFactor() + step * settings->shiftKeyPrecision, 1e-12);
    c->shift(-100.0, 0, 1, false);
    EXPECT_EQ(value(c), 0.0);
}

TEST_F(UIParamControllerTest, AWheelStepMovesADiscreteValueByOneWhateverItsRange)
{
    struct Case {
        double min, max, start;
    };
    int n = 0;
    // Each range is 4 wide with a different offset. A wheel step of 0.5 still moves the value by
    // exactly one, and a step of -0.5 moves it down by one.
    for (Case const& k : {Case{0, 4, 1}, Case{1, 5, 2}, Case{-2, 2, -1}}) {
        std::string const param = "plugin.list" + std::to_string(n);
        std::string const bridgeName = "list" + std::to_string(n);
        CParamBridge* b = makeBridge(bridgeName.c_str(), param.c_str());
        describe(b, paramControllerInfo(param.c_str(), k.min, k.max, {k.start}, 1, "step"), {{k.start}});
        std::string const knob = "knob-list" + std::to_string(n++);
        CUIParamController* c = makeController(knob.c_str(), ("ui." + bridgeName).c_str());
        c->shift(0.5, 0, 1, false);
        EXPECT_NEAR(c->getParamReal(0), k.start + 1, 1e-9) << k.min;
        c->shift(-0.5, 0, 1, false);
        c->shift(-0.5, 0, 1, false);
        EXPECT_NEAR(c->getParamReal(0), k.start - 1, 1e-9) << k.min;
        // start - 1 is already the minimum in each case, so this step is held at the minimum.
        c->shift(-0.5, 0, 1, false); // below the range: held at its end
        EXPECT_NEAR(c->getParamReal(0), k.min, 1e-9) << k.min;

        // A drag takes only whole values.
        c->startDrag(CUIParamController::ChangeModeLinear, 0, 1, nullptr);
        // 70 pixels upward in 7-pixel steps: every value read along the way is a whole number, and
        // the drag ends above the minimum.
        for (int step = 0; step < 10; ++step) {
            dragBy(c, -7);
            double const real = c->getParamReal(0);
            EXPECT_EQ(real, std::round(real)) << k.min << " " << step;
        }
        c->finish();
        EXPECT_GT(c->getParamReal(0), k.min);
    }
}

TEST_F(UIParamControllerTest, AResetOfEveryElementTakesTheCountParameter)
{
    CParamBridge* bands = makeBridge("bands", "plugin.bands");
    // Four elements, all at 9, with defaults 1 to 4.
    describe(bands, paramControllerInfo("plugin.bands", 0, 10, {1, 2, 3, 4}), {{9, 9, 9, 9}});
    CParamBridge* count = makeBridge("count", "plugin.count");
    describe(count, paramControllerInfo("plugin.count", 0, 10, {2.5}), {{2.5}});
    CUIParamController* all = makeController("knob-all", "ui.bands");
    sent();
    // A count of 0 resets nothing.
    all->reset(1, 0);
    EXPECT_EQ(resets(), Lines{});
    all->reset(-1, -1);
    EXPECT_EQ(resets(), (Lines{"g0 e0", "g0 e1", "g0 e2", "g0 e3"}));

    // The count is taken from the "count" bridge. The handled "ui-param-count" event points it at
    // "ui.count".
    CUIParamController* counted = makeController("knob-counted", "ui.bands", {{"ui-param-count", "^ui-param-count"}});
    handle("ui-param-count", {{"bridge", "ui.count"}}, counted->getParent());
    sent();
    counted->reset(-1, -1); // 2.5 elements: three
    EXPECT_EQ(resets(), (Lines{"g0 e0", "g0 e1", "g0 e2"}));
}

TEST_F(UIParamControllerTest, WithoutAUIParameterEveryGestureDoesNothing)
{
    CUIParamController* c = makeController("knob-none", "ui.time");
    ziq::test::RecordingConsole log;
    // Pointing "ui-param" at a path that does not exist makes the lookup log the error checked
    // below. Clearing the pointer then leaves every gesture with no parameter.
    c->setAttribute("ui-param", "^missing", false);
    c->uiParam = nullptr;
    c->startDrag(CUIParamController::ChangeModeLinear, 0, 1, nullptr);
    EXPECT_FALSE(c->isDragging);
    c->shift(1.0, 0, 1, false);
    c->reset(-1, -1);
    c->scale(2.0, -1, -1);
    c->finish();
    // None of the gestures sends anything.
    EXPECT_EQ(sent(), Lines{});
    int logged = 0;
    for (auto const& line : log.lines)
        logged += line.find("non-existent object '^missing'") != std::string::npos;
    EXPECT_GE(logged, 1);
}

TEST_F(UIParamControllerTest, ADragAllocatesNothingAfterItsStart)
{
    CUIParamController* c = makeController("knob-alloc", "ui.time");
    // The recorders' storage is reserved up front, so their growth is not counted as the drag's
    // allocations.
    connector->sent.reserve(4096);
    recorder->events.reserve(4096);
    recorder->seen.reserve(4096);
    constexpr int Moves = 50;
    CPoint& pointer = windowData->hidInfo.refPos;

    // What the same writes cost on their own, in a bracket already open.
    c->updateUIParams();
    CUIParam* p = c->uiParam;
    p->startChange(false, -1, nullptr);
    p->setAutomationValue(0, uiParamSub(0.1), -1);
    int direct = 0;
    {
        AllocationCounter counter;
        for (int i = 0; i < Moves; ++i)
            p->setAutomationValue(0, uiParamSub(0.2 + i * 0.001), -1);
        direct = counter.allocations();
    }
    EXPECT_GT(direct, 0); // the counter sees the bridge's messages
    p->finishChange();

    double const start = value(c);
    c->startDrag(CUIParamController::ChangeModeLinear, 0, 1, nullptr);
    // The first move opens the change, which keeps the cost of opening it out of the counted loop.
    pointer.y -= 1;
    c->move(false, false, true); // opens the change
    int dragged = 0;
    {
        AllocationCounter counter;
        for (int i = 0; i < Moves; ++i) {
            pointer.y -= 1;
            // Of the 50 counted moves, the 25 at even i are fine. Together with the opening move
            // that makes 26 normal pixels and 25 fine ones.
            c->move(i % 2 == 0, false, true);
        }
        dragged = counter.allocations();
    }
    c->finish();
    EXPECT_NEAR(value(c), start + (26 + 25 * settings->shiftKeyPrecision) * dragFactor(), 1e-9);
    // Equal counts mean the drag adds no allocation of its own on top of the writes.
    EXPECT_EQ(dragged, direct);
}
