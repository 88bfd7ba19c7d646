// A control surface's wheel, extra mouse buttons and point popup result:
// which point moves by how much, what becomes one undo record, the filter
// modes stepped round their list, and what a popup entry deletes, sets or
// adds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControlSurfaceEditSupport.h"
#include "UI/Views/CViewEvents.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CSWheelIndex = CControlSurfaceStructs::CCSPointIndex;

// Fixture for the wheel, extra-button and popup-result cases. SetUp fixes the wheel step and the
// Shift factor and builds the "modes" value list. The helpers make surfaces whose points the tests
// place by hand, so each case decides which point is hovered or selected.
class ControlSurfaceWheelTest : public ControlSurfaceEditFixture {
protected:
    void SetUp() override
    {
        ControlSurfaceEditFixture::SetUp();
        // The factors the three settings give: wheel 0.2, fine 0.5.
        settings->mouseWheelPrecision = 0.2;
        settings->shiftKeyPrecision = 0.5;
        // Five filter modes after one leading entry.
        modes = static_cast<CValueList*>(add(win, "modes", CValueList::Tag));
        EXPECT_EQ(modes->setAttribute("add-empty-value", "true", false), 0);
        EXPECT_EQ(modes->init(), 0);
        EXPECT_EQ(modes->initAttrs(), 0);
        EXPECT_EQ(modes->initChilds(), 0);
        CStructArray<CString, 32> values;
        for (char const* v : {"---", "Off", "Low", "Peak", "High", "Notch"})
            values.add(CString(v));
        EXPECT_EQ(modes->setValues(values), 0);
        // popup() adds this count to k, so the cases number the modes from 0 after the leading
        // entry; with a count other than 1 every popup case would pick a different entry.
        EXPECT_EQ(modes->getLeadingItemCount(), 1);
    }

    // One editable layer "a" of points at x 0.1, 0.5, 0.9, drawn at x 10,
    // 50, 90 (hit boxes 10 wide) on a plot area of 100 x 40, with x,
    // bandwidth, filter modes and the selection as parameters.
    CControlSurface* bands(std::string const& tag, CSPairs attrs = {},
                           std::vector<double> const& filterModes = {0, 0, 0})
    {
        // Each case passes its own tag, so the surface name and every bridge ("x_w3", "bw_w3", …)
        // are new per case and no case sees another's values.
        CControlSurface* cs = makeSurface(("cs" + tag).c_str(), attrs);
        // editLayer strips "ui-param-" from each slot to name the bridges. Filter mode, selection
        // and count get a maximum of 10 so values such as 4 or 3 fit; the selection starts at 0.
        editLayer(cs, "a", {{"is-editable", "true"}, {"filter-mode-value-list", "^^modes"}},
                  {{"ui-param-x", {{0.1, 0.5, 0.9}}},
                   {"ui-param-bw", {{0.5, 0.5, 0.5}}},
                   {"ui-param-filter-mode", {filterModes}, 1, 10.0},
                   {"ui-param-sel", {{0}}, 1, 10.0},
                   {"ui-param-count", {{3}}, 1, 10.0}},
                  tag);
        // The points are placed by hand rather than by a layout pass, so their screen positions
        // are known exactly: x 10, 50 and 90.
        placePoints(cs);
        // Drains what the setup sent, so a case's log holds only its own edits.
        takeLog();
        return cs;
    }
    // A slider-mode surface of one slider at x0; the pointer over it.
    CControlSurface* slider(std::string const& tag, double x0)
    {
        CControlSurface* cs = makeSurface(("cs" + tag).c_str(), {{"is-slider-mode", "true"}});
        editLayer(cs, "a", {{"is-editable", "true"}}, {{"ui-param-x", {{x0}}}, {"ui-param-count", {{1}}, 1, 10.0}},
                  tag);
        // The wheel acts on the slider under the pointer; without this, slider mode does nothing
        // (see the fourth case).
        cs->hoveredSlider = {0, 0};
        takeLog();
        return cs;
    }
    static void placePoints(CControlSurface* cs)
    {
        cs->surfaceArea = CRectangle{0.0, 0.0, 100.0, 40.0};
        cs->drawPoints.clear();
        // One draw point per point of layer 0. The hit boxes span x 5–15, 45–55 and 85–95 on row
        // 15–25, so a pointer at y 20 lies inside a box whenever its x does.
        for (int i = 0; i < cs->layers[0].pointCount; ++i) {
            auto& d = cs->drawPoints.add();
            d.index = {0, i};
            d.visualPosition = CPoint{10.0 + 40.0 * i, 20.0};
            d.hitBox = CRectangle{5.0 + 40.0 * i, 15.0, 10.0, 10.0};
        }
    }
    // Y is fixed at 20, the points' row; x only matters where the nearest point in x is picked
    // (simple x/y mode).
    static long wheel(CControlSurface* cs, double delta, bool isShift = false, double x = 0.0)
    {
        CAttributeMap m;
        m[CString(CViewEventKeys::Delta)] = delta;
        m[CString(CViewEventKeys::IsShift)] = isShift ? 1 : 0;
        m[CString(CViewEventKeys::X)] = x;
        m[CString(CViewEventKeys::Y)] = 20.0;
        return cs->onMouseWheel(m);
    }
    // In the cases, button 1 steps the hovered point's mode forward and button 2 steps it back;
    // any other number leaves it alone.
    static long xbutton(CControlSurface* cs, int button)
    {
        CAttributeMap m;
        m[CString(CViewEventKeys::XButton)] = button;
        return cs->onMouseXButtonRelease(m);
    }
    long popup(CControlSurface* cs, int k)
    {
        CAttributeMap m;
        // With one leading item, k = -1 sends index 0 (the leading entry, which does nothing) and
        // k = -2 sends index -1 (delete).
        m[CString("index")] = k + modes->getLeadingItemCount();
        return cs->onPopupResult(m);
    }
    static std::vector<CSWheelIndex> selected(CControlSurface* cs)
    {
        std::vector<CSWheelIndex> out;
        // Reads the selection in its stored order, which is the order the points were selected in.
        for (int i = 0; i < cs->selection->getSelectedPointCount(false); ++i)
            out.push_back(*cs->selection->getSelectedPoint(i, false));
        return out;
    }

