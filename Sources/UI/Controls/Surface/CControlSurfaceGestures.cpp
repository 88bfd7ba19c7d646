// Left-button gestures of the point-curve editor: the press that picks the
// gesture and arms the drag. The moves that carry it on are in
// CControlSurfaceMove.cpp, the release and the rubber band in
// CControlSurfaceRelease.cpp.
#include <algorithm>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Basics/clampr.h"
#include "Core/Objects/CAttributeReader.h"
#include "UI/Controls/Surface/CControlSurfaceEvents.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"
#include "UI/Views/CViewEvents.h"
#include "Core/Threads/CTimerEvents.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

// Missing keys read as whatever CAttributeReader gives for absent numbers and flags.
CControlSurfaceEvents::CPointerEvent CControlSurfaceEvents::readPointerEvent(CAttributeMap const& params)
{
    using K = CViewEventKeys;
    return CPointerEvent{CAttributeReader::number(params, K::X), CAttributeReader::number(params, K::Y),
                         CAttributeReader::flag(params, K::IsAlt), CAttributeReader::flag(params, K::IsCtrl),
                         CAttributeReader::flag(params, K::IsShift)};
}

// A sweep counts as active only while it holds temporary points.
bool CControlSurfaceEvents::isSweeping() const
{
    CControlSurfaceSweep const* s = sweep.get();
    return s && s->tempPoints.getItemCount() > 0;
}

