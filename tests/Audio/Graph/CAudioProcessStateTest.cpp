/*
 * Tests the two per-group process states driven by parameter changes. The bypass definition reads
 * an id, one or two parameters each with a value or a range, and an inversion flag, and it reports
 * a bad name or range as an error line. The bypass state then decides per element whether both
 * parameters hold within a small tolerance, inverted if asked, reading its own group or group 0 of
 * a single-group layout and falling back to the defaults. The link state keeps the rounded value
 * of one parameter and reports only changes of that rounded value.
 */
#include <gtest/gtest.h>

#include "Audio/Graph/CAudioProcessBypassState.h"
#include "Audio/Graph/CAudioProcessLinkState.h"
#include "Audio/DefinitionTestSupport.h"
#include "Audio/ParamStorageTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CAudioParamStorageInfo;
using ziq::CAudioProcessBypassState;
using ziq::CAudioProcessBypassStateDef;
using ziq::CAudioProcessLinkState;
using ziq::CAudioProcessLinkStateDef;
using ziq::test::changeOf;
using ziq::test::layoutOf;
using ziq::test::RealLayout;

// Group index under which a change carries the parameter's defaults rather than one group's
// values.
constexpr int Defaults = ziq::CAudioParamStorage::DefaultsGroup;

class CAudioProcessStateTest : public DefinitionFixture {
protected:
    void SetUp() override
    {
        DefinitionFixture::SetUp();
        // The link-state definition is registered under a test tag, and the link tests make it by
        // that tag.
        registerClasses(
            {{CAudioProcessBypassStateDef::Tag, &CAudioProcessBypassStateDef::create,
              &CAudioProcessBypassStateDef::registerHandlers},
             {"test:link-state", &CAudioProcessLinkStateDef::create, &CAudioProcessLinkStateDef::registerHandlers}});
    }

    // Makes a bypass definition that must report no error; the pointer can still be null, which
    // callers check.
    CAudioProcessBypassStateDef* bypassDef(Attrs const& attrs)
    {
        CAudioProcessBypassStateDef* def = nullptr;
        EXPECT_EQ(messageOf(makeDef(def, CAudioProcessBypassStateDef::Tag, attrs)), "");
        return def;
    }
};

// Feeds a change of the parameter's own values, as the composite does.
void feed(CAudioProcessBypassState& state, bool isAnd, int group, std::vector<double> const& values,
          CAudioParamStorageInfo const& layout = RealLayout)
{
    // Writes from element 0 on; isAnd sends the change to the state's second (and-) parameter
    // instead of the first.
    state.update(changeOf(layout, group, 0, values, true), isAnd);
}

