// The labels of a control surface's points and its "current-graph-point".
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ControlSurfaceTestSupport.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CSNumIndex = CControlSurfaceStructs::CCSPointIndex;

// Fixture for the label tests: each case builds a new surface with its own attributes and the same
// four layers, and reads labels through number().
class ControlSurfaceNumbersTest : public ControlSurfaceFixture {
protected:
    // Layer "a": twelve points numbered on x, filter modes 0, 0.4, 0.5, 2;
    // layer "b": x/y only, base "A"; layer "c": x and x/y; layer "d":
    // no coordinate parameter.
    CControlSurface* surface(CSPairs const& attrs)
    {
        // The same x bridge feeds layers "a" and "c", and the x/y bridge feeds "b" and "c", so a
        // group change on one parameter of "c" leaves the other layers alone.
        arrayBridge("x", {{0.1, 0.2, 0.3, 0.4}});
        arrayBridge("xy", {{0.1, 0.1, 0.2, 0.2}}, 2);
        // The filter values are used as modes as they stand: the last case expects 0.4 to round to
        // mode 0 and 0.5 to mode 1, and a point whose mode is 0 gives no current graph point
        // unless forced.
        arrayBridge("filter", {{0.0, 0.4, 0.5, 2.0}}, 1, 10.0);
        CControlSurface* cs = makeSurface("cs", attrs);
        // Twelve points although x holds four values: the cases read indices up to 11 and expect
        // index 12, past the count, to give no label.
        makeLayer(cs, "a", {{"point-count", "12"}},
                  {{"ui-param-x", {{"bridge", "ui.x"}}}, {"ui-param-filter-mode", {{"bridge", "ui.filter"}}}});
        // With base "A" the labels are letters counted from it, so point 1 reads "B".
        makeLayer(cs, "b", {{"point-count", "2"}, {"base-point-num", "A"}}, {{"ui-param-xy", {{"bridge", "ui.xy"}}}});
        makeLayer(cs, "c", {{"point-count", "2"}},
                  {{"ui-param-x", {{"bridge", "ui.x"}}}, {"ui-param-xy", {{"bridge", "ui.xy"}}}});
        // No coordinate parameter at all, so no point of this layer ever gets a label.
        makeLayer(cs, "d", {{"point-count", "2"}});
        return cs;
    }

    // Sends a group change with the given index; the cases use -1 and indices beyond the shown
    // groups to make a parameter's points lose their labels.
    static void setGroup(CUIParam* param, int group)
    {
        CAttributeMap map;
        map["index"] = group;
        EXPECT_EQ(param->onGroupChange(map), 0);
    }

    // An empty string means the point has no label.
    static std::string number(CControlSurface* cs, CSNumIndex index) { return narrow(cs->getPointNumber(index)); }
};

} // namespace

