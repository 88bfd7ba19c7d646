// The button's activity parameter (followed, written in one bracket, never
// written back), its shared setting and its disabled state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Core/AppDataTestSupport.h"
#include "UI/Controls/ButtonTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class ButtonParams : public ButtonFixture {
protected:
    // True when the parameter logged any line starting with "start", that is, when a write bracket
    // was opened.
    static bool startedChange(CButtonTestParam* p)
    {
        for (auto const& line : p->log)
            if (line.rfind("start", 0) == 0)
                return true;
        return false;
    }
};

// Rounding half away from zero: 0.49 and -0.49 give 0 (inactive), and 0.5 and -0.5 give 1 and -1.
// Any non-zero result, negative included, is active.
TEST_F(ButtonParams, IncomingValuesRoundHalfAwayFromZeroAndAreNeverWrittenBack)
{
    struct Case {
        char const* value;
        bool active;
    };
    Case const cases[] = {{"0.49", false}, {"0.5", true},  {"-0.49", false}, {"-0.5", true},
                          {"0.7", true},   {"1e12", true}, {"-3", true},     {"0", false}};
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        std::string const name = "b" + std::to_string(n++);
        CButtonProbe* b = button(name.c_str());
        CButtonTestParam* p = activityParam(b, "0");
        p->log.clear();
        ASSERT_EQ(p->setAttribute("shared-attribute-value", c.value, true), 0);
        EXPECT_EQ(b->isActive, c.active);
        EXPECT_EQ(b->shows("active"), c.active);
        EXPECT_EQ(b->getIntAttribute("is-active"), c.active ? 1 : 0);
        EXPECT_FALSE(startedChange(p));
        EXPECT_EQ(narrow(p->getSimpleValue()), c.value); // not replaced by a written 1.0000 or 0.0000
    }
}

TEST_F(ButtonParams, NaNAndHugeValuesAreClampedBeforeTheyBecomeIntegers)
{
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        bool active;
    };
    // NaN of either sign is inactive. Infinities, 1e300, and values just past the int range such
    // as 2147483647.5 and -2147483648.7 are active. 0.4999999 rounds to 0 and stays inactive.
    Case const cases[] = {{std::nan(""), false}, {-std::nan(""), false}, {1e12, true},  {-1e12, true},
                          {inf, true},           {-inf, true},           {1e300, true}, {0.4999999, false},
                          {2147483647.5, true},  {-2147483648.7, true}};
    for (auto const& c : cases)
        EXPECT_EQ(CButton::isActiveValue(c.value), c.active) << c.value;
}

TEST_F(ButtonParams, TheFlagWritesTheParameterInOneBracketOnlyWhenItChanges)
{
    CButtonProbe* b = button("b");
    CButtonTestParam* p = activityParam(b, "0");
    p->log.clear();
    // Setting the value the flag already has opens no bracket at all.
    ASSERT_EQ(b->setAttribute("is-active", "false", true), 0); // its current value
    EXPECT_TRUE(p->log.empty());
    ASSERT_EQ(b->setAttribute("is-active", "true", true), 0);
    // Each change writes one bracket, "start" then "finish", and stores the value with four
    // decimals: "1.0000", then "0.0000".
    EXPECT_EQ(p->log, (std::vector<std::string>{"start 0 -1 null", "finish"}));
    EXPECT_EQ(narrow(p->getSimpleValue()), "1.0000");
    EXPECT_TRUE(b->shows("active"));
    p->log.clear();
    ASSERT_EQ(b->setAttribute("is-active", "false", true), 0);
    EXPECT_EQ(p->log, (std::vector<std::string>{"start 0 -1 null", "finish"}));
    EXPECT_EQ(narrow(p->getSimpleValue()), "0.0000");
    // A change for another declaration is not the button's.
    CUIParamUpdateHandler::CUIParamChangeData other{0, 0, p, b->activityParamId + 1};
    ASSERT_EQ(p->setAttribute("shared-attribute-value", "1", false), 0);
    EXPECT_EQ(b->handleUIParam(other), 0);
    EXPECT_FALSE(b->isActive);
}

TEST_F(ButtonParams, AMissingOrInactiveParameterIsNeverWritten)
{
    // With no parameter, the flag alone gives the active look.
    CButtonProbe* bare = button("bare");
    ASSERT_EQ(bare->setAttribute("is-active", "true", true), 0);
    EXPECT_TRUE(bare->shows("active"));
    EXPECT_FALSE(bare->getIsDisabled()); // a button without a parameter is usable

    CButtonProbe* b = button("b");
    // The third argument false gives an inactive parameter. The flag still changes isActive, but
    // no bracket is opened and the button is disabled.
    CButtonTestParam* p = activityParam(b, "0", false);
    p->log.clear();
    ASSERT_EQ(b->setAttribute("is-active", "true", true), 0);
    EXPECT_TRUE(b->isActive);
    EXPECT_FALSE(startedChange(p));
    EXPECT_TRUE(b->getIsDisabled());
}

