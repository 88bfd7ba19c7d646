/*
 * A drag runs from start to stop. start resets the state, takes the origin from a parent drag or
 * the pointer, and subscribes to the input-device record. Each update turns the pointer's movement
 * since lastPos into delta, scaled in fine mode, and applyDeltaLimits folds delta into dragPos.
 * The limit setters pick one of two limit modes that applyDeltaLimits handles differently. Pointer
 * jumps made by the program reset lastPos so they add no step. finish undoes the subscription and
 * any hide, returning the pointer first if asked.
 */
#include "UI/Windows/CDragInfo.h"

#include <algorithm>
#include <cmath>

#include "Core/App/CSystem.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

// globalSettings is released only after finish, because finish still reads it to check for tablet
// mode.
CDragInfo::~CDragInfo()
{
    if (isStarted)
        finish();
    globalSettings.reset();
}

CHIDInfo* CDragInfo::getHIDInfo() const
{
    return view ? view->getHIDInfo() : nullptr;
}

bool CDragInfo::isTabletMode()
{
    CGlobalSettings* settings = globalSettings.get();
    return settings && settings->isTabletMode;
}

void CDragInfo::hideCursorOnce()
{
    if (isHideCursor && !isCursorHidden && view) {
        view->showCursor(false);
        isCursorHidden = true;
    }
}

long CDragInfo::start(CView* dragView, CDragInfo* parentDrag, bool isVerticalAxis, bool isHide, bool isReturn)
{
    if (isStarted)
        stop();
    // Only the limit flags are cleared. minPos, maxPos and lockPos keep their old values and act
    // only once a flag or lock is set again.
    isMinX = isMinY = isMaxX = isMaxY = false;
    delta = dragPos = totalDelta = CPoint{};
    view = dragView;
    isOffsetLimited = isLockX = isLockY = isCursorHidden = false;
    isReturnToOrigin = isReturn;
    isVertical = isVerticalAxis;
    parent = parentDrag;
    isHideCursor = isHide;
    if (view)
        globalSettings.bindRequired(view, "ui.global-settings", CString(), nullptr, CString());
    CHIDInfo* hid = getHIDInfo();
    // A parent's origin wins, so linked drags share one origin. Without a parent or an
    // input-device record, origin keeps its previous value.
    if (parent)
        origin = parent->origin;
    else if (hid)
        origin = hid->refPos;
    // The drag registers here so that handleMouseMove hears the pointer moves the program makes.
    if (hid)
        hid->addUpdateHandler(this);
    lastPos = origin;
    isStarted = true;
    return 0;
}

void CDragInfo::update(bool isFine)
{
    if (!isStarted)
        return;
    if (parent) {
        // A linked drag moves exactly as the one it follows.
        delta = parent->delta;
        lastPos = parent->lastPos;
    } else {
        // For example, with shiftKeyPrecision 0.1 a 30-pixel move becomes a step of 3. lastPos
        // still takes the full, unscaled position.
        double factor = 1.0;
        if (isFine) {
            if (CGlobalSettings* settings = globalSettings.get())
                factor = settings->shiftKeyPrecision;
        }
        CHIDInfo* hid = getHIDInfo();
        // Without an input-device record the step is zero.
        CPoint const p = hid ? hid->refPos : lastPos;
        delta = CPoint{(p.x - lastPos.x) * factor, (p.y - lastPos.y) * factor};
        lastPos = p;
    }
    applyDeltaLimits();
    if (!isTabletMode())
        hideCursorOnce();
}

// In offset mode, setMinMax(0, 100) with dragPos.x 90 and a step of 20 that pushes totalDelta.x to
// 115 gives delta 10 and dragPos.x 100. totalDelta keeps the unclamped sum, so the hold ends as
// soon as that sum is back inside the limits. In clamp mode, a maximum of 30 keeps dragPos.x at 30
// for a +5 step, while a −5 step gives 25.
void CDragInfo::applyDeltaLimits()
{
    totalDelta.x += delta.x;
    totalDelta.y += delta.y;
    // An axis that ran into an offset limit stays at that limit.
    bool isHeldX = false, isHeldY = false;
    double heldX = 0.0, heldY = 0.0;
    if (isOffsetLimited) {
        if (isMaxX && totalDelta.x > maxPos.x) {
            delta.x = std::max(0.0, maxPos.x - dragPos.x);
            isHeldX = true;
            heldX = maxPos.x;
        }
        if (isMaxY && totalDelta.y > maxPos.y) {
            delta.y = std::max(0.0, maxPos.y - dragPos.y);
            isHeldY = true;
            heldY = maxPos.y;
        }
        if (isMinX && totalDelta.x < minPos.x) {
            delta.x = std::min(0.0, minPos.x - dragPos.x);
            isHeldX = true;
            heldX = minPos.x;
        }
        if (isMinY && totalDelta.y < minPos.y) {
            delta.y = std::min(0.0, minPos.y - dragPos.y);
            isHeldY = true;
            heldY = minPos.y;
        }
    }
    // A lock zeroes the step, and the axis helper below pins the position to lockPos ahead of any
    // limit hold.
    if (isLockX)
        delta.x = 0.0;
    if (isLockY)
        delta.y = 0.0;
    auto axis = [&](bool isLock, double lock, bool isHeld, double held, double pos, double step, bool isMin, double min,
                    bool isMax, double max) {
        double value = isLock ? lock : isHeld ? held : pos + step;
        if (!isOffsetLimited) {
            // Raised first, then lowered: a maximum below the minimum wins.
            if (isMin)
                value = std::max(value, min);
            if (isMax)
                value = std::min(value, max);
        }
        return value;
    };
    dragPos.x = axis(isLockX, lockPos.x, isHeldX, heldX, dragPos.x, delta.x, isMinX, minPos.x, isMaxX, maxPos.x);
    dragPos.y = axis(isLockY, lockPos.y, isHeldY, heldY, dragPos.y, delta.y, isMinY, minPos.y, isMaxY, maxPos.y);
}

