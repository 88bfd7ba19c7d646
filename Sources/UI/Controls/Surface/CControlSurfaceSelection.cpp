/*
 * Keeps two lists of point indices for a control surface view: every selected point, and the
 * subset the user picked explicitly. Each index appears at most once in each list. Saved copies of
 * the selection are kept for segment picks and sweeps. Every selection change goes through
 * selectPoint, which checks the index against the view and the layer's flags. Clicks and keyboard
 * steps clear or extend the lists and then request an active point by writing the layers'
 * selection parameters. A pending nextActivePoint is applied separately, through
 * actualizeNextActivePoint and updateActivePoint. Most calls do nothing while no view is attached.
 */
#include "UI/Controls/Surface/CControlSurfaceSelection.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Containers/CMap.h"

namespace ziq {

namespace {

// Linear scan using the index's ==; an empty list gives false. The callers use it to keep each
// index at most once in a list.
bool controlSurfaceSelectionHas(CControlSurfaceSelection::CIndexArray const& list,
                                CControlSurfaceSelection::CCSPointIndex const& index)
{
    for (int i = 0; i < list.getItemCount(); ++i) {
        if (list[i] == index)
            return true;
    }
    return false;
}

// The first entry equal to index goes; the later ones move up.
void controlSurfaceSelectionRemove(CControlSurfaceSelection::CIndexArray& list,
                                   CControlSurfaceSelection::CCSPointIndex const& index)
{
    // find gives a negative position when the index is absent, and then nothing is erased.
    int const at = list.find(index);
    if (at >= 0)
        list.erase(at);
}

// Builds a CSubDouble with only element 0 set, which is the form setRealValue is given for the
// selection parameters below.
CSubDouble controlSurfaceSelectionValue(double value)
{
    CSubDouble v;
    v[0] = value;
    return v;
}

} // namespace

int CControlSurfaceSelection::getSelectedPointCount(bool explicitOnly) const
{
    return explicitOnly ? explicitPoints.getItemCount() : selectedPoints.getItemCount();
}

// Indexes the same list that getSelectedPoints picks, with no range check of its own.
CControlSurfaceSelection::CCSPointIndex* CControlSurfaceSelection::getSelectedPoint(int i, bool explicitOnly)
{
    return &(*getSelectedPoints(explicitOnly))[i];
}

CControlSurfaceSelection::CCSPointIndex* CControlSurfaceSelection::getActivePoint() const
{
    // Points at the view's own field, so writing through the pointer moves the view's active
    // point. Gives null while no view is attached.
    return controlSurface ? &controlSurface->activePoint : nullptr;
}

// Only stores the index. It is first checked when actualizeNextActivePoint hands it to
// updateActivePoint.
void CControlSurfaceSelection::setNextActivePoint(CCSPointIndex const& index)
{
    if (controlSurface)
        controlSurface->nextActivePoint = index;
}

void CControlSurfaceSelection::selectPoint(CCSPointIndex const& index, bool isExplicit)
{
    // An index that fails checkPointIndex, or any call while no view is attached, leaves both
    // lists unchanged.
    if (!controlSurface || !controlSurface->checkPointIndex(index))
        return;
    // checkPointIndex has already confirmed the layer is within range, so this subscript is in
    // bounds.
    auto const& layer = controlSurface->layers[index.layer];
    if (layer.isInactive || layer.isFreeformDrawing || layer.isPointsHidden)
        return;
    if (!controlSurfaceSelectionHas(selectedPoints, index))
        selectedPoints.add(index);
    if (isExplicit) {
        if (!controlSurfaceSelectionHas(explicitPoints, index))
            explicitPoints.add(index);
        return;
    }
    // A non-explicit selection demotes the point. For example, selecting {0,2} explicitly and then
    // implicitly leaves it in selectedPoints only.
    controlSurfaceSelectionRemove(explicitPoints, index);
}

void CControlSurfaceSelection::clearSelectedPoint(CCSPointIndex const& index)
{
    // Removes the point from both lists; segmentPoints and the active point are left alone.
    controlSurfaceSelectionRemove(selectedPoints, index);
    controlSurfaceSelectionRemove(explicitPoints, index);
}

void CControlSurfaceSelection::clearSelectedPoints(bool alsoActive)
{
    // The lists are emptied before the view check, so they end empty even while no view is
    // attached. The segment state is not reset.
    selectedPoints.clear();
    explicitPoints.clear();
    if (!controlSurface)
        return;
    if (alsoActive)
        requestActivePoint(controlSurface->undefinedPoint);
    controlSurface->isHoverChanged = true;
    controlSurface->redrawAll();
}

void CControlSurfaceSelection::clearSelectedSegment()
{
    // Acts only while a segment is picked. explicitPoints is not restored here.
    if (selectedSegment == -1)
        return;
    selectedPoints = pointsBeforeSegment;
    selectedSegment = -1;
    segmentPoints.clear();
}

bool CControlSurfaceSelection::hasSelectedPointsAt(double x, double y)
{
    if (!controlSurface)
        return false;
    auto const& drawn = controlSurface->drawPoints;
    for (int i = 0; i < drawn.getItemCount(); ++i) {
        // Hit boxes are half-open: a box with x 10 and width 5 covers 10 ≤ x < 15. A hit counts
        // only if that drawn point is also selected.
        CRectangle const& r = drawn[i].hitBox;
        if (r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height && selectedPoints.find(drawn[i].index) >= 0)
            return true;
    }
    return false;
}

long CControlSurfaceSelection::selectPointAt(double x, double y, bool toggle, bool onlyEditing)
{
    CControlSurfaceBase* view = controlSurface;
    if (!view)
        return 0;
    // The hover flag and the redraw are set before anything is hit-tested, so they happen even
    // when the click hits nothing.
    view->isHoverChanged = true;
    view->redrawAll();
    if (view->drawPoints.getItemCount() == 0)
        return 0;
    int const i = view->getNearestDrawPoint(x, y, onlyEditing, false);
    if (i >= 0) {
        CCSPointIndex const q = view->drawPoints[i].index;
        // Toggling a selected point deselects it and gives up the active point if it held it. Any
        // other hit adds the point explicitly without clearing the rest, and requests it as
        // active.
        if (toggle && selectedPoints.find(q) >= 0) {
            if (q == view->activePoint)
                requestActivePoint(view->undefinedPoint);
            clearSelectedPoint(q);
        } else {
            requestActivePoint(q);
            selectPoint(q, true);
        }
    } else {
        // This is overwritten whenever no point is hit, with whatever getNearestSegment returns.
        // clearSelectedSegment acts only while it is not -1.
        selectedSegment = view->getNearestSegment(x, y, onlyEditing);
        if (selectedSegment >= 0) {
            // The drag along the segment keeps its present x.
            view->pointDrag.isLockX = true;
            view->pointDrag.lockPos.x = view->pointDrag.dragPos.x;
            CControlSurfaceStructs::CCSSegmentStruct const& s = view->drawSegments[selectedSegment];
            CCSPointIndex const from = s.from;
            CCSPointIndex const to = s.to;
            // The segment's ends are selected implicitly, so they leave explicitPoints if they
            // were there.
            selectPoint(from, false);
            selectPoint(to, false);
            segmentPoints.clear();
            segmentPoints.add(from);
            segmentPoints.add(to);
        }
    }
    // Runs on both the point branch and the segment branch.
    view->calcWeakUpdates();
    return 0;
}

long CControlSurfaceSelection::selectNextActivePoint(int step)
{
    CControlSurfaceBase* view = controlSurface;
    if (!view || view->layers.getItemCount() == 0)
        return 0;
    // With no active point, the target is point 0 of the current layer.
    CCSPointIndex target{view->currentLayer, 0};
    CCSPointIndex const active = view->activePoint;
    if (active.layer != -1 && active.point != -1) {
        // Left to right by drawn position; equal positions in draw order.
        CMap<int, CCSPointIndex> byPosition;
        auto const& drawn = view->drawPoints;
        for (int i = 0; i < drawn.getItemCount(); ++i) {
            // Keys come from the whole-pixel x times 1000, and a taken key is bumped by one. For
            // example, two points at x 5 get 5000 and 5001, and a point at x 6 gets 6000.
            int64_t key = int64_t(drawn[i].pixelPosition.x) * 1000;
            while (byPosition.findNode(int(key)))
                ++key;
            byPosition[int(key)] = drawn[i].index;
        }
        CIndexArray order;
        for (auto it = byPosition.begin(); it != byPosition.end(); ++it)
            order.add(it->value);
        // k stays -1 when the active point is not among the drawn points. Then step 1 gives index
        // 0, and step -1 gives -2, which wraps to the last point.
        int k = -1;
        for (int i = 0; i < order.getItemCount(); ++i) {
            if (order[i] == active)
                k = i;
        }
        int const count = order.getItemCount();
        if (count == 0) {
            target = active;
        } else {
            // Wrapping jumps to the far end instead of taking a modulo. With 4 points, k 3 and
            // step 2, n is 5 and becomes 0.
            int n = k + step;
            if (n < 0)
                n = count - 1;
            else if (n >= count)
                n = 0;
            target = order[n];
            // A drawing older than the layers: the same layer's first point
            // forwards, the current layer's last backwards.
            if (!view->checkPointIndex(target)) {
                int const current = view->currentLayer;
                // last is -1 when the current layer is out of range or has no points.
                int const last =
                    current >= 0 && current < view->layers.getItemCount() ? view->layers[current].pointCount - 1 : -1;
                target.point = step > 0 ? 0 : last;
            }
        }
    }
    // The selection becomes the target alone, selected implicitly, so explicitPoints ends empty.
    // If selectPoint rejects the target, nothing is selected, but the target is still requested as
    // active.
    selectedPoints.clear();
    explicitPoints.clear();
    view->isHoverChanged = true;
    view->redrawAll();
    selectPoint(target, false);
    requestActivePoint(target);
    return 0;
}

void CControlSurfaceSelection::selectPointAndMakeActive(CCSPointIndex const& index)
{
    selectedPoints.clear();
    explicitPoints.clear();
    // Same pattern as selectNextActivePoint. While no view is attached, the lists are cleared and
    // nothing is requested.
    if (!controlSurface)
        return;
    controlSurface->isHoverChanged = true;
    controlSurface->redrawAll();
    selectPoint(index, false);
    requestActivePoint(index);
}

void CControlSurfaceSelection::requestActivePoint(CCSPointIndex const& index)
{
    CControlSurfaceBase* view = controlSurface;
    if (!view)
        return;
    int const layerCount = view->layers.getItemCount();
    // A layer out of range has no selection parameter and gives null.
    auto selOf = [view, layerCount](int layer) {
        return layer >= 0 && layer < layerCount ? view->layers[layer].uiParamSel : nullptr;
    };
    CUIParam* before = selOf(view->activePoint.layer);
    CUIParam* after = selOf(index.layer);
    // Two layers on one audio parameter: the second write says it all.
    if (before && before->getBridge() && (!after || before->getBridge() != after->getBridge()))
        before->setRealValue(0, controlSurfaceSelectionValue(0.0), -1);
    if (after)
        after->setRealValue(0, controlSurfaceSelectionValue(double(index.point) + 1.0), -1);
}

long CControlSurfaceSelection::updateActivePoint(CCSPointIndex const& index, bool clearNext)
{
    CControlSurfaceBase* view = controlSurface;
    if (!view)
        return 0;
    // nextActivePoint is reset even in simple XY mode, where the call then returns with nothing
    // else changed.
    if (clearNext)
        view->nextActivePoint = CCSPointIndex();
    if (view->isSimpleXYParamMode)
        return 0;
    CCSPointIndex const before = view->activePoint;
    if (view->checkPointIndex(index)) {
        // activePoint is assigned before the attribute write. If the write fails, the point is
        // already active but not selected.
        view->activePoint = index;
        // The attribute gets the plain point number, unlike the plus-one value requestActivePoint
        // writes.
        if (long err = view->setAttributePlain<int>("curpos-band-sel", index.point, true))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
        selectPoint(view->activePoint, false);
    } else {
        if (long err = view->setAttributePlain<int>("curpos-band-sel", -1, true))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
        view->activePoint = CCSPointIndex();
    }
    // The view area is updated only when the active point actually changed.
    if (view->activePoint != before)
        view->requestViewAreaUpdate();
    return 0;
}

void CControlSurfaceSelection::actualizeNextActivePoint()
{
    CControlSurfaceBase* view = controlSurface;
    if (!view)
        return;
    CCSPointIndex const next = view->nextActivePoint;
    if (next.layer == -1 || next.point == -1)
        return;
    // Each step runs whatever the one before it did.
    logAndDrop(updateActivePoint(next, false));
    logAndDrop(view->updateExportedReadouts());
    logAndDrop(view->updateCurrentGraphPointAttr(false));
    view->nextActivePoint = CCSPointIndex();
}

void CControlSurfaceSelection::validateSelectedPoints()
{
    if (!controlSurface)
        return;
    for (CIndexArray* list : {&selectedPoints, &explicitPoints}) {
        // The walk runs back to front so that erase never shifts entries not yet visited.
        // segmentPoints and the saved lists are not checked.
        for (int i = list->getItemCount() - 1; i >= 0; --i) {
            if (!controlSurface->checkPointIndex((*list)[i]))
                list->erase(i);
        }
    }
}

bool CControlSurfaceSelection::canScalePoint(CUIParam* param, int element)
{
    // An empty selection allows any edit.
    if (selectedPoints.getItemCount() == 0)
        return true;
    if (!controlSurface || !param)
        return false;
    auto const& layers = controlSurface->layers;
    for (int i = 0; i < layers.getItemCount(); ++i) {
        // Only a layer's XY or Y parameter can match. For example, with {1,3} selected, layer 1's
        // uiParamY with element 3 gives true, and with element 2 gives false.
        if ((param == layers[i].uiParamXY || param == layers[i].uiParamY) &&
            selectedPoints.find(CCSPointIndex{i, element}) >= 0)
            return true;
    }
    return false;
}

void CControlSurfaceSelection::rememberStateBeforeSweep()
{
    // Only selectedPoints is saved; explicitPoints is not.
    if (controlSurface)
        controlSurface->activePointBeforeSweep = controlSurface->activePoint;
    pointsBeforeSweep = selectedPoints;
}

void CControlSurfaceSelection::restoreStateBeforeSweep()
{
    // The active point is requested through the parameters, not set directly, and explicitPoints
    // is kept as it is.
    selectedPoints = pointsBeforeSweep;
    pointsBeforeSweep.clear();
    if (controlSurface)
        requestActivePoint(controlSurface->activePointBeforeSweep);
}

} // namespace ziq