    CValueList* modes = nullptr;
};

} // namespace

TEST_F(ControlSurfaceWheelTest, WheelButtonsAndPopupResults)
{
    using Values = std::vector<double>;
    struct Case {
        char const* what;
        std::function<void(std::string const& t)> run; // t: the case's bridge tag
    };
    // values() matches the bridge parameter "plugin.<name>_<tag>", so "x" with tag "w1" reads the
    // bridge x_w1.
    auto value = [this](char const* name, std::string const& t) { return values((name + ("_" + t)).c_str()); };
    Case const cases[] = {
        {"slider, wheel factor 0.2: 0.5 to 0.7, one record named after the parameter",
         [&](std::string const& t) {
             CControlSurface* cs = slider(t, 0.5);
             // 0.5 + 1 × 0.2 = 0.7. The title keeps only the parameter name because takeLog strips
             // "plugin." and the tag.
             EXPECT_EQ(wheel(cs, 1), 0);
             EXPECT_EQ(value("x", t), Values{0.7});
             EXPECT_EQ(takeLog().titles, std::vector<std::string>{"x change"});
         }},
        {"slider with Shift, fine 0.5: 0.5 to 0.6",
         [&](std::string const& t) {
             CControlSurface* cs = slider(t, 0.5);
             // With Shift the wheel factor 0.2 is scaled by 0.5, a step of 0.1: 0.5 + 0.1 = 0.6.
             EXPECT_EQ(wheel(cs, 1, true), 0);
             EXPECT_EQ(value("x", t), Values{0.6});
         }},
        {"slider at 0.95 stops at 1.0, and down from 0.1 at 0",
         [&](std::string const& t) {
             CControlSurface* cs = slider(t, 0.95);
             // 0.95 + 0.2 = 1.15, clamped to 1.0.
             EXPECT_EQ(wheel(cs, 1), 0);
             EXPECT_EQ(value("x", t), Values{1.0});
             // The point is set directly, not through its bridge; the next step starts from the
             // point's x: 0.1 − 0.2 = −0.1, clamped to 0.
             cs->layers[0].getPoint(0)->x = 0.1;
             EXPECT_EQ(wheel(cs, -1), 0);
             EXPECT_EQ(value("x", t), Values{0.0});
         }},
        {"slider mode: no slider under the pointer, or the left button down: nothing",
         [&](std::string const& t) {
             CControlSurface* cs = slider(t, 0.5);
             cs->hoveredSlider = {};
             EXPECT_EQ(wheel(cs, 1), 0);
             cs->hoveredSlider = {0, 0};
             cs->isMousePressed = true;
             EXPECT_EQ(wheel(cs, 1), 0);
             // Neither guard may send anything: the point keeps 0.5 and the log stays empty.
             EXPECT_EQ(cs->layers[0].getPoint(0)->x, 0.5);
             auto const log = takeLog();
             EXPECT_TRUE(log.changes.empty());
             EXPECT_TRUE(log.titles.empty());
         }},
        {"outside slider mode: the hovered point's bandwidth, made the only and active point, one record",
         [&](std::string const& t) {
             CControlSurface* cs = bands(t);
             // Point 0 is selected beforehand so the test can show the wheel clearing it in favour
             // of the hovered point.
             cs->selection->selectPoint({0, 0}, true);
             cs->hoveredPoint = {0, 1};
             EXPECT_EQ(wheel(cs, -1), 0);
             // Only the hovered point 1 changes: 0.5 − 0.2 = 0.3.
             EXPECT_EQ(value("bw", t), (Values{0.5, 0.3, 0.5}));
             EXPECT_TRUE(selected(cs).empty());
             EXPECT_EQ(value("sel", t), Values{2}); // point 1 asked to be active
             // The point's parameters go out together; which one names the
             // record follows the order they are written in.
             EXPECT_EQ(takeLog().titles.size(), 1u);
         }},
        {"during a drag: the three selected points' bandwidth, no record of its own",
         [&](std::string const& t) {
             CControlSurface* cs = bands(t);
             // Selected out of index order; all three still move.
             for (int i : {2, 0, 1})
                 cs->selection->selectPoint({0, i}, true);
             cs->isMousePressed = true;
             cs->hoveredPoint = {0, 1};
             EXPECT_EQ(wheel(cs, 1), 0);
             // With the button down, the step 0.5 + 0.2 = 0.7 goes to every selected point, not
             // just the hovered one.
             EXPECT_EQ(value("bw", t), (Values{0.7, 0.7, 0.7}));
             EXPECT_EQ(selected(cs).size(), 3u);
             // No undo title is sent here, unlike the released-button case above.
             EXPECT_TRUE(takeLog().titles.empty());
         }},
        {"simple x/y: the point nearest in x, on its y",
         [&](std::string const& t) {
             CControlSurface* cs = makeSurface(("cs" + t).c_str(), {{"is-simple-xy-param-mode", "true"}});
             // One parameter of element size 2 holds (x, y) pairs, giving three points at x 0.1,
             // 0.5 and 0.9, all at y 0.5.
             editLayer(cs, "a", {{"is-editable", "true"}}, {{"ui-param-xy", {{0.1, 0.5, 0.5, 0.5, 0.9, 0.5}}, 2}}, t);
             placePoints(cs);
             ASSERT_EQ(cs->layers[0].pointCount, 3);
             // At x 62 the distances to 10, 50 and 90 are 52, 12 and 28, so point 1 moves: y 0.5 +
             // 0.2 = 0.7.
             EXPECT_EQ(wheel(cs, 1, false, 62.0), 0);
             EXPECT_EQ(ys(cs, 0), (Values{0.5, 0.7, 0.5}));
             // Pressed, it waits for the release.
             cs->isMousePressed = true;
             EXPECT_EQ(wheel(cs, 1, false, 62.0), 0);
             EXPECT_EQ(ys(cs, 0), (Values{0.5, 0.7, 0.5}));
         }},
        {"the fifth button: mode 4 wraps to 0; the fourth: 0 wraps to 4; one record each",
         [&](std::string const& t) {
             // Five modes, 0 to 4. Point 0 at 4 goes forward and wraps to 0; point 1 at 0 goes
             // back and wraps to 4; point 2 keeps 2.5.
             CControlSurface* cs = bands(t, {}, {4, 0, 2.5});
             cs->hoveredPoint = {0, 0};
             EXPECT_EQ(xbutton(cs, 1), 0);
             cs->hoveredPoint = {0, 1};
             EXPECT_EQ(xbutton(cs, 2), 0);
             EXPECT_EQ(value("filter-mode", t), (Values{0, 4, 2.5}));
             EXPECT_EQ(takeLog().titles, (std::vector<std::string>{"filter-mode change", "filter-mode change"}));
         }},
        {"2.5 counts as 3 before the step; no hovered point, or another button: no step",
         [&](std::string const& t) {
             CControlSurface* cs = bands(t, {}, {0, 0, 2.5});
             cs->hoveredPoint = {0, 2};
             EXPECT_EQ(xbutton(cs, 1), 0);
             // 2.5 becomes 3, then steps to 4.
             EXPECT_EQ(value("filter-mode", t), (Values{0, 0, 4}));
             EXPECT_EQ(xbutton(cs, 7), 0);
             EXPECT_EQ(value("filter-mode", t), (Values{0, 0, 4}));
             cs->hoveredPoint = {};
             EXPECT_EQ(xbutton(cs, 1), 0);
             EXPECT_EQ(value("filter-mode", t), (Values{0, 0, 4}));
         }},
        {"popup k = -1: nothing; k = -2 deletes the first selected point only",
         [&](std::string const& t) {
             CControlSurface* cs = bands(t);
             // Two points selected, yet k = -2 lowers the count by exactly one.
             cs->selection->selectPoint({0, 2}, true);
             cs->selection->selectPoint({0, 0}, true);
             EXPECT_EQ(popup(cs, -1), 0);
             EXPECT_TRUE(takeLog().changes.empty());
             EXPECT_EQ(popup(cs, -2), 0);
             EXPECT_EQ(value("count", t), Values{2});
             EXPECT_EQ(takeLog().titles, std::vector<std::string>{"Control point remove"});
         }},
        {"popup k = 3 with two selected points: both set, one record each",
         [&](std::string const& t) {
             CControlSurface* cs = bands(t);
             cs->selection->selectPoint({0, 2}, true);
             cs->selection->selectPoint({0, 0}, true);
             // k = 3 sends index 4; points 2 and 0 take mode 3, point 1 keeps 0.
             EXPECT_EQ(popup(cs, 3), 0);
             EXPECT_EQ(value("filter-mode", t), (Values{3, 0, 3}));
             EXPECT_EQ(takeLog().titles, (std::vector<std::string>{"filter-mode change", "filter-mode change"}));
         }},
        {"popup with nothing selected: added where the popup opened, once",
         [&](std::string const& t) {
             // The popup list tag lets the right press at (50, 20) open the popup and keep its
             // position.
             CControlSurface* cs = bands(t, {{"popup-list-tag", "ui:window-app-popup-list"}});
             CAttributeMap press;
             press[CString(CViewEventKeys::X)] = 50.0;
             press[CString(CViewEventKeys::Y)] = 20.0;
             EXPECT_EQ(cs->onMousePressR(press), 0);
             ASSERT_TRUE(cs->isPopupPositionKept);
             // The selection went meanwhile.
             cs->selection->clearSelectedPoints(false);
             // Sets the insert position the add uses, after the press has kept the popup position.
             cs->popupInsertX = 30.0;
             EXPECT_EQ(popup(cs, 3), 0);
             // With nothing selected, the entry adds a point (3 to 4) and clears the kept
             // position.
             EXPECT_EQ(value("count", t), Values{4});
             EXPECT_FALSE(cs->isPopupPositionKept);
             // Clears the new point's selection and the log, so the second result again has
             // nothing selected.
             cs->selection->clearSelectedPoints(false);
             takeLog();
             // A second result has no popup position: nothing.
             EXPECT_EQ(popup(cs, 3), 0);
             EXPECT_EQ(value("count", t), Values{4});
             EXPECT_TRUE(takeLog().changes.empty());
         }},
        {"popup with nothing selected and no popup opened: nothing at (0, 0)",
         [&](std::string const& t) {
             CControlSurface* cs = bands(t);
             // Without a right press no position was kept, so nothing is added and nothing is
             // sent.
             EXPECT_EQ(popup(cs, 3), 0);
             EXPECT_EQ(value("count", t), Values{3});
             EXPECT_TRUE(takeLog().changes.empty());
         }},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Tags run "w1", "w2", …; SCOPED_TRACE names the failing case.
        c.run("w" + std::to_string(++n));
    }
}

