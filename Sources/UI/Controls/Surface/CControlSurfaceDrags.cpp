// Freehand strokes and the bandwidth and dynamics drags of the point-curve
// editor.
#include "UI/Controls/Surface/CControlSurfaceEvents.h"

namespace ziq {

long CControlSurfaceEvents::handleFreeHandMode(double, double, bool)
{
    return 0;
}

long CControlSurfaceEvents::startBandwidthMode()
{
    return 0;
}

long CControlSurfaceEvents::handleBandwidthMode(double, double, bool)
{
    return 0;
}

void CControlSurfaceEvents::stopBandwidthMode() {}

long CControlSurfaceEvents::startDynMode()
{
    return 0;
}

long CControlSurfaceEvents::handleDynMode(double, double, bool)
{
    return 0;
}

void CControlSurfaceEvents::stopDynMode() {}

} // namespace ziq
