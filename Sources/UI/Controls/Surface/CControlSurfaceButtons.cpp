// Right button, wheel, extra buttons and the point popup's result of the
// point-curve editor.
#include "UI/Controls/Surface/CControlSurfaceEvents.h"

namespace ziq {

long CControlSurfaceEvents::onMousePressR(CAttributeMap& params)
{
    return CControlSurfaceBase::onMousePressR(params);
}

long CControlSurfaceEvents::onMouseReleaseR(CAttributeMap& params)
{
    return CControlSurfaceBase::onMouseReleaseR(params);
}

long CControlSurfaceEvents::onMouseWheel(CAttributeMap& params)
{
    return CControlSurfaceBase::onMouseWheel(params);
}

long CControlSurfaceEvents::onMouseXButtonRelease(CAttributeMap& params)
{
    return CControlSurfaceBase::onMouseXButtonRelease(params);
}

long CControlSurfaceEvents::onPopupResult(CAttributeMap& params)
{
    return CControlSurfaceBase::onPopupResult(params);
}

} // namespace ziq
