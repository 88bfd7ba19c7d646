// Freehand strokes and the bandwidth and dynamics drags of the point-curve
// editor.
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Basics/clampr.h"
#include "UI/Controls/Surface/CControlSurfaceEvents.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"

namespace ziq {

namespace {

// A drawn point a freehand step may set: where it is drawn and along which
// axis its layer lays its points out.
struct CFreehandCandidate {
    // Copied from the point's layer. When set, the point is told apart from its neighbours by its
    // x position and the stroke writes its y; when clear, it is the other way round.
    CControlSurfaceStructs::CCSPointIndex index;
    CPoint position;
    bool isVertical = false;
};

} // namespace

// Begins a stroke at (x, y) with zero length, so the first step cannot reach the drag threshold.
// Hover state is cleared, and dragParams is emptied so that this stroke registers its own undo
// parameter. An error from that first step is logged, and the stroke still counts as started.
long CControlSurfaceEvents::startFreehandStroke(double x, double y, bool isCtrl)
{
    freehandAccumulated = 0.0;
    freehandLastPosition = CPoint{x, y};
    if (long err = clearHoveredPoints())
        return ZIQ_PASS_OBJECT_ERROR(err);
    hoveredSlider = CCSPointIndex{};
    isFreehandButtonDown = true;
    dragParams.clear();
    // Outside slider mode a stroke without length sets nothing yet.
    logAndDrop(handleFreeHandMode(x, y, isCtrl));
    return 0;
}

// Treats the move from the last position to (x, y) as one step. Each collected point that the step
// reaches takes the step's value where it crosses that point's line.
long CControlSurfaceEvents::handleFreeHandMode(double x, double y, bool isCtrl)
{
    CPoint const p0 = freehandLastPosition;
    CPoint const p1{x, y};
    freehandLastPosition = p1;
    // The stroke's total length. For example, a step from (0, 0) to (3, 4) adds 5.
    freehandAccumulated += std::hypot(p1.x - p0.x, p1.y - p0.y);
    // Slider mode sets points from the very first step. Other modes wait until the stroke is at
    // least freehandRightButtonDelta long.
    if (!isSliderMode && freehandAccumulated < freehandRightButtonDelta)
        return 0;

    // Taken first: the edits below may rebuild the drawn points.
    CStructArray<CFreehandCandidate, 32> candidates;
    // Points without a record and points of non-editable or inactive layers are never set.
    for (int i = 0; i < drawPoints.getItemCount(); ++i) {
        CCSDrawPoint const& d = drawPoints[i];
        if (!getPointStruct(d.index))
            continue;
        CCSLayerStruct const& l = layers[d.index.layer];
        if (!l.isEditable || l.isInactive)
            continue;
        CFreehandCandidate& c = candidates.add();
        c.index = d.index;
        c.position = d.visualPosition;
        c.isVertical = l.isVertical;
    }

    for (int i = 0; i < candidates.getItemCount(); ++i) {
        CFreehandCandidate const& cand = candidates[i];
        bool const vertical = cand.isVertical;
        // c is the point's coordinate across the layer's axis, and q0 and q are the step's two
        // ends on that same axis.
        double const c = vertical ? cand.position.x : cand.position.y;
        double const q0 = vertical ? p0.x : p0.y;
        double const q = vertical ? p1.x : p1.y;
        // Each point owns the band half-way to its neighbours.
        double gapBefore = FarDistance;
        double gapAfter = FarDistance;
        // Finds the distance to the nearest neighbour on each side. A side with no neighbour keeps
        // FarDistance.
        for (int j = 0; j < candidates.getItemCount(); ++j) {
            if (j == i)
                continue;
            double const other = vertical ? candidates[j].position.x : candidates[j].position.y;
            double const d = c - other;
            if (d > 0.0 && d < gapBefore)
                gapBefore = d;
            if (d < 0.0 && -d < gapAfter)
                gapAfter = -d;
        }
        // t = 1 when the step ends inside the point's band. For example, with c = 50 and
        // neighbours at 30 and 80, the band is 40 to 65. Otherwise, if the step passes over c, t
        // is the fraction of the step at which it crosses. With q0 = 10, q = 30 and c = 15, t =
        // 0.25. A step too short to divide by takes 1. If neither case applies, t stays -1 and the
        // point is skipped.
        double t = -1.0;
        if (c - gapBefore / 2.0 < q && q < c + gapAfter / 2.0)
            t = 1.0;
        else if (std::min(q0, q) < c && c < std::max(q0, q))
            t = std::fabs(q - q0) <= Epsilon ? 1.0 : std::fabs((c - q0) / (q - q0));
        if (!(t > 0.0))
            continue;

        // Where the step crosses the point's line, on the value axis.
        double value = vertical ? 1.0 - ((p0.y - surfaceArea.y) - t * (p0.y - p1.y)) / surfaceArea.height
                                : ((p0.x - surfaceArea.x) - t * (p0.x - p1.x)) / surfaceArea.width;
        value = clampr(value, 0.0, 1.0);
        CCSPointIndex const index = cand.index;
        CCSPointStruct* record = getPointStruct(index);
        if (!record)
            continue;
        (vertical ? record->y : record->x) = value;
        if (index.isDefined())
            togglePointFilterType(index, true, true);
        CCSLayerStruct& l = layers[index.layer];
        // The switch may have grown the records: look the point up again.
        record = getPointStruct(index);
        // With Ctrl held, the written coordinate is replaced by uiParamY's default automation
        // value for that point, clamped to 0..1.
        if (isCtrl && l.uiParamY && record)
            (vertical ? record->y : record->x) = clampr(l.uiParamY->getDefAutomationValue(index.point, 0), 0.0, 1.0);
        updateLayerPoint(index);
        // Only the first point set in a stroke registers a parameter with groupUndo. It uses
        // uiParamXY if the layer has one, otherwise Y or X by axis.
        if (dragParams.getItemCount() == 0) {
            CUIParam* param = l.uiParamXY ? l.uiParamXY : vertical ? l.uiParamY : l.uiParamX;
            if (param) {
                groupUndo.registerParamChange(param);
                dragParams.add(param);
            }
        }
    }
    return 0;
}

// Does nothing while the mode is already on. Otherwise it starts the drag and stores, for each
// selected point that has a record, its current dynamics or bandwidth as the base that
// handleValueDrag adds to.
long CControlSurfaceEvents::startValueDrag(bool isDynamics)
{
    bool& isOn = isDynamics ? isDynamicsMode : isBandwidthMode;
    if (isOn)
        return 0;
    isOn = true;
    CDragInfo& drag = isDynamics ? dynamicsDrag : bandwidthDrag;
    if (long err = drag.start(this, nullptr, false, true, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Kept by point, so that a selected point without a record shifts no
    // other point's value.
    CArray<double, 32>& values = isDynamics ? dynamicsStartValues : bandwidthStartValues;
    CInitArray<CCSPointIndex, 32>& points = isDynamics ? dynamicsStartPoints : bandwidthStartPoints;
    values.clear();
    points.clear();
    // With no selection, no base values are stored.
    int const count = selection ? selection->getSelectedPointCount(false) : 0;
    for (int i = 0; i < count; ++i) {
        CCSPointIndex const index = *selection->getSelectedPoint(i, false);
        if (CCSPointStruct const* record = getPointStruct(index)) {
            points.add(index);
            values.add(isDynamics ? record->dynamics : record->bandwidth);
        }
    }
    return 0;
}

long CControlSurfaceEvents::handleValueDrag(bool isDynamics, bool isFine)
{
    if (!(isDynamics ? isDynamicsMode : isBandwidthMode)) {
        if (long err = startValueDrag(isDynamics))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    CDragInfo& drag = isDynamics ? dynamicsDrag : bandwidthDrag;
    drag.update(isFine);
    drag.wrapAroundCursor();
    double const d = drag.dragPos.x / surfaceArea.width;
    CArray<double, 32> const& values = isDynamics ? dynamicsStartValues : bandwidthStartValues;
    CInitArray<CCSPointIndex, 32> const& points = isDynamics ? dynamicsStartPoints : bandwidthStartPoints;
    int const count = selection ? selection->getSelectedPointCount(false) : 0;
    for (int i = 0; i < count; ++i) {
        CCSPointIndex const index = *selection->getSelectedPoint(i, false);
        CCSPointStruct* record = getPointStruct(index);
        // Points selected after the drag began have no base value and are left unchanged.
        int const k = points.find(index);
        if (!record || k < 0)
            continue;
        double value = values[k] + d;
        // Pinned, further pushing gathers nothing and the way back acts at once.
        if (value < -DragValueOvershoot || value > 1.0 + DragValueOvershoot)
            drag.setMinMaxAuto();
        (isDynamics ? record->dynamics : record->bandwidth) = clampr(value, 0.0, 1.0);
        updateLayerPoint(index);
    }
    return 0;
}

// Does nothing if the mode is off. Otherwise it clears the mode, stops its drag and asks pointDrag
// to put the cursor back at its origin.
void CControlSurfaceEvents::stopValueDrag(bool isDynamics)
{
    bool& isOn = isDynamics ? isDynamicsMode : isBandwidthMode;
    if (!isOn)
        return;
    isOn = false;
    (isDynamics ? dynamicsDrag : bandwidthDrag).stop();
    pointDrag.moveCursorToOrigin();
}

// The bandwidth entry points forward to the shared value drag; handleBandwidthMode ignores the
// position and passes only isFine on.
long CControlSurfaceEvents::startBandwidthMode()
{
    return startValueDrag(false);
}

long CControlSurfaceEvents::handleBandwidthMode(double, double, bool isFine)
{
    return handleValueDrag(false, isFine);
}

void CControlSurfaceEvents::stopBandwidthMode()
{
    stopValueDrag(false);
}

// The dynamics entry points work the same way as the bandwidth ones, with isDynamics set.
long CControlSurfaceEvents::startDynMode()
{
    return startValueDrag(true);
}

long CControlSurfaceEvents::handleDynMode(double, double, bool isFine)
{
    return handleValueDrag(true, isFine);
}

void CControlSurfaceEvents::stopDynMode()
{
    stopValueDrag(true);
}

} // namespace ziq
