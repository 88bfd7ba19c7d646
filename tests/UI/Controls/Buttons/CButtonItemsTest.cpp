// The button's item list: stepping on release, the popup on press, the
// wheel and side buttons, and the open-popup look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Controls/ButtonTestSupport.h"
#include "UI/Params/CDynListValueList.h"
#include "UI/Params/DynListTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CButtonItemsLines = std::vector<std::string>;

class ButtonItems : public ButtonFixture {
protected:
    // A list button wired as the control-array item wires one: press and
    // release check the item count.
    CButtonProbe* listButton(char const* name, std::vector<char const*> const* texts, char const* selected,
                             Attrs attrs = {})
    {
        // The list object takes its name from the button, so each case in a loop gets its own
        // list: button "b0" gets list "b0-items", addressed as "^.b0-items".
        std::string const list = std::string(name) + "-items";
        std::string const path = "^." + list;
        // With null texts no list is made and no "item-list" is set, which gives the "no list"
        // case; "selected-item" is set either way.
        if (texts) {
            items(list.c_str(), *texts);
            attrs.emplace_back("item-list", path.c_str());
        }
        attrs.emplace_back("selected-item", selected);
        CButtonProbe* b = button(name, attrs);
        runOn(b, "mouse-press", "popup-toggle-check-press");
        runOn(b, "mouse-release", "popup-toggle-check-release");
        // take() drains the log, so the returned button starts with nothing from its setup.
        b->take();
        return b;
    }
    // The announcements and popup toggles in the log.
    static CButtonItemsLines choices(CButtonProbe* b)
    {
        CButtonItemsLines out;
        // rfind with position 0 is a prefix test, so every "result ..." line is kept, and only an
        // exact "popup-toggle"; lines such as "hook 0" are dropped. Because take() drains the log,
        // each call sees only what was logged since the previous one.
        for (auto const& line : b->take())
            if (line.rfind("result", 0) == 0 || line == "popup-toggle")
                out.push_back(line);
        return out;
    }
};

// Three items open the popup on press, and the release adds nothing. One or two items skip the
// popup and the release announces the next available item: from 0 to 1, from 1 back to 0. A lone
// item announces itself.
TEST_F(ButtonItems, APressOpensTheListFromThreeItemsAndAReleaseStepsBelow)
{
    struct Case {
        char const* name;
        std::vector<char const*> texts;
        // True means no list object and no "item-list" at all, unlike an empty texts vector, which
        // makes an empty list.
        bool noList;
        char const* selected;
        CButtonItemsLines press, release;
    };
    std::vector<Case> const cases = {
        {"three items", {"A", "B", "C"}, false, "0", {"popup-toggle"}, {}},
        {"two items from 1", {"A", "B"}, false, "1", {}, {"result 0"}},
        {"two items from 0", {"A", "B"}, false, "0", {}, {"result 1"}},
        {"a disabled other item", {"A", "[N/A]B"}, false, "0", {}, {}},
        {"one item", {"A"}, false, "0", {}, {"result 0"}},
        {"an empty list announces nothing", {}, false, "0", {}, {}},
        {"no list", {}, true, "0", {"popup-toggle"}, {}},
    };
    // Numbering the buttons b0, b1, ... gives each case a fresh button and a fresh list.
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const name = "b" + std::to_string(n++);
        CButtonProbe* b = listButton(name.c_str(), c.noList ? nullptr : &c.texts, c.selected);
        // The same empty parameter map serves both the press and the release.
        CAttributeMap params;
        ASSERT_EQ(b->runEvent("mouse-press", params), 0);
        EXPECT_EQ(choices(b), c.press);
        ASSERT_EQ(b->runEvent("mouse-release", params), 0);
        EXPECT_EQ(choices(b), c.release);
    }
}

