/*
 * Keeps the ext-param children of this object in the order they were added, so that the host side
 * can count them and fetch one by position; children of any other type are accepted without error
 * but not listed.
 */
#include "Other/Interface/CAudioExtParamList.h"

#include "Other/Interface/CAudioExtParam.h"

namespace ziq {

CAudioExtParamList::CAudioExtParamList() = default;

CAudioExtParamList::~CAudioExtParamList() = default;

CObject* CAudioExtParamList::create()
{
    return new CAudioExtParamList;
}

void CAudioExtParamList::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

long CAudioExtParamList::performAddChild(CObject* child)
{
    if (auto* extParam = dynamic_cast<CAudioExtParam*>(child))
        extParams.add(extParam);
    return 0;
}

void CAudioExtParamList::performRemoveChild(CObject* child)
{
    if (auto* extParam = dynamic_cast<CAudioExtParam*>(child))
        extParams.erase(extParams.find(extParam));
}

CAudioExtParam* CAudioExtParamList::getExtParam(int index) const
{
    if (index < 0 || index >= extParams.getItemCount())
        return nullptr;
    return extParams[index];
}

// The host side sees the same list, and an index outside it gives null here too.
CAudioHostParam* CAudioExtParamList::getHostParam(int index) const
{
    return getExtParam(index);
}

} // namespace ziq