// Handles a press in this order: Alt double-click zoom-out, the freehand stroke, double-click
// actions, then point selection. After that it chooses among drag, sweep and rubber band, arms
// pointDrag and subscribes to the update timer's ticks. The move and release handlers read the
// state set here.
long CControlSurfaceEvents::onMousePress(CAttributeMap& params)
{
    if (long err = CControlSurfaceBase::onMousePress(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    auto const [x, y, isAlt, isCtrl, isShift] = readPointerEvent(params);
    pressPosition = CPoint{x, y};
    isDoubleClickPress = CAttributeReader::flag(params, CViewEventKeys::IsDoubleClick);

    // Alt double-click with zooming enabled zooms out and cancels any zoom rectangle. Nothing is
    // selected.
    if (isAlt && isDoubleClickPress && isZoomingEnabled) {
        isZoomAreaSelecting = false;
        if (long err = zoomOut())
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    bool const hasLayer = currentLayer >= 0 && currentLayer < layers.getItemCount();
    // A freeform layer in simple XY mode takes a plain press as a freehand stroke. It skips
    // selection and drag setup and subscribes to the update timer's ticks only.
    if (isSimpleXYParamMode && hasLayer && layers[currentLayer].isFreeformDrawing && !isCtrl && !isShift) {
        if (long err = startFreehandStroke(x, y, isCtrl))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (CObject* timer = updateTimer.get())
            listenObject(timer->getFullName(), CTimerEvents::Tick, CWindowEvents::UpdateTimer);
        return 0;
    }
    if (isDoubleClickPress) {
        bool isDone = false;
        if (long err = pressDoubleClick(x, y, isCtrl, isDone))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // When isDone is left false, a double-click falls through to the normal select-and-drag
        // path.
        if (isDone)
            return 0;
    }
    if (!selection)
        return 0;

    // Which points the gesture moves.
    selection->rememberStateBeforeSweep();
    hadSelectionAtPress = selection->getSelectedPointCount(false) > 0;
    isSelectionAreaShown = false;
    // A press on a selected point without Shift, while at most one point is selected, starts from
    // an empty selection. A multi-point selection is kept, so the whole group drags.
    if (selection->hasSelectedPointsAt(x, y)) {
        if (!isShift && selection->getSelectedPointCount(false) <= 1)
            selection->clearSelectedPoints(true);
        if (long err = selection->selectPointAt(x, y, isShift, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else {
        int const before = selection->getSelectedPointCount(false);
        bool const isNearSegment = getNearestSegment(x, y, true) >= 0;
        if (!isShift) {
            // The prior selection is saved so a segment press can restore it later.
            selection->pointsBeforeSegment = selection->selectedPoints;
            if (!isNearSegment)
                selection->clearSelectedPoints(true);
        }
        // On a segment with exactly one point selected, that point is deselected so the segment,
        // not the point, is grabbed.
        if (isNearSegment && selection->getSelectedPointCount(false) == 1)
            selection->clearSelectedPoints(true);
        if (long err = selection->selectPointAt(x, y, isShift, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // A Shift press that adds no point starts a rubber band instead.
        if (isShift && selection->getSelectedPointCount(false) == before)
            isSelectionAreaShown = true;
    }

    holdEditableLayers();
    isMousePressed = true;
    isShiftOnPress = isShift;
    if (selection->getSelectedPointCount(false) == 0) {
        CControlSurfaceSweep* s = sweep.get();
        bool const hasSweepLayer = s && s->tempPointLayer >= 0 && s->tempPointLayer < layers.getItemCount();
        // With nothing selected, Ctrl starts a sweep only when sweeping is enabled and slider mode
        // is off. In simple XY mode the sweep also needs a valid temporary layer. Every other
        // empty press becomes a rubber band.
        if (isCtrl && isSweepingEnabled && !isSliderMode && s && (!isSimpleXYParamMode || hasSweepLayer)) {
            if (long err = s->startSweepingMode(x, y))
                return ZIQ_PASS_OBJECT_ERROR(err);
            isSelectionAreaShown = false;
        } else {
            isSelectionAreaShown = true;
        }
    }
    selectionArea = CRectangle{};
    areaPressPosition = CPoint{x, y};
    clearClipRegion(selectionClipRegion);
    // A rubber band that is disabled and not an Alt zoom ends the press here, with no drag armed
    // and no pointer capture.
    if (isSelectionAreaShown && !isSelectionAreaEnabled && !(isAlt && isZoomingEnabled)) {
        isSelectionAreaShown = false;
        return 0;
    }

    if (long err = pointDrag.start(this, nullptr, isSliderVertical, true, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    isDragStarted = false;
    isSimpleXYReordered = false;
    grabElementAt(x, y);
    CPoint at;
    // The grab offset is measured from the grabbed element's coordinates and is zero when nothing
    // was grabbed.
    dragGrabOffset = getDragElementCoords(at) ? CPoint{x - at.x, y - at.y} : CPoint{};
    setDragLimits();
    hoveredPoints = selection->selectedPoints;
    // A rubber band leaves the pointer uncaptured, and a point or segment drag captures it.
    isPointerCaptured = !isSelectionAreaShown;
    if (isSelectionAreaShown && isAlt && isZoomingEnabled) {
        isZoomAreaSelecting = true;
        // The zoom corner is normalized and clamped, so x 500 on a 400-wide area gives 1.0.
        zoomAreaStart = CPoint{clampr(x / surfaceArea.width, 0.0, 1.0), clampr(y / surfaceArea.height, 0.0, 1.0)};
    }
    if (CObject* timer = updateTimer.get())
        listenObject(timer->getFullName(), CTimerEvents::Tick, CWindowEvents::UpdateTimer);
    if (long err = updateExportedReadouts())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Sets isDone true up front and clears it only when no double-click action applies. Slider mode
// resets the slider value. Ctrl resets the selected points' Y parameters, or restores the single
// point's default in simple XY mode. A hit point is deleted in simple XY mode and has its filter
// toggled otherwise. An empty spot inserts a point when isDblClickAddPoint allows it.
long CControlSurfaceEvents::pressDoubleClick(double x, double y, bool isCtrl, bool& isDone)
{
    isDone = true;
    if (isSliderMode) {
        resetSliderAt(x, y, isCtrl);
        return 0;
    }
    if (isCtrl) {
        if (!selection)
            return 0;
        if (isSimpleXYParamMode && selection->getSelectedPointCount(false) == 1)
            return restoreDefValue(*selection->getSelectedPoint(0, false));
        for (int i = 0; i < selection->getSelectedPointCount(false); ++i) {
            CCSPointIndex const p = *selection->getSelectedPoint(i, false);
            if (p.layer < 0 || p.layer >= layers.getItemCount() || p.point < 0)
                continue;
            if (CUIParam* param = layers[p.layer].uiParamY)
                param->reset(p.point, true, false, -1, -1);
        }
        isReleaseHandled = true;
        return 0;
    }
    int const i = getNearestDrawPoint(x, y, true, false);
    if (i >= 0 && drawPoints[i].index.isDefined()) {
        CCSPointIndex const p = drawPoints[i].index;
        if (isSimpleXYParamMode)
            return deletePoint(p, false, -1);
        togglePointFilterType(p, false, true);
        return 0;
    }
    // Insertion happens only when no point is near the pointer.
    if (i < 0 && isDblClickAddPoint && layers.getItemCount() > 0) {
        int count = 0, maxCount = 0;
        if (long err = getPointCount(currentLayer, count, maxCount, -1))
            return err;
        // A layer already at its maximum point count takes the double-click without inserting.
        if (count >= maxCount)
            return 0;
        if (long err = insertPointAt(currentLayer, x, y, false, -1))
            return err;
        // When no point was actually inserted, the press goes on to select and drag.
        if (insertedPoint.isDefined())
            return 0;
    }
    isDone = false;
    return 0;
}

void CControlSurfaceEvents::grabElementAt(double x, double y)
{
    dragSegment = -1;
    dragSegmentPosition = 0.0;
    // During a sweep, the sweep's temporary point is always the dragged one. Otherwise the nearest
    // point wins over the nearest segment.
    if (isSweeping()) {
        dragPoint = sweep.get()->tempPoint;
        return;
    }
    int const i = getNearestDrawPoint(x, y, true, false);
    if (i >= 0) {
        dragPoint = drawPoints[i].index;
        return;
    }
    dragPoint = CCSPointIndex{};
    int const s = getNearestSegment(x, y, true);
    if (s >= 0 && s < drawSegments.getItemCount()) {
        CPoint foot;
        dragSegment = s;
        // The segment is grabbed at the pointer's projected position along it.
        dragSegmentPosition = getPositionOnSegment(x, y, drawSegments[s], foot);
    }
}

void CControlSurfaceEvents::setDragLimits()
{
    // The selection's bounding box, y from the top, may go as far as the
    // area's edges and no further.
    dragStartPositions.clear();
    CPoint lo{1.0, 1.0}, hi{0.0, 0.0};
    // One start position is added per selected point, even for a point without a struct, so the
    // entries line up with the selection indices.
    for (int i = 0; i < selection->getSelectedPointCount(false); ++i) {
        CPoint& start = dragStartPositions.add();
        CCSPointStruct const* p = getPointStruct(*selection->getSelectedPoint(i, false));
        if (!p)
            continue;
        start = CPoint{clampr(p->x, 0.0, 1.0), clampr(p->y, 0.0, 1.0)};
        // y is flipped to count from the top. For example, points at x 0.2 and 0.6 and y 0.3 and
        // 0.7 give lo (0.2, 0.3) and hi (0.6, 0.7). On a 400-pixel-wide area, that yields a box
        // 160 pixels wide starting 80 pixels in.
        lo = CPoint{std::min(lo.x, start.x), std::min(lo.y, 1.0 - start.y)};
        hi = CPoint{std::max(hi.x, start.x), std::max(hi.y, 1.0 - start.y)};
    }
    double const w = surfaceArea.width, h = surfaceArea.height;
    pointDrag.setMinMaxFromRect(surfaceArea, CRectangle{lo.x * w + surfaceArea.x, lo.y * h + surfaceArea.y,
                                                        (hi.x - lo.x) * w, (hi.y - lo.y) * h});
}

} // namespace ziq
