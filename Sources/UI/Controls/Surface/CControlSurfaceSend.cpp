// The control surface's edits written back into the layers' UI parameters:
// marked points are gathered and written once per run of elements, and the
// editable layers hold their parameters' echo while the user drags.
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Basics/clampr.h"
#include "UI/Controls/Surface/CControlSurfaceBase.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"
#include "Core/Threads/CTimerEvents.h"
#include "UI/Controls/Surface/CSurfaceEvents.h"

namespace ziq {

namespace {

// second defaults to 0.0 for the one-value parameters below.
CSubDouble controlSurfaceSub(double first, double second = 0.0)
{
    CSubDouble v;
    v[0] = first;
    v[1] = second;
    return v;
}

} // namespace

// Marks a point for the next sendLayerUpdates. A whole-layer mark supersedes point marks: once
// layer 2 is in layersToSend, marking {2,5} does nothing.
void CControlSurfaceBase::updateLayerPoint(CCSPointIndex const& index)
{
    // While only the parameter's defaults are shown, any edit writes them
    // all.
    if (isSimpleXYParamMode && isSimpleXYDefaultsShown) {
        layersToSend[index.layer] = true;
        pointsToSend.erase(index.layer);
        return;
    }
    if (layersToSend.findNode(index.layer))
        return;
    // Marking the same point again collapses onto the same map entry.
    pointsToSend[index.layer][index.point] = true;
}

// Three sources fill values, which maps each parameter to element values: linked offsets,
// whole-layer marks and point marks. A later write to the same element replaces an earlier one, so
// a marked point's own position wins over a linked offset. Each parameter is then written in runs
// of consecutive elements. In simple XY mode the flagged layers are sorted last, and a sort error
// returns only after every value has been written.
long CControlSurfaceBase::sendLayerUpdates()
{
    CParamValues values;
    CMap<int, bool> layersToSort;

    for (int i = 0; i < linkedChanges.getItemCount(); ++i) {
        CCSLinkedChangeStruct const& change = linkedChanges[i];
        if (!checkPointIndex(change.index) || (!change.isChangedX && !change.isChangedY))
            continue;
        CCSLayerStruct& l = layers[change.index.layer];
        int const n = change.index.point;
        // Offsets in automation units, as the drag gathered them.
        if (l.uiParamXY) {
            // Both components take their offsets whichever flag is set. For example, (0.9, 0.5)
            // with dx 0.2 gives an x of 1.0 after clamping.
            CSubDouble v = l.uiParamXY->getAutomationValue(n, -1);
            v[0] = clampr(v[0] + change.dx, 0.0, 1.0);
            v[1] = clampr(v[1] + change.dy, 0.0, 1.0);
            values[l.uiParamXY][n] = v;
        }
        if (change.isChangedX && l.uiParamX)
            values[l.uiParamX][n][0] = clampr(l.uiParamX->getAutomationValue(n, -1)[0] + change.dx, 0.0, 1.0);
        if (change.isChangedY && l.uiParamY)
            values[l.uiParamY][n][0] = clampr(l.uiParamY->getAutomationValue(n, -1)[0] + change.dy, 0.0, 1.0);
    }
    linkedChanges.clear();

    int const layerCount = layers.getItemCount();
    // Every point below pointCount is written. Out-of-range layers are skipped, but their marks
    // are still cleared below.
    for (auto it = layersToSend.begin(); it != layersToSend.end(); ++it) {
        int const layer = it->key;
        if (layer < 0 || layer >= layerCount)
            continue;
        for (int point = 0; point < layers[layer].pointCount; ++point)
            sendLayerUpdatesSinglePoint(layer, point, values, layersToSort);
    }
    layersToSend.clear();
    for (auto it = pointsToSend.begin(); it != pointsToSend.end(); ++it) {
        int const layer = it->key;
        if (layer < 0 || layer >= layerCount)
            continue;
        for (auto p = it->value.begin(); p != it->value.end(); ++p) {
            // A mark of a point that no longer exists writes nothing.
            if (checkPointIndex({layer, p->key}))
                sendLayerUpdatesSinglePoint(layer, p->key, values, layersToSort);
        }
    }
    pointsToSend.clear();

    // Each inner loop always takes e itself, because next starts at e->key, so run is never empty.
    // Keys met as 2, 3, 4 and then 7 make one call for 2 to 4 and one for 7.
    CArray<CSubDouble, 32> run;
    for (auto it = values.begin(); it != values.end(); ++it) {
        CUIParam* param = it->key;
        auto e = it->value.begin();
        while (e != it->value.end()) {
            int const first = e->key;
            int next = first;
            run.clear();
            for (; e != it->value.end() && e->key == next; ++e, ++next)
                run.add(e->value);
            // One undo registration is made per run, before that run's write.
            groupUndo.registerParamChange(param);
            param->setAutomationValues(first, run.getItemCount(), &run[0], false, -1);
        }
    }

    if (isSimpleXYParamMode) {
        for (auto it = layersToSort.begin(); it != layersToSort.end(); ++it) {
            if (!it->value)
                continue;
            if (long err = sortSimpleXYPoints(it->key, true, -1, nullptr))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    return 0;
}

// Fills values for one point. Only the XY and X parameters flag the layer for sorting.
void CControlSurfaceBase::sendLayerUpdatesSinglePoint(int layer, int point, CParamValues& values,
                                                      CMap<int, bool>& layersToSort)
{
    CCSLayerStruct& l = layers[layer];
    // getPoint pads the layer's point array with defaults up to this index, so p is never null
    // here.
    CCSPointStruct const* p = l.getPoint(point);
    // Automation values are 0 to 1 whatever the position held; no NaN
    // reaches a parameter.
    double const xa = clampr(convertNormVisualPosToAutomation(p->x, false, layer), 0.0, 1.0);
    double const ya = clampr(convertNormVisualPosToAutomation(p->y, true, layer), 0.0, 1.0);
    if (l.uiParamXY) {
        CSubDouble& v = values[l.uiParamXY][point];
        v[0] = xa;
        v[1] = ya;
        layersToSort[layer] = true;
    }
    if (l.uiParamX) {
        values[l.uiParamX][point][0] = xa;
        layersToSort[layer] = true;
    }
    if (l.uiParamY)
        values[l.uiParamY][point][0] = ya;
    if (l.uiParamBW)
        values[l.uiParamBW][point][0] = p->bandwidth;
    if (l.uiParamDyn)
        values[l.uiParamDyn][point][0] = p->dynamics;

    // The audition point moves alike in every channel group, at once and
    // outside the gesture's undo step.
    if (sweep->tempPoint != CCSPointIndex{layer, point})
        return;
    // Copies of the audition point in other groups are written directly, per group. The own group
    // is skipped because its value is already in values, and so are entries with no element.
    int const own = getAudioGroup(layer);
    for (auto it = sweep->tempPoints.begin(); it != sweep->tempPoints.end(); ++it) {
        int const group = it->key;
        int const element = it->value.point;
        if (group == own || element < 0)
            continue;
        if (l.uiParamXY) {
            l.uiParamXY->setAutomationValue(element, controlSurfaceSub(xa, ya), group);
            layersToSort[layer] = true;
        }
        if (l.uiParamX) {
            l.uiParamX->setAutomationValue(element, controlSurfaceSub(xa), group);
            layersToSort[layer] = true;
        }
        if (l.uiParamY)
            l.uiParamY->setAutomationValue(element, controlSurfaceSub(ya), group);
        if (l.uiParamBW)
            l.uiParamBW->setAutomationValue(element, controlSurfaceSub(p->bandwidth), group);
        if (l.uiParamDyn)
            l.uiParamDyn->setAutomationValue(element, controlSurfaceSub(p->dynamics), group);
    }
}

// Each of the seven parameters of every editable layer is held, but not held again if it is
// already holding.
void CControlSurfaceBase::holdEditableLayers()
{
    for (int i = 0; i < layers.getItemCount(); ++i) {
        CCSLayerStruct& l = layers[i];
        if (!l.isEditable)
            continue;
        // A parameter already holding keeps what it collected.
        for (CUIParam* p : {l.uiParamXY, l.uiParamX, l.uiParamY, l.uiParamBW, l.uiParamDyn, l.uiParamFilterMode,
                            l.uiParamPrevFilterMode}) {
            if (p && !p->isHoldingUpdates())
                p->holdUpdates();
        }
    }
}

long CControlSurfaceBase::doUnholdEditableLayers()
{
    // The timer is dropped before releaseBridged is called on it.
    if (CObject* timer = unholdTimer.get()) {
        // Stop hearing it first: its release comes later, on the loop.
        unholdTimer.reset();
        timer->releaseBridged();
    }
    for (int i = 0; i < layers.getItemCount(); ++i) {
        CCSLayerStruct& l = layers[i];
        if (!l.isEditable)
            continue;
        // Returns at the first unhold error, which leaves the later parameters still held.
        for (CUIParam* p : {l.uiParamXY, l.uiParamX, l.uiParamY, l.uiParamBW, l.uiParamDyn, l.uiParamFilterMode,
                            l.uiParamPrevFilterMode}) {
            if (!p)
                continue;
            if (long err = p->unholdUpdates())
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    return 0;
}

long CControlSurfaceBase::unholdEditableLayers()
{
    // A timer still pending is released by hand first, so holds from the previous gesture end
    // before the new wait starts.
    if (unholdTimer.get()) {
        if (long err = doUnholdEditableLayers())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    CAttributeMap attrs;
    attrs["interval"] = 0.2;
    CObject* timer = nullptr;
    if (long err = createChild(timer, getStringAttribute("timer-tag"), "unhold-timer", true, &attrs, nullptr)) {
        // Without a timer the layers would stay held and stop following
        // their parameters: release them now, and still report the failure.
        logAndDrop(doUnholdEditableLayers());
        return ZIQ_PASS_OBJECT_ERROR(err);
    }
    unholdTimer.bind(this, timer->getFullName(), CString(), nullptr, CString());
    // Ticks are routed as the surface's UnholdTimer event. Each call replaces the timer, which
    // restarts the wait.
    unholdTimer.listen(CTimerEvents::Tick, CSurfaceEvents::UnholdTimer);
    return 0;
}

} // namespace ziq
