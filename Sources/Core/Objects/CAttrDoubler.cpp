#include "Core/Objects/CAttrDoubler.h"

namespace ziq {

CObject* CAttrDoubler::create()
{
    return new CAttrDoubler;
}

void CAttrDoubler::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regAttribute("value", &_attrValue);
}

long CAttrDoubler::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    CStructArray<CString, 32> paths;
    getStringAttribute("target").split(paths, ' ', true);
    if (paths.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAttrDoubler_init_NoTargets No target objects specified.");
    for (int i = 0; i < paths.getItemCount(); ++i) {
        CTarget<CObject*>& target = targets.add();
        target.bind(this, paths[i], CString::EmptyString, nullptr, CString::EmptyString);
        if (!target.get())
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.", paths[i]);
    }
    targetAttr = getStringAttribute("attr");
    return 0;
}

long CAttrDoubler::attrValue(CAttribute&)
{
    if (targets.isEmpty())
        return 0;
    // A copy: a target's handler may set this object's "value" again.
    CString const text = getStringAttribute("value");
    for (int i = 0; i < targets.getItemCount(); ++i) {
        // Gone since init: nothing to copy to.
        CObject* target = targets[i].get();
        if (!target)
            continue;
        // The value was resolved when it was set here; copying it must not
        // resolve braces in it a second time.
        if (long err = target->setAttributeLiteral(targetAttr, text, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

} // namespace ziq
