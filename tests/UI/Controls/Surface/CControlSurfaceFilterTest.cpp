// A control surface's filter modes: a point's filter switched off and on
// with its type remembered, the automatic type of a new band, and the
// popup list of filter types over a point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlSurfaceEditSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Adds nothing to ControlSurfaceEditFixture; it names the filter tests' suite.
class ControlSurfaceFilterTest : public ControlSurfaceEditFixture {};

} // namespace

// Each case toggles the filter of point 0 on a one-point layer, then compares the undo titles and
// the filter-mode and prev-filter-mode values afterwards.
TEST_F(ControlSurfaceFilterTest, ToggleAndAutomaticTypes)
{
    struct Case {
        char const* what;
        char const* rules;
        double mode;
        double previous;
        double x; // real value of x, 0 to 10000 Hz
        bool isOnlyEnable;
        int toggles;
        double modeAfter;
        double previousAfter;
        std::vector<std::string> titles;
    };
    std::vector<std::string> const own{"filter-mode change"}; // one parameter: its record
    // A mode and a previous mode changed together are logged under this single title.
    std::vector<std::string> const both{"Filter type change"};
    // Read in threes as low, high and type: 20 to 200 gives 2 and 150 to 1000 gives 5, so 180 Hz
    // matches both and takes the first, 2, while 200.6 rounds to 201, which only the second range
    // holds.
    char const* rules = "20,200,2,150,1000,5";
    // Switching off stores the old mode as the previous one and writes 0; switching on restores
    // the previous mode, or takes a type from the rules for a point that was never typed; a mode
    // of 0.4 counts as off and 0.6 as on.
    Case const cases[] = {
        {"mode 3 off", "", 3, 0, 5000, false, 1, 0, 3, both},
        {"mode 3 off and on again", "", 3, 0, 5000, false, 2, 3, 3, {"Filter type change", "filter-mode change"}},
        {"only enabling leaves mode 2", "", 2, 0, 5000, true, 1, 2, 0, {}},
        {"only enabling a filter that is off", "", 0, 4, 5000, true, 1, 4, 4, own},
        {"never typed, 180 Hz: the first matching range", rules, 0, 0, 180, false, 1, 2, 0, own},
        {"never typed, 200.4 Hz rounds to 200", rules, 0, 0, 200.4, false, 1, 2, 0, own},
        {"never typed, 200.6 Hz rounds to 201", rules, 0, 0, 200.6, false, 1, 5, 0, own},
        {"never typed, 5000 Hz: no range", rules, 0, 0, 5000, false, 1, 0, 0, own},
        {"an incomplete group gives no rule", "1,2", 0, 0, 1, false, 1, 0, 0, own},
        {"1, 2, 3, 4: one rule", "1,2,3,4", 0, 0, 1, false, 1, 3, 0, own},
        {"0.4 counts as off", "0,10000,6", 0.4, 0, 5000, false, 1, 6, 0, own},
        {"0.6 counts as on", "", 0.6, 0, 5000, false, 1, 0, 0.6, both},
    };
    int tag = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const t = std::to_string(++tag);
        // The rules belong to the surface, so each case's surface is built with its own.
        CControlSurface* cs = makeSurface(("cs" + t).c_str(), {{"add-band-auto-types", c.rules}});
        editLayer(cs, "a", {{"is-editable", "true"}},
                  {{"ui-param-x", {{c.x}}, 1, 10000.0},
                   {"ui-param-filter-mode", {{c.mode}}, 1, 10.0},
                   {"ui-param-prev-filter-mode", {{c.previous}}, 1, 10.0},
                   {"ui-param-count", {{1}}, 1, 10.0}},
                  t);
        takeLog();
        // Two toggles turn mode 3 off and on again, and the second one only rewrites filter-mode.
        for (int i = 0; i < c.toggles; ++i)
            cs->togglePointFilterType({0, 0}, c.isOnlyEnable, true);
        EXPECT_EQ(takeLog().titles, c.titles);
        // Parameter names carry the case's tag, as editLayer was given it.
        EXPECT_EQ(values(("filter-mode_" + t).c_str()), std::vector<double>{c.modeAfter});
        EXPECT_EQ(values(("prev-filter-mode_" + t).c_str()), std::vector<double>{c.previousAfter});
    }
    // Without a previous-mode parameter nothing happens; a layer past the
    // layers has no type.
    CControlSurface* cs = makeSurface("bare", {{"add-band-auto-types", "0,10000,6"}});
    // There is no prev-filter-mode parameter, so the toggle below writes nothing.
    editLayer(cs, "a", {}, {{"ui-param-x", {{0.5}}}, {"ui-param-filter-mode", {{0}}, 1, 10.0}}, "bare");
    takeLog();
    cs->togglePointFilterType({0, 0}, false, true);
    EXPECT_TRUE(takeLog().changes.empty());
    // 0.5 lies in the range 0 to 10000 of the only rule, which gives 6; layers 1 and -1 are past
    // layer 0, the only layer, and give 0.
    EXPECT_EQ(cs->getFilterAutoType(0, 0.5), 6.0);
    EXPECT_EQ(cs->getFilterAutoType(1, 0.5), 0.0);
    EXPECT_EQ(cs->getFilterAutoType(-1, 0.5), 0.0);
}

