// The control surface's point edits: adding, removing and resetting points
// by writing the layers' UI parameters, each user action one undo step, and
// the temporary points of the sweep, which make none.
#include <algorithm>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Basics/clampr.h"
#include "UI/Controls/Surface/CControlSurfaceBase.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"

namespace ziq {

namespace {

// Wraps a value as element 0 of a CSubDouble, the form in which the parameter setters below take
// values.
CSubDouble controlSurfaceEditValue(double value)
{
    CSubDouble v;
    v[0] = value;
    return v;
}

} // namespace

// Acts only in simple x/y mode while defaults are shown. It updates the layer and sends the layer
// updates, and the first error is returned.
long CControlSurfaceBase::flushShownDefaults(int layer)
{
    if (!isSimpleXYParamMode || !isSimpleXYDefaultsShown)
        return 0;
    updateLayer(layer);
    if (long err = sendLayerUpdates())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// insertedPoint is cleared first, so every early return leaves it undefined. It is set only once
// the surface update succeeds.
long CControlSurfaceBase::insertPointAt(int layer, double x, double y, bool isTemporary, int group)
{
    insertedPoint = CCSPointIndex();
    if (layer < 0 || layer >= layers.getItemCount())
        return 0;
    CCSLayerStruct& l = layers[layer];
    if (!l.uiParamCount && !isSimpleXYParamMode)
        return 0;
    clearHoveredPoints();
    if (selection)
        selection->clearSelectedPoints(true);
    if (long err = flushShownDefaults(layer))
        return ZIQ_PASS_OBJECT_ERROR(err);

    // Converts pixels to 0..1 with y inverted. For example, an area at y = 0 with height 200 turns
    // y = 50 into 0.75.
    double const xv = (x - surfaceArea.x) / surfaceArea.width;
    double const yv = 1.0 - (y - surfaceArea.y) / surfaceArea.height;
    double const xa = convertNormVisualPosToAutomation(xv, false, layer);
    double const ya = convertNormVisualPosToAutomation(yv, true, layer);
    CCSPointIndex added;

    if (isSimpleXYParamMode && !isTemporary) {
        // Only strictly inside the x range of the points there are; a
        // layer of fewer than two points has none.
        if (l.pointCount < 2)
            return 0;
        // For example, with end points at x 0.1 and 0.9, xv must lie strictly between 0.101 and
        // 0.899.
        if (l.getPoint(0)->x + 0.001 > xv || xv > l.getPoint(l.pointCount - 1)->x - 0.001)
            return 0;
        int count = 0, maxCount = 0;
        if (long err = getPointCount(layer, count, maxCount, group))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (l.uiParamXY)
            groupUndo.registerParamChange(l.uiParamXY);
        CPoint const point{xa, ya};
        int at = -1;
        if (long err = sortSimpleXYPoints(layer, true, group, &point, &at))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // The point's number is where the sort put it. The caller submits.
        if (at >= 0)
            added = CCSPointIndex{layer, at};
    } else {
        if (!l.uiParamCount)
            return 0;
        // The current count, read from element 0 and rounded, is also the number of the new point.
        // A layer already at MaxPointCount gets none.
        int const count = roundToInt(l.uiParamCount->getRealValue(0, group)[0]);
        if (count < 0 || count >= MaxPointCount)
            return 0;
        // Writes element count of every per-point parameter, and undo registration happens only
        // for non-temporary points. A temporary point uses the sweep's filter mode when it has
        // one, and its bandwidth, instead of the defaults.
        for (CUIParam* p : {l.uiParamX, l.uiParamY, l.uiParamBW, l.uiParamDyn, l.uiParamFilterMode,
                            l.uiParamPrevFilterMode, l.uiParamCount}) {
            if (!p)
                continue;
            if (!isTemporary)
                groupUndo.registerParamChange(p);
            if (p == l.uiParamCount) {
                // Last, once every value of the new point is there.
                p->setRealValue(0, controlSurfaceEditValue(p->getRealValue(0, group)[0] + 1.0), group);
            } else if (p == l.uiParamX) {
                p->setAutomationValue(count, controlSurfaceEditValue(xa), group);
            } else if (p == l.uiParamY) {
                p->setAutomationValue(count, controlSurfaceEditValue(ya), group);
            } else if (p == l.uiParamFilterMode && l.uiParamX) {
                double const mode = isTemporary && sweep->tempPointFilterMode != -1 ? double(sweep->tempPointFilterMode)
                                                                                    : getFilterAutoType(layer, xa);
                p->setRealValue(count, controlSurfaceEditValue(mode), group);
            } else if (p == l.uiParamBW && isTemporary) {
                p->setRealValue(count, controlSurfaceEditValue(sweep->tempPointBandwidth), group);
            } else {
                p->setAutomationValue(count, controlSurfaceEditValue(p->getDefAutomationValue(count, 0)), group);
            }
        }
        // The resets go to the group written: there the element is the new
        // point's, while another group may hold one of its points at that
        // number. A temporary point keeps the sweep's bandwidth.
        if (!isTemporary) {
            groupUndo.submit("Control point add");
            if (l.uiParamBW)
                l.uiParamBW->reset(count, false, true, group, -1);
        }
        if (l.uiParamDyn)
            l.uiParamDyn->reset(count, false, true, group, -1);
        added = CCSPointIndex{layer, count};
    }

    // Refreshes the layer from its parameters. Outside simple x/y mode the new point is then
    // requested as the active one.
    updateLayerPointsFromParams(layer);
    if (!isSimpleXYParamMode && selection && added.isDefined())
        selection->requestActivePoint(added);
    if (long err = updateControlSurface())
        return ZIQ_PASS_OBJECT_ERROR(err);
    insertedPoint = added;
    return 0;
}

// Removes point n from the layer's parameters in the given group. A temporary removal registers no
// undo and submits nothing.
long CControlSurfaceBase::deletePoint(CCSPointIndex const& index, bool isTemporary, int group)
{
    int const k = index.layer;
    int const n = index.point;
    if (k < 0 || k >= layers.getItemCount() || n < 0)
        return 0;
    CCSLayerStruct& l = layers[k];
    clearHoveredPoints();
    if (selection)
        selection->clearSelectedPoints(true);
    if (long err = flushShownDefaults(k))
        return ZIQ_PASS_OBJECT_ERROR(err);

    // The sweep's layer keeps its points in count storage; one without a
    // count parameter can only be a simple x/y layer.
    bool const isSimple = isSimpleXYParamMode && (k != sweep->tempPointLayer || !l.uiParamCount);
    int count = 0;
    if (isSimple) {
        // The first and last points of a simple layer are never removed. Their value is restored
        // to its default instead.
        if (n == 0 || n == l.pointCount - 1) {
            if (long err = restoreDefValue(index))
                return ZIQ_PASS_OBJECT_ERROR(err);
            return 0;
        }
        int maxCount = 0;
        if (long err = getPointCount(k, count, maxCount, group))
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else {
        if (!l.uiParamCount)
            return 0;
        count = roundToInt(l.uiParamCount->getRealValue(0, group)[0]);
    }
    // A point the group does not hold: nothing to move into its place.
    if (n >= count)
        return 0;

    // A temporary removal leaves points whose filter mode differs from the sweep's fixed mode in
    // place.
    if (isTemporary && l.uiParamFilterMode && sweep->tempPointFilterMode != -1) {
        int const mode = roundToInt(l.uiParamFilterMode->getRealValue(n, group)[0]);
        if (mode != sweep->tempPointFilterMode)
            return 0;
    }

    // A simple layer shifts the later elements down, keeping their order. Other layers copy the
    // last element into slot n. For example, with count 5 and n = 1, the first way writes elements
    // 0, 2, 3 and 4 into slots 0..3, while the second copies element 4 into slot 1.
    CArray<CSubDouble, 32> rest;
    for (CUIParam* p : {l.uiParamXY, l.uiParamX, l.uiParamY, l.uiParamBW, l.uiParamDyn, l.uiParamFilterMode,
                        l.uiParamPrevFilterMode, l.uiParamCount}) {
        if (!p)
            continue;
        if (!isTemporary)
            groupUndo.registerParamChange(p);
        if (p == l.uiParamCount) {
            // Last; never below zero.
            double const before = p->getRealValue(0, group)[0];
            p->setRealValue(0, controlSurfaceEditValue(std::max(0.0, before - 1.0)), group);
        } else if (isSimple) {
            rest.clear();
            for (int e = 0; e < count; ++e) {
                if (e != n)
                    rest.add(p->getAutomationValue(e, group));
            }
            p->setAutomationValues(0, count - 1, &rest[0], true, group);
        } else {
            p->setAutomationValue(n, p->getAutomationValue(count - 1, group), group);
        }
    }
    if (!isTemporary)
        groupUndo.submit("Control point remove");
    updateLayerPointsFromParams(k);
    return 0;
}

// Acts only in simple x/y mode for a valid index. The point's y is set to uiParamXY's default for
// that element, converted and clamped to 0..1, and x is left unchanged. The updates are then sent,
// and selection and hover are cleared.
long CControlSurfaceBase::restoreDefValue(CCSPointIndex const& index)
{
    if (!isSimpleXYParamMode || !checkPointIndex(index))
        return 0;
    CCSLayerStruct& l = layers[index.layer];
    CCSPointStruct* p = l.getPoint(index.point);
    if (!l.uiParamXY)
        return 0;
    double const d = l.uiParamXY->getDefAutomationValue(index.point, 1);
    p->y = clampr(convertAutomationToNormVisualPos(d, true, index.layer), 0.0, 1.0);
    updateLayerPoint(index);
    if (long err = sendLayerUpdates())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (selection)
        selection->clearSelectedPoints(true);
    clearHoveredPoints();
    requestViewAreaUpdate();
    return 0;
}

// Resets element n of every per-point parameter, but not the count. Here n is not checked against
// the layer's points.
void CControlSurfaceBase::resetPointElements(int layer, int n)
{
    CCSLayerStruct& l = layers[layer];
    for (CUIParam* p : {l.uiParamXY, l.uiParamX, l.uiParamY, l.uiParamBW, l.uiParamDyn, l.uiParamFilterMode,
                        l.uiParamPrevFilterMode}) {
        if (p)
            p->reset(n, true, false, -1, -1);
    }
}

void CControlSurfaceBase::resetLayerPoint(CCSPointIndex const& index)
{
    if (checkPointIndex(index))
        resetPointElements(index.layer, index.point);
}

// Only in slider mode: resets the draw point nearest to (x, y). With isLinked, the same point
// number is also reset in the layer named as linked, if that layer has that many points. Hover is
// cleared even when no point is found.
void CControlSurfaceBase::resetSliderAt(double x, double y, bool isLinked)
{
    if (!isSliderMode)
        return;
    int const found = getNearestDrawPoint(x, y, true, false);
    if (found >= 0) {
        CCSPointIndex const index = drawPoints[found].index;
        resetLayerPoint(index);
        if (isLinked && index.layer >= 0 && index.layer < layers.getItemCount() &&
            !layers[index.layer].linkedLayer.isEmpty()) {
            int const linked = getLayerByName(layers[index.layer].linkedLayer);
            if (linked >= 0 && index.point < layers[linked].pointCount)
                resetPointElements(linked, index.point);
        }
    }
    clearHoveredPoints();
    hoveredSlider = CCSPointIndex();
}

} // namespace ziq
