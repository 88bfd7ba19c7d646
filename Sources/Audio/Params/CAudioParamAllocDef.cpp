/*
 * Reads one slot binding from its object attributes. After the base init it requires a non-empty
 * parameter name and an index within 0..MaxIndex, then takes the three boolean options. Any
 * failure returns an error code and leaves the later fields unread.
 */
#include "Audio/Params/CAudioParamAllocDef.h"

namespace ziq {

CObject* CAudioParamAllocDef::create()
{
    return new CAudioParamAllocDef;
}

void CAudioParamAllocDef::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

long CAudioParamAllocDef::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    paramName = &getStringAttribute("param-name");
    if (paramName->isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
    // Both bounds are inclusive: 0 and 1023 pass, while -1 or 1024 fail with the name and the
    // index in the message.
    index = getIntAttribute("index");
    // Terminal modules keep a flag per index up to the highest one.
    if (index < 0 || index > MaxIndex)
        return createErrorCode(
            0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
            "@ziqstr_CAudioParamAllocDef_init_InvalidIndex Invalid parameter's '%1' index '%2' specified.", *paramName,
            CString::itos(index));
    useAllGroups = getBoolAttribute("use-all-groups");
    useAllElements = getBoolAttribute("use-all-elements");
    isSmoothUpdate = getBoolAttribute("is-smooth-update");
    return 0;
}

} // namespace ziq
