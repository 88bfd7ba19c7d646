// The state switch's conditions: the parse of "if" texts with every error
// it reports, and their evaluation against parameter values echoed by the
// audio side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Objects/DocumentTestSupport.h"
#include "StateSwitchTestSupport.h"
#include "UI/Params/CUIParam.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// "!ui.x[0]=1,2 & ... | ...", conditions by their bridges' full names.
std::string conditionsTestDump(CStateSwitch::CExpression const& e)
{
    // Groups are joined by ' | ' and the conditions within a group by ' & '. Each condition prints
    // '!' when negated, then its bridge key, its element in brackets and its values separated by
    // commas.
    std::string out;
    for (int g = 0; g < e.getItemCount(); ++g) {
        if (g)
            out += " | ";
        for (int c = 0; c < e[g].getItemCount(); ++c) {
            CStateSwitch::CCondition const& k = e[g][c];
            if (c)
                out += " & ";
            out += (k.isNegated ? "!" : "") + narrow(k.bridgeKey) + "[" + std::to_string(k.element) + "]=";
            for (int v = 0; v < k.values.getItemCount(); ++v)
                out += (v ? "," : "") + std::to_string(k.values[v]);
        }
    }
    return out;
}

class StateConditionsTest : public StateSwitchFixture {
protected:
    void SetUp() override
    {
        StateSwitchFixture::SetUp();
        // Four described bridges. ab-state holds two elements in group 0, so conditions can pick
        // element 1.
        bypass = describedBridge("bypass-bridge", {{0}});
        drymute = describedBridge("drymute-bridge", {{0}});
        offline = describedBridge("host-offline-bridge", {{0}});
        abState = describedBridge("ab-state-bridge", {{0, 0}});
        // Drains the describe traffic.
        sent();
    }

    // A switch without states, with or without a default bridge.
    CStateSwitch* bare(char const* name, char const* defaultBridge)
    {
        // An empty bridge name leaves the switch without a default bridge.
        CStateSwitch* made = nullptr;
        EXPECT_EQ(makeSwitch(panel, name, {{"bridge", defaultBridge}}, {}, made), 0);
        return made;
    }

    // Parses `text` on the switch: the expression's dump, or the error's
    // message.
    static std::string parse(CStateSwitch* s, char const* text)
    {
        CStateSwitch::CExpression e;
        // A nonzero code carries the error, and only its first line is compared.
        if (long code = s->buildExpression(CString(text), e))
            return "error: " + firstLine(code);
        return conditionsTestDump(e);
    }

    bool holds(CStateSwitch* s, char const* text)
    {
        CStateSwitch::CExpression e;
        EXPECT_EQ(s->buildExpression(CString(text), e), 0) << text;
        // Evaluates against the values the bridges hold now. A failed parse is reported by the
        // EXPECT above.
        return s->evaluateExpression(e);
    }

    CParamBridge* bypass = nullptr;
    CParamBridge* drymute = nullptr;
    CParamBridge* offline = nullptr;
    CParamBridge* abState = nullptr;
};

} // namespace

