// Left-button gestures of the point-curve editor: press, move, release and
// the rubber band.
#include "UI/Controls/Surface/CControlSurfaceEvents.h"

namespace ziq {

long CControlSurfaceEvents::onMousePress(CAttributeMap& params)
{
    return CControlSurfaceBase::onMousePress(params);
}

long CControlSurfaceEvents::onMouseMove(CAttributeMap& params)
{
    return CControlSurfaceBase::onMouseMove(params);
}

long CControlSurfaceEvents::onMouseRelease(CAttributeMap& params)
{
    return CControlSurfaceBase::onMouseRelease(params);
}

void CControlSurfaceEvents::handlePointDrag(double, double, bool, bool, bool) {}

long CControlSurfaceEvents::handleSelectArea(double, double)
{
    return 0;
}

} // namespace ziq
