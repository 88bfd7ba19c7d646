// The left-button release of the point-curve editor, which ends whatever the
// press started, and the rubber band that the moves stretch.
#include <algorithm>
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Basics/clampr.h"
#include "UI/Controls/Surface/CControlSurfaceEvents.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"
#include "UI/Controls/Surface/CControlSurfaceVisual.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/CWindowSharedData.h"
#include "Core/Threads/CTimerEvents.h"

namespace ziq {

namespace {

// Undo titles of a drag of one point (or none) and of several.
constexpr char ControlSurfaceUndoPoint[] = "Control point position change";
// Ends a left-button gesture on the point-curve editor, either by release or by cancel when
// another view takes the pointer, and stretches the rubber band while the pointer moves.
// onMouseRelease and onMouseCancel both go through endLeftGesture. It stops a sweep, lets
// releaseSelection settle clicks, band selection, zoom and shift-release insertion, then closes
// the undo record and resets the gesture state before calling the base handler. handleSelectArea
// rebuilds the band rectangle and its edge tiles from areaPressPosition and the pointer.
// updateZoomInLabel shows the zoom label beside the band once the band is large enough.
constexpr char ControlSurfaceUndoGroup[] = "Control points group position change";
// A pointer that moved less than this (pixels) clicked.
constexpr double ControlSurfaceClickDistance = 1.0;
// Where the zoom label sits from the rubber band's corner (design pixels).
constexpr double ControlSurfaceZoomLabelX = 4.0;
// updateZoomInLabel multiplies both offsets by uiScale.
constexpr double ControlSurfaceZoomLabelY = 1.0;

} // namespace

long CControlSurfaceEvents::onMouseRelease(CAttributeMap& params)
{
    // A real release: not cancelled, and carrying the event's own coordinates.
    return endLeftGesture(params, false);
}

long CControlSurfaceEvents::onMouseCancel()
{
    // The pointer stands over another view: a rubber band or zoom rectangle
    // ends where it was last stretched, anything else where it began.
    CPoint const at = isSelectionAreaShown ? areaCurrentPosition : pressPosition;
    CAttributeMap params;
    params[CViewEventKeys::X] = at.x;
    params[CViewEventKeys::Y] = at.y;
    // When cancelled, releaseSelection skips click selection and insertion, and the base class
    // receives its cancel handler instead of its release handler.
    return endLeftGesture(params, true);
}

long CControlSurfaceEvents::endLeftGesture(CAttributeMap& params, bool isCancelled)
{
    [[maybe_unused]] auto const [x, y, isAlt, isCtrl, isShift] = readPointerEvent(params);
    isFreehandButtonDown = false;
    // A release already consumed elsewhere only clears the flag and skips all cleanup. The
    // freehand button flag is cleared in either case.
    if (isReleaseHandled) {
        isReleaseHandled = false;
        return 0;
    }

    // Where the hidden pointer comes back: on the dragged element, at the
    // offset at which it was grabbed.
    CGlobalSettings const* settings = globalSettings.get();
    CWindowSharedData const* shared = windowSharedData.get();
    bool const isHidden = shared && shared->hidInfo.cursorHideCount > 0;
    CPoint cursorTarget;
    bool isCursorRestored = false;
    // The cursor is restored only outside tablet mode, only while it is hidden, and only if the
    // drag element has coordinates. It is actually moved further down, and only if the pointer was
    // captured.
    if (!(settings && settings->isTabletMode) && isHidden && getDragElementCoords(cursorTarget)) {
        cursorTarget = CPoint{cursorTarget.x + dragGrabOffset.x, cursorTarget.y + dragGrabOffset.y};
        isCursorRestored = true;
    }

    // A failing step skips the choices after it, never the end of the
    // gesture: the drag stops, the holds go and the record closes, and the
    // first failure is returned at the end.
    long failure = 0;
    // Whether a sweep was running is recorded before stopping it, because that decides the undo
    // submission and the selection restore below.
    bool const isSweepEnded = isSweeping();
    if (isSweepEnded) {
        if (long err = sweep.get()->stopSweepingMode())
            failure = ZIQ_PASS_OBJECT_ERROR(err);
    }
    // If stopping the sweep failed, releaseSelection is skipped.
    if (!failure) {
        if (long err = releaseSelection(x, y, isAlt, isShift, isCancelled))
            failure = ZIQ_PASS_OBJECT_ERROR(err);
    }
    // keep records only the first error, so later steps still run.
    auto keep = [&failure](long err) {
        if (err && !failure)
            failure = err;
    };

    // The last writes belong to the gesture's record: written after it
    // closed they would escape the undo entry.
    if (long err = sendLayerUpdates())
        keep(ZIQ_PASS_OBJECT_ERROR(err));
    // The count is taken before slider mode clears the selection, so the undo title reflects the
    // dragged points: more than one gives the group title.
    int const selectedCount = selection ? selection->getSelectedPointCount(false) : 0;
    if (isSliderMode && selection)
        selection->clearSelectedPoints(true);
    // The record of an ended sweep is submitted as cancelled instead of under a title.
    if (isSweepEnded)
        groupUndo.submitCancelled();
    else
        groupUndo.submit(selectedCount > 1 ? ControlSurfaceUndoGroup : ControlSurfaceUndoPoint);
    if (isPointerCaptured && isCursorRestored)
        moveCursorInView(cursorTarget);
    dragParams.clear();
    pointDrag.stop();
    if (isBandwidthMode) {
        isBandwidthMode = false;
        bandwidthDrag.stop();
    }
    // The gesture flags return to idle, so the next press starts without leftovers.
    isMousePressed = false;
    isShiftOnPress = false;
    isSelectionAreaShown = false;
    isSimpleXYReordered = false;
    hadSelectionAtPress = false;
    if (isZoomAreaSelecting) {
        isZoomAreaSelecting = false;
        if (CTextView* label = zoomInLabel.get()) {
            if (long err = label->setAttribute("is-hidden", 1, true))
                keep(ZIQ_PASS_OBJECT_ERROR(err));
        }
    }
    if (long err = resetFocus())
        keep(ZIQ_PASS_OBJECT_ERROR(err));
    // The drag point and drag segment are reset only when the pointer was captured.
    if (isPointerCaptured) {
        isPointerCaptured = false;
        dragPoint = CCSPointIndex{};
        dragSegment = -1;
    }
    if (CObject* timer = updateTimer.get())
        unlistenObject(timer->getFullName(), CTimerEvents::Tick);
    if (long err = unholdEditableLayers())
        keep(ZIQ_PASS_OBJECT_ERROR(err));
    // Readouts are refreshed after the point drag has stopped, so they no longer follow a dropped
    // drag.
    if (long err = updateExportedReadouts())
        keep(ZIQ_PASS_OBJECT_ERROR(err));
    calcWeakUpdates();
    // Simple x/y layers are re-sorted once per layer at the end of the gesture; a failure on one
    // layer does not stop the others.
    if (isSimpleXYParamMode) {
        for (int l = 0; l < layers.getItemCount(); ++l) {
            if (long err = sortSimpleXYPoints(l, true, -1, nullptr))
                keep(ZIQ_PASS_OBJECT_ERROR(err));
        }
    }
    insertedPoint = CCSPointIndex{};
    if (isSweepEnded && selection)
        selection->restoreStateBeforeSweep();
    // The base handler always runs, even after earlier failures. Its error counts only if nothing
    // failed before it.
    long const err = isCancelled ? CControlSurfaceBase::onMouseCancel() : CControlSurfaceBase::onMouseRelease(params);
    if (err)
        keep(ZIQ_PASS_OBJECT_ERROR(err));
    return failure;
}

// Settles the selection side of a release. A click reselects at the pointer and may reset the
// layer. A click here means: not cancelled, no Shift at press, a drag under one pixel, and neither
// bandwidth nor dynamics mode. A shown band either selects the editable points inside it or, while
// zoom-selecting, zooms to it. A shift release back at the press spot, over no point, may insert a
// point.
long CControlSurfaceEvents::releaseSelection(double x, double y, bool isAlt, bool isShift, bool isCancelled)
{
    if (!selection)
        return 0;
    int const at = getNearestDrawPoint(x, y, true, false);
    // The drag distance is the length of the accumulated drag vector. For example, (0.6, 0.8)
    // gives 1.0, which no longer counts as a click.
    double const moved = std::hypot(pointDrag.dragPos.x, pointDrag.dragPos.y);
    if (!isCancelled && !isShiftOnPress && moved < ControlSurfaceClickDistance && !isBandwidthMode && !isDynamicsMode) {
        // A click away from the selection clears it; a click on a selected point keeps the group.
        if (at < 0 || selection->selectedPoints.find(drawPoints[at].index) < 0)
            selection->clearSelectedPoints(true);
        // In simple x/y mode, a point just inserted is not reselected.
        if (!(isSimpleXYParamMode && insertedPoint.isDefined())) {
            if (long err = selection->selectPointAt(x, y, false, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        bool const isAreaEmpty = selectionArea.width < MinSelectionArea || selectionArea.height < MinSelectionArea;
        // A click on empty space resets the layer through its reset parameter, if it has one, by
        // setting that parameter to zero. This needs no Alt, no double click, nothing selected at
        // press, a band too small to count, and nothing selected now.
        if (!isAlt && !isDoubleClickPress && !hadSelectionAtPress && isAreaEmpty &&
            selection->getSelectedPointCount(false) == 0 && currentLayer >= 0 && currentLayer < layers.getItemCount()) {
            if (CUIParam* reset = layers[currentLayer].uiParamReset) {
                CSubDouble zero;
                zero[0] = 0.0;
                reset->setRealValue(0, zero, -1);
            }
        }
    }

    if (!isSelectionAreaShown) {
        selection->clearSelectedSegment();
    } else if (!isZoomAreaSelecting) {
        for (int i = 0; i < drawPoints.getItemCount(); ++i) {
            CCSDrawPoint const& d = drawPoints[i];
            // Points whose layer index is out of range, or whose layer is not editable, are
            // skipped.
            if (d.index.layer < 0 || d.index.layer >= layers.getItemCount() || !layers[d.index.layer].isEditable)
                continue;
            if (isInsideSelectionArea(d.visualPosition.x, d.visualPosition.y))
                selection->selectPoint(d.index, true);
        }
        // A single selected point becomes the active point when the current active index does not
        // check out.
        if (selection->getSelectedPointCount(false) == 1 && !checkPointIndex(activePoint))
            selection->requestActivePoint(*selection->getSelectedPoint(0, false));
    } else {
        // The band's end is normalised by the surface size and clamped. For example, x 450 on a
        // width of 300 gives 1.0.
        CPoint const end{clampr(x / surfaceArea.width, 0.0, 1.0), clampr(y / surfaceArea.height, 0.0, 1.0)};
        if (long err = zoomIn(end))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    // This test measures from the press position, not along the drag vector used for clicks.
    bool const isAtPress = std::hypot(x - pressPosition.x, y - pressPosition.y) < ControlSurfaceClickDistance;
    if (!isCancelled && isDblClickAddPoint && !isSliderMode && isShift && at < 0 && isAtPress &&
        layers.getItemCount() > 0) {
        int count = 0, maxCount = 0;
        if (long err = getPointCount(currentLayer, count, maxCount, -1))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // A layer already at its maximum count takes no further point.
        if (count < maxCount) {
            if (long err = insertPointAt(currentLayer, x, y, false, -1))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    return 0;
}

long CControlSurfaceEvents::handleSelectArea(double x, double y)
{
    // When the pointer moves right or down, the far edge gains a pixel so the pixel under the
    // pointer falls inside. For example, a press at (10,10) and a pointer at (20,5) give the
    // corner (21,5) and a band at x 10, y 5, width 11, height 5.
    areaCurrentPosition = CPoint{x > areaPressPosition.x ? x + 1.0 : x, y > areaPressPosition.y ? y + 1.0 : y};
    CPoint const& a = areaPressPosition;
    CPoint const& b = areaCurrentPosition;
    selectionArea = CRectangle{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    changeClipRegion(selectionClipRegion, selectionArea);
    // Edges drawn tiled inside the band: top and bottom, then left and right.
    getAlignedImageCoords(CControlSurfaceVisual::RubberBandEdgeX, true, -1, -1, selectionClipRegion,
                          selectionEdgePositions[0]);
    getAlignedImageCoords(CControlSurfaceVisual::RubberBandEdgeX, true, 1, 1, selectionClipRegion,
                          selectionEdgePositions[1]);
    getAlignedImageCoords(CControlSurfaceVisual::RubberBandEdgeY, true, -1, -1, selectionClipRegion,
                          selectionEdgePositions[2]);
    getAlignedImageCoords(CControlSurfaceVisual::RubberBandEdgeY, true, 1, 1, selectionClipRegion,
                          selectionEdgePositions[3]);
    // The zoom label follows the band only while zoom-selecting.
    if (isZoomAreaSelecting) {
        if (long err = updateZoomInLabel())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CControlSurfaceEvents::updateZoomInLabel()
{
    CTextView* label = zoomInLabel.get();
    if (!label)
        return 0;
    // The label hides while the band's diagonal is under MinZoomDiagonal, the same threshold at
    // which zoomIn does nothing.
    bool const isHidden = std::hypot(selectionArea.width, selectionArea.height) < MinZoomDiagonal;
    if (long err = label->setAttribute("is-hidden", isHidden ? 1 : 0, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (!isHidden && label->viewArea) {
        double const scale = LocalSettings.uiScale;
        label->viewArea->setOuterBorderLeft(selectionArea.x + ControlSurfaceZoomLabelX * scale);
        label->viewArea->setOuterBorderTop(selectionArea.y + ControlSurfaceZoomLabelY * scale);
    }
    return 0;
}

} // namespace ziq
