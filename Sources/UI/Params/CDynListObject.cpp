/*
 * Announces a list change: the item cache is cleared first, then "dynamic-list-updated" is sent
 * and any listener error is passed up.
 */
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CParamEvents.h"

namespace ziq {

CDynListObject::~CDynListObject() = default;

long CDynListObject::notifyDynListChange()
{
    clearItemCache();
    if (long code = sendEvent(CParamEvents::DynamicListUpdated, false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

} // namespace ziq
