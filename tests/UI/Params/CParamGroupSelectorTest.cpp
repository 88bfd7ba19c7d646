// The channel-group selector: group numbers of list entries, the
// stand-alone index against the active-groups list, and the index kept in
// an audio parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ValueListTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

class ParamGroupSelectorTest : public ValueListFixture {
protected:
    // "ui.selector"; `child` adds its children between its attribute
    // handlers and initChilds.
    template <class Children>
    CParamGroupSelector* selector(ValueListAttrs attrs, Children child)
    {
        attrs.emplace("interface-client", "ui.interface-client");
        CObject* made = nullptr;
        EXPECT_EQ(makeList(CParamGroupSelector::Tag, "selector", attrs, child, made), 0);
        return static_cast<CParamGroupSelector*>(made);
    }
    CParamGroupSelector* selector(ValueListAttrs const& attrs)
    {
        return selector(attrs, [](CObject*) {});
    }
    // "ui.groups", a list whose entries are set by code.
    CValueList* groups(Lines const& entries)
    {
        CObject* made = nullptr;
        EXPECT_EQ(makeList(
                      CValueList::Tag, "groups", {}, [](CObject*) {}, made),
                  0);
        auto* list = static_cast<CValueList*>(made);
        setEntries(list, entries);
        events->take();
        return list;
    }
    static void setEntries(CValueList* list, Lines const& entries)
    {
        CStructArray<CString, 32> values;
        for (auto const& e : entries)
            values.add(CString(e.c_str()));
        EXPECT_EQ(list->setValues(values), 0);
    }
};

} // namespace

TEST_F(ParamGroupSelectorTest, ListEntriesNameTheirGroupAfterTheLastSemicolon)
{
    struct Case {
        char const* entry;
        int group;
    };
    Case const cases[] = {
        {"Left;1", 0}, {"Side;2", 1}, {"A;0x10", 15}, {"A;0", -1},  {"A;", -1},
        {"A;x", -1},   {"A;-2", -3},  {"a;b;3", 2},   {"plain", 0}, {"", 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(CParamGroupSelector::extractGroupIndexFromString(c.entry), c.group) << c.entry;
}

TEST_F(ParamGroupSelectorTest, StandAloneIndexIsAnnouncedOnceAndCheckedAgainstTheList)
{
    CValueList* list = groups({"L;1", "R;2"});
    CParamGroupSelector* sel = selector({{"active-groups-list", "ui.groups"}});
    EXPECT_EQ(sel->getGroupIndex(), -1); // no source yet
    EXPECT_EQ(events->take(), Lines({"group-selector-ready"}));

    EXPECT_EQ(sel->setGroupIndex(1), 0);
    EXPECT_EQ(sel->setGroupIndex(1), 0);
    EXPECT_EQ(events->take(), Lines({"group-change 1"}));

    // A group the list does not name becomes its first; the index is kept.
    EXPECT_EQ(sel->setGroupIndex(5), 0);
    EXPECT_EQ(events->take(), Lines({"group-change 0"}));
    EXPECT_EQ(sel->getStandAloneIndex(), 5);
    setEntries(list, {"L;1", "R;2", "X;6"});
    EXPECT_EQ(sel->getGroupIndex(), 5);
    // The list's own "values-changed" may come before or after, as the
    // listeners fall; the selector announces the kept index once.
    Lines const seen = events->take();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "group-change 5"), 1);
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(), [](std::string const& e) { return e.rfind("group-change", 0) == 0; }),
        1);

    // Nothing changes: no announcement from the client's count either.
    groupCount(4);
    EXPECT_TRUE(events->take().empty());

    // Entries that name no group are passed over; when none names one, the
    // index becomes 0. A negative stand-alone index skips the check.
    setEntries(list, {"A;0", "A;", "A;x"});
    EXPECT_EQ(sel->getGroupIndex(), 0);
    events->take();
    EXPECT_EQ(sel->setGroupIndex(-3), 0);
    EXPECT_EQ(events->take(), Lines({"group-change -3"}));
    // An empty list checks nothing.
    setEntries(list, {});
    EXPECT_EQ(sel->setGroupIndex(7), 0);
    EXPECT_EQ(sel->getGroupIndex(), 7);
}

TEST_F(ParamGroupSelectorTest, GroupParameterHoldsTheIndexAndItsEchoAnnouncesIt)
{
    CParamBridge* param = valueBridge("groupsel-param", {0});
    valueBridge("knob-param", {10}, "", {{11}, {12}, {13}});
    sent();
    CUIParam* group = nullptr;
    CParamGroupSelector* sel = selector({{"group-index", "0"}}, [&](CObject* s) {
        EXPECT_EQ(makeHandle(s, "ui-param-group", {{"bridge", "ui.groupsel-param"}}, group), 0);
    });
    EXPECT_EQ(events->take(), Lines({"group-change 0", "group-selector-ready"}));
    ASSERT_NE(group, nullptr);
    CUIParam* follower = handle("follower", {{"bridge", "ui.knob-param"}, {"group-selector", "ui.selector"}});

    // The write goes to the audio side and comes back as the change.
    EXPECT_EQ(sel->setGroupIndex(3), 0);
    Lines const requests = sent();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.back().find("change-param " + std::to_string(param->listenerId)), std::string::npos);
    EXPECT_NE(requests.back().find("[3.00]"), std::string::npos);
    EXPECT_EQ(events->take(), Lines({"group-change 3"}));
    EXPECT_EQ(sel->getStandAloneIndex(), 0);
    EXPECT_EQ(follower->getGroupIndex(), 3);
    EXPECT_EQ(follower->getRealValue(0, -1)[0], 13);

    // The audio side's values, rounded half away from zero.
    setValues(param, {1.5});
    setValues(param, {-1.5});
    setValues(param, {-1.4});
    EXPECT_EQ(events->take(), Lines({"group-change 2", "group-change -2", "group-change -1"}));
    // "group-index" now writes the parameter too.
    EXPECT_EQ(sel->setAttribute("group-index", "1", true), 0);
    EXPECT_EQ(events->take(), Lines({"group-change 1"}));
    EXPECT_EQ(sel->getStandAloneIndex(), 0);
}
