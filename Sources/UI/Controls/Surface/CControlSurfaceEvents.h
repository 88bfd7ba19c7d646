#pragma once
// The interaction layer of the point-curve editor: the surface's four live
// attributes and fifteen events, its update timer, the pointer entering and
// leaving, and zooming, panning and keeping edited points in scrolled views.
// The pointer gestures that drive these fill in the handlers they need.
// Everything runs on the editor's main thread.
#include "UI/Controls/Surface/CControlSurfaceBase.h"

namespace ziq {

class CControlSurfaceEvents : public CControlSurfaceBase {
public:
    // Pixels of pointer margin kept inside a scrolled window around edited
    // points; a zoom rectangle shorter than MinZoomDiagonal does nothing.
    static constexpr double ScrollMargin = 20.0;
    static constexpr double MinZoomDiagonal = 10.0;
    // Each auto-scroll tick moves this share of the way to the target.
    static constexpr double ScrollEase = 0.15;
    // An easing step smaller than this on both axes ends the easing: the
    // views' offsets come back as floats and may never match a double.
    static constexpr double ScrollSettled = 1e-6;
    // Views smaller than this along an axis are not scrolled along it.
    static constexpr double MinScrollSize = 0.1;

    CDragInfo bandwidthDrag;
    CArray<double, 32> bandwidthStartValues;
    CDragInfo dynamicsDrag;
    CArray<double, 32> dynamicsStartValues;
    CArray<CUIParam*, 32> dragParams; // not owned
    CObject* freqNotifyObject = nullptr;
    CTarget<CObject*> freqNotifyTimer;
    bool isDoubleClickPress = false;
    bool isMousePressed = false;
    bool isShiftOnPress = false;
    CPoint pressPosition;
    // Gesture state of the zoom rectangle and the pan drag.
    bool isZoomAreaSelecting = false;
    bool isPanning = false;
    CPoint zoomAreaStart; // normalized, y from the top
    CPointInt selectionEdgePositions[4];

    CControlSurfaceEvents() = default;
    ~CControlSurfaceEvents() override;

    static void registerHandlers(CObjectHandlers& handlers);

    // --- pointer entering and leaving ---
    long onMouseEnter() override;
    long onMouseExit() override;

    // --- attributes ---
    virtual long attrIsCrosshairShown(CAttribute& value);
    virtual long attrIsSliderMode(CAttribute& value);
    virtual long attrUIStyleShadowHidden(CAttribute& value);
    // Creates, retunes or removes the child "update-timer".
    virtual long attrUpdateFPS(CAttribute& value);

    // --- events; the file, group and range handling fill the empty ones ---
    virtual long onAutoScrollTimer();
    virtual long onCopyGroup(CAttributeMap& params);
    virtual long onCSVLoad();
    virtual long onCSVSave();
    virtual long onDisableFreeformDrawing();
    virtual long onFreqNotifyTimer();
    virtual long onMinMaxUpdate(CAttributeMap& params);
    virtual long onPerformCSVLoad(CAttributeMap& params);
    virtual long onPerformCSVSave(CAttributeMap& params);
    virtual long onReset(CAttributeMap& params);
    virtual long onSelNext();
    virtual long onSelPrev();
    virtual long onToggleFreeformDrawing(CAttributeMap& params);
    virtual long onUnholdTimer();
    virtual long onUpdateTimer();

    // --- group copy, reset, CSV ---
    // One row of a CSV import (CPointData.h).
    struct CPointData;
    // "csv-table-format": (x, y) through "ui-param-xy", or five columns
    // through the separate per-point handles; any other value: off.
    static constexpr int CSVFormatXY = 1;
    static constexpr int CSVFormatColumns = 2;
    // Asks the file dialog for a CSV file to read or a name to write.
    long openCSVDialog(bool isSave);

    // --- left-button gestures: press, move, release, rubber band ---
    long onMousePress(CAttributeMap& params) override;
    long onMouseMove(CAttributeMap& params) override;
    long onMouseRelease(CAttributeMap& params) override;
    // The release went to another view: the gesture ends as at a release,
    // but it is no click.
    long onMouseCancel() override;
    void handlePointDrag(double x, double y, bool isLinked, bool isFine, bool isCtrl);
    long handleSelectArea(double x, double y);

    // --- freehand, bandwidth and dynamics drags ---
    long handleFreeHandMode(double x, double y, bool isCtrl);
    long startBandwidthMode();
    long handleBandwidthMode(double x, double y, bool isFine);
    void stopBandwidthMode();
    long startDynMode();
    long handleDynMode(double x, double y, bool isFine);
    void stopDynMode();

