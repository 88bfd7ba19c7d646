// The right button of the point-curve editor: copying the value under the
// pointer to the clipboard with a short notification, panning, a freehand
// stroke, the point popup, and selecting the current layer on release.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Core/App/CClipboard.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Basics/clampr.h"
#include "Core/Objects/CAttributeReader.h"
#include "Core/Objects/CObjectCreate.h"
#include "UI/Controls/Surface/CControlSurfaceEvents.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Views/CViewEvents.h"
#include "Core/Threads/CTimerEvents.h"
#include "UI/Controls/Surface/CSurfaceEvents.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

namespace {

// Two decimals, rounded half away from zero, no grouping: "-3.10".
CString controlSurfaceCopyText(double value)
{
    // Far outside any range a pointer reaches; NaN shows as 0.
    double const hundredths = std::isnan(value) ? 0.0 : clampr(value * 100.0, -1e15, 1e15);
    // The sign comes from n rather than from value, so -0.004 rounds to n = 0 and prints "0.00"
    // instead of "-0.00"; -3.1 gives n = -310, whole 3, cents 10: "-3.10".
    long long const n = std::llround(hundredths);
    long long const whole = std::llabs(n) / 100;
    long long const cents = std::llabs(n) % 100;
    char text[64];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", n < 0 ? "-" : "", whole, cents);
    return CString(text);
}

} // namespace

// Maps rel (0 at the plot area's left edge, 1 at its right) onto the current layer's x range in
// real units. Without a layer or range it gives 1.0, and a log range with an end at or below zero
// gives its minimum. The scale power is undone first as rel^(1/power). Example: log 20..20000 with
// rel 0.5 gives exp(ln 20 + 0.5 ln 1000) ≈ 632.5.
double CControlSurfaceEvents::getCopyFreqValue(double rel)
{
    CMinMax* range =
        currentLayer >= 0 && currentLayer < layers.getItemCount() ? layers[currentLayer].minMaxX.get() : nullptr;
    if (!range)
        return 1.0;
    double const lo = range->getMin();
    double const hi = range->getMax();
    double const power = range->getScalePower();
    if (range->getIsLog() && (lo <= 0.0 || hi <= 0.0))
        return lo;
    if (std::fabs(power - 1.0) > Epsilon)
        rel = std::pow(rel, 1.0 / power);
    if (range->getIsLog())
        return std::exp(std::log(lo) + rel * std::log(hi / lo));
    return lo + (hi - lo) * rel;
}

