/*
 * Keeps a link state's parameter name from its definition and turns the parameter's value into a
 * whole-number state. update first stores the change in the parameter copy, then rounds the
 * group's element 0 and reports whether the result differs from the state before.
 */
#include "Audio/Graph/CAudioProcessLinkState.h"

#include "Audio/Params/CAudioParamChangeData.h"
#include "Core/Text/CRange.h"

namespace ziq {

double readParamCopyValue(CAudioParamStorage const& copy, int group, int element, double noValue)
{
    if (!copy.isInfoSet)
        return noValue;
    // A single-group or single-element parameter is read at index 0 whatever group or element is
    // asked for.
    int const g = copy.info.isSingleGroup ? 0 : group;
    int const e = copy.info.isSingleElement ? 0 : element;
    return copy.getElementValue(g, e, noValue);
}

CObject* CAudioProcessLinkStateDef::create()
{
    return new CAudioProcessLinkStateDef;
}

void CAudioProcessLinkStateDef::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

long CAudioProcessLinkStateDef::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    paramName = &getStringAttribute("param");
    if (paramName->isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioProcessLinkStateDef_init Invalid parameter name specified.");
    return 0;
}

bool CAudioProcessLinkState::update(CAudioParamChangeData const& change)
{
    param.setElements(change);
    // Until the copy has a layout this reads NoState, so the state stays NoState. Otherwise the
    // value is rounded half away from zero, so 1.5 gives state 2 and -1.5 gives -2.
    int32_t const s = CRange::roundHalfAway(readParamCopyValue(param, groupIndex, 0, NoState));
    if (s == state)
        return false;
    state = s;
    return true;
}

} // namespace ziq
