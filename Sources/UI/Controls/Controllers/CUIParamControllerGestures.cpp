// The controller's gestures: drags, manual values, wheel steps, resets and
// scales.
#include <algorithm>
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Controls/Controllers/CUIParamController.h"

namespace ziq {

// Either bound given as -1 widens the range to every element, starting at 0 and counting
// getUIElementCount(); when both bounds are given they are kept exactly as passed.
void CUIParamController::resolveRange(int& first, int& count)
{
    if (first == -1 || count == -1) {
        first = 0;
        count = getUIElementCount();
    }
}

// Takes a snapshot of the range's automation values and the axis. Later moves work out each value
// again from this snapshot, not from the last written value.
void CUIParamController::startDrag(EChangeMode mode, int first, int elementCount, CUIParamController* leadBy)
{
    updateUIParams();
    if (!uiParam)
        return;
    CGlobalSettings* settings = globalSettings.get();
    double const precision = settings ? settings->dragPrecision : 0.0;
    // A follower takes its leader's sensitivity so both move at one rate. For example, drag
    // precision 0.005 and sensitivity 2 give a factor of 0.01 per unit of vertical drag offset.
    precisionFactor = precision * (leadBy ? leadBy->sensitivity : sensitivity);
    changeMode = mode;
    resolveRange(first, elementCount);
    firstElement = first;
    // A negative count leaves the snapshot empty, so move and setValueManually then change
    // nothing.
    startValues.setItemCount(std::max(elementCount, 0));
    for (int i = 0; i < startValues.getItemCount(); ++i)
        startValues[i] = getParamAutomation(first + i);
    axis = calcAxis();
    // Only the pointer-driven modes wrap the cursor; in manual mode the owner supplies the values.
    isCursorWrapped = mode != ChangeModeManual;
    leader = leadBy;
    logAndDrop(
        dragInfo.start(parentView, leadBy ? &leadBy->dragInfo : nullptr, true, isCursorWrapped, isCursorWrapped));
    // finish() calls finishChange only when this flag has been set since, so a drag that never
    // writes ends without closing a change.
    isChangeStarted = false;
    isDragging = true;
}

void CUIParamController::move(bool isFine, bool isInverted, bool isAutoLimited)
{
    if (!isDragging || changeMode == ChangeModeManual)
        return;
    updateUIParams();
    if (!uiParam)
        return;
    dragInfo.update(isFine);
    // A follower was started on its leader's dragInfo and leaves wrapping the cursor to the
    // leader.
    if (isCursorWrapped && !leader)
        dragInfo.wrapAroundCursor();
    double d = dragInfo.dragPos.y;
    if (isInverted)
        d = -d;
    bool const discrete = isDiscrete();
    for (int i = 0; i < startValues.getItemCount(); ++i) {
        int const e = firstElement + i;
        double v = 0.0;
        if (changeMode == ChangeModeLinear) {
            // Worked example: start 0.5, factor 0.01 and offset 10 give 0.5 - 0.1 = 0.4.
            v = startValues[i] - precisionFactor * d;
        } else {
            // The point selection may exclude elements from a scale drag; those elements keep
            // their values.
            if (controlSurface && !controlSurface->canScalePoint(uiParam, e))
                continue;
            // Worked example: axis 0.5, start 0.8, factor 0.01 and offset 10 give 0.5 + 0.3 x 0.9
            // = 0.77. A value on the axis never moves.
            v = axis + (startValues[i] - axis) * (1 - precisionFactor * d);
        }
        // Offset past the range is not accumulated: the way back starts at once.
        if (isAutoLimited && (v < -0.0001 || v > 1.0001))
            dragInfo.setMinMaxAuto();
        // With a timer, each element keeps only its newest value, stored unrounded. finish()
        // flushes these through onUpdateTimer.
        if (updateTimer) {
            pendingValues[e] = v;
            continue;
        }
        startUIParamChange();
        if (discrete)
            v = roundToDiscrete(v);
        writeValue(e, v);
    }
}

// In manual mode every element of the range gets the same value.
void CUIParamController::setValueManually(double value)
{
    if (!uiParam || !isDragging || changeMode != ChangeModeManual || startValues.isEmpty())
        return;
    for (int i = 0; i < startValues.getItemCount(); ++i) {
        int const e = firstElement + i;
        if (updateTimer) {
            pendingValues[e] = value;
            continue;
        }
        startUIParamChange();
        writeValue(e, value);
    }
}

// Pending values are flushed before finishChange so that they still fall inside the gesture's
// change.
void CUIParamController::finish()
{
    if (updateTimer) {
        logAndDrop(onUpdateTimer());
    }
    if (isChangeStarted) {
        uiParam->finishChange();
        isChangeStarted = false;
    }
    if (isDragging)
        dragInfo.stop();
    // Clearing the snapshot makes a later setValueManually return at once and stops shift from
    // adjusting start values.
    startValues.clear();
    isDragging = false;
    leader = nullptr;
}

// A wheel step is dropped while a drag has an open change, so it cannot cut that change in two.
// Otherwise the step brackets its own change.
void CUIParamController::shift(double delta, int first, int elementCount, bool isFine)
{
    if (isChangeStarted)
        return;
    updateUIParams();
    if (!uiParam)
        return;
    bool const discrete = isDiscrete();
    double step = 0.0;
    if (!discrete) {
        CGlobalSettings* settings = globalSettings.get();
        double const wheel = settings ? settings->mouseWheelPrecision : 0.0;
        // Worked example: delta 1, wheel precision 0.01 and fine precision 0.1 give a step of
        // 0.001; without fine mode the step is 0.01.
        double const fine = settings && isFine ? settings->shiftKeyPrecision : 1.0;
        step = delta * wheel * fine;
    }
    prepareMultiChange();
    // A single-element step names its element; a wider step passes -1.
    uiParam->startChange(true, elementCount == 1 ? first : -1, &activeGroups);
    int const sub = subIndex();
    CParamBridge* bridge = uiParam->getBridge();
    for (int e = first; e < first + elementCount; ++e) {
        double const current = getParamAutomation(e);
        double v = current + step;
        if (discrete) {
            // One whole real value up or down, whatever the range starts at.
            double const real = std::round(bridge->convertAutomationToRealValue(current, sub));
            // Worked example: a real value of 3.4 rounds to 3 and goes to 4 when delta exceeds
            // 0.01. Any other delta, zero included, goes down to 2.
            v = bridge->convertRealToAutomationValue(real + (delta > 0.01 ? 1.0 : -1.0), sub);
        }
        v = std::min(1.0, std::max(0.0, v));
        writeValue(e, v);
        // A drag that has not written yet goes on from the new value.
        int const i = e - firstElement;
        if (i >= 0 && i < startValues.getItemCount())
            startValues[i] += v - current;
    }
    uiParam->finishChange();
}

void CUIParamController::reset(int first, int elementCount)
{
    updateUIParams();
    if (!uiParam)
        return;
    resolveRange(first, elementCount);
    if (elementCount < 1)
        return;
    // The groups of now, not of the last gesture.
    prepareMultiChange();
    for (int e = first; e < first + elementCount; ++e) {
        // With no active group, one reset is made with group -1; otherwise one reset is made per
        // active group.
        if (activeGroups.isEmpty()) {
            uiParam->reset(e, true, useFirstElementReset, -1, -1);
            continue;
        }
        for (int i = 0; i < activeGroups.getItemCount(); ++i)
            uiParam->reset(e, true, useFirstElementReset, activeGroups[i], -1);
    }
}

// Values move away from the axis by the factor. Worked example: centre 0.5, value 0.6 and factor 2
// give 0.7. The axis is taken before the range is resolved.
void CUIParamController::scale(double factor, int first, int elementCount)
{
    updateUIParams();
    if (!uiParam)
        return;
    double const centre = calcAxis();
    resolveRange(first, elementCount);
    prepareMultiChange();
    uiParam->startChange(false, -1, &activeGroups);
    for (int e = first; e < first + elementCount; ++e)
        writeValue(e, centre + (getParamAutomation(e) - centre) * factor);
    uiParam->finishChange();
}

} // namespace ziq