// In the third case the range makes the value 3 go unread, and in the fourth the and-range does
// the same to and-value 2. A missing param keeps id 7 but leaves value at 0.0. Reversed bounds are
// refused, and so are steps of zero or below.
TEST_F(CAudioProcessStateTest, BypassDefinitionReadsItsAttributesOrRefuses)
{
    struct Case {
        Attrs attrs;
        std::string error;
        int id;
        double value, andValue;
        bool rangeSet, andRangeSet, inverted;
        std::string andParam;
    } const cases[] = {
        {{{"id", "11"}, {"param", "denorm-enable"}, {"value", "1.0"}, {"is-inverted", "true"}},
         "",
         11,
         1.0,
         0.0,
         false,
         false,
         true,
         ""},
        {{{"id", "35"}, {"param", "group-solo-bypass"}, {"value", "1.0"}}, "", 35, 1.0, 0.0, false, false, false, ""},
        // A range replaces the value, which is then not read.
        {{{"param", "p"}, {"value", "3"}, {"range", "[0;5]"}, {"and-param", "q"}, {"and-value", "2.5"}},
         "",
         0,
         0.0,
         2.5,
         true,
         false,
         false,
         "q"},
        {{{"param", "p"}, {"and-param", "q"}, {"and-value", "2"}, {"and-range", "(1;2;1]"}},
         "",
         0,
         0.0,
         0.0,
         false,
         true,
         false,
         "q"},
        // Fields read before a failure keep their values.
        {{{"id", "7"}, {"value", "1"}}, "Invalid parameter name specified.", 7, 0.0, 0.0, false, false, false, ""},
        {{{"param", "p"}, {"range", "[2;1]"}},
         "Invalid 'range' attribute value '[2;1]' specified.",
         0,
         0.0,
         0.0,
         false,
         false,
         false,
         ""},
        {{{"param", "p"}, {"range", "[0;5;0]"}},
         "Invalid 'range' attribute value '[0;5;0]' specified.",
         0,
         0.0,
         0.0,
         false,
         false,
         false,
         ""},
        {{{"param", "p"}, {"value", "1"}, {"and-range", "[0;5;-0.5]"}},
         "Invalid 'and-range' attribute value '[0;5;-0.5]' specified.",
         0,
         1.0,
         0.0,
         false,
         false,
         false,
         ""},
    };
    // Each case builds its own definition and checks the error line, the source file it is
    // reported from, and every field.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.error + " id " + std::to_string(c.id));
        CAudioProcessBypassStateDef* def = nullptr;
        auto lines = takeLines(makeDef(def, CAudioProcessBypassStateDef::Tag, c.attrs));
        ASSERT_NE(def, nullptr);
        expectInitLines(lines, c.error, "Sources/Audio/Graph/CAudioProcessBypassState.cpp");
        EXPECT_EQ(def->id, c.id);
        EXPECT_EQ(def->value, c.value);
        EXPECT_EQ(def->andValue, c.andValue);
        EXPECT_EQ(def->range.isSet, c.rangeSet);
        EXPECT_EQ(def->andRange.isSet, c.andRangeSet);
        EXPECT_EQ(def->isInverted, c.inverted);
        EXPECT_EQ(narrow(*def->andParamName), c.andParam);
    }
}

// A plain value holds 0.05 away but not 0.2 away. A closed bound admits 5.004 but not 5.006, and
// an open bound admits 0.005 but excludes 0.004. A '*' leaves its side unbounded, and is-inverted
// flips the result.
TEST_F(CAudioProcessStateTest, SingleParameterTests)
{
    struct Case {
        Attrs attrs;
        double v;
        bool holds;
    } const cases[] = {
        {{{"value", "1.0"}}, 0.95, true},
        {{{"value", "1.0"}}, 1.05, true},
        {{{"value", "1.0"}}, 1.2, false},
        {{{"value", "1.0"}}, 0.8, false},
        // The product's state 11: the denormal-noise module goes while the
        // switch is off.
        {{{"id", "11"}, {"value", "1.0"}, {"is-inverted", "true"}}, 0.0, true},
        {{{"id", "11"}, {"value", "1.0"}, {"is-inverted", "true"}}, 1.0, false},
        {{{"id", "35"}, {"value", "1.0"}}, 1.0, true},
        {{{"id", "35"}, {"value", "1.0"}}, 0.0, false},
        {{{"range", "[0;5]"}}, 5.004, true},
        {{{"range", "[0;5]"}}, 5.006, false},
        {{{"range", "(0;5]"}}, 0.005, true},
        {{{"range", "(0;5]"}}, 0.004, false},
        {{{"range", "[1;10;1]"}, {"is-inverted", "1"}}, 10.6, true},
        {{{"range", "[*;3)"}}, -40.0, true},
        {{{"range", "[*;3)"}}, 3.0, false},
        {{{"range", "[*;*]"}}, 1e9, true},
    };
    for (auto const& c : cases) {
        Attrs attrs = c.attrs;
        // Every case uses parameter p; the case's own attributes come first, so attrs[0] names the
        // value or range in the failure message.
        attrs.emplace_back("param", "p");
        CAudioProcessBypassStateDef* def = bypassDef(attrs);
        ASSERT_NE(def, nullptr);
        CAudioProcessBypassState state;
        state.def = def;
        // Defaults of 0.0 first, then the tested value for group 0, which this fresh state reads;
        // on the defaults alone, 0.0 would fail every value case.
        feed(state, false, Defaults, {0.0});
        feed(state, false, 0, {c.v});
        EXPECT_EQ(state.isEnabled(0), c.holds) << c.attrs[0].second << " " << c.v;
    }
}

