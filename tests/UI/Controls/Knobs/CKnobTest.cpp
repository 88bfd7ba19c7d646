// The knob over a real parameter bridge: the frame its value shows, which
// changes it redraws for, where a press lands and what it starts, the radial
// scale, and a whole drag as one host edit.
#include "UI/Controls/Knobs/CKnob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KnobTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

class KnobTest : public KnobFixture {};

} // namespace

TEST_F(KnobTest, TheValueChoosesTheFrameAndOnlyRealChangesRedraw)
{
    // A knob whose parameter is not named "ui-param" never gets it.
    CKnob* stray = makeKnob("stray", 0, {}, "other-param");
    EXPECT_EQ(stray->uiParam, nullptr);
    EXPECT_EQ(stray->value, -1.0);
    EXPECT_EQ(frameOf(stray), 0);
    EXPECT_FALSE(stray->getIsDisabled());

    CKnob* k = makeKnob("knob");
    struct Case {
        double value;
        int frame;
    };
    // The frame is the value times 84, rounded: 0.25 × 84 = 21, and 2.5 / 84 gives 2.5, which
    // rounds up to 3.
    for (Case const& c : {Case{0.0, 0}, Case{0.5, 42}, Case{2.5 / 84, 3}, Case{1.0, 84}, Case{0.25, 21}}) {
        setGain({c.value});
        EXPECT_EQ(k->value, c.value);
        EXPECT_EQ(frameOf(k), c.frame) << c.value;
    }
    EXPECT_EQ(stray->value, -1.0);

    // A change of exactly 2.2e-16 is not shown; twice that is.
    setGain({0.5});
    setGain({0.5 + CKnob::ValueEpsilon});
    EXPECT_EQ(k->value, 0.5);
    setGain({0.5 + 2 * CKnob::ValueEpsilon});
    EXPECT_EQ(k->value, 0.5 + 2 * CKnob::ValueEpsilon);

    // A value on the frame shown keeps the picture and asks no redraw; the
    // next frame's value does.
    setGain({0.5});
    // The flag is cleared by the test so the next update shows whether it asks for a redraw.
    k->isFullRedraw = false;
    // 0.5 + 0.3 / 84 gives 42.3, still frame 42; 0.6 / 84 gives 42.6 and rounds to 43.
    setGain({0.5 + 0.3 / 84});
    EXPECT_EQ(k->value, 0.5 + 0.3 / 84);
    EXPECT_EQ(frameOf(k), 42);
    EXPECT_FALSE(k->isFullRedraw);
    setGain({0.5 + 0.6 / 84});
    EXPECT_EQ(frameOf(k), 43);
    EXPECT_TRUE(k->isFullRedraw);

    // Elements 3 and 4 change: the knob on 4 follows, the one on 5 does not.
    CKnob* four = makeKnob("four", 4);
    CKnob* five = makeKnob("five", 5);
    setGain({0.75, 0.75}, 3);
    EXPECT_EQ(four->value, 0.75);
    // The knob on element 5 keeps 0.25.
    EXPECT_EQ(five->value, 0.25);
    ASSERT_EQ(five->updateParamState(five->uiParam, 0, 0), 0); // every element
    EXPECT_EQ(five->value, 0.25);
    // An update for two elements starting at 3 covers the knob's element 4 and succeeds.
    EXPECT_EQ(four->updateParamState(four->uiParam, 3, 2), 0);

    // A knob without a range shows nothing.
    images.setRange(CString("Other"), 90, 90);
    CKnob* ranged = makeKnob("ranged", 0, {{"image-set-range", "Missing"}});
    EXPECT_EQ(ranged->lastFrame, -1);
    EXPECT_EQ(frameOf(ranged), -1);
}