TEST_F(ButtonParams, TheSharedToggleFlipsTheStoredValue)
{
    AppDataTree tree;
    tree.attach(AppDataLocal);
    struct Case {
        char const* value; // "": no stored item, no default
        char const* stored;
    };
    // Only "true" flips to "false". "false", an empty value and "maybe" all flip to "true".
    Case const cases[] = {{"false", "true"}, {"true", "false"}, {"", "true"}, {"maybe", "true"}};
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        std::string const item = "shadows-" + std::to_string(n);
        std::string const name = "b" + std::to_string(n++);
        CObject* s = made(root, item.c_str(), CSharedAttribute::Tag, {{"attribute", "ui-shadows"}});
        ASSERT_EQ(s->setAttribute("ui-shadows", c.value, false), 0);
        CButtonProbe* b = button(name.c_str(), {{"shared-attribute", ("^." + item).c_str()}});
        ASSERT_EQ(b->runEvent("shared-attr-toggle"), 0);
        EXPECT_EQ(narrow(AppDataLocal.getString(CString(item.c_str()), "<none>")), c.stored);
        EXPECT_FALSE(b->isActive); // the button follows only through its link
    }
    // An empty path, a missing object and "^" give no shared item, and the toggle still returns 0.
    for (char const* path : {"", "^.nothing", "^"}) {
        SCOPED_TRACE(path);
        CButtonProbe* b = button((std::string("none") + std::to_string(n++)).c_str(), {{"shared-attribute", path}});
        EXPECT_EQ(b->runEvent("shared-attr-toggle"), 0);
    }
    AppDataLocal.assignBaseFolder();
}

struct CButtonDisabledCase {
    char const* name;
    std::vector<char const*> items; // empty with noList: no "item-list"
    bool noList;
    char const* title;
    bool disabled;
    // The expected "is-value-undefined" and "is-item-list-empty" values.
    int undefined;
    int empty;
};

TEST_F(ButtonParams, TitleAndListMarkersDecideTheDisabledLook)
{
    // A list of only "---" counts as empty and disables the button, but any real item beside it
    // clears both markers. With no list, a title of exactly "?" or "---" marks the value undefined
    // without disabling. " ---", "- --" and "----" mark nothing.
    std::vector<CButtonDisabledCase> const cases = {
        {"one missing-value item", {"---"}, false, "", true, 1, 1},
        {"a missing-value item and a real one", {"---", "A"}, false, "A", false, 0, 0},
        {"an empty list", {}, false, "", true, 1, 1},
        {"undetermined title", {}, true, "?", false, 1, 0},
        {"missing-value title", {}, true, "---", false, 1, 0},
        {"blank before the dashes", {}, true, " ---", false, 0, 0},
        {"blank between the dashes", {}, true, "- --", false, 0, 0},
        {"dashes of another count", {"A", "B"}, false, "----", false, 0, 0},
        {"no list", {}, true, "", false, 0, 0},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const list = "list" + std::to_string(n);
        std::string const name = "b" + std::to_string(n++);
        Attrs attrs = {{"title", c.title}};
        std::string const path = "^." + list;
        if (!c.noList) {
            items(list.c_str(), c.items);
            attrs.emplace_back("item-list", path.c_str());
        }
        CButtonProbe* b = button(name.c_str(), attrs);
        EXPECT_EQ(b->getIsDisabled(), c.disabled);
        EXPECT_EQ(b->getIntAttribute("is-value-undefined"), c.undefined);
        EXPECT_EQ(b->getIntAttribute("is-item-list-empty"), c.empty);
    }
}

TEST_F(ButtonParams, AnEmptyListKeepsTheButtonDisabledUntilItHasItems)
{
    CValueList* list = items("list", {"---"});
    CButtonProbe* b = button("b", {{"item-list", "^.list"}});
    // While the list holds only "---", clearing "is-disabled" cannot enable the button. After real
    // items and "item-list-updated" it is enabled, and "is-disabled" true still disables it.
    ASSERT_EQ(b->setAttribute("is-disabled", "false", true), 0);
    EXPECT_TRUE(b->getIsDisabled());
    setItems(list, {"A", "B"});
    ASSERT_EQ(b->runEvent("item-list-updated"), 0);
    EXPECT_FALSE(b->getIsDisabled());
    EXPECT_EQ(b->getIntAttribute("is-item-list-empty"), 0);
    ASSERT_EQ(b->setAttribute("is-disabled", "true", true), 0);
    EXPECT_TRUE(b->getIsDisabled());
}

TEST_F(ButtonParams, TheListsOwnAnnouncementReachesTheButton)
{
    // Listeners hear events below a thread owner.
    ziq::CView* owned = windowRoot("owned", {{"palette", "Blue"}}, ui);
    auto* list = static_cast<CValueList*>(made(owned, "list", CValueList::Tag, {}));
    // An empty list before the button exists leaves it disabled from the start. Each later
    // setItems reaches the button with no event run on it.
    setItems(list, {});
    auto* b = static_cast<CButtonProbe*>(view(owned, "b", {{"item-list", "^.list"}}, nullptr, CButtonProbe::Tag));
    EXPECT_TRUE(b->getIsDisabled());
    setItems(list, {"A", "B"});
    EXPECT_FALSE(b->getIsDisabled());
    setItems(list, {"---"});
    EXPECT_TRUE(b->getIsDisabled());
}

TEST_F(ButtonParams, AnInactiveParameterKeepsTheButtonDisabledOnEveryPath)
{
    CButtonProbe* b = button("b", {{"title", "A"}});
    CButtonTestParam* p = activityParam(b, "0", false);
    EXPECT_TRUE(b->getIsDisabled());
    // A title change, a selection change, clearing "is-disabled" and a list update all keep the
    // button disabled. Only making the source active and running checkActiveState() enables it.
    for (auto const& [attr, value] : Attrs{{"title", "B"}, {"selected-item", "1"}, {"is-disabled", "false"}}) {
        ASSERT_EQ(b->setAttribute(attr, value, true), 0);
        EXPECT_TRUE(b->getIsDisabled()) << attr;
    }
    ASSERT_EQ(b->runEvent("item-list-updated"), 0);
    EXPECT_TRUE(b->getIsDisabled());
    p->sourceActive = true;
    p->checkActiveState();
    EXPECT_FALSE(b->getIsDisabled());
    // A parameter that goes away leaves the button disabled.
    p->release();
    ASSERT_EQ(b->setAttribute("title", "C", true), 0);
    EXPECT_TRUE(b->getIsDisabled());
}

} // namespace