void CDragInfo::stop()
{
    if (isStarted)
        finish();
}

void CDragInfo::finish()
{
    // Left before the pointer goes back, so the drag does not hear its own return.
    if (CHIDInfo* hid = getHIDInfo())
        hid->removeUpdateHandler(this);
    // delta and dragPos are zeroed, but totalDelta and lastPos keep their values until the next
    // start.
    parent = nullptr;
    delta = dragPos = CPoint{};
    if (isReturnToOrigin && view && !isTabletMode()) {
        // The pointer jumps back while hidden.
        hideCursorOnce();
        view->moveCursor(origin);
    }
    // Also in tablet mode: a pointer hidden before it was switched on.
    if (isCursorHidden) {
        if (view)
            view->showCursor(true);
        isCursorHidden = false;
    }
    isStarted = false;
}

// Only the axis chosen by isVertical gets limits; the other axis is left free. This selects offset
// mode.
void CDragInfo::setMinMax(double min, double max)
{
    isOffsetLimited = true;
    isMinX = isMinY = isMaxX = isMaxY = false;
    if (isVertical) {
        isMinY = isMaxY = true;
        minPos.y = min;
        maxPos.y = max;
    } else {
        isMinX = isMaxX = true;
        minPos.x = min;
        maxPos.x = max;
    }
}

// For example, dragPos 30 becomes the maximum, while −10 or 0 becomes the minimum. This selects
// clamp mode.
void CDragInfo::setMinMaxAuto()
{
    double const p = isVertical ? dragPos.y : dragPos.x;
    isOffsetLimited = false;
    isMinX = isMinY = isMaxX = isMaxY = false;
    // The position cannot go further the way it has already gone.
    if (p > 0) {
        (isVertical ? isMaxY : isMaxX) = true;
        (isVertical ? maxPos.y : maxPos.x) = p;
    } else {
        (isVertical ? isMinY : isMinX) = true;
        (isVertical ? minPos.y : minPos.x) = p;
    }
}

// For example, with outer x 0 and width 100 and inner x 40 and width 20, minPos.x is −60 and
// maxPos.x is 60. At −60 the inner spans −20..0; at 60 it spans 100..120, touching the right edge.
void CDragInfo::setMinMaxFromRect(CRectangle const& outer, CRectangle const& inner)
{
    // `inner` moved by dragPos still overlaps or touches `outer`.
    isOffsetLimited = false;
    isMinX = isMinY = isMaxX = isMaxY = true;
    minPos = CPoint{outer.x - inner.x - inner.width, outer.y - inner.y - inner.height};
    maxPos = CPoint{outer.x + outer.width - inner.x, outer.y + outer.height - inner.y};
}

void CDragInfo::moveCursorToOrigin()
{
    if (!isStarted || !view || isTabletMode())
        return;
    hideCursorOnce();
    // handleMouseMove sets lastPos to the origin: the jump makes no step.
    view->moveCursor(origin);
}

// The origin is read back from the record after the move, so it matches what the device reports.
void CDragInfo::center(CRectangle const& rect)
{
    if (!view || isTabletMode())
        return;
    view->moveCursorInView(CPoint{rect.x + rect.width * 0.5, rect.y + rect.height * 0.5});
    if (CHIDInfo* hid = getHIDInfo())
        origin = hid->refPos;
}

// This is the straight-line distance from the origin; for example, 3 across and 4 down gives 5.
double CDragInfo::getCursorDistance() const
{
    CHIDInfo* hid = getHIDInfo();
    if (!hid)
        return 0.0;
    return std::hypot(hid->refPos.x - origin.x, hid->refPos.y - origin.y);
}

// lastPos is taken from the record after the event, so the pointer's jump across the display adds
// no step.
void CDragInfo::wrapAroundCursor()
{
    if (!isStarted || !view || isTabletMode())
        return;
    CObject* root = view->rootView;
    CString const path = root ? root->getStringAttribute("window") : CString();
    CObject* window = path.isEmpty() ? nullptr : view->findObject(path);
    if (!window)
        return;
    long err = window->runEvent(CViewEvents::WrapAroundMouseCursor);
    // A failed wrap leaves the pointer where it is; the drag goes on.
    if (err)
        CSystem::echoErrorCodeInfo(err);
    if (CHIDInfo* hid = getHIDInfo())
        lastPos = hid->refPos;
}

// This runs as the handler registered with the input-device record. Setting lastPos to origin
// makes the next update measure from the origin.
void CDragInfo::handleMouseMove()
{
    lastPos = origin;
}

} // namespace ziq