// A filter type popup appears only over a point of a layer that has a filter-mode list, and only
// outside simple x/y mode.
TEST_F(ControlSurfaceFilterTest, PointPopup)
{
    auto* list = add(win, "types", CValueList::Tag);
    EXPECT_EQ(list->setAttribute("add-empty-value", "true", false), 0);
    EXPECT_EQ(list->init(), 0);
    EXPECT_EQ(list->initAttrs(), 0);
    EXPECT_EQ(list->initChilds(), 0);
    CControlSurface* cs = makeSurface("cs", {{"popup-list-tag", "ui:window-app-popup-list"}});
    editLayer(
        cs, "with", {{"is-editable", "true"}, {"filter-mode-value-list", "^^types"}},
        {{"ui-param-x", {{0.2, 0.4}}}, {"ui-param-filter-mode", {{2, 0}}, 1, 10.0}, {"ui-param-count", {{2}}, 1, 10.0}},
        "with");
    editLayer(cs, "without", {{"is-editable", "true"}}, {{"ui-param-x", {{0.6}}}, {"ui-param-count", {{1}}, 1, 10.0}},
              "without");
    // ^^types names the list from the layer and resolves to the list's full name.
    ASSERT_EQ(narrow(cs->layers[0].filterTypeTextSource), narrow(list->getFullName()));
    struct Spot {
        CControlSurfaceStructs::CCSPointIndex index;
        double x;
    };
    // Hit boxes 10 wide around x 20, 40 and 60 cover layer 0's points 0 and 1, then layer 1's
    // point 0.
    for (Spot s : {Spot{{0, 0}, 20}, Spot{{0, 1}, 40}, Spot{{1, 0}, 60}}) {
        auto& d = cs->drawPoints.add();
        d.index = s.index;
        d.visualPosition = CPoint{s.x, 50};
        d.hitBox = CRectangle{s.x - 5, 45, 10, 10};
    }

    // A point of a layer without a list: no popup, the selection stays.
    cs->selection->selectPoint({0, 1}, true);
    EXPECT_EQ(cs->showPopupForPointAt(60, 50), 0);
    EXPECT_TRUE(windowData->requests.empty());
    EXPECT_EQ(cs->selection->getSelectedPointCount(false), 1);
    // Over nothing: none either.
    EXPECT_EQ(cs->showPopupForPointAt(90, 90), 0);
    EXPECT_TRUE(windowData->requests.empty());

    // Over point 0 (mode 2, one entry before the list's own): item 3, and
    // the add entry inserts where the popup opened.
    EXPECT_EQ(cs->showPopupForPointAt(21, 50), 0);
    // Opening the popup replaces the earlier selection of point 1 with the point under the
    // pointer.
    EXPECT_EQ(cs->selection->getSelectedPointCount(false), 1);
    EXPECT_TRUE((*cs->selection->getSelectedPoint(0, false) == CControlSurfaceStructs::CCSPointIndex{0, 0}));
    EXPECT_TRUE(cs->isPopupOneShot);
    EXPECT_EQ(cs->popupInsertX, 21.0);
    EXPECT_EQ(cs->popupInsertY, 50.0);
    EXPECT_EQ(cs->popupInsertLayer, 0);
    ASSERT_EQ(windowData->requests.size(), 1u);
    auto const& r = windowData->requests[0];
    EXPECT_EQ(r.tag, "ui:window-app-popup-list");
    // Looks up one attribute of the popup request and gives (none) when it is absent.
    auto attr = [&r](char const* key) {
        for (auto const& [k, v] : r.attrs) {
            if (k == key)
                return v;
        }
        return std::string("(none)");
    };
    EXPECT_EQ(attr("selected-item"), "3");
    EXPECT_EQ(attr("popup-text-source"), narrow(list->getFullName()));
    EXPECT_EQ(attr("popup-inner-border"), "LR6");
    EXPECT_EQ(attr("is-popup-toggle-always-create"), "1");

    // In simple x/y mode there is no popup.
    cs->isSimpleXYParamMode = true;
    // Over point 1 in simple x/y mode, no second request is made.
    EXPECT_EQ(cs->showPopupForPointAt(41, 50), 0);
    EXPECT_EQ(windowData->requests.size(), 1u);
}