TEST_F(StateConditionsTest, ParseGivesTheGroupsOrTheFirstError)
{
    CStateSwitch* plain = bare("plain", "");
    CStateSwitch* withDefault = bare("with-default", "ui.bypass-bridge");
    struct Case {
        char const* text;
        bool defaultBridge;
        char const* expected;
    };
    // When '=' has nothing after it, the texts show the left side being read as a value list,
    // which needs a default bridge; with one, 'ui.bypass-bridge' is then rejected as an integer.
    // '!' may stand before the values or on either side of '=', and '==' reads as a single '='. A
    // non-number in brackets selects element 0. Values accept 0x, # and $ as hexadecimal prefixes,
    // giving 16, 15 and 10.
    Case const cases[] = {
        {"", false, "error: Condition group list cannot be empty: ''"},
        {"|", false, "error: Condition group list cannot be empty: '|'"},
        {"==", false, "error: Invalid 'if' attribute syntax."},
        {"ui.bypass-bridge=1|&&", false, "error: Condition list cannot be empty: '&&'"},
        // Pieces are not trimmed before they are split: the second group is
        // one condition made of a blank.
        {"ui.bypass-bridge=1 | &", false, "error: Default bridge name is not set."},
        {"ui.bypass-bridge=1 | &", true, "error: Value list cannot be empty: ' '"},
        {"ui.bypass-bridge==1", false, "ui.bypass-bridge[0]=1"},
        {"ui.bypass-bridge=1=2", false, "error: Invalid 'if' attribute syntax."},
        {"ui.bypass-bridge=", false, "error: Default bridge name is not set."},
        {"ui.bypass-bridge=", true, "error: Invalid integer value 'ui.bypass-bridge'"},
        {"ui.bypass-bridge= ! ", false, "error: Value list cannot be empty: 'ui.bypass-bridge= ! '"},
        {"ui.bypass-bridge=1 !2", false, "error: The '!' sign is only allowed before the list of values: '1 !2'"},
        {"ui.bypass-bridge=1.5", false, "error: Invalid integer value '1.5'"},
        {"ui.bypass-bridge ! = ! 1", false, "!ui.bypass-bridge[0]=1"},
        {"ui.ab-state-bridge[x]=1", false, "ui.ab-state-bridge[0]=1"},
        {"ui.ab-state-bridge [1] ! = 3 -4 0x10 #f $A", false, "!ui.ab-state-bridge[1]=3,-4,16,15,10"},
        {"ui.ab-state-bridge[1=1", false,
         "error: Unable to find object 'ui.ab-state-bridge[1' ('ui.ab-state-bridge[1')"},
        {"ui.panel=1", false, "error: Incompatible type of object 'ui.panel' ('ui.panel')"},
        {"1 2", true, "ui.bypass-bridge[0]=1,2"},
        {"1 2", false, "error: Default bridge name is not set."},
        {"ui.bypass-bridge=1 | ui.drymute-bridge=1 & ui.host-offline-bridge=0", false,
         "ui.bypass-bridge[0]=1 | ui.drymute-bridge[0]=1 & ui.host-offline-bridge[0]=0"},
    };
    // The same text can parse differently on the two switches, so each failure message names which
    // one was used.
    for (Case const& c : cases)
        EXPECT_EQ(parse(c.defaultBridge ? withDefault : plain, c.text), c.expected)
            << "'" << c.text << "'" << (c.defaultBridge ? " with a default bridge" : "");
}

TEST_F(StateConditionsTest, ConditionsHoldByTheRoundedValues)
{
    CStateSwitch* s = bare("switch", "ui.bypass-bridge");
    struct Case {
        char const* text;
        double bypassValue, drymuteValue, offlineValue;
        std::vector<double> ab;
        bool expected;
    };
    // Groups are alternatives. The conditions inside one group must all hold.
    char const* const twoGroups = "ui.bypass-bridge=1 | ui.drymute-bridge=1 & ui.host-offline-bridge=0";
    // Negation inverts the whole value list, so '=!0x1 2' holds only for values other than 1 and
    // 2. Values round half away from zero before the comparison: 0.5 counts as 1, -0.5 as -1, and
    // ±0.49 as 0.
    Case const cases[] = {
        {"ui.host-offline-bridge=0", 0, 0, 0, {0, 0}, true},
        {"ui.host-offline-bridge=0", 0, 0, 1, {0, 0}, false},
        {"ui.drymute-bridge != 0", 0, 0, 0, {0, 0}, false},
        {"ui.drymute-bridge != 0", 0, 1, 0, {0, 0}, true},
        {"ui.drymute-bridge != 0", 0, -3, 0, {0, 0}, true},
        {twoGroups, 1, 0, 1, {0, 0}, true},
        {twoGroups, 0, 1, 0, {0, 0}, true},
        {twoGroups, 0, 1, 1, {0, 0}, false},
        {twoGroups, 0, 0, 0, {0, 0}, false},
        {"ui.bypass-bridge=!0x1 2", 1, 0, 0, {0, 0}, false},
        {"ui.bypass-bridge=!0x1 2", 2, 0, 0, {0, 0}, false},
        {"ui.bypass-bridge=!0x1 2", 3, 0, 0, {0, 0}, true},
        {"1 2", 2, 0, 0, {0, 0}, true},
        {"1 2", 0, 0, 0, {0, 0}, false},
        {"ui.ab-state-bridge[1]=0", 0, 0, 0, {5, 0}, true},
        {"ui.ab-state-bridge[1]=0", 0, 0, 0, {0, 5}, false},
        // Rounding: halves away from zero.
        {"ui.bypass-bridge=0", 0.49, 0, 0, {0, 0}, true},
        {"ui.bypass-bridge=0", -0.49, 0, 0, {0, 0}, true},
        {"ui.bypass-bridge=1", 0.5, 0, 0, {0, 0}, true},
        {"ui.bypass-bridge=0", 0.5, 0, 0, {0, 0}, false},
        {"ui.bypass-bridge=-1", -0.5, 0, 0, {0, 0}, true},
        {"ui.bypass-bridge=0", -0.5, 0, 0, {0, 0}, false},
    };
    for (Case const& c : cases) {
        // Every bridge is echoed in each case, so no value carries over from the previous case.
        echo(bypass, {c.bypassValue});
        echo(drymute, {c.drymuteValue});
        echo(offline, {c.offlineValue});
        echo(abState, c.ab);
        EXPECT_EQ(holds(s, c.text), c.expected)
            << c.text << " at " << c.bypassValue << " " << c.drymuteValue << " " << c.offlineValue;
    }
}