// Both parameters must hold, and is-inverted flips the combined result: 1.5 lies outside [0;1], so
// the pair fails and the inverted case holds.
TEST_F(CAudioProcessStateTest, SecondParameterTests)
{
    struct Case {
        Attrs attrs;
        double v, w;
        bool holds;
    } const cases[] = {
        {{{"range", "[0;1]"}, {"and-range", "[5;6;1]"}}, 0.5, 5.0, true},
        {{{"range", "[0;1]"}, {"and-range", "[5;6;1]"}}, 0.5, 4.4, false},
        {{{"range", "[0;1]"}, {"and-range", "[5;6;1]"}}, 1.5, 5.0, false},
        {{{"range", "[0;1]"}, {"and-range", "[5;6;1]"}, {"is-inverted", "true"}}, 1.5, 5.0, true},
        {{{"value", "2"}, {"and-value", "3"}}, 2.05, 2.95, true},
        {{{"value", "2"}, {"and-value", "3"}}, 2.05, 2.8, false},
        // A range on one side alone: both sides by value, the ranged one
        // against 0.0.
        {{{"range", "[0;5]"}, {"and-value", "3"}}, 0.0, 3.0, true},
        {{{"range", "[0;5]"}, {"and-value", "3"}}, 2.0, 3.0, false},
        {{{"value", "1"}, {"and-range", "[0;5]"}}, 1.0, 0.05, true},
        {{{"value", "1"}, {"and-range", "[0;5]"}}, 1.0, 2.0, false},
    };
    for (auto const& c : cases) {
        Attrs attrs = c.attrs;
        attrs.emplace_back("param", "p");
        attrs.emplace_back("and-param", "q");
        CAudioProcessBypassStateDef* def = bypassDef(attrs);
        ASSERT_NE(def, nullptr);
        CAudioProcessBypassState state;
        state.def = def;
        // Each parameter gets defaults before its group 0 value: p through isAnd false, q through
        // isAnd true.
        feed(state, false, Defaults, {0.0});
        feed(state, true, Defaults, {0.0});
        feed(state, false, 0, {c.v});
        feed(state, true, 0, {c.w});
        EXPECT_EQ(state.isEnabled(0), c.holds) << c.attrs[0].second << " " << c.v << " " << c.w;
    }
}

TEST_F(CAudioProcessStateTest, BypassCopiesFollowGroupsElementsAndDefaults)
{
    CAudioProcessBypassStateDef* def = bypassDef({{"param", "p"}, {"value", "1"}});
    ASSERT_NE(def, nullptr);
    CAudioProcessBypassState state;
    state.def = def;
    // A state of group 1 reads only group 1's values and the defaults.
    state.groupIndex = 1;
    // Nothing arrived yet: the parameter reads 0.0.
    EXPECT_FALSE(state.isEnabled(0));

    // Defaults 1, 0 for elements 0 and 1; group 1 holds 0, 1, 1.
    feed(state, false, Defaults, {1.0, 0.0});
    EXPECT_TRUE(state.isEnabled(0));
    EXPECT_FALSE(state.isEnabled(1));
    EXPECT_TRUE(state.isEnabled(5)); // beyond the defaults: the first default
    // Group 1's own values now override the defaults for elements 0 to 2.
    feed(state, false, 1, {0.0, 1.0, 1.0});
    EXPECT_FALSE(state.isEnabled(0));
    EXPECT_TRUE(state.isEnabled(1));
    EXPECT_TRUE(state.isEnabled(2));
    EXPECT_TRUE(state.isEnabled(3));
    // Group 0 is not the composite's.
    feed(state, false, 0, {1.0, 1.0, 1.0});
    // Element 0 still reads group 1's 0.0.
    EXPECT_FALSE(state.isEnabled(0));

    // A single-group, single-element parameter reads group 0, element 0.
    auto const single = layoutOf(1, CAudioParamStorageInfo::DataReal, true, true);
    // Under the single layout, group 0's 1.0 serves every element, even for a state of group 1.
    feed(state, false, Defaults, {0.0}, single);
    feed(state, false, 0, {1.0}, single);
    EXPECT_TRUE(state.isEnabled(0));
    EXPECT_TRUE(state.isEnabled(4));
    // A change of another layout changes nothing.
    feed(state, false, 0, {0.0});
    EXPECT_TRUE(state.isEnabled(0));
}