TEST_F(ControlSurfaceNumbersTest, PointNumbersAndTheCurrentGraphPoint)
{
    struct Case {
        char const* what;
        CSPairs attrs;
        std::function<void(CControlSurface*)> run;
    };
    Case const cases[] = {
        {"none while the maximum is 0",
         {{"max-point-number-shown-groups", "1"}},
         [](CControlSurface* cs) {
             EXPECT_EQ(number(cs, {0, 0}), "");
         }},
        {"base 1 with 3: 1, 2, 3, then none; nothing for a point that does not exist",
         {{"max-point-number-shown", "3"}, {"max-point-number-shown-groups", "1"}},
         [](CControlSurface* cs) {
             // Base 1 with a maximum of 3: point 0 reads "1", point 2 reads "3", and point 3
             // (label 4) is over the maximum, so empty.
             EXPECT_EQ(number(cs, {0, 0}), "1");
             EXPECT_EQ(number(cs, {0, 2}), "3");
             EXPECT_EQ(number(cs, {0, 3}), "");
             // Point 12 is past layer "a"'s twelve points; layers 4 and -1 do not exist; all give
             // no label rather than failing.
             EXPECT_EQ(number(cs, {0, 12}), "");
             EXPECT_EQ(number(cs, {4, 0}), "");
             EXPECT_EQ(number(cs, {-1, 0}), "");
         }},
        {"9 gives ':'; base A; no coordinate parameter gives none",
         {{"max-point-number-shown", "20"}, {"max-point-number-shown-groups", "1"}},
         [](CControlSurface* cs) {
             // Point 9 with base 1 is number 10; a label is one character counted from the base,
             // and '1' plus 9 is ':' in ASCII.
             EXPECT_EQ(number(cs, {0, 9}), ":");
             EXPECT_EQ(number(cs, {1, 1}), "B");
             EXPECT_EQ(number(cs, {3, 0}), "");
         }},
        {"the group of x, else of x/y; a temporary point has none",
         {{"max-point-number-shown", "20"}, {"max-point-number-shown-groups", "2"}},
         [](CControlSurface* cs) {
             // Two groups are shown, so group 1 keeps "b"'s labels while group 2 hides the x/y
             // parameter of "c".
             setGroup(cs->layers[1].uiParamXY, 1);
             setGroup(cs->layers[2].uiParamXY, 2);
             EXPECT_EQ(number(cs, {1, 0}), "A");
             // "c" still shows "1" because its x parameter, not its x/y one, decides the group.
             EXPECT_EQ(number(cs, {2, 0}), "1"); // x in group 0
             setGroup(cs->layers[2].uiParamX, 2);
             EXPECT_EQ(number(cs, {2, 0}), "");
             setGroup(cs->layers[2].uiParamX, -1);
             EXPECT_EQ(number(cs, {2, 0}), "");
             // Marking point 1 of "a" as temporary removes only that label; point 0 keeps "1".
             cs->sweep.get()->tempPoints[0] = CSNumIndex{0, 1};
             EXPECT_EQ(number(cs, {0, 1}), "");
             EXPECT_EQ(number(cs, {0, 0}), "1");
         }},
        {"current graph point: hovered, else active; forced; 0.4 and 0.5",
         {},
         [](CControlSurface* cs) {
             // Recomputes the attribute, with or without force, and reads back what the surface
             // published.
             auto current = [cs](bool force) {
                 EXPECT_EQ(cs->updateCurrentGraphPointAttr(force), 0);
                 return cs->getIntAttribute("current-graph-point");
             };
             // Point 3 has filter value 2, so the active point becomes current when nothing is
             // hovered.
             cs->activePoint = {0, 3};
             EXPECT_EQ(current(false), 3);
             cs->hoveredPoint = {0, 0}; // filter 0 hides the active one
             EXPECT_EQ(current(false), -1);
             EXPECT_EQ(current(true), 0);
             cs->hoveredPoint = {0, 1}; // 0.4 counts as 0
             EXPECT_EQ(current(false), -1);
             cs->hoveredPoint = {0, 2}; // 0.5 as 1
             EXPECT_EQ(current(false), 2);
             // Layer "b" has no filter parameter, and point 12 does not exist: -1 even when
             // forced.
             cs->hoveredPoint = {1, 0}; // no filter parameter
             EXPECT_EQ(current(true), -1);
             cs->hoveredPoint = {0, 12};
             EXPECT_EQ(current(true), -1);
         }},
    };
    // Bridges are cleared before building so only this case's bridges are released; the surface is
    // released first, then every recorder child drops its bridge pointer before the bridges
    // themselves are released.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        bridges.clear();
        CControlSurface* cs = surface(c.attrs);
        c.run(cs);
        cs->release();
        for (int i = 0; i < owner->getChildCount(); ++i) {
            if (auto* r = dynamic_cast<CParamChangeRecorder*>(owner->getChild(i)))
                r->bridge = nullptr;
        }
        for (CParamBridge* b : bridges)
            b->release();
    }
}
