// The wheel, the two extra mouse buttons and the point popup's result of
// the point-curve editor.
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Basics/clampr.h"
#include "Core/Objects/CAttributeReader.h"
#include "UI/Controls/Surface/CControlSurfaceEvents.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

long CControlSurfaceEvents::wheelPointStep(CCSPointIndex const& p, double step)
{
    // A bad index, or a point that is not editable, is inactive or is hidden, is ignored without
    // error.
    if (p.layer < 0 || p.point < 0 || p.layer >= layers.getItemCount())
        return 0;
    CCSLayerStruct const& l = layers[p.layer];
    if (p.point >= l.pointCount || !l.isEditable || l.isInactive || l.isPointsHidden)
        return 0;
    CCSPointStruct* record = getPointStruct(p);
    if (!record)
        return 0;
    // An undo record is opened only when no mouse button is held.
    if (!isMousePressed)
        groupUndo.startCombining();
    // The wheel moves x unless the point's x is fixed or simple XY mode is on, then y; the result
    // is clamped, e.g. 0.95 + 0.1 gives 1.0.
    double& value = !record->isFixedX && !isSimpleXYParamMode ? record->x : record->y;
    value = clampr(value + step, 0.0, 1.0);
    updateLayerPoint(p);
    if (long err = sendLayerUpdates())
        return ZIQ_PASS_OBJECT_ERROR(err);
    calcWeakUpdates();
    // The record takes the parameter's name.
    groupUndo.submit(CString());
    return 0;
}

long CControlSurfaceEvents::wheelBandwidthStep(double step)
{
    // While pressed, every selected point changes (none without a selection); otherwise only the
    // hovered point changes, and it then becomes the sole selected and active point.
    bool const isPressed = isMousePressed;
    if (!isPressed)
        groupUndo.startCombining();
    // During a drag its selected points; its release closes the record.
    CInitArray<CCSPointIndex, 32> points;
    if (isPressed && selection)
        points = selection->selectedPoints;
    else if (!isPressed)
        points.add(hoveredPoint);
    bool isFirst = true;
    for (int i = 0; i < points.getItemCount(); ++i) {
        CCSPointIndex const index = points[i];
        CCSPointStruct* record = getPointStruct(index);
        // An invalid index, such as a hovered point of -1, is skipped.
        if (!record)
            continue;
        record->bandwidth = clampr(record->bandwidth + step, 0.0, 1.0);
        updateLayerPoint(index);
        if (long err = sendLayerUpdates())
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (isFirst && !isPressed && selection) {
            selection->clearSelectedPoints(true);
            selection->requestActivePoint(index);
        }
        isFirst = false;
    }
    if (!isPressed)
        groupUndo.submit(CString());
    return 0;
}

