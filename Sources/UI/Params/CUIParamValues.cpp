// The UI parameter handle's values: reads, writes, the change bracket,
// reset and the group copy.
#include <cmath>
#include <cstdio>
#include <cstdint>

#include "Core/App/CConsole.h"
#include "Core/Objects/CSharedAttribute.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CParamEvents.h"

namespace ziq {

// Writes the value with exactly four decimals by rounding it to ten-thousandths. For example,
// 1.23456 gives 12346 and "1.2346", and -0.5 gives -5000 and "-0.5000".
CString CUIParam::formatValueText(double value)
{
    // Nothing non-finite becomes text; past the 64-bit range the nearest
    // limit is written.
    double scaled = std::isfinite(value) ? std::round(value * 10000.0) : 0.0;
    // 9e18 lies below the int64 maximum of about 9.22e18, so the cast that follows cannot
    // overflow.
    constexpr double Limit = 9.0e18;
    if (scaled > Limit)
        scaled = Limit;
    if (scaled < -Limit)
        scaled = -Limit;
    int64_t const r = static_cast<int64_t>(scaled);
    // The sign is split off so the integer and fraction parts print as unsigned. Negating r cannot
    // overflow because r is at least -9e18.
    uint64_t const magnitude = r < 0 ? static_cast<uint64_t>(-r) : static_cast<uint64_t>(r);
    char digits[40];
    std::snprintf(digits, sizeof digits, "%s%llu.%04llu", r < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 10000),
                  static_cast<unsigned long long>(magnitude % 10000));
    return CString(digits);
}

double CUIParam::parseValueText(CString const& text)
{
    // 0.0 is passed as the fallback for text that does not parse.
    return text.getDouble(0.0);
}

// --- reads ---

CSubDouble CUIParam::readValue(int element, int group, BridgeRead read)
{
    CSubDouble out;
    // An inactive handle returns a default CSubDouble without reading anything.
    if (!checkActiveState())
        return out;
    // A negative group means the handle's own groupIndex, and the element is shifted by
    // elementOffset into the bridge's numbering. Without a bridge, only sub-value 0 is filled,
    // from simpleValue.
    if (bridge)
        (bridge.get()->*read)(group < 0 ? groupIndex : group, element + elementOffset, out);
    else
        out[0] = parseValueText(simpleValue);
    return out;
}

CSubDouble CUIParam::getAutomationValue(int element, int group)
{
    return readValue(element, group, &CParamBridge::getAutomationValue);
}

CSubDouble CUIParam::getRealValue(int element, int group)
{
    return readValue(element, group, &CParamBridge::getRealValue);
}

void CUIParam::getStringValue(int element, CString& out, int textForm, int group, int sub)
{
    if (!checkActiveState()) {
        out.clear();
        return;
    }
    // A textForm below zero is passed to the bridge as 0.
    if (bridge)
        bridge->getStringValue(group < 0 ? groupIndex : group, element + elementOffset, sub, out,
                               textForm < 0 ? 0 : textForm);
    else
        out = simpleValue;
}

CAudioRawData const* CUIParam::getRawDataValue(int element, int sub)
{
    if (!checkActiveState() || !bridge)
        return nullptr;
    int const at = element + elementOffset;
    // The shifted index is checked against the bridge's element count, so an element outside that
    // range gives null.
    if (at < 0 || at >= bridge->getElementCount(groupIndex))
        return nullptr;
    return &bridge->getRawDataValue(groupIndex, at, sub);
}

int CUIParam::getElementCount(int group)
{
    // checkActiveState runs before the text-value test, so it runs for text values too; those
    // report one element of size one.
    bool const usable = checkActiveState();
    if (isTextValue())
        return 1;
    if (!bridge || !usable)
        return 0;
    return bridge->getElementCount(group < 0 ? groupIndex : group);
}

int CUIParam::getElementSize()
{
    bool const usable = checkActiveState();
    if (isTextValue())
        return 1;
    if (!bridge || !usable)
        return 0;
    return bridge->getElementSize();
}

