// The state switch's condition language: parsing "if" texts into
// expressions, the UI parameters they read, and their evaluation.
#include <climits>
#include <cmath>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CStateSwitch.h"
#include "UI/Params/CUIParam.h"

namespace ziq {

namespace {

// Halves away from zero; values past the int range take its ends, NaN 0.
int roundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    double const rounded = value >= 0.0 ? value + 0.5 : value - 0.5;
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}

bool startsWithNot(CString const& text)
{
    return !text.isEmpty() && text[0] == '!';
}

} // namespace

// Groups and conditions are appended before they are parsed, so after an error `expression` keeps
// what was read up to it. For example, "a=1 2 & b!=0 | 3" gives two groups: the first holds when a
// is 1 or 2 and b is not 0, the second when the default bridge is 3.
long CStateSwitch::buildExpression(CString const& text, CExpression& expression)
{
    CStructArray<CString, 32> groupTexts;
    // Empty pieces are dropped, so "a=1||b=2" gives two groups; a text that is only "|" gives none
    // and is an error.
    text.split(groupTexts, '|', true);
    if (groupTexts.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be "
                               "empty: '%1'",
                               text);
    for (int g = 0; g < groupTexts.getItemCount(); ++g) {
        CConditionGroup& group = expression.add();
        CStructArray<CString, 32> conditionTexts;
        groupTexts[g].split(conditionTexts, '&', true);
        if (conditionTexts.isEmpty())
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: "
                                   "'%1'",
                                   groupTexts[g]);
        for (int c = 0; c < conditionTexts.getItemCount(); ++c) {
            CCondition& condition = group.add();
            if (long code = parseCondition(conditionTexts[c], condition))
                return ZIQ_PASS_OBJECT_ERROR(code);
            // Each condition asks for its bridge's UI parameter; a bridge already watched returns
            // at once, so conditions that name one bridge share one parameter.
            if (long code = createUIParam(condition.bridgeName, condition.bridgeKey))
                return ZIQ_PASS_OBJECT_ERROR(code);
        }
    }
    return 0;
}

long CStateSwitch::parseCondition(CString const& text, CCondition& condition)
{
    // Empty pieces are dropped: "a==1" reads as "a=1".
    CStructArray<CString, 32> sides;
    text.split(sides, '=', true);
    CString name;
    CString valueText;
    // With no "=", the whole text is the value list and the default bridge is meant.
    if (sides.getItemCount() == 1) {
        if (defaultBridge.isEmpty())
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not set.");
        name = defaultBridge;
        valueText = sides[0].trim();
    } else if (sides.getItemCount() == 2) {
        name = sides[0].trim();
        valueText = sides[1].trim();
    } else {
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax.");
    }

    // "!" may end the name and start the values; both mean the same.
    if (!name.isEmpty() && name[name.getLength() - 1] == '!') {
        condition.isNegated = true;
        name = name.substr(0, name.getLength() - 1).trim();
    }
    // An index in brackets picks the element: "gain[3]!=1" loses its "!" first, then becomes name
    // "gain" with element 3. A "[" without a later "]" leaves the name as it is and the element 0.
    int const open = name.findChar('[', 0);
    int const close = open >= 0 ? name.findChar(']', open + 1) : -1;
    if (close >= 0) {
        condition.element = name.substr(open + 1, close - open - 1).getInt(0);
        name = name.substr(0, open).trim();
    }
    // Both places set the same flag, so writing "!" in both still negates only once.
    if (startsWithNot(valueText)) {
        condition.isNegated = true;
        valueText = valueText.substr(1, -1).trim();
    }
    condition.bridgeName = name;

    CStructArray<CString, 32> pieces;
    // Values are split on blanks with empty pieces dropped, so "1  2" reads as 1 and 2.
    valueText.split(pieces, ' ', true);
    if (pieces.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: '%1'",
                               text);
    for (int i = 0; i < pieces.getItemCount(); ++i) {
        // A "!" on a single value, as in "1 !2", is rejected; only the list as a whole can be
        // negated.
        if (startsWithNot(pieces[i]))
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only allowed "
                                   "before the list of values: '%1'",
                                   valueText);
        bool ok = false;
        int const value = pieces[i].getInt(0, &ok);
        if (!ok)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'",
                                   pieces[i]);
        condition.values.add(value);
    }
    return 0;
}

long CStateSwitch::createUIParam(CString const& path, CString& key)
{
    // Keyed by the bridge's full name, so that a relative path and the full
    // name of one bridge share a UI parameter and find it again.
    cptr<CParamBridge*> bridge;
    // A path that finds no bridge ends the parse with that error.
    if (long code = findObjectChecked(bridge, path))
        return ZIQ_PASS_OBJECT_ERROR(code);
    key = bridge->getFullName();
    // The key is set before this check, so a condition that reuses a watched bridge still gets its
    // full name.
    if (uiParamsByBridge.findNode(key))
        return 0;

    CAttributeMap attributes;
    attributes[CString("bridge")] = key;
    attributes[CString("element")] = "{*/^ element}";
    // The new parameter follows the same channel-group selector as the switch.
    attributes[CString("group-selector")] = getStringAttribute("group-selector");
    CUIParam* made = nullptr;
    if (long code = createChild(made, CUIParam::Tag, "ui-param-dynamic", true, &attributes, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(code);
    // It registered itself as it initialised; a template that names another
    // bridge must not leave the condition without its UI parameter.
    if (!uiParamsByBridge.findNode(key))
        uiParamsByBridge[key] = made;
    return 0;
}

bool CStateSwitch::evaluateExpression(CExpression const& expression)
{
    // Groups are tried in order and the first that holds ends the loop; an expression with no
    // groups returns false.
    for (int g = 0; g < expression.getItemCount(); ++g) {
        CConditionGroup const& group = expression[g];
        bool holds = true;
        // A group stops at its first failing condition.
        for (int c = 0; holds && c < group.getItemCount(); ++c)
            holds = evaluateCondition(group[c]);
        if (holds)
            return true;
    }
    return false;
}

bool CStateSwitch::evaluateCondition(CCondition const& condition)
{
    auto* found = uiParamsByBridge.findNode(condition.bridgeKey);
    if (!found || !found->value) {
        // A value that cannot be read does not satisfy a condition.
        CConsole::logLine(getFullName(), "No UIParam for %s", condition.bridgeName.convertToASCII().c_str());
        return false;
    }
    // A negative group reads the UI parameter's own group; only the first sub-value is compared,
    // rounded, so 0.6 matches 1 and -0.5 matches -1.
    int const value = roundToInt(found->value->getRealValue(condition.element, -1)[0]);
    bool listed = false;
    for (int i = 0; !listed && i < condition.values.getItemCount(); ++i)
        listed = condition.values[i] == value;
    // The list result is flipped when negated: value 2 with values {1, 2} is listed, so a negated
    // condition gives false.
    return listed != condition.isNegated;
}

} // namespace ziq
