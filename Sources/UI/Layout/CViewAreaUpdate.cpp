// Area updates: each changed area's total and clip rectangles, cut by its
// ancestors as its unclip level says, reported to its view; and the drain of
// the tree's pending layout work.
#include <cfloat>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Layout/CViewArea.h"

namespace ziq {

// Computes the area's total rectangle (its whole content) and clip rectangle (the part that may
// show), then cuts the clip by the area's ancestors. Only a change is reported to the handler,
// followed by a queued redraw; returns 0 or a passed-on error code.
long CViewArea::updateSingleArea(CViewArea* area)
{
    if (!area->isVisibleCumulative) {
        // What the view was told last is empty, so that is what the area keeps.
        area->totalRect = CRectangle{};
        area->clipRect = CRectangle{};
        area->areaUpdatePending = false;
        // Invisible areas report empty rectangles each time, without the change test below, and
        // queue no redraw.
        long err = area->handler ? area->handler->handleViewAreaUpdate(CRectangle{}, CRectangle{}) : 0;
        return err ? ZIQ_PASS_ERROR(err) : 0;
    }

    CRectangle total, clip;
    // Each restart follows an ancestor that was brought up to date, which
    // clears its pending flag, so the loop ends within the tree's depth.
    for (;;) {
        // Rectangles are rebuilt from the variables on every pass, so after a restart the cut is
        // made once against the ancestors' fresh rectangles and not on top of an earlier cut.
        double const x = area->get(posX), y = area->get(posY);
        double const w = area->get(sizeX), h = area->get(sizeY);
        if (area->isScrollable) {
            // The scroller takes space from the visible part: e.g. width 220 with scroller 20
            // leaves 200. Ratio 0.5 makes the content 400 wide, and offset 0.25 shifts it left by
            // 0.25 × 200 / 0.5 = 100.
            double const wv = w - area->get(scrollerSizeX);
            double const hv = h - area->get(scrollerSizeY);
            double const rx = area->get(virtualRatioX), ry = area->get(virtualRatioY);
            total = {x - area->get(virtualOffsetX) * wv / rx, y - area->get(virtualOffsetY) * hv / ry, wv / rx,
                     hv / ry};
            clip = {x, y, wv, hv};
        } else {
            total = {x, y, w, h};
            clip = total;
        }
        // Spread widens both rectangles on every side; an empty one is skipped so that it stays
        // empty instead of gaining the spread as its size.
        for (CRectangle* r : {&clip, &total}) {
            if (r->isEmpty())
                continue;
            r->x -= area->spreadLeft;
            r->y -= area->spreadTop;
            r->width += area->spreadLeft + area->spreadRight;
            r->height += area->spreadTop + area->spreadBottom;
        }

        bool restart = false;
        long err = 0;
        // Unclip level -2 cuts by the root only and -1 by each scrollable ancestor. A level n of 0
        // or more skips the nearest n ancestors' boxes: with 2 the parent and grandparent are
        // passed over, and the great-grandparent and every ancestor above it cut.
        if (area->unclipLevel == -2)
            err = area->clipAreaByRoot(clip, restart);
        else if (area->unclipLevel == -1)
            err = area->clipAreaByScrollableOrRoot(clip, restart);
        else
            err = area->clipAreaByParent(clip, area->unclipLevel, restart);
        if (err)
            return ZIQ_PASS_ERROR(err);
        if (!restart)
            break;
    }

    // Changes within DBL_EPSILON count as none, so the handler and the redraw are spared unless an
    // update was forced.
    if (clip.isNear(area->clipRect, DBL_EPSILON) && total.isNear(area->totalRect, DBL_EPSILON) &&
        !area->isUpdateForced) {
        area->areaUpdatePending = false;
        return 0;
    }
    area->clipRect = clip;
    area->totalRect = total;
    area->isUpdateForced = false;
    if (area->handler) {
        long err = area->handler->handleViewAreaUpdate(total, clip);
        if (err)
            return ZIQ_PASS_ERROR(err);
    }
    expressionSystem->redrawObject(area);
    area->areaUpdatePending = false;
    return 0;
}

long CViewArea::clipAreaByRoot(CRectangle& rect, bool& restart)
{
    // Like a pending parent, a pending root is brought up to date first, so
    // that no area is cut by the window's previous box.
    if (root != this && root->areaUpdatePending) {
        long err = updateSingleArea(root);
        if (err)
            return ZIQ_PASS_ERROR(err);
        restart = true;
    }
    rect.intersect(root->clipRect);
    return 0;
}

void CViewArea::cutByParent(CRectangle& rect) const
{
    CViewArea const* p = parent;
    // The box is the parent's total rectangle less its inner borders; overlay children are
    // measured against the whole total rectangle.
    CRectangle box = p->totalRect;
    if (placement != PlacementOverlay) {
        double const l = p->get(innerBorderLeft), t = p->get(innerBorderTop);
        box.x += l;
        box.y += t;
        box.width -= l + p->get(innerBorderRight);
        box.height -= t + p->get(innerBorderBottom);
    }
    CRectangle clip = p->clipRect;
    // Children in a scrollable parent's scroller are not cut by the box, which is the virtual
    // content, but only by the parent's clip widened by the scroller sizes.
    if (isInScroller && p->isScrollable) {
        // The scroll bars lie in the space the parent's own rectangles leave out.
        clip.width += p->get(scrollerSizeX);
        clip.height += p->get(scrollerSizeY);
    } else {
        rect.intersect(box);
    }
    rect.intersect(clip);
}

long CViewArea::clipAreaByParent(CRectangle& rect, int level, bool& restart)
{
    // Window overlays ignore the level and are cut by the root alone.
    if (placement == PlacementWindowOverlay) {
        long err = clipAreaByRoot(rect, restart);
        return err ? ZIQ_PASS_ERROR(err) : 0;
    }
    CViewArea* p = parent;
    if (!p)
        return 0;
    if (p->areaUpdatePending) {
        long err = updateSingleArea(p);
        if (err)
            return ZIQ_PASS_ERROR(err);
        restart = true;
    }
    // An invisible parent ends the walk: the rectangle is emptied where that parent would have
    // cut, and otherwise left as it is.
    if (!p->isVisibleCumulative) {
        if (level <= 0)
            rect = CRectangle{};
        return 0;
    }
    if (level <= 0)
        cutByParent(rect);
    long err = p->clipAreaByParent(rect, level - 1, restart);
    return err ? ZIQ_PASS_ERROR(err) : 0;
}

long CViewArea::clipAreaByScrollableOrRoot(CRectangle& rect, bool& restart)
{
    if (placement == PlacementWindowOverlay) {
        long err = clipAreaByRoot(rect, restart);
        return err ? ZIQ_PASS_ERROR(err) : 0;
    }
    CViewArea* p = parent;
    if (!p)
        return 0;
    if (p->areaUpdatePending) {
        long err = updateSingleArea(p);
        if (err)
            return ZIQ_PASS_ERROR(err);
        restart = true;
    }
    // Here an invisible parent ends the walk without emptying the rectangle.
    if (!p->isVisibleCumulative)
        return 0;
    if (p->isScrollable)
        cutByParent(rect);
    long err = p->clipAreaByScrollableOrRoot(rect, restart);
    return err ? ZIQ_PASS_ERROR(err) : 0;
}

// --- the drain ---

long CViewArea::updateDelayedOperations()
{
    long err = doUpdateDelayedOperations();
    return err ? ZIQ_PASS_ERROR(err) : 0;
}

long CViewArea::doUpdateDelayedOperations()
{
    using ES = CExpressionSystem;
    ES* es = expressionSystem;
    // Rows made by the arrangement register variables of their own.
    int const refusedBefore = es->getRefusedCount();
    // Reports an error if any variable was refused since the drain began; it is checked only once
    // no list has work left.
    auto outOfVariables = [&]() -> long {
        if (es->getRefusedCount() == refusedBefore)
            return 0;
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_CViewArea_doUpdateDelayedOperations_NoVariables The layout ran out "
                                       "of its %1 variables; some areas are left empty."),
                               CString::itos(ES::MaxVariables, 0, 10));
    };
    // Each pass is one drain; a pass that leaves new work starts the next.
    for (int pass = 0; pass < MaxDrainPasses; ++pass) {
        // Each pass runs rearrangement, then rectangle updates, then compact-size updates; a list
        // is taken out of the system while it is walked and released afterwards.
        if (es->getList(ES::RearrangeList) && !es->getList(ES::RearrangeList)->isEmpty()) {
            ES::CObjectList* list = es->takeList(ES::RearrangeList);
            for (int i = 0; i < list->getItemCount(); ++i)
                if (auto* a = static_cast<CViewArea*>((*list)[i]))
                    a->rearrangeChilds();
            es->releaseTakenList(list);
        }

        if (es->getList(ES::UpdateList) && !es->getList(ES::UpdateList)->isEmpty()) {
            ES::CObjectList* list = es->takeList(ES::UpdateList);
            // All entries are marked first, so an area climbing to a pending ancestor updates that
            // ancestor now; the ancestor's own entry later finds its flag cleared and is skipped.
            for (int i = 0; i < list->getItemCount(); ++i)
                if (auto* a = static_cast<CViewArea*>((*list)[i]))
                    a->areaUpdatePending = true;
            // Entries of areas destroyed meanwhile are blanked by the system.
            for (int i = 0; i < list->getItemCount(); ++i) {
                auto* a = static_cast<CViewArea*>((*list)[i]);
                if (!a || !a->areaUpdatePending)
                    continue;
                long err = updateSingleArea(a);
                if (err) {
                    // The taken list is released on the error paths too.
                    es->releaseTakenList(list);
                    return ZIQ_PASS_ERROR(err);
                }
            }
            es->releaseTakenList(list);
            // Updates queued by these updates are drained in the next pass, before any compact
            // size is recomputed.
            if (es->getList(ES::UpdateList) && !es->getList(ES::UpdateList)->isEmpty())
                continue;
        }

        if (es->getList(ES::RecompactList) && !es->getList(ES::RecompactList)->isEmpty()) {
            ES::CObjectList* list = es->takeList(ES::RecompactList);
            for (int i = 0; i < list->getItemCount(); ++i) {
                auto* a = static_cast<CViewArea*>((*list)[i]);
                if (!a || !a->handler)
                    continue;
                long err = a->handler->updateCompactSize();
                if (err) {
                    es->releaseTakenList(list);
                    return ZIQ_PASS_ERROR(err);
                }
            }
            es->releaseTakenList(list);
            // Recompaction always leads to another pass, so the work it queues is handled; a pass
            // that finds all three lists empty ends the drain.
            continue;
        }
        return outOfVariables();
    }
    // Reached only when every pass left work behind.
    CConsole::logLine(CString::EmptyString, "Layout did not settle after %i passes", MaxDrainPasses);
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                           CString("@ziqstr_CViewArea_doUpdateDelayedOperations_NoSettle Layout did not settle "
                                   "after %1 passes."),
                           CString::itos(MaxDrainPasses, 0, 10));
}

} // namespace ziq
