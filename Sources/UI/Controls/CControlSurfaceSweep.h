#pragma once
// The sweep of a control surface: while the user sweeps, a temporary
// audition point is inserted into every channel group of the current layer
// and moves alike in all of them. The model's change transmission copies
// the current group's point into the others; starting and stopping the
// sweep come with the point insertion they need.
#include "Core/CMap.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace ziq {

class CControlSurfaceSweep {
public:
    using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

    CCSPointIndex tempPoint;             // the temporary point of the current group
    CMap<int, CCSPointIndex> tempPoints; // audio group -> its temporary point
};

} // namespace ziq
