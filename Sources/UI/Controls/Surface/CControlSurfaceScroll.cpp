// The control surface in scrolled views: zooming to a dragged rectangle and
// back out, panning, and easing the views so that the edited points (or the
// pointer during a rubber band) stay in the visible window.
#include <algorithm>
#include <cmath>

#include "UI/Controls/Surface/CControlSurfaceEvents.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Layout/CViewArea.h"

namespace ziq {

// Zooms and pans the scroller views around the surface, and eases those views so that edited
// points, or the pointer during a rubber band, stay in sight. The axis operations read an axis
// through getScrollAxis as an offset and a visible ratio in 0..1, plus a minimum ratio and a pixel
// size, and write back the view's offset or ratio attributes. zoomIn, zoomOut and zoomPan act on
// the x view and the alternate y view; the point-following scroll uses the x view and the plain y
// view. onAutoScrollTimer follows the pointer during a rubber band. Otherwise, while
// scrollToPointStart has left a request pending, it builds a target around the selected and active
// points. scrollToPointAdvance then steps toward that target and clears the request once neither
// axis moves noticeably.
bool CControlSurfaceEvents::getScrollAxis(CView* view, bool isY, CScrollAxis& axis)
{
    // A view with no area returns false and a default axis. A non-scrollable area keeps the
    // default offset and ratio but still reports its minimum ratio and size.
    axis = CScrollAxis();
    CViewArea* area = view ? view->viewArea : nullptr;
    if (!area)
        return false;
    if (area->isScrollable) {
        axis.offset = area->get(isY ? CViewArea::virtualOffsetY : CViewArea::virtualOffsetX);
        axis.ratio = area->get(isY ? CViewArea::virtualRatioY : CViewArea::virtualRatioX);
    }
    axis.minRatio = isY ? area->virtualMinRatioY : area->virtualMinRatioX;
    axis.size = isY ? area->totalRect.height : area->totalRect.width;
    return true;
}

// Sets the axis to the span between two normalised positions, given in either order.
long CControlSurfaceEvents::zoomAxis(CView* view, bool isY, double from, double to)
{
    CScrollAxis axis;
    if (!getScrollAxis(view, isY, axis))
        return 0;
    double left = std::min(from, to);
    double width = std::max(from, to) - left;
    if (axis.minRatio > width) {
        // Widened about its centre.
        left += (width - axis.minRatio) * 0.5;
        width = axis.minRatio;
    }
    // A span running past 1 is pulled back to end at 1. For example, left 0.9 with width 0.2 gives
    // offset 0.8.
    double const offset = left + width > 1.0 ? 1.0 - width : left;
    if (long err = view->setAttribute(isY ? "ratio-y" : "ratio-x", width, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = view->setAttribute(isY ? "offset-y" : "offset-x", offset, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlSurfaceEvents::zoomIn(CPoint const& end)
{
    double const dx = (end.x - zoomAreaStart.x) * surfaceArea.width;
    double const dy = (end.y - zoomAreaStart.y) * surfaceArea.height;
    // The band's diagonal is measured in surface pixels. For example, a normalised change of (0.1,
    // 0.1) on a 300 by 400 surface gives a diagonal of 50.
    if (std::sqrt(dx * dx + dy * dy) < MinZoomDiagonal)
        return 0;
    if (long err = zoomAxis(scrollerBaseViewX.get(), false, zoomAreaStart.x, end.x))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = zoomAxis(scrollerBaseViewYAlt.get(), true, zoomAreaStart.y, end.y))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Shows everything again on both zoomed views; a missing view is skipped.
long CControlSurfaceEvents::zoomOut()
{
    if (CView* x = scrollerBaseViewX.get()) {
        if (long err = x->setAttribute("offset-x", 0.0, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = x->setAttribute("ratio-x", 1.0, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (CView* y = scrollerBaseViewYAlt.get()) {
        if (long err = y->setAttribute("offset-y", 0.0, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = y->setAttribute("ratio-y", 1.0, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CControlSurfaceEvents::panAxis(CView* view, bool isY, double delta)
{
    CScrollAxis axis;
    if (!getScrollAxis(view, isY, axis))
        return 0;
    // The offset is clamped to 0..1 - ratio. For example, offset 0.7, ratio 0.25 and delta 0.1
    // give 0.8, clamped to 0.75.
    double offset = std::max(0.0, axis.offset + delta);
    if (axis.ratio + offset > 1.0)
        offset = 1.0 - axis.ratio;
    if (long err = view->setAttribute(isY ? "offset-y" : "offset-x", offset, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlSurfaceEvents::zoomPan(double dx, double dy)
{
    if (long err = panAxis(scrollerBaseViewX.get(), false, dx))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = panAxis(scrollerBaseViewYAlt.get(), true, dy))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Returns false when p already lies inside the window, ScrollMargin pixels in from each edge, or
// when the axis is too small. When fromCurrent is false, the calculation starts from the target
// already computed, so several points in a row extend a single target.
bool CControlSurfaceEvents::calcScrollTarget(CView* view, bool isY, double p, bool fromCurrent, double& target)
{
    CScrollAxis axis;
    if (!getScrollAxis(view, isY, axis) || axis.size < MinScrollSize)
        return false;
    double const offset = fromCurrent ? axis.offset : target;
    double const start = axis.size * offset;
    double const point = p * axis.size;
    double const end = start + axis.size * axis.ratio;
    double newStart = start;
    // For example, size 1000, offset 0.2, ratio 0.3, margin 20 and p 0.55 give start 200, end 500
    // and point 550. Since 550 > 480, newStart = 550 + 20 - 300 = 270, and the target becomes
    // 0.27.
    if (point > end - ScrollMargin)
        newStart = point + ScrollMargin - axis.size * axis.ratio;
    else if (point < start + ScrollMargin)
        newStart = point - ScrollMargin;
    else
        return false;
    double next = std::max(0.0, offset + (newStart - start) / axis.size);
    if (axis.ratio + next > 1.0)
        next = 1.0 - axis.ratio;
    target = next;
    return true;
}

void CControlSurfaceEvents::scrollToPoint(double x, double y, bool fromCurrent)
{
    calcScrollTarget(scrollerBaseViewX.get(), false, x, fromCurrent, scrollTargetOffset.x);
    // The y view's axis runs top-down, so the point's y is flipped.
    calcScrollTarget(scrollerBaseViewY.get(), true, 1.0 - y, fromCurrent, scrollTargetOffset.y);
}

void CControlSurfaceEvents::scrollToPointStart()
{
    // Only a completed view starts the scroll. The target begins at the current offsets, so an
    // axis that needs no move stays where it is.
    if (getState() != StateComplete)
        return;
    CScrollAxis x, y;
    getScrollAxis(scrollerBaseViewX.get(), false, x);
    getScrollAxis(scrollerBaseViewY.get(), true, y);
    scrollTargetOffset = CPoint{x.offset, y.offset};
    isScrollToPointPending = true;
}

long CControlSurfaceEvents::advanceAxis(CView* view, bool isY, double target, bool& moved)
{
    CScrollAxis axis;
    if (!getScrollAxis(view, isY, axis))
        return 0;
    // Each step covers ScrollEase of the remaining distance. For example, ease 0.25, offset 0.2
    // and target 0.6 give 0.3.
    double next = axis.offset * (1.0 - ScrollEase) + target * ScrollEase;
    if (axis.ratio + next > 1.0)
        next = 1.0 - axis.ratio;
    char const* const name = isY ? "offset-y" : "offset-x";
    double const difference = std::fabs(view->getDoubleAttribute(name) - next);
    if (difference <= Epsilon)
        return 0;
    // Offsets come back as floats: steps this small count as settled.
    if (difference > ScrollSettled)
        moved = true;
    if (view->isReadOnly())
        return 0;
    if (long err = view->setAttribute(name, next, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlSurfaceEvents::scrollToPointAdvance()
{
    bool moved = false;
    if (long err = advanceAxis(scrollerBaseViewX.get(), false, scrollTargetOffset.x, moved))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = advanceAxis(scrollerBaseViewY.get(), true, scrollTargetOffset.y, moved))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The request stays pending until a step moves neither axis by more than ScrollSettled.
    if (!moved)
        isScrollToPointPending = false;
    return 0;
}

long CControlSurfaceEvents::onAutoScrollTimer()
{
    CRectangle const total = viewArea ? viewArea->totalRect : CRectangle{};
    if (isSliderMode || isBandwidthMode || isDynamicsMode || isFreehandButtonDown || total.width < MinScrollSize ||
        total.height < MinScrollSize)
        return 0;
    if (isSelectionAreaShown) {
        CPoint pointer;
        getCursorCoords(pointer, false);
        scrollToPointStart();
        // The pointer's y is already top-down, so it is not flipped here.
        calcScrollTarget(scrollerBaseViewX.get(), false, pointer.x / total.width, true, scrollTargetOffset.x);
        calcScrollTarget(scrollerBaseViewY.get(), true, pointer.y / total.height, true, scrollTargetOffset.y);
        if (long err = scrollToPointAdvance())
            return ZIQ_PASS_OBJECT_ERROR(err);
        // The band follows the pointer over the content scrolled under it.
        if (long err = handleSelectArea(pointer.x, pointer.y))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    if (!isScrollToPointPending || !selection)
        return 0;
    bool fromCurrent = true;
    // The first selected point that exists starts from the current offsets; later points and the
    // active point build on the accumulated target.
    for (int i = 0; i < selection->getSelectedPointCount(false); ++i) {
        CCSPointStruct const* p = getPointStruct(*selection->getSelectedPoint(i, false));
        if (!p)
            continue;
        scrollToPoint(p->x, p->y, fromCurrent);
        fromCurrent = false;
    }
    CCSPointIndex const* active = selection->getActivePoint();
    if (CCSPointStruct const* p = active ? getPointStruct(*active) : nullptr)
        scrollToPoint(p->x, p->y, fromCurrent);
    if (long err = scrollToPointAdvance())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