// From item 3 of 5, a step of 3 gives 0, not (3 + 3) % 5 = 1: a step past the last item lands on
// the first. Items with the "[N/A]" prefix are passed over. A step that comes back to the selected
// item announces nothing.
TEST_F(ButtonItems, SteppingSkipsUnavailableItemsAndWrapsAtTheEnds)
{
    struct Case {
        char const* name;
        std::vector<char const*> texts;
        char const* selected;
        int step;
        // Each expected announcement here carries "combine 1", which the press and release
        // announcements in the test above do not.
        CButtonItemsLines result;
    };
    std::vector<Case> const cases = {
        {"back from the first", {"A", "B", "C", "D", "E"}, "0", -1, {"result 4 combine 1"}},
        {"on from the last", {"A", "B", "C", "D", "E"}, "4", 1, {"result 0 combine 1"}},
        {"three from the fourth: no modular wrap", {"A", "B", "C", "D", "E"}, "3", 3, {"result 0 combine 1"}},
        {"unavailable items skipped", {"A", "[N/A]B", "[N/A]C", "D"}, "0", 1, {"result 3 combine 1"}},
        {"every other item unavailable", {"A", "[N/A]B", "[N/A]C"}, "0", 1, {}},
        {"back to the selected item", {"A"}, "0", 1, {}},
        {"an empty list", {}, "0", 1, {}},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const name = "b" + std::to_string(n++);
        CButtonProbe* b = listButton(name.c_str(), &c.texts, c.selected);
        ASSERT_EQ(b->selectNextItem(c.step, true), 0);
        EXPECT_EQ(choices(b), c.result);
    }
    // A button with no list at all still returns 0 from a step and announces nothing.
    CButtonProbe* none = listButton("none", nullptr, "0");
    ASSERT_EQ(none->selectNextItem(1, false), 0);
    EXPECT_TRUE(choices(none).empty());
}

TEST_F(ButtonItems, SteppingSkipsItemsAComputedListMarksDisabled)
{
    // The provider class is registered so made() can create it by its Tag.
    ensureClass(CDynListTestProvider::Tag, &CDynListTestProvider::create, &CObject::registerHandlers);
    struct Case {
        char const* name;
        std::vector<DynListTestItem> items;
        char const* selected;
        int step;
        CButtonItemsLines result;
    };
    // In the mixed case B is marked and C has the prefix, so a step forward from 0 passes both and
    // lands on 3.
    std::vector<Case> const cases = {
        {"a marked item forwards", {{"A"}, {"B", -1, true}, {"C"}, {"D"}}, "0", 1, {"result 2 combine 1"}},
        {"a marked item backwards", {{"A"}, {"B", -1, true}, {"C"}, {"D"}}, "2", -1, {"result 0 combine 1"}},
        {"marked and prefixed together", {{"A"}, {"B", -1, true}, {"[N/A]C"}, {"D"}}, "0", 1, {"result 3 combine 1"}},
        {"every other item marked", {{"A"}, {"B", -1, true}, {"C", -1, true}}, "0", 1, {}},
        {"nothing marked", {{"A"}, {"B"}, {"C"}}, "0", 1, {"result 1 combine 1"}},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const name = "d" + std::to_string(n++);
        std::string const list = name + "-items";
        // The provider is made under root with the name listButton would give the list. Null texts
        // then stop listButton from making a list of its own, and the "item-list" in attrs points
        // the button at the provider.
        auto* provider = static_cast<CDynListTestProvider*>(made(root, list.c_str(), CDynListTestProvider::Tag, {}));
        // Only list 0 of the provider is filled.
        provider->lists[0] = c.items;
        std::string const path = "^." + list;
        CButtonProbe* b = listButton(name.c_str(), nullptr, c.selected, {{"item-list", path.c_str()}});
        ASSERT_EQ(b->selectNextItem(c.step, true), 0);
        EXPECT_EQ(choices(b), c.result);
    }
}