double CUIParam::getMinValue(int sub)
{
    bool const usable = checkActiveState();
    // Simple-attribute handles read their range from attributes, whatever their active state; a
    // missing or unparsable attribute gives 0.0.
    if (simpleAttr)
        return getStringAttribute("simple-min-value").getDouble(0.0);
    if (!bridge || !usable)
        return 0.0;
    return bridge->getMinValue(sub);
}

double CUIParam::getMaxValue(int sub)
{
    bool const usable = checkActiveState();
    if (simpleAttr)
        return getStringAttribute("simple-max-value").getDouble(0.0);
    if (!bridge || !usable)
        return 0.0;
    return bridge->getMaxValue(sub);
}

double CUIParam::getDefAutomationValue(int element, int sub) const
{
    // Defaults are read without the active check, but the element offset is still applied.
    return bridge ? bridge->getDefAutomationValue(element + elementOffset, sub) : 0.0;
}

double CUIParam::getDefRealValue(int element, int sub) const
{
    return bridge ? bridge->getDefRealValue(element + elementOffset, sub) : 0.0;
}

CString CUIParam::getDefStringValue(int element, int sub, int textForm) const
{
    if (!bridge)
        return CString();
    // The default is taken in automation units and then formatted by the bridge.
    double const automation = bridge->getDefAutomationValue(element + elementOffset, sub);
    return bridge->convertAutomationToStringValue(automation, sub, textForm);
}

double CUIParam::getDisplayValue(double automation, int sub) const
{
    return bridge ? bridge->convertAutomationToDisplayValue(automation, sub) : 0.0;
}

// --- writes ---

void CUIParam::writeValue(int element, CSubDouble const& value, int group, BridgeWrite write)
{
    // doStartChange runs first, so a pending bracket start is used up even when the write is then
    // skipped as inactive.
    doStartChange();
    if (!checkActiveState())
        return;
    // Without a bridge the value is stored as four-decimal text through setAttrValue; failures are
    // logged, not returned.
    if (bridge)
        (bridge.get()->*write)(group < 0 ? groupIndex : group, element + elementOffset, value);
    else
        logFailure(setAttrValue(formatValueText(value[0]), false));
}

void CUIParam::setAutomationValue(int element, CSubDouble value, int group)
{
    writeValue(element, value, group, &CParamBridge::setAutomationValue);
}

void CUIParam::setRealValue(int element, CSubDouble value, int group)
{
    writeValue(element, value, group, &CParamBridge::setRealValue);
}

void CUIParam::setAutomationValues(int element, int count, CSubDouble const* values, bool isReplacing, int group)
{
    doStartChange();
    if (!checkActiveState())
        return;
    // Without a bridge, only sub 0 of the first value is stored, and only when count is at least
    // one and values is not null.
    if (bridge)
        bridge->setAutomationValues(group < 0 ? groupIndex : group, element + elementOffset, count, values,
                                    isReplacing);
    else if (count >= 1 && values)
        logFailure(setAttrValue(formatValueText(values[0][0]), false));
}

void CUIParam::setStringValue(int element, CString const& text, int sub)
{
    doStartChange();
    if (!checkActiveState())
        return;
    // String writes always use the handle's own group, since there is no group argument.
    if (bridge)
        bridge->setStringValue(groupIndex, element + elementOffset, sub, text);
    else
        logFailure(setAttrValue(text, false));
}

void CUIParam::setRawDataValue(int element, int sub, CAudioRawData const& data)
{
    doStartChange();
    if (!checkActiveState())
        return;
    // Raw data has no simple-attribute fallback: without a bridge nothing is stored.
    if (bridge)
        bridge->setRawDataValue(groupIndex, element + elementOffset, sub, data);
}