long CControlSurfaceEvents::onMouseWheel(CAttributeMap& params)
{
    CGlobalSettings* settings = globalSettings.get();
    bool const isShift = CAttributeReader::flag(params, CViewEventKeys::IsShift);
    double const fine = isShift && settings ? settings->shiftKeyPrecision : 1.0;
    double const wheel = settings ? settings->mouseWheelPrecision : 0.0;
    // Example: delta 1, wheel precision 0.01 and shift precision 0.1 give 0.001; without global
    // settings the step is 0.
    double const step = fine * CAttributeReader::number(params, CViewEventKeys::Delta) * wheel;
    bool const isSweeping = sweep && sweep->tempPoints.getItemCount() > 0;
    // Slider mode outside simple XY steps the hovered slider's point. Simple XY mode, in slider
    // mode or while no sweep runs, steps the draw point nearest the wheel. Everything else, sweeps
    // included, steps bandwidth.
    if (isSliderMode && !isSimpleXYParamMode) {
        if (hoveredSlider.layer == -1 || hoveredSlider.point == -1 || isMousePressed)
            return 0;
        if (long err = wheelPointStep(hoveredSlider, step))
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else if (isSimpleXYParamMode && (isSliderMode || !isSweeping)) {
        if (isMousePressed)
            return 0;
        int const nearest = getNearestDrawPoint(CAttributeReader::number(params, CViewEventKeys::X),
                                                CAttributeReader::number(params, CViewEventKeys::Y), true, true);
        if (nearest < 0)
            return 0;
        if (long err = wheelPointStep(drawPoints[nearest].index, step))
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else if (long err = wheelBandwidthStep(step)) {
        return ZIQ_PASS_OBJECT_ERROR(err);
    }
    // Readouts are refreshed only while a point is hovered.
    if (hoveredPoint.layer != -1 && hoveredPoint.point != -1) {
        if (long err = updateExportedReadouts())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CControlSurfaceEvents::onMouseXButtonRelease(CAttributeMap& params)
{
    CCSPointIndex const p = hoveredPoint;
    if (p.layer < 0 || p.point < 0 || p.layer >= layers.getItemCount())
        return 0;
    CCSLayerStruct const& l = layers[p.layer];
    CUIParam* mode = l.uiParamFilterMode;
    auto* list =
        l.filterTypeTextSource.isEmpty() ? nullptr : dynamic_cast<CValueList*>(findObject(l.filterTypeTextSource));
    if (!mode || !list)
        return 0;
    // Example: 2 leading entries and 7 values give modes 0..4, so last is 4.
    int const last = list->getValues(false).getItemCount() - list->getLeadingItemCount() - 1;
    // A list without modes has nothing to step to.
    if (last < 0)
        return 0;
    int i = roundToInt(mode->getRealValue(p.point, -1)[0]);
    int const button = CAttributeReader::integer(params, CViewEventKeys::XButton);
    // Button 1 steps forward and button 2 back; any other button rewrites the same mode. The
    // result wraps, so -1 becomes last and last+1 becomes 0.
    if (button == 1)
        ++i;
    else if (button == 2)
        --i;
    if (i < 0)
        i = last;
    else if (i > last)
        i = 0;
    groupUndo.startCombining();
    groupUndo.registerParamChange(mode);
    mode->setRealValue(p.point, CSubDouble{{double(i)}}, -1);
    groupUndo.submit(CString());
    return 0;
}

long CControlSurfaceEvents::onPopupResult(CAttributeMap& params)
{
    if (long err = CView::onPopupResult(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The flag is cleared here, so each popup result reads it only once.
    bool const isKept = isPopupPositionKept;
    isPopupPositionKept = false;
    // With no selected point the result inserts a point at the position stored when the popup
    // opened, and only when that position was kept.
    if (!selection || selection->getSelectedPointCount(false) == 0) {
        // Only where a popup opened: nothing stored there otherwise.
        if (!isKept)
            return 0;
        if (long err = insertPointAt(popupInsertLayer, popupInsertX, popupInsertY, false, -1))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    int const index = CAttributeReader::integer(params, CViewEventKeys::Index);
    // The entry index less the list's leading items is the chosen mode; -1 in simple XY mode, or
    // -2 otherwise, means delete, and one deletion ends the handling.
    int const deleteEntry = isSimpleXYParamMode ? -1 : -2;
    // The loop walks a copy of the selection and stops as soon as the selection is empty.
    CInitArray<CCSPointIndex, 32> const points = selection->selectedPoints;
    for (int i = 0; i < points.getItemCount() && selection->getSelectedPointCount(false) > 0; ++i) {
        CCSPointIndex const p = points[i];
        if (!getPointStruct(p))
            continue;
        CCSLayerStruct const& l = layers[p.layer];
        auto* list =
            l.filterTypeTextSource.isEmpty() ? nullptr : dynamic_cast<CValueList*>(findObject(l.filterTypeTextSource));
        if (!list)
            continue;
        int const k = index - list->getLeadingItemCount();
        if (k == deleteEntry) {
            if (long err = deletePoint(p, false, -1))
                return ZIQ_PASS_OBJECT_ERROR(err);
            return 0;
        }
        // Other negative entries and layers without a filter-mode parameter are skipped; each
        // changed point submits its own undo record.
        if (k < 0 || !l.uiParamFilterMode)
            continue;
        groupUndo.registerParamChange(l.uiParamFilterMode);
        l.uiParamFilterMode->setRealValue(p.point, CSubDouble{{double(k)}}, -1);
        groupUndo.submit(CString());
    }
    return 0;
}

} // namespace ziq