TEST_F(ButtonItems, TheWheelAndSideButtonsStepOnlyWhenAllowed)
{
    std::vector<char const*> const texts = {"A", "B", "C"};
    // "is-x-button-allowed" is what lets the wheel and side buttons step; the "locked" button
    // below has no such attribute.
    CButtonProbe* b = listButton("b", &texts, "1", {{"is-x-button-allowed", "true"}});
    // Starting from item 1, a fractional delta of 0.5 still moves to item 2, and a delta of 0
    // still announces.
    for (auto const& [delta, expected] : std::vector<std::pair<char const*, char const*>>{
             {"0.5", "result 2 combine 1"}, {"-2", "result 0 combine 1"}, {"0", "result 0 combine 1"}}) {
        CAttributeMap params;
        params["delta"] = delta;
        ASSERT_EQ(b->runEvent("mouse-wheel", params), 0);
        EXPECT_EQ(choices(b), CButtonItemsLines{expected}) << delta;
    }
    CAttributeMap side;
    // A release of side button 1 announces item 2.
    side["xbutton"] = 1;
    ASSERT_EQ(b->runEvent("mouse-xbutton-release", side), 0);
    EXPECT_EQ(choices(b), CButtonItemsLines{"result 2 combine 1"});

    // Without "is-x-button-allowed" a wheel delta of 1.0 announces nothing.
    CButtonProbe* locked = listButton("locked", &texts, "1");
    CAttributeMap wheel;
    wheel["delta"] = 1.0;
    ASSERT_EQ(locked->runEvent("mouse-wheel", wheel), 0);
    EXPECT_TRUE(choices(locked).empty());
}

// The press check, given a "popup-tag", records exactly one request. The request holds that tag
// and has the button's full name as its opener, both as a field and as its "opener" attribute.
TEST_F(ButtonItems, ThePressAsksTheWindowLayerForTheListPopup)
{
    std::vector<char const*> const texts = {"A", "B", "C"};
    CButtonProbe* b = listButton("b", &texts, "0");
    layout();
    CAttributeMap params;
    params["popup-tag"] = "ui:window-app-popup-list";
    ASSERT_EQ(b->runEvent("popup-toggle-check-press", params), 0);
    ASSERT_EQ(shared->requests.size(), 1u);
    EXPECT_EQ(shared->requests[0].tag, "ui:window-app-popup-list");
    EXPECT_EQ(shared->requests[0].opener, narrow(b->getFullName()));
    EXPECT_EQ(shared->requests[0].attr("opener"), narrow(b->getFullName()));
}

// The choice goes to the control named by "popup-result-target", not to the button itself. The
// button's parameter is never written, neither by the choice nor by the close.
TEST_F(ButtonItems, AChoiceFromThePopupReachesTheResultTargetAndClosingEndsTheActiveLook)
{
    // The control that owns the value, and the list button that announces
    // to it, as the control-array item wires them.
    CButtonProbe* owner = button("owner");
    std::vector<char const*> const texts = {"A", "B", "C"};
    items("items", texts);
    auto* b = control<CButton>(CButton::Tag, "b", {{"item-list", "^.items"}, {"popup-result-target", "^.owner"}});
    // Parameter value "1" makes the button active before any popup event. The log is cleared so
    // the later checks see only what the popup events write.
    CButtonTestParam* p = activityParam(b, "1");
    EXPECT_TRUE(b->isActive);
    p->log.clear();
    owner->take();
    // What the popup list runs on its opener for a click on "C".
    CAttributeMap result;
    // Index 2 is the position of "C" in texts.
    result["index"] = 2;
    result["text"] = "C";
    ASSERT_EQ(b->runEvent("popup-result", result), 0);
    EXPECT_EQ(owner->take(), CButtonItemsLines{"result 2"});
    // The window layer tells the opener that its popup closed: the look
    // ends and the parameter keeps its value.
    ASSERT_EQ(b->runEvent("popup-closed"), 0);
    EXPECT_FALSE(b->isActive);
    EXPECT_EQ(b->getIntAttribute("is-active"), 0);
    EXPECT_TRUE(p->log.empty());
    // The parameter text is still the "1" it was created with, not a formatted rewrite.
    EXPECT_EQ(narrow(p->getSimpleValue()), "1");
}