TEST_F(StateConditionsTest, OneHandlePerBridgeHoweverItsPathIsWritten)
{
    // From ui.panel.switch, "^^bypass-bridge" is ui.bypass-bridge.
    add(panel, "t");
    // Both states name the same bridge, one by full path and one relative to the switch.
    CStateSwitch* s = stateSwitch(
        {}, {{{"if", "ui.bypass-bridge=1 & ui.bypass-bridge!=2"},
              {"state-target", "^t"},
              {"state-attrs", "v"},
              {"v", "full"}},
             {{"if", "^^bypass-bridge=3"}, {"state-target", "^t"}, {"state-attrs", "w"}, {"w", "relative"}}});
    // The two spellings share a single handle, which is the switch's only CUIParam child.
    EXPECT_EQ(s->getUIParamCount(), 1);
    int dynamic = 0;
    for (int i = 0; i < s->getChildCount(); ++i)
        dynamic += s->getChild(i)->getTag() == CUIParam::Tag;
    EXPECT_EQ(dynamic, 1);
    ASSERT_NE(s->getUIParam(CString("ui.bypass-bridge")), nullptr);

    // The relative condition holds or fails by its value.
    echo(bypass, {3});
    // At 3 only the relative state holds, so only w is set.
    EXPECT_EQ(attr("ui.panel.t", "w"), "relative");
    EXPECT_EQ(attr("ui.panel.t", "v"), "");
    // The condition keeps the path as written; only the handle is shared.
    EXPECT_EQ(s->getStateAt(1).expression[0][0].bridgeName, CString("^^bypass-bridge"));
    echo(bypass, {1});
    // At 1 the full-path state holds instead.
    EXPECT_EQ(attr("ui.panel.t", "v"), "full");
    EXPECT_TRUE(holds(s, "^^bypass-bridge=1"));
    EXPECT_FALSE(holds(s, "^^bypass-bridge=3"));
    // No handle lookup failed along the way.
    for (auto const& line : appData.log.lines)
        EXPECT_EQ(line.find("No UIParam"), std::string::npos) << line;
}

TEST_F(StateConditionsTest, AConditionWhoseHandleIsGoneDoesNotHold)
{
    CStateSwitch* s = bare("switch", "");
    CStateSwitch::CExpression e;
    // Parsing makes the handle. With bypass at 0, '!=5' holds.
    ASSERT_EQ(s->buildExpression(CString("ui.bypass-bridge!=5"), e), 0);
    EXPECT_TRUE(s->evaluateExpression(e));
    // Releasing the handle removes it from the switch, leaving the parsed condition without one.
    s->getUIParam(CString("ui.bypass-bridge"))->release();
    EXPECT_EQ(s->getUIParamCount(), 0);
    appData.log.lines.clear();
    // Without its handle the condition fails and logs one line naming the bridge and the switch.
    EXPECT_FALSE(s->evaluateExpression(e));
    ASSERT_EQ(appData.log.lines.size(), 1u);
    EXPECT_EQ(appData.log.lines[0], "No UIParam for ui.bypass-bridge // ui.panel.switch");
    // An empty expression does not hold.
    EXPECT_FALSE(s->evaluateExpression(CStateSwitch::CExpression()));
}

TEST_F(StateConditionsTest, HandlesTakeTheSwitchsElementLiveAndItsGroupSelector)
{
    CStateSwitch* s = nullptr;
    // The switch's element and group-selector attributes pass on to the handles it makes.
    ASSERT_EQ(makeSwitch(panel, "switch", {{"element", "1"}, {"group-selector", "ui.groupsel"}}, {}, s), 0);
    CStateSwitch::CExpression e;
    ASSERT_EQ(s->buildExpression(CString("ui.ab-state-bridge=5"), e), 0);
    CUIParam* handle = s->getUIParam(CString("ui.ab-state-bridge"));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->getGroupSelector(), static_cast<CUIParamGroupSource*>(groupsel));
    // Element 1 holds 5, so the condition holds.
    echo(abState, {0, 5});
    EXPECT_TRUE(s->evaluateExpression(e));
    // The element change reaches the existing handle at once. Element 0 holds 0, so the condition
    // now fails.
    ASSERT_EQ(s->setAttribute(CString("element"), CString("0"), true), 0);
    EXPECT_EQ(handle->getElementOffset(), 0);
    EXPECT_FALSE(s->evaluateExpression(e));
}
