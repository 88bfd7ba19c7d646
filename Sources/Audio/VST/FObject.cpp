/*
 * addRef and release each return the count after their own change, worked out from the previous
 * value the atomic hands back. The release that brings the count to 0 deletes the object.
 */
#include "Audio/VST/FObject.h"

#include <cstring>

namespace ziq::vst {

tresult FObject::queryInterface(TUID const queryId, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (FUnknown::iid.matches(queryId))
        return answerInterface<FUnknown>(this, obj);
    *obj = nullptr;
    return kNoInterface;
}

uint32 FObject::addRef()
{
    return refCount.fetch_add(1) + 1;
}

uint32 FObject::release()
{
    uint32 const left = refCount.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

bool FObject::isTypeOf(char const* name, bool /*askBaseClass*/) const
{
    return name && std::strcmp(name, "FObject") == 0;
}

void FObject::changed(int32 /*message*/) {}

} // namespace ziq::vst