TEST_F(ButtonItems, AnOpenLocalPopupShowsTheActiveLookWithoutWritingTheParameter)
{
    CButtonProbe* b = button("b");
    CButtonTestParam* p = activityParam(b, "0");
    p->log.clear();
    CAttributeMap press;
    // The press and take() put the button in a pressed state with an empty log before the toggle.
    ASSERT_EQ(b->runEvent("mouse-press", press), 0);
    b->take();
    // A local popup the view records as open, toggled with "always create".
    b->localPopupWindow = window->getFullName();
    b->isPopupOpen = true;
    CAttributeMap params;
    params["is-popup-toggle-always-create"] = 1;
    ASSERT_EQ(b->runEvent("popup-toggle", params), 0);
    EXPECT_TRUE(b->isActive);
    EXPECT_EQ(b->getIntAttribute("is-active"), 1);
    EXPECT_FALSE(b->isPushed);
    EXPECT_FALSE(b->shows("pushed"));
    // The toggle logs "popup-toggle" and "hook 0". It makes the button active without leaving it
    // pushed or showing the "pushed" look.
    EXPECT_EQ(b->take(), (CButtonItemsLines{"popup-toggle", "hook 0"}));
    EXPECT_TRUE(p->log.empty());
    // Closing it ends the look; "popup-closed" on an inactive button
    // changes nothing.
    ASSERT_EQ(b->runEvent("popup-closed"), 0);
    EXPECT_FALSE(b->isActive);
    ASSERT_EQ(b->runEvent("popup-closed"), 0);
    EXPECT_FALSE(b->isActive);
    EXPECT_TRUE(p->log.empty());
}

} // namespace

// An item list that is a computed list, as a control array hands its
// children: its list 0 gives the items, and its change notice reaches the
// button.
TEST_F(ButtonItems, AComputedListGivesTheItemsOfItsListZero)
{
    // The computed-list class is registered so made() can create it by its Tag.
    ensureClass(CDynListValueList::Tag, &CDynListValueList::create, &CDynListValueList::registerHandlers);
    // Listeners hear events below a thread owner.
    CView* owned = windowRoot("owned", {{"palette", "Blue"}}, ui);
    // The names list splits each entry on "|".
    auto* names = static_cast<CValueList*>(made(owned, "names", CValueList::Tag, {{"separator-char", "|"}}));
    setItems(names, {"Hall|4", "Room|7"});
    CObject* computed = made(owned, "computed", CDynListValueList::Tag, {{"value-list", "^.names"}});
    ASSERT_NE(dynamic_cast<CDynListObject*>(computed), nullptr);
    // The probe is made directly under "owned", with the same press and release wiring that
    // listButton does.
    auto* b = static_cast<CButtonProbe*>(
        view(owned, "b", {{"item-list", "^.computed"}, {"selected-item", "0"}}, nullptr, CButtonProbe::Tag));
    runOn(b, "mouse-press", "popup-toggle-check-press");
    runOn(b, "mouse-release", "popup-toggle-check-release");
    b->take();
    CAttributeMap params;
    ASSERT_EQ(b->runEvent("mouse-press", params), 0);
    // Two entries in list 0: the press opens nothing, and the release steps from 0 to 1.
    EXPECT_EQ(choices(b), CButtonItemsLines{});
    ASSERT_EQ(b->runEvent("mouse-release", params), 0);
    EXPECT_EQ(choices(b), CButtonItemsLines{"result 1"});

    // Only the value list changes. A third item reaches the button without any event, and the next
    // press opens the popup.
    setItems(names, {"Hall|4", "Room|7", "Plate|9"});
    ASSERT_EQ(b->runEvent("mouse-press", params), 0);
    EXPECT_EQ(choices(b), CButtonItemsLines{"popup-toggle"});
    ASSERT_EQ(b->runEvent("mouse-release", params), 0);
    EXPECT_EQ(choices(b), CButtonItemsLines{});

    // Emptying the source sets "is-item-list-empty" and disables the button, again without an
    // explicit "item-list-updated".
    setItems(names, {});
    EXPECT_EQ(b->getIntAttribute("is-item-list-empty"), 1);
    EXPECT_TRUE(b->getIsDisabled());
}