long CUIParam::setAttrValue(CString const& text, bool runHandlerNow)
{
    if (sharedAttribute) {
        // The new value comes back through the live link of
        // "shared-attribute-value".
        if (long code = sharedAttribute->setValue(text))
            return ZIQ_PASS_OBJECT_ERROR(code);
        return 0;
    }
    // A handle with neither a shared attribute nor a simple attribute accepts the call and stores
    // nothing.
    if (!simpleAttr)
        return 0;
    // The text may be typed or pasted: it is stored as it stands.
    if (long code = setAttributeLiteral("shared-attribute-value", text, runHandlerNow))
        return ZIQ_PASS_OBJECT_ERROR(code);
    simpleValue = text;
    // simpleValue is updated before ValueChanged is sent, so listeners read the new text.
    if (long code = sendEvent(CParamEvents::ValueChanged, false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

// --- the change bracket ---

void CUIParam::startChange(bool combinable, int undoKind, CArray<int, 32>* groups)
{
    // Only the outermost startChange records its arguments; nested calls only deepen the count, so
    // the first caller's combinable flag, undo kind and groups win.
    if (changeDepth == 0) {
        startPending = true;
        pendingCombinable = combinable;
        pendingUndoKind = undoKind;
        pendingGroups.clear();
        if (groups) {
            for (int i = 0; i < groups->getItemCount(); ++i)
                pendingGroups.add((*groups)[i]);
        }
    }
    // No record is opened yet. doStartChange opens it at the first write, so a bracket without
    // writes leaves no undo step.
    ++changeDepth;
}

void CUIParam::doStartChange()
{
    if (!startPending)
        return;
    // A bridge already recording (a gesture's group record, or another
    // handle's open bracket on it) keeps its record: opening one here would
    // remove it and lose that undo step. Its owner closes it.
    if (bridge && checkActiveState() && bridge->undoDataId == -1) {
        // changeStarted marks that this handle opened the record, so finishChange closes only
        // records this handle opened.
        bridge->startParamChange(groupIndex, pendingCombinable, pendingUndoKind, &pendingGroups);
        changeStarted = true;
    }
    // Used up even when no record was opened.
    startPending = false;
    pendingCombinable = false;
    pendingUndoKind = -1;
    pendingGroups.clear();
}

void CUIParam::finishChange()
{
    if (changeDepth <= 0) {
        // An unmatched close would leave every later bracket unbalanced.
        CConsole::logLine(getFullName(), "finishChange without startChange ignored");
        changeDepth = 0;
        return;
    }
    // For example, start, start, finish leaves depth 1 with the record still open; the second
    // finish closes it.
    if (--changeDepth > 0)
        return;
    if (changeStarted && bridge && checkActiveState()) {
        bridge->finishParamChange();
        changeStarted = false;
    }
    // A start that no write reached is dropped, so the next bracket begins fresh.
    startPending = false;
    pendingCombinable = false;
    pendingUndoKind = -1;
}

void CUIParam::reset(int element, bool doCreateUndo, bool useFirstElement, int group, int undoId)
{
    // With a usable bridge, the reset and its optional undo record are left to the bridge.
    if (bridge && checkActiveState()) {
        bridge->resetParam(group < 0 ? groupIndex : group, element + elementOffset, undoId, doCreateUndo,
                           useFirstElement);
        return;
    }
    // Otherwise the default text comes from the shared attribute's "def-value" or the handle's
    // "simple-def-value", and setAttrValue runs the handler at once.
    CString const text =
        sharedAttribute ? sharedAttribute->getStringAttribute("def-value") : getStringAttribute("simple-def-value");
    logFailure(setAttrValue(text, true));
}

void CUIParam::copyToGroup(int group)
{
    // A negative group addresses nothing in the bridge: no empty undo step.
    if (group < 0 || group == groupIndex || !bridge || !checkActiveState())
        return;
    // The whole copy is one non-combinable undo step around a single replacing write.
    bridge->startParamChange(group, false, -1, nullptr);
    // Counts and values come from the handle's own group, and every element is copied from index
    // 0, without elementOffset.
    int const count = bridge->getElementCount(groupIndex);
    CArray<CSubDouble, 32> values;
    for (int i = 0; i < count; ++i)
        bridge->getAutomationValue(groupIndex, i, values.add(CSubDouble()));
    // With zero elements, a null pointer is passed with a count of 0.
    bridge->setAutomationValues(group, 0, count, count > 0 ? &values[0] : nullptr, true);
    bridge->finishParamChange();
}

} // namespace ziq
