#include "UI/Params/CUIParam.h"

#include "Core/CApplication.h"
#include "Core/CErrorCodeInfo.h"
#include "UI/Params/CUIParamUpdateHandler.h"

namespace ziq {

CUIParam::~CUIParam() = default;

CObject* CUIParam::create()
{
    return new CUIParam;
}

long CUIParam::registerClass()
{
    return CApplication::registerClass({Tag, &create, &CObject::registerHandlers});
}

CUIParamUpdateHandler* CUIParam::getOwner() const
{
    return dynamic_cast<CUIParamUpdateHandler*>(getParent());
}

long CUIParam::init()
{
    if (long code = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(code);
    CUIParamUpdateHandler* owner = getOwner();
    if (!owner)
        return 0;
    if (long code = owner->performRegisterParam(this))
        return ZIQ_PASS_OBJECT_ERROR(code);
    checkActiveState();
    return 0;
}

bool CUIParam::checkActiveState()
{
    bool const now = computeActive();
    if (now == active)
        return active;
    active = now;
    if (CUIParamUpdateHandler* owner = getOwner()) {
        long code = active ? owner->performActivateParam(this) : owner->performDeactivateParam(this);
        if (code) {
            CErrorCodeInfo::fromCode(code)->echoLines();
            CErrorCodeInfo::release(code);
        }
    }
    return active;
}

void CUIParam::startChange(bool, int, CArray<int, 32>*)
{
    ++changeDepth;
}

void CUIParam::finishChange()
{
    if (changeDepth > 0)
        --changeDepth;
}

int CUIParam::getElementCount(int)
{
    return 0;
}

void CUIParam::getStringValue(int, CString& out, int, int, int)
{
    out.clear();
}

void CUIParam::setStringValue(int, CString const&, int) {}

bool CUIParam::computeActive()
{
    return false;
}

long CUIParam::reportUpdate(int offset, int count)
{
    CUIParamUpdateHandler* owner = getOwner();
    if (!owner)
        return 0;
    if (long code = owner->performUpdateParamState(this, offset, count))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

} // namespace ziq
