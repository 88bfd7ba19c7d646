#include "UI/Params/CValueList.h"

#include "Core/CApplication.h"

namespace ziq {

CValueList::~CValueList() = default;

CObject* CValueList::create()
{
    return new CValueList;
}

long CValueList::registerClass()
{
    return CApplication::registerClass({Tag, &create, &CObject::registerHandlers});
}

long CValueList::setValues(CStructArray<CString, 32> const& newValues)
{
    values = newValues;
    if (long code = sendEvent("values-changed", false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

} // namespace ziq
