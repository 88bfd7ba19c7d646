#pragma once
// The selection of a control surface: the selected points and segment, what
// the selection was before a segment pick or a sweep, and the moves of the
// view's active point, which lives in the layers' "ui-param-sel"
// parameters and is only ever requested through them. One per selection
// context, owned by the view.
#include "Core/Memory/CCheckedObject.h"
#include "UI/Controls/Surface/CControlSurfaceBase.h"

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

    // explicitOnly: the explicitly picked points, else all selected.
    int getSelectedPointCount(bool explicitOnly) const;
    // i must be below the count.
    CCSPointIndex* getSelectedPoint(int i, bool explicitOnly);
    CIndexArray* getSelectedPoints(bool explicitOnly) { return explicitOnly ? &explicitPoints : &selectedPoints; }
    // The view's active point, read live.
    CCSPointIndex* getActivePoint() const;

    // Applied by the next drawing.
    void setNextActivePoint(CCSPointIndex const& index);
    // Adds an existing point of a usable layer, once.
    void selectPoint(CCSPointIndex const& index, bool isExplicit);
    void clearSelectedPoint(CCSPointIndex const& index);
    // Empties the selection; with alsoActive no point is to be active.
    void clearSelectedPoints(bool alsoActive);
    // Back to the selection from before the segment was picked.
    void clearSelectedSegment();
    bool hasSelectedPointsAt(double x, double y);
    // A click: the point under the pointer, else the segment's ends.
    long selectPointAt(double x, double y, bool toggle, bool onlyEditing);
    // The point `step` places further left to right becomes the only one
    // selected and is requested as the active point.
    long selectNextActivePoint(int step);
    void selectPointAndMakeActive(CCSPointIndex const& index);
    // Writes the selection parameters so that the point becomes active.
    void requestActivePoint(CCSPointIndex const& index);
    // Makes the point active now (an index that does not exist: none).
    long updateActivePoint(CCSPointIndex const& index, bool clearNext);
    // What the parameters asked for, applied once per drawing.
    void actualizeNextActivePoint();
    // Drops indices that no longer exist.
    void validateSelectedPoints();
    // Whether a multi-point edit may change this element.
    bool canScalePoint(CUIParam* param, int element);
    void rememberStateBeforeSweep();
    void restoreStateBeforeSweep();
};

} // namespace ziq
