// The control surface's filter modes: a point's filter switched off and on
// with its type remembered, the automatic type of a new band from
// "add-band-auto-types", and the popup list of filter types.
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "UI/Controls/Surface/CControlSurfaceBase.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

namespace {

// Puts value in the first component and leaves the rest of the CSubDouble default-constructed,
// which is the form setRealValue takes.
CSubDouble controlSurfaceFilterValue(double value)
{
    CSubDouble v;
    v[0] = value;
    return v;
}

} // namespace

// Switches point's filter off by copying its mode into the previous-mode parameter and writing 0.
// It switches the filter on by restoring a remembered nonzero mode, or else the automatic type for
// the point's x. For example, mode 3 toggles to previous 3 and mode 0, and toggles back to 3.
// isOnlyEnable leaves an enabled filter untouched.
void CControlSurfaceBase::togglePointFilterType(CCSPointIndex const& point, bool isOnlyEnable, bool isSubmit)
{
    // An invalid layer or a negative point returns before anything is registered with the undo
    // group.
    if (point.layer < 0 || point.layer >= layers.getItemCount() || point.point < 0)
        return;
    CCSLayerStruct& l = layers[point.layer];
    CUIParam* mode = l.uiParamFilterMode;
    CUIParam* previous = l.uiParamPrevFilterMode;
    if (!mode || !previous)
        return;
    int const n = point.point;
    int const current = roundToInt(mode->getRealValue(n, -1)[0]);
    int const remembered = roundToInt(previous->getRealValue(n, -1)[0]);
    groupUndo.registerParamChange(mode);
    if (current != 0) {
        if (isOnlyEnable)
            return;
        // The previous mode is registered only on this path, because only here is it overwritten.
        groupUndo.registerParamChange(previous);
        previous->setRealValue(n, controlSurfaceFilterValue(mode->getRealValue(n, -1)[0]), -1);
        mode->setRealValue(n, controlSurfaceFilterValue(0.0), -1);
    } else {
        if (remembered != 0) {
            mode->setRealValue(n, controlSurfaceFilterValue(previous->getRealValue(n, -1)[0]), -1);
        } else {
            double const x = convertNormVisualPosToAutomation(l.getPoint(n)->x, false, point.layer);
            mode->setRealValue(n, controlSurfaceFilterValue(getFilterAutoType(point.layer, x)), -1);
        }
        // A failure to refresh the point's attributes is logged and dropped. The mode stays
        // changed.
        logAndDrop(updateCurrentGraphPointAttr(true));
    }
    // With isSubmit false, the caller can gather several toggles into one undo step.
    if (isSubmit)
        groupUndo.submit("Filter type change");
}

// Maps x through the axis parameter's bridge to a real value, rounds it and returns the type of
// the first rule whose inclusive range holds it. For example, a rule from 100 to 500 with type 2
// gives 2 for 250 and also for exactly 500. No match gives 0.
double CControlSurfaceBase::getFilterAutoType(int layer, double x)
{
    if (layer < 0 || layer >= layers.getItemCount())
        return 0.0;
    CCSLayerStruct const& l = layers[layer];
    // Simple XY layers keep x in the combined XY parameter, and other layers keep it in their own
    // X parameter.
    CUIParam* axis = isSimpleXYParamMode ? l.uiParamXY : l.uiParamX;
    // Without a bridge there is no real value to place the band by.
    CParamBridge* bridge = axis ? axis->getBridge() : nullptr;
    if (!bridge)
        return 0.0;
    int const r = roundToInt(bridge->convertAutomationToRealValue(x, 0));
    for (int i = 0; i < addBandAutoTypes.getItemCount(); ++i) {
        CAddBandAutoTypeStruct const& rule = addBandAutoTypes[i];
        if (rule.from <= r && r <= rule.to)
            return double(rule.type);
    }
    return 0.0;
}

long CControlSurfaceBase::showPopupForPointAt(double x, double y)
{
    // Neither slider nor simple XY mode offers the filter type popup.
    if (isSliderMode || isSimpleXYParamMode)
        return 0;
    int const found = getNearestDrawPoint(x, y, true, false);
    if (found < 0)
        return 0;
    int const layer = drawPoints[found].index.layer;
    // A layer without a filter type text source has no list to show.
    if (layer < 0 || layer >= layers.getItemCount() || layers[layer].filterTypeTextSource.isEmpty())
        return 0;
    CCSLayerStruct& l = layers[layer];
    // The selection becomes just the point under the pointer, so the popup's choice applies to
    // that point.
    if (selection) {
        selection->clearSelectedPoints(true);
        if (long err = selection->selectPointAt(x, y, false, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    // The popup's add entry inserts where the popup opened.
    popupInsertX = x;
    popupInsertY = y;
    popupInsertLayer = layer;
    isPopupOneShot = true;

    // A uiScale of zero or below counts as 1. Coordinates are moved by the view area's origin,
    // then scaled, so x 40 with area.x 100 and scale 2 gives 70.
    double const scale = LocalSettings.uiScale > 0.0 ? LocalSettings.uiScale : 1.0;
    CRectangle const area = viewArea ? viewArea->totalRect : CRectangle{};
    CAttributeMap params;
    params[CViewEventKeys::PopupTag] = getStringAttribute("popup-list-tag");
    params[CViewEventKeys::IsManualCoords] = 1;
    params[CViewEventKeys::IsPopupToggleAlwaysCreate] = 1;
    params[CViewEventKeys::ShiftX] = (x + area.x) / scale;
    params[CViewEventKeys::ShiftY] = (y + area.y) / scale;
    params["popup-inner-border"] = "LR6";
    params["popup-text-source"] = l.filterTypeTextSource;
    // With exactly one selected point, its current mode is marked in the list past the leading
    // entries. For example, mode 2 with one leading item selects item 3.
    if (selection && selection->getSelectedPointCount(false) == 1) {
        CCSPointIndex const chosen = *selection->getSelectedPoint(0, false);
        CCSLayerStruct& owner = layers[chosen.layer];
        auto* list = dynamic_cast<CValueList*>(findObject(owner.filterTypeTextSource));
        if (owner.uiParamFilterMode && list) {
            int const mode = roundToInt(owner.uiParamFilterMode->getRealValue(chosen.point, -1)[0]);
            params["selected-item"] = mode + list->getLeadingItemCount();
        }
    }
    if (long err = runEvent(CViewEvents::PopupToggle, params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
