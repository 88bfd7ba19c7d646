/*
 * Keeps a control surface's point selection in step with its view. Points enter selectedPoints at
 * most once each, and a separate list records those the user picked explicitly. Making a point
 * active writes "curpos-band-sel" on the view and then selects the point implicitly. Every method
 * does nothing without a bound view.
 */
#include "UI/Controls/CControlSurfaceSelection.h"

#include "Core/CErrorCodeInfo.h"

namespace ziq {

namespace {

// Linear membership test by equality; selectPoint and nothing else uses it, to keep each index at
// most once in selectedPoints and explicitPoints.
bool controlSurfaceSelectionHas(CControlSurfaceSelection::CIndexArray const& list,
                                CControlSurfaceSelection::CCSPointIndex const& index)
{
    for (int i = 0; i < list.getItemCount(); ++i) {
        if (list[i] == index)
            return true;
    }
    return false;
}

} // namespace

void CControlSurfaceSelection::setNextActivePoint(CCSPointIndex const& index)
{
    if (controlSurface)
        controlSurface->nextActivePoint = index;
}

void CControlSurfaceSelection::selectPoint(CCSPointIndex const& index, bool isExplicit)
{
    if (!controlSurface || !controlSurface->checkPointIndex(index))
        return;
    auto const& layer = controlSurface->layers[index.layer];
    // Points of an inactive, freeform-drawing or points-hidden layer are never selected, so
    // updateActivePoint can make such a point active without selecting it.
    if (layer.isInactive || layer.isFreeformDrawing || layer.isPointsHidden)
        return;
    if (!controlSurfaceSelectionHas(selectedPoints, index))
        selectedPoints.add(index);
    if (isExplicit) {
        if (!controlSurfaceSelectionHas(explicitPoints, index))
            explicitPoints.add(index);
        return;
    }
    // An implicit selection of a point that was explicit demotes it: the point stays in
    // selectedPoints but leaves explicitPoints.
    for (int i = 0; i < explicitPoints.getItemCount(); ++i) {
        if (explicitPoints[i] == index) {
            explicitPoints.erase(i);
            break;
        }
    }
}

void CControlSurfaceSelection::clearSelectedPoints(bool alsoActive)
{
    selectedPoints.clear();
    explicitPoints.clear();
    if (!controlSurface)
        return;
    if (alsoActive)
        requestActivePoint(controlSurface->undefinedPoint);
    controlSurface->isHoverChanged = true;
    controlSurface->redrawAll();
}

long CControlSurfaceSelection::updateActivePoint(CCSPointIndex const& index, bool clearNext)
{
    CControlSurfaceBase* view = controlSurface;
    if (!view)
        return 0;
    if (clearNext)
        view->nextActivePoint = CCSPointIndex();
    // In simple XY parameter mode the active point is left alone, although the pending next active
    // point may already have been cleared above.
    if (view->isSimpleXYParamMode)
        return 0;
    CCSPointIndex const before = view->activePoint;
    // An index that fails the check clears the active point and writes -1 as the band selection
    // instead.
    if (view->checkPointIndex(index)) {
        view->activePoint = index;
        if (long err = view->setAttributePlain<int>("curpos-band-sel", index.point, true))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
        selectPoint(view->activePoint, false);
    } else {
        if (long err = view->setAttributePlain<int>("curpos-band-sel", -1, true))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
        view->activePoint = CCSPointIndex();
    }
    // Comparing with the value saved on entry skips the view area update when nothing moved, for
    // example when the same point is made active again.
    if (view->activePoint != before)
        view->requestViewAreaUpdate();
    return 0;
}

} // namespace ziq
