/*
 * Holds the channel group index the editor works on and announces each change of it with
 * "group-change". The index comes from the bound group parameter while it is active, and otherwise
 * from the stand-alone value set through "group-index". An active-groups list, when bound,
 * corrects an index it does not name. Writes to the parameter are announced when their echo
 * reaches handleUIParam. Stand-alone writes, list changes and the client's group-count updates all
 * end in broadcastGroupIndex, which sends only when the effective index differs from the last one
 * sent.
 */
#include "UI/Params/CParamGroupSelector.h"

#include <climits>
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Other/Interface/CParamMessages.h"
#include "UI/Params/CParamEvents.h"

namespace ziq {

int roundHalfAway(double value)
{
    if (std::isnan(value))
        return 0;
    // Examples: 2.5 gives 3, -2.5 gives -3, 1.4 gives 1, and 1e12 is held at INT_MAX.
    double const rounded = value >= 0.0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}

CParamGroupSelector::~CParamGroupSelector()
{
    interfaceClientTarget.reset();
    groupListTarget.reset();
}

CObject* CParamGroupSelector::create()
{
    return new CParamGroupSelector;
}

void CParamGroupSelector::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regAttribute("group-index", &_attrGroupIndex);
    handlers.regEvent(CParamMessages::UpdateGroupCount, &_onUpdateGroupCount);
}

long CParamGroupSelector::_attrGroupIndex(CObject* object, CAttribute& value)
{
    if (long code = static_cast<CParamGroupSelector*>(object)->attrGroupIndex(value))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CParamGroupSelector::_onUpdateGroupCount(CObject* object)
{
    if (long code = static_cast<CParamGroupSelector*>(object)->onUpdateGroupCount())
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CParamGroupSelector::init()
{
    if (long code = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(code);
    // Not a view: there is nothing to disable.
    isDisableOnMissingParam = false;
    uiParamId = registerUIParam(".ui-param-group", true);
    lastBroadcastIndex = -1;
    groupIndex = -1;
    interfaceClientTarget.bindByAttr(this, "interface-client", CString(), nullptr);
    // Both the client's group-count message and the list's "values-changed" arrive as
    // "update-group-count", so both reach onUpdateGroupCount.
    interfaceClientTarget.listen(CParamMessages::UpdateGroupCount, CParamMessages::UpdateGroupCount);
    groupListTarget.bindByAttr(this, "active-groups-list", CParamMessages::UpdateGroupCount, nullptr);
    groupListTarget.listen(CParamEvents::ValuesChanged, CParamMessages::UpdateGroupCount);
    return 0;
}

long CParamGroupSelector::initChilds()
{
    if (long code = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(code);
    // The list is resolved before "group-selector-ready" goes out.
    groupListTarget.get();
    if (long code = sendEvent(CParamEvents::GroupSelectorReady, false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

CUIParam* CParamGroupSelector::activeGroupParam() const
{
    if (!isRegisteredMode || !isParamsActive)
        return nullptr;
    return getDeclaredParam(uiParamId);
}

int CParamGroupSelector::extractGroupIndexFromString(CString const& entry)
{
    // Example: "Left;Right;3" gives "3" after the last ";", which becomes group 2. Text that is
    // not a number reads as 0 and gives -1.
    int const at = entry.rfindChar(';');
    if (at < 0)
        return 0;
    return entry.substr(at + 1).getInt(0) - 1;
}

int CParamGroupSelector::computeGroupIndex()
{
    int index;
    if (CUIParam* param = activeGroupParam()) {
        // The parameter's first sub-value, rounded.
        index = roundHalfAway(param->getRealValue(0, -1)[0]);
    } else {
        index = groupIndex;
        // A stand-alone -1 is returned without checking the list.
        if (index < 0)
            return index;
    }

    CValueList* list = groupListTarget.get();
    if (!list)
        return index;
    CStructArray<CString, 32> const& entries = list->getValues(false);
    int first = -1;
    for (int i = 0; i < entries.getItemCount(); ++i) {
        int const group = extractGroupIndexFromString(entries[i]);
        if (group < 0)
            continue;
        if (group == index)
            return index;
        if (first < 0)
            first = group;
    }
    // Example: entries naming groups 2 and 4 with index 1 give 2. An empty list leaves the index
    // as it is. Entries that name no group give 0.
    if (entries.getItemCount() == 0)
        return index;
    return first >= 0 ? first : 0;
}

int CParamGroupSelector::getGroupIndex()
{
    return computeGroupIndex();
}

long CParamGroupSelector::setGroupIndex(int index)
{
    if (CUIParam* param = activeGroupParam()) {
        CSubDouble value;
        value[0] = double(index);
        // Nothing is announced here; the parameter's echo through handleUIParam does that.
        param->setRealValue(0, value, -1);
        return 0;
    }
    groupIndex = index;
    if (long code = broadcastGroupIndex())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CParamGroupSelector::broadcastGroupIndex()
{
    int const index = computeGroupIndex();
    // A repeated index sends nothing.
    if (index == lastBroadcastIndex)
        return 0;
    lastBroadcastIndex = index;
    CAttributeMap attributes;
    attributes[CString(CParamEventKeys::Index)] = index;
    if (long code = sendEvent(CParamEvents::GroupChange, attributes, false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CParamGroupSelector::attrGroupIndex(CAttribute& value)
{
    if (long code = setGroupIndex(value.getInt(0)))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CParamGroupSelector::onUpdateGroupCount()
{
    if (long code = broadcastGroupIndex())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CParamGroupSelector::handleUIParam(CUIParamChangeData const&)
{
    if (long code = broadcastGroupIndex())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

} // namespace ziq