    // --- right button, wheel, extra buttons, popup result ---
    long onMousePressR(CAttributeMap& params) override;
    long onMouseReleaseR(CAttributeMap& params) override;
    long onMouseCancelR() override;
    long onMouseWheel(CAttributeMap& params) override;
    long onMouseXButtonRelease(CAttributeMap& params) override;
    long onPopupResult(CAttributeMap& params) override;

    // --- zoom, pan and scrolling (positions normalized to surfaceArea) ---
    long zoomIn(CPoint const& end);
    long zoomOut();
    long zoomPan(double dx, double dy);
    // Sets the axes' targets so that (x, y up) lies in the window.
    void scrollToPoint(double x, double y, bool fromCurrent);
    void scrollToPointStart() override;
    long scrollToPointAdvance();

private:
    // Scroll state of a scroller base view along one axis.
    struct CScrollAxis {
        double offset = 0.0;
        double ratio = 1.0;
        double minRatio = 0.0;
        double size = 0.0;
    };
    static bool getScrollAxis(CView* view, bool isY, CScrollAxis& axis);
    // The target offset of one axis for position p (0 to 1 from the left or
    // top); false when the view is too small.
    static bool calcScrollTarget(CView* view, bool isY, double p, bool fromCurrent, double& target);
    long zoomAxis(CView* view, bool isY, double from, double to);
    long panAxis(CView* view, bool isY, double delta);
    // One easing step of one axis; moved when the attribute changed.
    long advanceAxis(CView* view, bool isY, double target, bool& moved);

    // --- freehand, bandwidth, dynamics, right button, wheel ---
public:
    // A bandwidth or dynamics value this far past 0 or 1 pins its drag.
    static constexpr double DragValueOvershoot = 0.0001;
    // Whose start values bandwidthStartValues and dynamicsStartValues hold,
    // one for one: a selected point without a record at the start has none.
    CInitArray<CCSPointIndex, 32> bandwidthStartPoints;
    CInitArray<CCSPointIndex, 32> dynamicsStartPoints;
    // The point popup opened and kept where (popupInsertX, popupInsertY,
    // popupInsertLayer); the next popup result uses and clears it.
    bool isPopupPositionKept = false;

    // Starts a freehand stroke with its first step at view pixels (x, y).
    long startFreehandStroke(double x, double y, bool isCtrl);

private:
    // The steps the bandwidth and the dynamics drag share.
    long startValueDrag(bool isDynamics);
    long handleValueDrag(bool isDynamics, bool isFine);
    void stopValueDrag(bool isDynamics);
    // The right press of "copy-freq-to-clipboard".
    long copyFreqAtCursor();
    // The x value at rel (0 to 1 across the plot area) of the current
    // layer's x range; 1.0 without one.
    double getCopyFreqValue(double rel);
    // The wheel's value step on point p, as one undo record.
    long wheelPointStep(CCSPointIndex const& p, double step);
    // The wheel's bandwidth step on the hovered or the selected points.
    long wheelBandwidthStep(double step);

    // --- left-button gestures ---
public:
    // The rubber band's fixed corner and the corner that follows the pointer.
    CPoint areaPressPosition;
    CPoint areaCurrentPosition;
    bool hadSelectionAtPress = false;

private:
    // Where a pointer event happened, view pixels, and the keys held.
    struct CPointerEvent {
        double x;
        double y;
        bool isAlt;
        bool isCtrl;
        bool isShift;
    };
    static CPointerEvent readPointerEvent(CAttributeMap const& params);
    bool isSweeping() const;
    // The press's double-click actions; isDone unless the press goes on to
    // select and drag.
    long pressDoubleClick(double x, double y, bool isCtrl, bool& isDone);
    // dragPoint, else dragSegment, under the pointer.
    void grabElementAt(double x, double y);
    // The start positions of the selected points and the drag's limits.
    void setDragLimits();
    // Keeps a coordinate the layer's minimum distance from its neighbours.
    double keepMinDistance(CCSPointIndex const& index, double v, bool isY);
    // Within the positions of the automation values 0 and 1.
    double clampToAutomation(double v, bool isY, int layer);
    CCSLinkedChangeStruct* findLinkedChange(CCSPointIndex const& index);
    // The release's choices: click, rubber band, Shift-click add; a
    // cancelled gesture clicks nothing.
    long releaseSelection(double x, double y, bool isAlt, bool isShift, bool isCancelled);
    // The end of a left-button gesture, by a release or by a cancel.
    long endLeftGesture(CAttributeMap& params, bool isCancelled);
    // The end of a right-button gesture, by a release or by a cancel.
    long endRightGesture(CAttributeMap& params, bool isCancelled);
    // The zoom label's "is-hidden" and place for the rubber band.
    long updateZoomInLabel();
};

} // namespace ziq
