#include "UI/Params/CDynListObject.h"

namespace ziq {

CDynListObject::~CDynListObject() = default;

long CDynListObject::notifyDynListChange()
{
    clearItemCache();
    if (long code = sendEvent("dynamic-list-updated", false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

} // namespace ziq
