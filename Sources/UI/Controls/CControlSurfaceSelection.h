#pragma once
// The selection of a control surface: the selected points and segment, and
// the moves of the view's active point. One per selection context, owned by
// the view. The model's point synchronisation relies on the part built here
// (the next active point, selecting one point, making a point active,
// clearing); the click, keyboard, context and sweep operations come with
// the hit testing that they need.
#include "Core/CCheckedObject.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace ziq {

class CControlSurfaceSelection : public CCheckedObject {
public:
    using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;
    using CIndexArray = CInitArray<CCSPointIndex, 32>;

    CIndexArray selectedPoints;      // each once, in selection order
    CIndexArray segmentPoints;       // from, to of the selected segment
    CIndexArray explicitPoints;      // picked by the user, not implied
    CIndexArray pointsBeforeSegment; // restored when the segment pick ends
    CIndexArray pointsBeforeSweep;
    int32_t selectedSegment = -1;
    CControlSurfaceBase* controlSurface = nullptr; // not owned

    long setControlSurface(CControlSurfaceBase* view)
    {
        controlSurface = view;
        return 0;
    }

    // Applied by the next drawing.
    void setNextActivePoint(CCSPointIndex const& index);
    // Adds an existing point of a usable layer, once.
    void selectPoint(CCSPointIndex const& index, bool isExplicit);
    // Empties the selection; with alsoActive no point is to be active.
    void clearSelectedPoints(bool alsoActive);
    // Makes the point active now (an index that does not exist: none).
    long updateActivePoint(CCSPointIndex const& index, bool clearNext);
    // Writes the selection parameters so that the point becomes active.
    void requestActivePoint(CCSPointIndex const&) {}
};

} // namespace ziq
