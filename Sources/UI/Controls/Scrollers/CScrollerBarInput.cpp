// The scroller bar's input: presses on the thumb, its grips or the track,
// drags with the pointer hidden and re-centred, hover drags in popups, the
// wheel, and the timed scrolling behind "scroll-start" and "scroll-stop".
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "UI/Controls/Scrollers/CScrollerBar.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Controls/CControlEvents.h"
#include "Core/Threads/CTimerEvents.h"

namespace ziq {

namespace {

// Half-open test: the left and top edges count as inside, the right and bottom edges do not. With
// r.x = 10 and width = 20, x = 10 is inside and x = 30 is not, so two parts that share an edge
// never both claim a point on it.
bool scrollerContains(CRectangle const& r, double x, double y)
{
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

// Compared with the integer under CViewEventKeys::Button: left marks a popup hover drag in
// onMouseMove, and right makes a body drag resize a resizeable bar in dragStep.
constexpr int ScrollerButtonL = 'L';
constexpr int ScrollerButtonR = 'R';
// Ticks skipped after the first step of timed scrolling.
constexpr int ScrollerDelayTicks = 4;
// A pan drag puts the hidden pointer back every this many steps.
constexpr int ScrollerPanRecentre = 10;

} // namespace

// Shared by onMousePress and onMouseExit. It drops the grabbed part and redraws the whole scrolled
// view, then clears the flag, so onMouseMove can start another hover drag.
void CScrollerBar::endHoverDrag()
{
    dragInfo.stop();
    dragPart = PartNone;
    if (CView* view = scrolledView.get())
        view->redrawAll();
    isHoverDrag = false;
}

// Picks the part to grab. In pan mode only the body can be grabbed; otherwise it is any part whose
// rectangle holds the point. The loop does not break, so where rectangles overlap a later grip
// wins over the body. The part already grabbed is skipped, so the repeated calls of a hover drag
// do not restart it.
long CScrollerBar::startDrag(double x, double y, bool isRight, bool isPan, bool isTrackClickAllowed)
{
    double const length = getLength();
    for (int i = PartBody; i <= PartStartGrip; ++i) {
        bool const isCandidate = isPan ? i == PartBody : scrollerContains(partRects[i], x, y);
        if (!isCandidate || i == dragPart)
            continue;
        dragPart = i;
        // An enlarged thumb moves at half speed: the pointer would leave it.
        bool hide = isPan || isRight || i != PartBody || ratio < displayRatio;
        // Hover drags never hide the pointer, and isCursorHiddenDrag stays false, so dragStep
        // never re-centres the pointer for them.
        if (isHoverDrag) {
            hide = false;
            isCursorHiddenDrag = false;
        } else {
            isCursorHiddenDrag = hide;
        }
        if (long err = dragInfo.start(this, nullptr, isVertical, hide, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // The limits are pixel distances from the drag start that keep the thumb on the track. For
        // length 200, offset 0.25 and ratio 0.5 they are -50 and +50. A resizeable bar gets no
        // limits.
        if (!isResizeable)
            dragInfo.setMinMax(-offset * length, (1.0 - ratio) * length - offset * length);
    }
    // The track is paged only when no part was grabbed and the left button is used. The delta is
    // ten ratios, and onScrollStart keeps a tenth of it. With ratio 0.2 the delta is ±2.0, so each
    // step moves ±0.2, one visible page.
    if (isTrackClickAllowed && dragPart == PartNone && !isRight) {
        bool const isBefore = isVertical ? y < partRects[PartBody].y : x < partRects[PartBody].x;
        CAttributeMap params;
        params[CViewEventKeys::Delta] = (isBefore ? -1.0 : 1.0) * 10.0 * ratio;
        if (long err = runEvent(CControlEvents::ScrollStart, params))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CScrollerBar::onMousePress(CAttributeMap& params)
{
    if (long err = CView::onMousePress(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A real press ends any hover drag. isPressed then keeps onMouseMove from starting a new hover
    // drag until the release.
    if (isHoverDrag)
        endHoverDrag();
    isPressed = true;
    // isPressed is set even when there is no view, so a later release still clears it.
    if (!scrolledView.get())
        return 0;
    bool const isPan = CAttributeReader::flag(params, CViewEventKeys::IsPan);
    // With snapshots on, a double click swaps the two stored positions and grabs nothing.
    if (CAttributeReader::flag(params, CViewEventKeys::IsDoubleClick) && !isPan && isSnapshotsEnabled) {
        if (long err = switchSnapshot())
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    if (long err = startDrag(CAttributeReader::number(params, CViewEventKeys::X),
                             CAttributeReader::number(params, CViewEventKeys::Y), false, isPan, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (isPan) {
        // The thumb is drawn highlighted while panning.
        hoverPart = PartBody;
        redrawAll();
    }
    return 0;
}

// A right press neither sets isPressed nor ends a hover drag. Passing isRight hides the pointer
// for any grabbed part and never pages the track.
long CScrollerBar::onMousePressR(CAttributeMap& params)
{
    if (long err = CView::onMousePressR(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    bool const isPan = CAttributeReader::flag(params, CViewEventKeys::IsPan);
    if (long err = startDrag(CAttributeReader::number(params, CViewEventKeys::X),
                             CAttributeReader::number(params, CViewEventKeys::Y), true, isPan, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (isPan) {
        hoverPart = PartBody;
        redrawAll();
    }
    return 0;
}

// dragInfo's delta on its axis becomes a fraction of the bar: 20 pixels on a 200-pixel bar gives d
// = 0.1. The body adds d to the offset. On a resizeable bar a right-button body drag changes the
// ratio around the centre instead, with d negated when vertical. The end grip grows the ratio and
// keeps the start; the start grip grows it against the movement and keeps the end.
long CScrollerBar::dragStep(int part, CAttributeMap& params, bool isPan)
{
    dragInfo.update(CAttributeReader::flag(params, CViewEventKeys::IsShift));
    // When the pointer is hidden, an ordinary drag puts it back at its origin once it leaves the
    // bar along the axis. A pan drag does so every tenth step.
    if (isCursorHiddenDrag && viewArea) {
        if (!isPan) {
            double const x = CAttributeReader::number(params, CViewEventKeys::X),
                         y = CAttributeReader::number(params, CViewEventKeys::Y);
            bool const isOutside = isVertical ? (y < 0 || y > viewArea->get(CViewArea::sizeY))
                                              : (x < 0 || x > viewArea->get(CViewArea::sizeX));
            if (isOutside)
                dragInfo.moveCursorToOrigin();
        } else if (++panMoveCount % ScrollerPanRecentre == 0) {
            dragInfo.moveCursorToOrigin();
        }
    }
    double const length = getLength();
    double const d = (dragInfo.isVertical ? dragInfo.delta.y : dragInfo.delta.x) / length;
    long err = 0;
    if (part == PartBody) {
        if (isResizeable && CAttributeReader::integer(params, CViewEventKeys::Button) == ScrollerButtonR)
            err = setScrollRatio(ratio + (isVertical ? -d : d), 0, true);
        else
            err = setScrollOffset(offset + d, true, true);
    } else if (part == PartEndGrip) {
        err = setScrollRatio(ratio + d, -1, true);
    } else {
        err = setScrollRatio(ratio - d, 1, true);
    }
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CScrollerBar::onMouseMove(CAttributeMap& params)
{
    if (long err = CView::onMouseMove(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Bars this short have no part rectangles, so neither hover nor drag can be resolved.
    if (getLength() < MinLength)
        return 0;
    bool const isPan = CAttributeReader::flag(params, CViewEventKeys::IsPan);
    double const x = CAttributeReader::number(params, CViewEventKeys::X),
                 y = CAttributeReader::number(params, CViewEventKeys::Y);
    // In a popup a drag that began elsewhere grabs the part the pointer
    // moves onto.
    if (CAttributeReader::integer(params, CViewEventKeys::Button) == ScrollerButtonL && rootView &&
        rootView->getBoolAttribute("is-popup-window") && !isPressed) {
        isHoverDrag = true;
        if (long err = startDrag(x, y, false, isPan, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    bool isRedraw = false;
    bool isOver = false;
    // With nothing grabbed, hoverPart follows the part under the pointer, and a redraw is asked
    // for only when it changes. During a drag only the grabbed part takes a step.
    for (int i = PartBody; i <= PartStartGrip; ++i) {
        if (dragPart == PartNone && !isPan) {
            if (scrollerContains(partRects[i], x, y)) {
                isOver = true;
                if (hoverPart != i) {
                    hoverPart = i;
                    isRedraw = true;
                }
            }
        } else if (dragPart == i) {
            if (long err = dragStep(i, params, isPan))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    // Clears the highlight once the pointer is over no part, unless a drag holds it.
    if (dragPart == PartNone && !isOver && hoverPart != PartNone) {
        hoverPart = PartNone;
        isRedraw = true;
    }
    if (isRedraw)
        redrawAll();
    return 0;
}

long CScrollerBar::onMouseRelease(CAttributeMap& params)
{
    if (long err = CView::onMouseRelease(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    isPressed = false;
    bool const isPan = CAttributeReader::flag(params, CViewEventKeys::IsPan);
    CWindowSharedData* shared = windowSharedData.get();
    // With the pointer hidden, it is placed on the centre of the grabbed part before that part is
    // forgotten, so it reappears on the thumb.
    if (shared && shared->hidInfo.isCursorHidden && dragPart != PartNone)
        dragInfo.center(partRects[dragPart]);
    dragPart = PartNone;
    if (isPan) {
        hoverPart = PartNone;
        redrawAll();
    }
    dragInfo.stop();
    // Ends the paging a track press started.
    if (long err = runEvent(CControlEvents::ScrollStop))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// A right release never pages, so it sends no ScrollStop. A non-pan drag always puts the pointer
// back on the grabbed part, whether or not it was hidden.
long CScrollerBar::onMouseReleaseR(CAttributeMap& params)
{
    if (long err = CView::onMouseReleaseR(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (dragPart != PartNone) {
        if (!CAttributeReader::flag(params, CViewEventKeys::IsPan)) {
            dragInfo.center(partRects[dragPart]);
        } else {
            hoverPart = PartNone;
            redrawAll();
        }
    }
    dragPart = PartNone;
    dragInfo.stop();
    return 0;
}

long CScrollerBar::onMouseExit()
{
    if (hoverPart != PartNone) {
        hoverPart = PartNone;
        redrawAll();
    }
    if (isHoverDrag)
        endHoverDrag();
    return 0;
}

// Ignored while a part is grabbed. A resizeable bar zooms around its centre; any other bar
// scrolls, with the sign flipped, so a delta of 1 moves the offset by -0.1. The closing
// onMouseMove reuses the same params to find the part under the pointer at the thumb's new place.
long CScrollerBar::onMouseWheel(CAttributeMap& params)
{
    if (dragPart != PartNone)
        return 0;
    if (hoverPart != PartNone) {
        hoverPart = PartNone;
        redrawAll();
    }
    double const delta = CAttributeReader::number(params, CViewEventKeys::Delta);
    long err =
        isResizeable ? setScrollRatio(ratio + 0.1 * delta, 0, true) : setScrollOffset(offset - 0.1 * delta, true, true);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err2 = onMouseMove(params))
        return ZIQ_PASS_OBJECT_ERROR(err2);
    return 0;
}

// The first step is taken at once, then four ticks are skipped: steps resume on the fifth tick and
// follow every tick after it. Without a "scroll-timer" child only the single step happens.
long CScrollerBar::onScrollStart(CAttributeMap& params)
{
    scrollStep = 0.1 * CAttributeReader::number(params, CViewEventKeys::Delta);
    // A start without a stop before it still steps at once.
    scrollDelayTicks = 0;
    if (long err = onScrollTimer())
        return ZIQ_PASS_OBJECT_ERROR(err);
    scrollDelayTicks = ScrollerDelayTicks;
    if (scrollTimer) {
        CString const& timerName = scrollTimer->getFullName();
        // Listened to once, however many starts come.
        unlistenObject(timerName, CTimerEvents::Tick);
        listenObject(timerName, CTimerEvents::Tick, CControlEvents::ScrollTimer);
    }
    return 0;
}

// Each tick either uses up one tick of delay or moves the offset by scrollStep.
long CScrollerBar::onScrollTimer()
{
    if (scrollDelayTicks > 0) {
        --scrollDelayTicks;
        return 0;
    }
    if (long err = setScrollOffset(offset + scrollStep, true, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Stops the ticks. It also runs on every left release, even when no paging had begun.
long CScrollerBar::onScrollStop()
{
    if (scrollTimer)
        unlistenObject(scrollTimer->getFullName(), CTimerEvents::Tick);
    scrollDelayTicks = 0;
    return 0;
}

long CScrollerBar::onScroll(CAttributeMap& params)
{
    if (long err = setScrollOffset(CAttributeReader::number(params, CControlEventKeys::Offset), true, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// The delta is a fraction of the content, added unscaled, unlike the wheel's tenth.
long CScrollerBar::onScrollBy(CAttributeMap& params)
{
    if (long err = setScrollOffset(offset + CAttributeReader::number(params, CViewEventKeys::Delta), true, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Bars that are not resizeable keep their ratio.
long CScrollerBar::onChangeRatioBy(CAttributeMap& params)
{
    if (!isResizeable)
        return 0;
    if (long err = setScrollRatio(ratio + CAttributeReader::number(params, CViewEventKeys::Delta), 0, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Each static handler casts the object to the bar and forwards to its virtual method, passing
// errors on.
long CScrollerBar::_onChangeRatioBy(CObject* object, CAttributeMap& params)
{
    if (long err = static_cast<CScrollerBar*>(object)->onChangeRatioBy(params))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CScrollerBar::_onScroll(CObject* object, CAttributeMap& params)
{
    if (long err = static_cast<CScrollerBar*>(object)->onScroll(params))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CScrollerBar::_onScrollBy(CObject* object, CAttributeMap& params)
{
    if (long err = static_cast<CScrollerBar*>(object)->onScrollBy(params))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CScrollerBar::_onScrollStart(CObject* object, CAttributeMap& params)
{
    if (long err = static_cast<CScrollerBar*>(object)->onScrollStart(params))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CScrollerBar::_onScrollStop(CObject* object)
{
    if (long err = static_cast<CScrollerBar*>(object)->onScrollStop())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CScrollerBar::_onScrollTimer(CObject* object)
{
    if (long err = static_cast<CScrollerBar*>(object)->onScrollTimer())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

} // namespace ziq
