// The control surface's point records kept in step with the layers' UI
// parameters: counts, positions, filter modes, the active point, the
// display order, and the sorted x/y parameter of simple x/y mode.
#include <algorithm>
#include <cstdint>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Basics/clampr.h"
#include "UI/Controls/Surface/CControlSurfaceBase.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Controls/CControlEvents.h"
#include "UI/Controls/Surface/CSurfaceEvents.h"

namespace ziq {

namespace {

double controlSurfaceUnit(double value)
{
    // Holds a converted position within 0..1.
    return clampr(value, 0.0, 1.0);
}

// The position of the first entry equal to `index` in `list`, or -1.
int controlSurfaceFind(CInitArray<CControlSurfaceStructs::CCSPointIndex, 32> const& list,
                       CControlSurfaceStructs::CCSPointIndex const& index)
{
    for (int i = 0; i < list.getItemCount(); ++i) {
        if (list[i] == index)
            return i;
    }
    return -1;
}

} // namespace

// The layer counts as inactive as soon as any bound parameter reports that it is not active. The
// parameter passed in is not consulted, and a redraw is always requested.
void CControlSurfaceBase::activateParam(int layer, CUIParam*)
{
    CCSLayerStruct& l = layers[layer];
    l.isInactive = false;
    for (CUIParam* p : {l.uiParamXY, l.uiParamX, l.uiParamY, l.uiParamBW, l.uiParamDyn, l.uiParamFilterMode,
                        l.uiParamPrevFilterMode}) {
        if (p && !p->checkActiveState()) {
            l.isInactive = true;
            break;
        }
    }
    requestViewAreaUpdate();
}

void CControlSurfaceBase::deactivateParam(int layer, CUIParam*)
{
    // Any single deactivation marks the whole layer inactive until the next activateParam check.
    layers[layer].isInactive = true;
    requestViewAreaUpdate();
}

int CControlSurfaceBase::boundPointCount(CUIParam* countParam, double value)
{
    // The audio side may send anything: 1e5, infinity, a maximum of its own.
    int const maximum = std::min(roundToInt(countParam->getMaxValue(0)), int(MaxPointCount));
    // With a parameter maximum of 64, a value of 1e5 gives 64 and -3 gives 0. A negative maximum
    // allows no points.
    return clampr(roundToInt(value), 0, std::max(maximum, 0));
}

long CControlSurfaceBase::getPointCount(int layer, int& count, int& maxCount, int group)
{
    // An out-of-range layer reports zero counts and still succeeds.
    if (layer < 0 || layer >= layers.getItemCount()) {
        count = maxCount = 0;
        return 0;
    }
    CCSLayerStruct& l = layers[layer];
    if (l.uiParamCount) {
        count = boundPointCount(l.uiParamCount, l.uiParamCount->getRealValue(0, group)[0]);
        maxCount = std::min(roundToInt(l.uiParamCount->getMaxValue(0)), int(MaxPointCount));
        return 0;
    }
    // Without a count parameter, only simple x/y mode can give a count: the element count of the
    // x/y, X or Y parameter. Its maximum is then reported as 999.
    if (!isSimpleXYParamMode)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CControlSurfaceBase_getPointCount_NoUIParamCount UIParamCount not defined.");
    CUIParam* p = l.uiParamXY ? l.uiParamXY : l.uiParamX ? l.uiParamX : l.uiParamY;
    count = p ? p->getElementCount(group) : 0;
    maxCount = p ? 999 : 0;
    return 0;
}

long CControlSurfaceBase::setLayerPointCount(int layer, int count)
{
    if (layer < 0 || layer >= layers.getItemCount())
        return 0;
    // A count below zero is no points at all; records are never made past
    // the fixed bound.
    count = clampr(count, 0, int(MaxPointCount));
    CCSLayerStruct& l = layers[layer];
    // An unchanged count returns before any reorder or redraw.
    if (count == l.pointCount)
        return 0;
    int const old = l.pointCount;
    l.pointCount = count;
    // On growth, only the new elements old..count-1 are read from each bound position, bandwidth
    // and dynamics parameter. Shrinking reads nothing.
    if (count > old) {
        // Filter modes of new points follow only their own parameter.
        for (CUIParam* p : {l.uiParamXY, l.uiParamX, l.uiParamY, l.uiParamBW, l.uiParamDyn}) {
            if (!p)
                continue;
            if (long err = updateParamState(layer, p, old, count - old))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    reorderLayerPoints(layer);
    requestViewAreaUpdate();
    return 0;
}

long CControlSurfaceBase::updateParamState(int layer, CUIParam* param, int first, int count)
{
    // Dispatches on which of the layer's slots holds `param`; a parameter in none of them changes
    // no point.
    CCSLayerStruct& l = layers[layer];
    // A null param must not match an unbound slot.
    auto is = [param](CUIParam* slot) { return param && param == slot; };

    // Freeform drawing and point hiding are plain switches above 0.5. They return before the
    // context name, count and selection handling below.
    if (is(l.uiParamFreeformDrawing)) {
        l.isFreeformDrawing = param->getRealValue(0, -1)[0] > 0.5;
        requestViewAreaUpdate();
        return 0;
    }
    if (is(l.uiParamHidePoints)) {
        l.isPointsHidden = param->getRealValue(0, -1)[0] > 0.5;
        if (l.isPointsHidden && selection)
            selection->clearSelectedPoints(true);
        requestViewAreaUpdate();
        return 0;
    }

    // The selection follows the channel group and parameter being edited.
    CUIParam* position = isSimpleXYParamMode ? l.uiParamXY : l.uiParamX;
    // Only the editable current layer names its position parameter's group and bridge as the
    // requested context.
    if (l.isEditable && layer == currentLayer && position && position->getBridge()) {
        CString name("Group=");
        name += CString::itos(position->getGroupIndex());
        name += ",Bridge=";
        name += position->getBridge()->getFullName();
        requestedContextName = name;
    }

    if (is(l.uiParamCount)) {
        // After the count changes, the selection parameter is read again, since the point it names
        // may have been added or removed.
        if (long err = setLayerPointCount(layer, boundPointCount(param, param->getRealValue(0, -1)[0])))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (l.uiParamSel) {
            if (long err = updateParamState(layer, l.uiParamSel, 0, 0))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        return 0;
    }

    // In simple x/y mode the point count follows the parameter's element count before any element
    // is read.
    if (isSimpleXYParamMode) {
        int c = 0, m = 0;
        if (long err = getPointCount(layer, c, m, -1))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = setLayerPointCount(layer, c))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    if (is(l.uiParamSel)) {
        // The selection value is 1-based: 3 makes point 2 the next active point, and 0 clears the
        // active point if it lies on this layer.
        int const k = roundToInt(param->getRealValue(0, -1)[0]) - 1;
        if (layer != -1 && k != -1) {
            if (selection)
                selection->setNextActivePoint({layer, k});
            return 0;
        }
        if (selection && activePoint.layer == layer) {
            if (long err = selection->updateActivePoint(undefinedPoint, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        return 0;
    }

    int last = 0;
    // A count below 1 means everything: 0 to the larger of element and point count, minus 1. A
    // range reaching past the points also falls back to all of them, so first 5 with count 4 and 8
    // points reads 0..7. The sum is taken in 64 bits so that it cannot overflow.
    if (count < 1) {
        first = 0;
        last = std::max(param ? param->getElementCount(-1) : 0, l.pointCount) - 1;
    } else if (first < 0 || int64_t(first) + count > l.pointCount) {
        first = 0;
        last = l.pointCount - 1;
    } else {
        last = first + count - 1;
    }

    if (is(l.uiParamFilterMode)) {
        if (long err = updateCurrentGraphPointAttr(false))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // Only elements whose rounded mode differs from the stored one are stored, and each change
        // sends BandModeChanged with the element's index.
        for (int e = first; e <= last; ++e) {
            int const mode = roundToInt(param->getRealValue(e, -1)[0]);
            CCSPointStruct* p = l.getPoint(e);
            if (mode == p->filterMode)
                continue;
            p->filterMode = mode;
            CAttributeMap attrs;
            attrs[CControlEventKeys::Index] = e;
            if (long err = sendEvent(CSurfaceEvents::BandModeChanged, attrs, false))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }

    // Nothing in the x/y parameter yet: show its defaults, mapped like any
    // read so that the first edit writes them back unchanged.
    if (isSimpleXYParamMode && first == 0 && last == -1 && l.uiParamXY && l.uiParamXY->getBridge()) {
        CParamBridge* bridge = l.uiParamXY->getBridge();
        isSimpleXYDefaultsShown = true;
        auto const& lists = bridge->paramInfo.defValues;
        int list = 0;
        while (list < lists.getItemCount() && lists[list].getSize() / 2 == 0)
            ++list;
        // No usable default list leaves the layer without points, but with the defaults flag
        // already set.
        if (list == lists.getItemCount())
            return 0;
        auto const& values = lists[list];
        int const n = values.getSize() / 2;
        l.pointCount = n;
        for (int i = 0; i < n; ++i) {
            CCSPointStruct* p = l.getPoint(i);
            double const x = bridge->convertRealToAutomationValue(values.getData()[2 * i], 0);
            double const y = bridge->convertRealToAutomationValue(values.getData()[2 * i + 1], 1);
            p->x = controlSurfaceUnit(convertAutomationToNormVisualPos(x, false, layer));
            p->y = controlSurfaceUnit(convertAutomationToNormVisualPos(y, true, layer));
        }
        reorderLayerPoints(layer);
        requestViewAreaUpdate();
        return 0;
    }

    for (int e = first; e <= last; ++e) {
        // Reading any element clears the defaults flag, so the flag holds only while nothing has
        // been read from the parameter.
        isSimpleXYDefaultsShown = false;
        if (is(l.uiParamXY)) {
            CSubDouble const v = param->getAutomationValue(e, -1);
            CCSPointStruct* p = l.getPoint(e);
            p->x = controlSurfaceUnit(convertAutomationToNormVisualPos(v[0], false, layer));
            p->y = controlSurfaceUnit(convertAutomationToNormVisualPos(v[1], true, layer));
        } else if (is(l.uiParamX)) {
            l.getPoint(e)->x =
                controlSurfaceUnit(convertAutomationToNormVisualPos(param->getAutomationValue(e, -1)[0], false, layer));
        } else if (is(l.uiParamY)) {
            l.getPoint(e)->y =
                controlSurfaceUnit(convertAutomationToNormVisualPos(param->getAutomationValue(e, -1)[0], true, layer));
        } else if (is(l.uiParamBW)) {
            // Bandwidth and dynamics are stored as raw automation values, without axis mapping or
            // clamping.
            l.getPoint(e)->bandwidth = param->getAutomationValue(e, -1)[0];
        } else if (is(l.uiParamDyn)) {
            l.getPoint(e)->dynamics = param->getAutomationValue(e, -1)[0];
        }
    }

    // After every position read, the read-outs and weak updates are refreshed, then the order is
    // rebuilt, the view redrawn and the view scrolled to the point start.
    if (long err = updateExportedReadouts())
        return ZIQ_PASS_OBJECT_ERROR(err);
    calcWeakUpdates();
    reorderLayerPoints(layer);
    requestViewAreaUpdate();
    scrollToPointStart();
    return 0;
}

void CControlSurfaceBase::updateLayerPointsFromParams(int layer)
{
    reorderLayerPoints(layer);
    CCSLayerStruct& l = layers[layer];
    // The count parameter comes first in the list, so the parameters read after it see the new
    // point count.
    for (CUIParam* p : {l.uiParamCount, l.uiParamXY, l.uiParamX, l.uiParamY, l.uiParamBW, l.uiParamDyn,
                        l.uiParamFilterMode, l.uiParamPrevFilterMode}) {
        if (!p)
            continue;
        // One failing parameter does not keep the others from being read.
        if (long err = updateParamState(layer, p, 0, 0))
            logAndDrop(err);
    }
    requestViewAreaUpdate();
}

void CControlSurfaceBase::reorderLayerPoints(int layer)
{
    CCSLayerStruct& l = layers[layer];
    l.pointOrder.clear();
    // An unsorted layer's order is plain numbering, 0 to pointCount-1.
    if (!l.isSorted) {
        for (int i = 0; i < l.pointCount; ++i)
            l.pointOrder.add(i);
        return;
    }
    // Equal positions keep increasing point numbers.
    CMap<double, CArray<int, 32>> byPosition;
    for (int i = 0; i < l.pointCount; ++i) {
        CCSPointStruct const* p = l.getPoint(i);
        byPosition[l.isVertical ? p->y : p->x].add(i);
    }
    for (auto it = byPosition.begin(); it != byPosition.end(); ++it) {
        for (int k = 0; k < it->value.getItemCount(); ++k)
            l.pointOrder.add(it->value[k]);
    }
}

void CControlSurfaceBase::setLayerPoints(int layer, CInitArray<CCSPointStruct, 32> const& points)
{
    CCSLayerStruct& l = layers[layer];
    CInitArray<CCSPointStruct, 32> const old(l.points);
    l.points = points;
    // Only points present in both the old and new records carry values over; added points take
    // theirs from the new records until the parameters are read.
    int const common = std::min(old.getItemCount(), l.points.getItemCount());
    for (int i = 0; i < common; ++i) {
        CCSPointStruct& p = l.points[i];
        // A fixed coordinate is the layer object's; a free one the
        // parameters'.
        if (!p.isFixedX)
            p.x = old[i].x;
        if (!p.isFixedY)
            p.y = old[i].y;
        p.filterMode = old[i].filterMode;
    }
    // Hovered points are cleared, the active point is reselected if it is still valid, and then
    // every parameter is read again.
    clearHoveredPoints();
    if (selection && checkPointIndex(activePoint))
        selection->selectPoint(activePoint, false);
    updateLayerPointsFromParams(layer);
}

void CControlSurfaceBase::updateLayer(int layer)
{
    layersToSend[layer] = true;
    // A queued layer replaces any per-point entry for the same layer.
    pointsToSend.erase(layer);
}

// Rewrites the x/y parameter so that its elements run in x order, moving every stored point
// reference along. addedPoint joins as index -1, and addedIndex receives its sorted position.
long CControlSurfaceBase::sortSimpleXYPoints(int layer, bool isEnabled, int group, CPoint const* addedPoint,
                                             int* addedIndex)
{
    if (addedIndex)
        *addedIndex = -1;
    if (!isSimpleXYParamMode || !isEnabled)
        return 0;
    CCSLayerStruct& l = layers[layer];
    CUIParam* xy = l.uiParamXY;
    if (!xy)
        return 0;
    int c = 0, m = 0;
    if (long err = getPointCount(layer, c, m, group))
        return ZIQ_PASS_OBJECT_ERROR(err);

    CMap<int, CPointSortMapItem> items;
    auto insert = [&items](int index, double x, double y) {
        // The key is x scaled by 10000 and rounded; a taken key moves up by one. Two points at x
        // 0.5 get keys 5000 and 5001, in reading order.
        int key = roundToInt(x * 10000.0);
        while (items.findNode(key))
            ++key;
        items[key] = CPointSortMapItem{index, x, y};
    };
    for (int i = 0; i < c; ++i) {
        CSubDouble const v = xy->getAutomationValue(i, group);
        insert(i, v[0], v[1]);
    }
    if (addedPoint) {
        insert(-1, addedPoint->x, addedPoint->y);
        ++c;
    }

    CInitArray<CCSPointIndex, 32> hovered(hoveredPoints);
    CInitArray<CCSPointIndex, 32> selected;
    CInitArray<CCSPointIndex, 32> segment;
    if (selection) {
        selected = selection->selectedPoints;
        segment = selection->segmentPoints;
    }
    // The drag and hover points move only while a drag has started.
    CCSPointIndex drag = dragPoint;
    CCSPointIndex hover = hoveredPoint;
    bool const isDragging = pointDrag.isStarted;

    // Each reference moves at most once: entries are matched against the
    // lists as they were, or a point moved onto a number that moves on
    // would be carried along twice.
    CInitArray<CCSPointIndex, 32> const hoveredBefore(hovered);
    CInitArray<CCSPointIndex, 32> const selectedBefore(selected);
    CInitArray<CCSPointIndex, 32> const segmentBefore(segment);
    CCSPointIndex const dragBefore = drag;
    CCSPointIndex const hoverBefore = hover;

    CArray<CSubDouble, 32> out;
    bool isChanged = false;
    int j = 0;
    for (auto it = items.begin(); it != items.end(); ++it, ++j) {
        CPointSortMapItem const& item = it->value;
        CSubDouble v;
        v[0] = item.x;
        v[1] = item.y;
        out.add(v);
        CCSPointStruct* p = l.getPoint(j);
        p->x = controlSurfaceUnit(convertAutomationToNormVisualPos(item.x, false, layer));
        p->y = controlSurfaceUnit(convertAutomationToNormVisualPos(item.y, true, layer));
        // An added point never matches its position, so adding one always counts as a change.
        if (item.index == j)
            continue;
        isChanged = true;
        if (item.index == -1) {
            if (addedIndex)
                *addedIndex = j;
            continue;
        }
        CCSPointIndex const from{layer, item.index};
        CCSPointIndex const to{layer, j};
        if (isDragging && dragBefore == from)
            drag = to;
        if (isDragging && hoverBefore == from)
            hover = to;
        if (int at = controlSurfaceFind(hoveredBefore, from); at >= 0)
            hovered[at] = to;
        if (int at = controlSurfaceFind(selectedBefore, from); at >= 0)
            selected[at] = to;
        // Segment points are remapped only when the segment holds exactly two points.
        if (segmentBefore.getItemCount() == 2) {
            if (int at = controlSurfaceFind(segmentBefore, from); at >= 0)
                segment[at] = to;
        }
    }
    // When nothing moved, the parameter is not written, although the point records were still
    // refreshed above.
    if (!isChanged)
        return 0;

    dragPoint = drag;
    hoveredPoint = hover;
    hoveredPoints = hovered;
    if (selection) {
        selection->selectedPoints = selected;
        selection->segmentPoints = segment;
        if (dragSegment >= 0 && dragSegment < drawSegments.getItemCount() && segment.getItemCount() == 2) {
            CCSSegmentStruct const& s = drawSegments[dragSegment];
            // The reordered flag is set when the dragged segment's ends no longer match the
            // remapped segment points.
            isSimpleXYReordered = !(s.from == segment[0] && s.to == segment[1]);
        }
    }
    // All c values, including any added point, are written from element 0 for the group.
    xy->setAutomationValues(0, c, c > 0 ? &out[0] : nullptr, true, group);
    return 0;
}

} // namespace ziq