TEST_F(CAudioProcessStateTest, LinkStateReportsChangesOfTheRoundedValue)
{
    CAudioProcessLinkStateDef* def = nullptr;
    ASSERT_EQ(makeDef(def, "test:link-state", {{"param", "plugin.modMain.mode"}}), 0);
    EXPECT_EQ(narrow(*def->paramName), "plugin.modMain.mode");

    CAudioProcessLinkState link;
    link.def = def;
    // The state belongs to group 2, so the 7.0 sent to group 0 below is ignored.
    link.groupIndex = 2;
    EXPECT_EQ(link.state, CAudioProcessLinkState::NoState);
    struct Step {
        int group;
        std::vector<double> values;
        bool changed;
        int state;
    } const steps[] = {
        {Defaults, {1.4}, true, 1}, // group 2 has no values: the default
        {2, {1.6}, true, 2},        {2, {2.4}, false, 2},  {2, {1.6}, false, 2},
        {2, {-0.5}, true, -1},      {0, {7.0}, false, -1}, // another group
        {2, {2.5}, true, 3},
    };
    // update returns true only when the rounded value changes: 1.4 gives 1, 1.6 gives 2, 2.4
    // rounds to the same 2, -0.5 rounds away from zero to -1, and 2.5 to 3.
    for (auto const& s : steps) {
        EXPECT_EQ(link.update(changeOf(RealLayout, s.group, 0, s.values, true)), s.changed) << s.values[0];
        EXPECT_EQ(link.state, s.state) << s.values[0];
    }

    // A single-group parameter is read from group 0 whatever the group index.
    CAudioProcessLinkState single;
    single.def = def;
    single.groupIndex = 3;
    auto const layout = layoutOf(1, CAudioParamStorageInfo::DataReal, true, false);
    // From NoState, defaults of 0.0 give state 0, which counts as a change.
    EXPECT_TRUE(single.update(changeOf(layout, Defaults, 0, {0.0}, true)));
    EXPECT_EQ(single.state, 0);
    // Group 0's 4.0 is read although the state's group index is 3.
    EXPECT_TRUE(single.update(changeOf(layout, 0, 0, {4.0}, true)));
    EXPECT_EQ(single.state, 4);
}

TEST_F(CAudioProcessStateTest, LinkStateWaitsForALayout)
{
    // No definition is set here; the update returns false and the state stays NoState.
    CAudioProcessLinkState link;
    // A value change before the defaults finds no layout and is dropped.
    EXPECT_FALSE(link.update(changeOf(RealLayout, 0, 0, {3.0}, true)));
    EXPECT_EQ(link.state, CAudioProcessLinkState::NoState);

    CAudioProcessLinkStateDef* def = nullptr;
    // An empty param attribute is refused with the same message as a missing one.
    EXPECT_EQ(messageOf(makeDef(def, "test:link-state", {{"param", ""}})), "Invalid parameter name specified.");
}

} // namespace
} // namespace ziqtest
