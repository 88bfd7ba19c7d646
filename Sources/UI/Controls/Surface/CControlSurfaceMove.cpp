// Pointer moves of the point-curve editor: hovering, and the drags the
// left press armed, with their axis locks and the rules of a point drag step.
#include <algorithm>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Basics/clampr.h"
#include "Core/Objects/CAttributeReader.h"
#include "UI/Controls/Surface/CControlSurfaceEvents.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

namespace {

// The character code of the left button in a move's "button".
constexpr int ControlSurfaceLeftButton = 'L';
// Points of a simple x/y curve stay this far inside its end points.
constexpr double ControlSurfaceEndMargin = 0.001;

} // namespace

// The base handler runs first, and its error ends the move. Panning consumes the whole move.
// Otherwise the axis locks are set, then a bandwidth or dynamics step may run. Failing that,
// exactly one of freehand drawing, the selection area, the point drag or hovering runs. Read-outs
// are refreshed last.
long CControlSurfaceEvents::onMouseMove(CAttributeMap& params)
{
    if (long err = CControlSurfaceBase::onMouseMove(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    using K = CViewEventKeys;
    auto const [x, y, isAlt, isCtrl, isShift] = readPointerEvent(params);
    int const button = CAttributeReader::integer(params, K::Button);
    bool const isButtonL = CAttributeReader::flag(params, K::IsButtonL);
    bool const isButtonR = CAttributeReader::flag(params, K::IsButtonR);
    // The move's "button" is a character code; 'L' marks the left button.
    bool const isLeft = button == ControlSurfaceLeftButton;
    // Linking only happens in slider mode with Ctrl held. Fine steps come from Shift, or in slider
    // mode from a left move while the right button is held.
    bool const isLinked = isSliderMode && isCtrl;
    bool const isFine = isShift || (isSliderMode && isLeft && isButtonR);
    bool const sweeping = isSweeping();

    if (isPanning) {
        pointDrag.update(isFine);
        pointDrag.wrapAroundCursor();
        // The pan delta is passed as a fraction of the surface size, and the move returns before
        // any hover, drag or read-out work.
        if (long err = zoomPan(pointDrag.delta.x / surfaceArea.width, pointDrag.delta.y / surfaceArea.height))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    if (!isSliderMode && !sweeping) {
        // Outside slider mode and sweeps, the locks are recomputed on every move from the keys:
        // Ctrl alone locks x, Ctrl+Alt locks y, both at the current drag offset. Releasing Ctrl
        // therefore frees the axis on the next move.
        pointDrag.isLockX = isCtrl && !isAlt;
        pointDrag.isLockY = isCtrl && isAlt;
        pointDrag.lockPos = pointDrag.dragPos;
    }
    if (pointDrag.isStarted) {
        if (dragSegment >= 0) {
            // Dragging a segment inverts the key: x stays locked unless Ctrl is held, and the lock
            // is at offset 0.
            pointDrag.isLockX = !isCtrl;
            pointDrag.lockPos.x = 0.0;
        } else if (isSimpleXYParamMode && isDrawSegments && selection && selection->getSelectedPointCount(false) >= 2) {
            int const layer = selection->getSelectedPoint(0, false)->layer;
            int drawn = 0;
            for (int i = 0; i < drawPoints.getItemCount(); ++i)
                drawn += drawPoints[i].index.layer == layer;
            if (drawn > 2) {
                pointDrag.isLockY = !isCtrl;
                pointDrag.lockPos.y = 0.0;
            }
        }
    }

    bool isModeStep = false;
    if (!isSimpleXYParamMode || sweeping) {
        // Bandwidth keys are both buttons on a left move, or the left button alone with Alt and
        // without Ctrl. Dynamics keys are both buttons with Ctrl. A running mode stops as soon as
        // its keys are no longer held.
        bool const isBandwidthKeys =
            (isButtonL && isButtonR && isLeft) || (isButtonL && !isButtonR && isLeft && isAlt && !isCtrl);
        bool const isDynamicsKeys = isButtonL && isButtonR && isCtrl;
        if (isBandwidthMode && !isBandwidthKeys)
            stopBandwidthMode();
        if (isDynamicsMode && !isDynamicsKeys)
            stopDynMode();
        if (!isSliderMode && hoveredPoints.getItemCount() > 0 && (isDynamicsKeys || isBandwidthKeys)) {
            isModeStep = true;
            // When both key sets match, as with both buttons, Ctrl and a left move, dynamics wins.
            long const err = isDynamicsKeys ? handleDynMode(x, y, isFine) : handleBandwidthMode(x, y, isFine);
            if (err)
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    bool isFreehandStep = false;
    // A mode step, or a mode still on, suppresses drawing, selecting, dragging and hovering for
    // this move.
    if (!isModeStep && !isBandwidthMode && !isDynamicsMode) {
        if (isFreehandButtonDown) {
            isFreehandStep = true;
            if (long err = handleFreeHandMode(x, y, isCtrl))
                return ZIQ_PASS_OBJECT_ERROR(err);
        } else if (isSelectionAreaShown) {
            if (long err = handleSelectArea(x, y))
                return ZIQ_PASS_OBJECT_ERROR(err);
        } else if (isMousePressed) {
            handlePointDrag(x, y, isLinked, isFine, isCtrl);
        } else {
            hoverAt(x, y);
        }
    }
    // Weak updates are recalculated only while something is being edited; plain hovering skips
    // them.
    if (isFreehandStep || isMousePressed)
        calcWeakUpdates();
    if (long err = updateExportedReadouts())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// The step moves by the drag's offset; the pointer position only matters to
// the hover and the read-outs.
void CControlSurfaceEvents::handlePointDrag(double, double, bool isLinked, bool isFine, bool)
{
    double const w = surfaceArea.width, h = surfaceArea.height;
    // Nothing moves without a surface at least one pixel in each direction, or without a
    // selection.
    if (w < 1.0 || h < 1.0 || !selection)
        return;
    pointDrag.update(isFine);
    // Moves of less than one pixel are ignored, and wrapping is skipped along with them.
    if (pointDrag.getCursorDistance() < 1.0)
        return;
    pointDrag.wrapAroundCursor();

    // The first real step of a drag on a point or segment first turns on the filter type of each
    // selected point, flagging only the last call. It then takes the layer of the dragged point,
    // or of the dragged segment's start. Each bound position, bandwidth and dynamics parameter of
    // that layer is recorded in dragParams and registered with groupUndo before any value changes.
    if (!isDragStarted && (dragPoint.isDefined() || dragSegment >= 0)) {
        isDragStarted = true;
        int const count = selection->getSelectedPointCount(false);
        for (int i = 0; i < count; ++i) {
            CCSPointIndex const p = *selection->getSelectedPoint(i, false);
            if (p.isDefined())
                togglePointFilterType(p, true, i == count - 1);
        }
        int layer = dragPoint.layer;
        if (dragSegment >= 0 && dragSegment < drawSegments.getItemCount())
            layer = drawSegments[dragSegment].from.layer;
        if (layer < 0 || layer >= layers.getItemCount())
            return;
        CCSLayerStruct const& l = layers[layer];
        dragParams.clear();
        for (CUIParam* param : {l.uiParamXY, l.uiParamX, l.uiParamY, l.uiParamBW, l.uiParamDyn}) {
            if (!param)
                continue;
            dragParams.add(param);
            groupUndo.registerParamChange(param);
        }
    }

    bool const sweeping = isSweeping();
    int const tempLayer = sweep.get() ? sweep.get()->tempPointLayer : -1;
    bool isSendNow = false;
    // Each selected point starts from its recorded start position plus the drag offset as a
    // fraction of the surface. y subtracts because screen offsets grow downwards. Without a
    // recorded start, the point keeps its coordinate but is still clamped.
    for (int i = 0; i < selection->getSelectedPointCount(false); ++i) {
        CCSPointIndex const index = *selection->getSelectedPoint(i, false);
        CCSPointStruct* p = getPointStruct(index);
        if (!p)
            continue;
        CCSLayerStruct& l = layers[index.layer];
        bool const hasStart = i < dragStartPositions.getItemCount();
        bool const isEnd = index.point == 0 || index.point == l.pointCount - 1;
        // The sweep's layer names a layer even while no sweep runs: only a
        // running sweep frees its ends.
        bool const isSweepLayer = sweeping && index.layer == tempLayer;
        // In simple x/y mode the first and last points keep their x, except on the temporary sweep
        // layer while a sweep runs.
        bool const isFixedX = p->isFixedX || (isSimpleXYParamMode && !isSweepLayer && isEnd);
        if (!isFixedX) {
            double v = hasStart ? dragStartPositions[i].x + pointDrag.dragPos.x / w : p->x;
            // Inner points stay ControlSurfaceEndMargin inside the end points: with ends at 0.2
            // and 0.8, x is held within 0.201..0.799.
            if (isSimpleXYParamMode && !sweeping && l.pointCount > 0)
                v = std::min(l.getPoint(l.pointCount - 1)->x - ControlSurfaceEndMargin,
                             std::max(l.getPoint(0)->x + ControlSurfaceEndMargin, v));
            // Minimum distances apply on the layer's sorting axis only: x for horizontal layers, y
            // for vertical ones.
            if (!l.isVertical)
                v = keepMinDistance(index, v, false);
            // The coordinate is first held in 0..1 and then within the visual positions that
            // automation 0 and 1 map to.
            p->x = clampToAutomation(clampr(v, 0.0, 1.0), false, index.layer);
            updateLayerPoint(index);
        }
        if (!p->isFixedY) {
            double v = hasStart ? dragStartPositions[i].y - pointDrag.dragPos.y / h : p->y;
            if (l.isVertical)
                v = keepMinDistance(index, v, true);
            p->y = clampToAutomation(clampr(v, 0.0, 1.0), true, index.layer);
            updateLayerPoint(index);
        }
        if (isLinked) {
            // The partner is the layer named by linkedLayer, at the same point number. Its change
            // record is made on first use and accumulates the opposite of each move's delta, plus
            // which axes moved.
            int const partner = getLayerByName(l.linkedLayer);
            if (partner >= 0) {
                CCSLinkedChangeStruct* change = findLinkedChange(CCSPointIndex{partner, index.point});
                change->isChangedX = change->isChangedX || !isFixedX;
                change->isChangedY = change->isChangedY || !p->isFixedY;
                change->dx -= pointDrag.delta.x / w;
                change->dy -= pointDrag.delta.y / h;
            }
        }
        // Changes go out at once only in simple x/y mode when a touched layer drags segments;
        // otherwise they wait in the send queues.
        isSendNow = isSendNow || (isSimpleXYParamMode && l.isDragSegments);
    }
    // Every layer waiting in either send queue gets its display order rebuilt after the moves.
    for (auto it = pointsToSend.begin(); it != pointsToSend.end(); ++it)
        reorderLayerPoints(it->key);
    for (auto it = layersToSend.begin(); it != layersToSend.end(); ++it)
        reorderLayerPoints(it->key);
    scrollToPointStart();
    if (isSendNow)
        logAndDrop(sendLayerUpdates());
}

double CControlSurfaceEvents::keepMinDistance(CCSPointIndex const& index, double v, bool isY)
{
    CCSLayerStruct& l = layers[index.layer];
    // A distance of zero or below imposes no limit.
    double const d = l.minDistance;
    if (d <= 0.0)
        return v;
    // Neighbours in the layer's display order.
    int const at = l.pointOrder.find(index.point);
    if (at < 0)
        return v;
    auto coordinate = [&](int k) {
        CCSPointStruct const* q = l.getPoint(l.pointOrder[k]);
        return isY ? q->y : q->x;
    };
    // With d = 0.05 and neighbours at 0.3 and 0.5, v is held within 0.35..0.45. When the
    // neighbours are closer than 2d, the upper limit, applied last, wins.
    if (at > 0)
        v = std::max(v, coordinate(at - 1) + d);
    if (at + 1 < l.pointOrder.getItemCount())
        v = std::min(v, coordinate(at + 1) - d);
    return v;
}

double CControlSurfaceEvents::clampToAutomation(double v, bool isY, int layer)
{
    // lo and hi are the visual positions of automation 0 and 1, or 0 and 1 themselves when the
    // layer has no usable axis.
    double const lo = convertAutomationToNormVisualPos(0.0, isY, layer);
    double const hi = convertAutomationToNormVisualPos(1.0, isY, layer);
    // The lower bound is tested first, so if hi lies below lo, values under lo still become lo.
    return v < lo ? lo : std::min(v, hi);
}

CControlSurfaceStructs::CCSLinkedChangeStruct* CControlSurfaceEvents::findLinkedChange(CCSPointIndex const& index)
{
    // Linear search by point index; a missing entry is appended, reset to a default record, and
    // keyed to the index.
    for (int i = 0; i < linkedChanges.getItemCount(); ++i) {
        if (linkedChanges[i].index == index)
            return &linkedChanges[i];
    }
    CCSLinkedChangeStruct& made = linkedChanges.add();
    made = CCSLinkedChangeStruct{};
    made.index = index;
    return &made;
}

} // namespace ziq