long CControlSurfaceEvents::copyFreqAtCursor()
{
    CPoint cursor;
    getCursorCoords(cursor, false);
    // Not clamped: a pointer left of the plot area gives rel < 0. The 1.1 floor keeps the divisor
    // at 0.1 or more for a collapsed area.
    double const rel = (cursor.x - surfaceArea.x) / (std::max(surfaceArea.width, 1.1) - 1.0);
    CClipboard::setText(controlSurfaceCopyText(getCopyFreqValue(rel)));

    cptr<CObject*> parent;
    // The clipboard already holds the value here, so a missing notification parent still leaves
    // the copy done.
    if (long err = findObjectByAttr(parent, "freq-notify-parent", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (freqNotifyObject) {
        // The old one's timer must not remove the new one.
        freqNotifyTimer.reset();
        freqNotifyObject->releaseBridged();
        freqNotifyObject = nullptr;
    }
    CObject* notification = nullptr;
    if (long err = parent.get()->createChild(notification, getStringAttribute("freq-notify-tag"), "freq-notify", true,
                                             nullptr, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    freqNotifyObject = notification;
    // The old one may still be there: the new one's name may differ.
    freqNotifyTimer.bindRequired(this, notification->getFullName() + ".timer", CString(), nullptr, CString());
    freqNotifyTimer.listen(CTimerEvents::Tick, CSurfaceEvents::FreqNotifyTimer);
    return 0;
}

// Copy mode takes the whole press. Alt with zooming starts a pan drag. Otherwise the button opens
// the point popup, or starts a freehand stroke when freehand mode is allowed.
long CControlSurfaceEvents::onMousePressR(CAttributeMap& params)
{
    if (copyFreqToClipboard) {
        if (long err = copyFreqAtCursor())
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    double const x = CAttributeReader::number(params, CViewEventKeys::X);
    double const y = CAttributeReader::number(params, CViewEventKeys::Y);
    if (long err = runCommand(CViewEvents::MousePressR, &params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (CAttributeReader::flag(params, CViewEventKeys::IsAlt) && isZoomingEnabled) {
        if (long err = pointDrag.start(this, nullptr, isSliderVertical, true, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        isPanning = true;
        return 0;
    }
    holdEditableLayers();
    if (!isFreehandModeAllowed) {
        if (CWindowSharedData* shared = windowSharedData.get())
            shared->setInterceptingView(nullptr);
        // No drag follows the popup, so the hold taken just before is released again at once.
        if (long err = unholdEditableLayers())
            return ZIQ_PASS_OBJECT_ERROR(err);
        // Whether the popup opened, and so kept where, shows in its
        // one-shot flag, which the drawing clears later.
        bool const wasOneShot = isPopupOneShot;
        isPopupOneShot = false;
        long const err = showPopupForPointAt(x, y);
        if (isPopupOneShot)
            isPopupPositionKept = true;
        isPopupOneShot = isPopupOneShot || wasOneShot;
        if (err)
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else if (long err = startFreehandStroke(x, y, CAttributeReader::flag(params, CViewEventKeys::IsCtrl))) {
        return ZIQ_PASS_OBJECT_ERROR(err);
    }
    // These ticks drive the gesture until endRightGesture stops listening.
    if (CObject* timer = updateTimer.get())
        listenObject(timer->getFullName(), CTimerEvents::Tick, CWindowEvents::UpdateTimer);
    requestViewAreaUpdate();
    return 0;
}

long CControlSurfaceEvents::onMouseReleaseR(CAttributeMap& params)
{
    return endRightGesture(params, false);
}

long CControlSurfaceEvents::onMouseCancelR()
{
    CAttributeMap params;
    if (long err = endRightGesture(params, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = CControlSurfaceBase::onMouseCancelR())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Shared by release and cancel. Copy mode needs no cleanup, and a pan only stops its drag. Every
// other gesture sends its marked point values as one undo step and drops the hold.
long CControlSurfaceEvents::endRightGesture(CAttributeMap& params, bool isCancelled)
{
    if (copyFreqToClipboard)
        return 0;
    if (isPanning) {
        pointDrag.stop();
        isPanning = false;
        return 0;
    }
    if (long err = sendLayerUpdates())
        return ZIQ_PASS_OBJECT_ERROR(err);
    groupUndo.submit("Control point position change");
    dragParams.clear();
    isFreehandButtonDown = false;
    requestViewAreaUpdate();
    if (CObject* timer = updateTimer.get())
        unlistenObject(timer->getFullName(), CTimerEvents::Tick);
    if (long err = unholdEditableLayers())
        return ZIQ_PASS_OBJECT_ERROR(err);
    stopBandwidthMode();

    double const x = CAttributeReader::number(params, CViewEventKeys::X);
    double const y = CAttributeReader::number(params, CViewEventKeys::Y);
    // A stroke counts as short when freehand is off, or when the accumulated distance stays under
    // freehandRightButtonDelta.
    bool const isShortStroke = !isFreehandModeAllowed || freehandRightButtonDelta > freehandAccumulated;
    // A short click away from any selected point replaces the selection with every drawn point of
    // the current layer, or with none if that layer is not editable.
    if (!isCancelled && selection && !isSliderMode && isShortStroke && !selection->hasSelectedPointsAt(x, y)) {
        selection->clearSelectedPoints(false);
        bool const isEditable =
            currentLayer >= 0 && currentLayer < layers.getItemCount() && layers[currentLayer].isEditable;
        for (int i = 0; isEditable && i < drawPoints.getItemCount(); ++i) {
            if (drawPoints[i].index.layer == currentLayer)
                selection->selectPoint(drawPoints[i].index, true);
        }
    }
    // A cancel skips the selection change and the release command; its empty params carry no
    // position.
    if (isCancelled)
        return 0;
    if (long err = runCommand(CViewEvents::MouseReleaseR, &params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