TEST_F(ControlSurfaceWheelTest, ASliderOnASharedAttribute)
{
    // A settings slider as the global-settings window makes one: the wheel
    // writes the shared value at once, and another surface on it follows.
    dragPrecision();
    // Both sliders bridge the same attributes; point-count 1 and the hovered slider let the wheel
    // reach slider 0.
    auto makeSlider = [this](char const* name) {
        CControlSurface* cs = makeSurface(name, {{"is-slider-mode", "true"}});
        makeLayer(cs, "group", {{"is-editable", "true"}, {"point-count", "1"}}, {{"ui-param-x", dragPrecisionAttrs()}});
        cs->hoveredSlider = {0, 0};
        return cs;
    };
    CControlSurface* first = makeSlider("first");
    CControlSurface* second = makeSlider("second");
    // The start value 0.8 is checked only after settle().
    settle();
    ASSERT_NEAR(first->layers[0].getPoint(0)->x, 0.8, 1e-9);
    // 0.8 − 0.2 = 0.6, read from the first surface's parameter and from the second surface's point
    // after settle().
    EXPECT_EQ(wheel(first, -1), 0);
    settle();
    EXPECT_NEAR(first->layers[0].uiParamX->getRealValue(0, -1)[0], 0.6, 1e-9);
    EXPECT_NEAR(second->layers[0].getPoint(0)->x, 0.6, 1e-9);
    // Shift gives 0.2 × 0.5 = 0.1: 0.6 + 0.1 = 0.7, seen again on the second surface.
    EXPECT_EQ(wheel(first, 1, true), 0);
    settle();
    EXPECT_NEAR(second->layers[0].getPoint(0)->x, 0.7, 1e-9);
}
