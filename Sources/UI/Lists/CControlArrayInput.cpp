// The control array writing back what its children choose: a popup's row,
// an item chosen by its text, and the toggle between a value and its default.
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Lists/CControlArray.h"
#include "UI/Lists/CListEvents.h"
#include "UI/Params/CUIParam.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

namespace {

// Wraps a real value as the first component of the CSubDouble that setRealValue takes.
CSubDouble controlArrayValue(double value)
{
    CSubDouble sub;
    sub[0] = value;
    return sub;
}

} // namespace

// The child is found by the event's "source" name and gives its "object-index"; without a source,
// or when the name finds nothing, the choice goes to element 0.
long CControlArray::onPopupResult(CAttributeMap& params)
{
    bool const combine = params[CViewEventKeys::CombineChanges].getBool(false);
    int index = 0;
    CString const source = params[CViewEventKeys::Source].getString();
    if (CObject* from = source.isEmpty() ? nullptr : findObject(source)) {
        index = from->getIntAttribute("object-index");
        // As for the default toggle: only the children's own elements.
        if (index < 0 || index >= children.getItemCount())
            return 0;
    }

    // The chosen row is mapped through list 0's records to its item value; a row without a record
    // (-1) keeps the row number. For example, row 2 recorded with value 5 gives 5.
    int value = params[CViewEventKeys::Index].getInt(0);
    CDynListObject* list = valueList.get();
    if (list) {
        int const itemValue = list->getListItemValue(0, value);
        if (itemValue != -1)
            value = itemValue;
    }

    // In attribute mode the value becomes "object-value" and the children are refreshed first, so
    // the commands see it; the text is taken at the value's position in list 0's texts, and a
    // position outside them gives the empty text.
    if (isAttrMode) {
        if (long err = setAttributePlain<int>("object-value", value, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = updateFromCurrentValues())
            return ZIQ_PASS_OBJECT_ERROR(err);
        params[CListEventKeys::ObjectValue] = value;
        CString text;
        if (list) {
            CStructArray<CString, 32> items;
            list->generateListTexts(0, items, false);
            if (value >= 0 && value < items.getItemCount())
                text = items[value];
        }
        params[CListEventKeys::ObjectValueString] = text;
        if (long err = runCommand(CViewEvents::PopupResult, &params))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    if (valuesParam && !isDisableValuesUpdate) {
        // The parameter counts from its own rounded minimum: value 3 with a minimum of -2 is
        // stored as 1.
        double const real = double(value + roundedMinimum());
        // Combined changes are gathered by the group undo and submitted as one step; otherwise the
        // single change is bracketed by startChange and finishChange.
        if (combine) {
            groupUndo.startCombining();
            groupUndo.registerParamChange(valuesParam);
        } else {
            valuesParam->startChange(false, -1, nullptr);
        }
        valuesParam->setRealValue(index, controlArrayValue(real), -1);
        if (isUniqueValuesOnly) {
            // The others step aside to the lowest value, which stays in range.
            double const lowest = valuesParam->getMinValue(0);
            // Any other child holding the same value, within SameValue, is moved to the lowest
            // value, so no two children share one; several may end up on the minimum.
            for (int j = 0; j < children.getItemCount(); ++j) {
                if (j != index && std::fabs(valuesParam->getRealValue(j, -1)[0] - real) <= SameValue)
                    valuesParam->setRealValue(j, controlArrayValue(lowest), -1);
            }
        }
        if (combine)
            groupUndo.submit(CString());
        else
            valuesParam->finishChange();
    }

    if (isCallPopupResult) {
        if (long err = runCommand(CViewEvents::PopupResult, &params))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

// The item is found by exact text among list 0's items, and the first match's index becomes
// "object-value". Without a match the value stays, but the children are still refreshed.
long CControlArray::onSetObjectValueByString(CAttributeMap& params)
{
    CString const text = params[CListEventKeys::String].getString();
    if (!valueList.get()) {
        if (long err = findDynamicLists())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    CDynListObject* list = valueList.get();
    if (!list)
        return 0;
    CStructArray<CString, 32> items;
    // This also clears and rebuilds list 0's records, so later value lookups see the current
    // generation.
    list->getListItems(0, items, false);
    for (int i = 0; i < items.getItemCount(); ++i) {
        if (items[i] == text) {
            if (long err = setAttributePlain<int>("object-value", i, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
            break;
        }
    }
    if (long err = updateFromCurrentValues())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlArray::onToggleDefaultValue(CAttributeMap& params)
{
    // A missing key gives child 0.
    int const index = params[CListEventKeys::ObjectIndex].getInt(0);
    if (!valuesParam)
        return 0;
    // Only the children's own elements: an index from elsewhere could reach
    // any element, and filling the memory up to it has no bound.
    if (index < 0 || index >= children.getItemCount())
        return 0;
    double const current = valuesParam->getRealValue(index, -1)[0];
    // The memory is kept per current element, so switching "element" gives each element its own
    // remembered values.
    CMap<int, double>& memory = rememberedValues.insertNode(element)->value;
    // Fills the memory with defaults up to the index, so every earlier child has an entry too.
    for (int j = memory.getItemCount(); j <= index; ++j)
        memory.insertNode(j)->value = valuesParam->getDefRealValue(j, 0);
    double const def = valuesParam->getDefRealValue(index, 0);
    // Away from the default, the current value is remembered and the default set; at the default,
    // the remembered value comes back, which is the default itself if none was kept. For example,
    // current 5 and default 0 store 5 and set 0; the next toggle restores 5.
    if (std::fabs(current - def) > SameValue) {
        memory.insertNode(index)->value = current;
        valuesParam->setRealValue(index, controlArrayValue(def), -1);
    } else {
        valuesParam->setRealValue(index, controlArrayValue(memory.insertNode(index)->value), -1);
    }
    return 0;
}

} // namespace ziq