TEST_F(KnobTest, APressStartsTheGestureOfWhereItLands)
{
    struct Case {
        char const* what;
        double x, y;
        bool isRadial;
        std::vector<char const*> flags;
        int dragMode;
        double value; // the parameter's value after the press; -1: unchanged
    };
    // The values a radial press sets at the ring's top, right and left points, as used in the
    // cases below.
    double const up = 36.0 / 71, right = 61.0 / 71, left = 11.0 / 71;
    Case const cases[] = {
        {"inner circle, radial mode", 40, 32, true, {}, CKnob::DragLinear, -1},
        {"on the inner radius", 48, 32, false, {}, CKnob::DragLinear, -1},
        {"on the inner radius, radial", 48, 32, true, {}, CKnob::DragRadial, right},
        {"ring above", 32, 8, true, {}, CKnob::DragRadial, up},
        {"ring right", 56, 32, true, {}, CKnob::DragRadial, right},
        {"ring left", 8, 32, true, {}, CKnob::DragRadial, left},
        {"ring below: the gap's lower half", 32, 56, true, {}, CKnob::DragRadial, 0.0},
        {"just right of below", 34, 56, true, {}, CKnob::DragRadial, 1.0},
        {"on the outer radius", 64, 32, true, {}, CKnob::DragNone, -1},
        {"outside, from a level meter", 64, 64, true, {"is-from-level-meter"}, CKnob::DragLinear, -1},
        {"double-click in the ring resets", 56, 32, true, {"is-double-click"}, CKnob::DragNone, -1},
    };
    int n = 0;
    for (Case const& c : cases) {
        radialMode(c.isRadial);
        std::string const name = "knob" + std::to_string(n++);
        CKnob* k = makeKnob(name.c_str());
        double const before = gainValue();
        sent();
        CAttributeMap m = event(c.x, c.y, c.flags);
        ASSERT_EQ(k->onMousePress(m), 0) << c.what;
        EXPECT_EQ(k->dragMode, c.dragMode) << c.what;
        EXPECT_NEAR(gainValue(), c.value < 0 ? before : c.value, 1e-12) << c.what;
        CAttributeMap r;
        ASSERT_EQ(k->onMouseRelease(r), 0);
        EXPECT_EQ(k->dragMode, CKnob::DragNone);
        // Only the double-click case expects a "reset-param" line among the undo lines.
        Lines const want = std::string(c.what).find("double") != std::string::npos ? Lines{"reset-param"} : Lines{};
        Lines got;
        for (auto const& line : undoLines())
            if (line == "reset-param")
                got.push_back(line);
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST_F(KnobTest, ADragIsOneHostEditAndTheKnobFollowsIt)
{
    CKnob* k = makeKnob("knob");
    CAttributeMap press = event(32, 32);
    ASSERT_EQ(k->onMousePress(press), 0);
    for (int step = 0; step < 4; ++step) {
        // Each move raises the pointer by 10, so four moves add 40 units.
        pointerTo(100, 100 - 10 * (step + 1));
        CAttributeMap move = event(32, 32);
        move["button"] = int('L');
        ASSERT_EQ(k->onMouseMove(move), 0);
    }
    double const factor = settings->dragPrecision;
    // The parameter started at 0.25, so 40 units give 0.25 + 40 × dragPrecision.
    EXPECT_NEAR(gainValue(), 0.25 + 40 * factor, 1e-12);
    EXPECT_NEAR(k->value, gainValue(), 1e-12);
    // Holding the other button makes the next moves fine.
    pointerTo(100, 50);
    CAttributeMap fine = event(32, 32, {"is-button-r"});
    fine["button"] = int('L');
    ASSERT_EQ(k->onMouseMove(fine), 0);
    // The 10-unit fine move counts only 10 × shiftKeyPrecision units.
    EXPECT_NEAR(gainValue(), 0.25 + (40 + 10 * settings->shiftKeyPrecision) * factor, 1e-12);
    CAttributeMap release;
    ASSERT_EQ(k->onMouseRelease(release), 0);
    // The whole drag, fine part included, is one create and one submit.
    EXPECT_EQ(undoLines(), (Lines{"create-undo-data", "submit-undo-data"}));

    // A move after the release changes nothing.
    double const after = gainValue();
    pointerTo(100, 0);
    CAttributeMap late = event(32, 32);
    ASSERT_EQ(k->onMouseMove(late), 0);
    EXPECT_EQ(gainValue(), after);
}

TEST_F(KnobTest, ANegativeElementDisablesTheKnobWhichThenIgnoresInput)
{
    radialMode(true);
    CKnob* k = makeKnob("knob");
    setGain({0.5});
    // Element -1 disables the knob while it keeps the frame it last showed.
    ASSERT_EQ(k->setAttribute("element", "-1", true), 0);
    EXPECT_TRUE(k->getIsDisabled());
    EXPECT_EQ(frameOf(k), 42); // the last frame stays
    CAttributeMap press = event(32, 8);
    ASSERT_EQ(k->onMousePress(press), 0);
    CAttributeMap wheel;
    wheel["delta"] = 1.0;
    ASSERT_EQ(k->onMouseWheel(wheel), 0);
    EXPECT_EQ(k->dragMode, CKnob::DragNone);
    EXPECT_EQ(gainValue(), 0.5);
    // Neither the press in the ring nor the wheel sends anything while disabled.
    EXPECT_EQ(sent(), Lines{});

    ASSERT_EQ(k->setAttribute("element", "1", true), 0);
    EXPECT_FALSE(k->getIsDisabled());
    // Element 1 enables the knob again and it reads that element's 0.25.
    EXPECT_EQ(k->value, 0.25);
    ASSERT_EQ(k->onMouseWheel(wheel), 0);
    EXPECT_NEAR(gainValue(1), 0.25 + settings->mouseWheelPrecision, 1e-12);
}

TEST_F(KnobTest, HoverShowsTheLabelsOnlyWhenTheUserWantsThem)
{
    CKnob* k = makeKnob("knob");
    // The "none" tag is set on the labels view; the test only checks its "show" state.
    auto* shown = load<CKnobLabels>(add(k, "knob-labels", CKnobLabels::Tag),
                                    {{"placement", "overlay"}, {"knob-labels-label-tag", "none"}});
    auto isShown = [&] {
        auto it = shown->activeStates.find(CString("show"));
        return it != shown->activeStates.end() && it->value;
    };
    ASSERT_EQ(k->onMouseEnter(), 0);
    EXPECT_TRUE(isShown());
    ASSERT_EQ(k->onMouseExit(), 0);
    EXPECT_FALSE(isShown());
    // With the global setting off, hovering no longer shows the labels.
    ASSERT_EQ(settings->setAttribute("show-knob-labels", "false", true), 0);
    ASSERT_EQ(k->onMouseEnter(), 0);
    EXPECT_FALSE(isShown());
}
