// Frames: the render timer's tick turns queued redraws into dirty sectors,
// prepares each sector's draw list, draws the sectors on the main thread
// and, for more than two, the worker threads too, and asks the native
// window to show them; its "paint" then copies the finished bitmaps.
#include <cmath>
#include <thread>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Threads/CSyncObject.h"
#include "UI/Graphics/CSectorMap.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

// Runs on each render-timer tick; the timer stays awake only while frames are drawn or
// hasFrameWork reports queued work.
long CWindowRenderer::onRenderTimer()
{
    // A hidden window draws no frames and its timer sleeps: being shown
    // wakes it, and the next tick draws what changed meanwhile.
    if (nativeWindow && !nativeWindow->isShowing()) {
        sleepRenderTimer();
        return 0;
    }
    // render runs before the sleep test because it is what sets isFrameDrawn for this tick.
    long const err = render();
    // A tick that drew keeps the timer for one more: what the frame queued.
    if (!isFrameDrawn && !hasFrameWork())
        sleepRenderTimer();
    // The error is returned only after the sleep decision, so a failed frame still lets an idle
    // timer sleep.
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Counts the workers whose wake succeeded; a worker that is not running adds nothing, so the
// result can be below the pool size.
int CWindowRenderer::wakeWorkers()
{
    int woken = 0;
    for (int i = 0; i < workerPool.getCount(); ++i)
        woken += workerPool.get(i)->wake();
    return woken;
}

long CWindowRenderer::waitForWorkers(int woken)
{
    // Every pass counts the busy workers afresh; the frame ends only when a
    // whole pass finds none, whatever a worker reported.
    long failure = 0;
    for (;;) {
        int busy = 0;
        for (int i = 0; i < workerPool.getCount(); ++i) {
            CWorkerThread* worker = workerPool.get(i);
            if (!worker->isRunning())
                continue;
            long result = 0;
            // isBusyNow fills result only for an idle worker; the first nonzero result is kept and
            // later failures are dropped.
            if (worker->isBusyNow(result))
                ++busy;
            else if (result && !failure)
                failure = result;
        }
        // With nothing woken a single pass only gathers results; otherwise the loop yields until a
        // whole pass finds no running worker busy.
        if (busy == 0 || woken == 0)
            break;
        std::this_thread::yield();
    }
    if (failure) {
        failure = ZIQ_PASS_ERROR(failure);
        return ZIQ_PASS_OBJECT_ERROR(failure);
    }
    return 0;
}

long CWindowRenderer::render()
{
    // frameCounter identifies this frame to the views' getIsPrepareDraw calls made in
    // collectDrawViews.
    ++frameCounter;
    isFrameDrawn = false;
    if (long err = sendEvent(CWindowEvents::Render, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (CWindowSharedData* shared = windowSharedData.get()) {
        shared->updateTime();
        // Time is marked not idle only while the render timer is awake.
        if (isRenderTimerAwake())
            shared->isTimeIdle = false;
        shared->hidInfo.refPos = shared->hidInfo.pos;
    }
    // During a sector map resize the frame stops here, after the Render event and the time update
    // have already happened.
    if (!sectorMap || sectorMap->isResizing)
        return 0;
    if (long err = renderCalcUpdates())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Every draw list is built here on the main thread before any worker is woken, so workers only
    // pop sectors and draw them.
    for (int i = 0; i < sectorMap->dirtySectors.getItemCount(); ++i)
        prepareSector(sectorMap->dirtySectors[i]);
    // Embedded windows skip this bounds step; for others its error goes to logAndDrop instead of
    // ending the frame.
    if (!isEmbedded)
        logAndDrop(updateWindowBoundsReal());
    // With nothing dirty isFrameDrawn stays false, which lets onRenderTimer put the timer to sleep
    // when no other work is queued.
    if (sectorMap->dirtySectors.isEmpty())
        return 0;
    sectorMap->paintedSectors.clear();
    isFrameDrawn = true;
    // Workers join only when the dirty count exceeds MaxSectorsAlone; otherwise the main thread
    // draws every sector itself and woken is 0.
    int const woken = sectorMap->dirtySectors.getItemCount() > MaxSectorsAlone ? wakeWorkers() : 0;
    long failure = 0;
    // The main thread draws alongside the workers, popping from the same list, and stops at its
    // first failure.
    for (bool isMore = true; isMore && !failure;)
        failure = renderNextSector(isMore);
    // Even a failed frame waits: no worker may still draw when the next begins.
    long const workerFailure = woken ? waitForWorkers(woken) : 0;
    if (failure)
        return ZIQ_PASS_OBJECT_ERROR(failure);
    if (workerFailure)
        return ZIQ_PASS_OBJECT_ERROR(workerFailure);
    // Sectors are invalidated only after every thread has finished, from paintedSectors, which
    // each thread filled under the map's mutex.
    for (int i = 0; i < sectorMap->paintedSectors.getItemCount(); ++i)
        invalidateSector(sectorMap->paintedSectors[i]);
    return 0;
}

long CWindowRenderer::renderCalcUpdates()
{
    if (!rootView || !rootView->viewArea)
        return 0;
    if (long err = rootView->updateDelayedOperations())
        return ZIQ_PASS_OBJECT_ERROR(err);
    CExpressionSystem* system = rootView->viewArea->expressionSystem;
    CExpressionSystem::CObjectList* list = system ? system->takeList(CExpressionSystem::RedrawList) : nullptr;
    if (!list)
        return 0;
    for (int i = 0; i < list->getItemCount(); ++i) {
        auto* area = static_cast<CViewArea*>((*list)[i]);
        // Only areas whose handler is a CViewBasePlacement mark sectors; the rest are skipped, and
        // the list is still released below.
        auto* view = area ? dynamic_cast<CViewBasePlacement*>(area->handler) : nullptr;
        if (!view)
            continue;
        // A full redraw, or a view with no rectangles, marks every sector under its totalRect;
        // otherwise only the sectors under each of its rectangles.
        if (view->isFullRedraw || view->redrawRects.isEmpty())
            sectorMap->updateSectors(area->totalRect, view);
        else
            for (int r = 0; r < view->redrawRects.getItemCount(); ++r)
                sectorMap->updateSectors(view->redrawRects[r], view);
        // The view's requests are cleared once turned into sectors, so the next frame sees only
        // new ones.
        view->isFullRedraw = false;
        view->redrawRects.clear();
    }
    system->releaseTakenList(list);
    return 0;
}

void CWindowRenderer::prepareSector(CPointInt const& position)
{
    CSector* sector = sectorMap->getSector(position.x, position.y);
    if (!sector)
        return;
    // A sector restored from its stored picture draws only inside its
    // update rectangle, where views clear of it leave no pixel: they need no
    // preparing or drawing this frame. Should none be left, the sector still
    // restores and draws as the whole walk decides.
    if (!sector->snapshotViews.isEmpty()) {
        CRectangleInt const u = getUpdateRect(sector->updateRect, position);
        if (u.width > 0 && u.height > 0) {
            // The sector-local update rectangle is moved into window coordinates and widened by 2
            // on each side: with u = {10, 20, 30, 40} in sector (1, 0), reach is {Size + 8, 18,
            // 34, 44}.
            double const margin = 2.0;
            CRectangle const reach{double(position.x) * CSector::Size + u.x - margin,
                                   double(position.y) * CSector::Size + u.y - margin, u.width + 2 * margin,
                                   u.height + 2 * margin};
            collectDrawViews(*sector, &reach);
            if (!sector->drawViews.isEmpty())
                return;
        }
    }
    // Reached when the sector has no stored picture, its update rectangle is empty, or no view
    // meets the reach: every view in the sector is taken.
    collectDrawViews(*sector, nullptr);
}

void CWindowRenderer::collectDrawViews(CSector& sector, CRectangle const* reach)
{
    // Strict overlap test between a view's clip rectangle and reach, so rectangles that only share
    // an edge do not meet; a null reach takes every view.
    auto meets = [reach](CSectorMapView const* entry) {
        if (!reach)
            return true;
        CRectangle const c = entry->getClipRect();
        return c.x < reach->x + reach->width && reach->x < c.x + c.width && c.y < reach->y + reach->height &&
               reach->y < c.y + c.height;
    };
    // Each view taken prepares once this frame, drawn or not.
    for (auto layer = sector.layers.begin(); layer != sector.layers.end(); ++layer)
        for (int i = 0; i < layer->value.getItemCount(); ++i)
            if (meets(layer->value[i]))
                if (CView* view = layer->value[i]->asView())
                    view->getIsPrepareDraw(frameCounter);
    // The second pass keeps the layer order that renderSector then draws in, listing only visible
    // views whose getIsPrepareDraw is true.
    sector.drawViews.clear();
    for (auto layer = sector.layers.begin(); layer != sector.layers.end(); ++layer)
        for (int i = 0; i < layer->value.getItemCount(); ++i) {
            if (!meets(layer->value[i]))
                continue;
            CView* view = layer->value[i]->asView();
            if (view && view->getIsAreaVisible() && view->getIsPrepareDraw(frameCounter))
                sector.drawViews.add(layer->value[i]);
        }
}

long CWindowRenderer::renderNextSector(bool& isMore)
{
    for (;;) {
        isMore = true;
        CPointInt position;
        CSector* sector;
        {
            // Only the pop and the paintedSectors append are locked; drawing runs outside the
            // lock, so the main thread and workers draw different sectors at once.
            CSyncKeeper keeper(sectorMap->mutex);
            CSectorMap::CSectorList& dirty = sectorMap->dirtySectors;
            if (dirty.isEmpty()) {
                isMore = false;
                return 0;
            }
            // Sectors are taken from the end of the list, the reverse of the order they were
            // added.
            int const last = dirty.getItemCount() - 1;
            position = dirty[last];
            dirty.erase(last);
            sector = sectorMap->getSector(position.x, position.y);
            // A sector with nothing to draw is dropped unpainted; the loop leaves the lock and
            // tries the next one.
            if (!sector || sector->drawViews.isEmpty())
                continue;
            sectorMap->paintedSectors.add(position);
            // isMore is false once this pop emptied the list, so the caller's loop ends after this
            // draw.
            isMore = !dirty.isEmpty();
        }
        if (long err = renderSector(position, sector))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
}

CRectangleInt CWindowRenderer::getUpdateRect(CRectangle const& dirty, CPointInt const& sector)
{
    auto whole = [](double v) {
        // Far beyond any window; keeps the sums inside 64 bits.
        if (!(v == v))
            return int64_t(0);
        return int64_t(std::floor(std::fmax(-1e12, std::fmin(1e12, v))));
    };
    // The sector origin is subtracted to make coordinates local, and one is added to the floored
    // size to cover partial pixels: in sector (0, 0), dirty {-5.5, 3, 10, 2} gives left -6, top 3,
    // width 11, height 3, clamped to {0, 3, 5, 3} when Size is at least 6.
    int64_t const left = whole(dirty.x) - int64_t(sector.x) * CSector::Size;
    int64_t const top = whole(dirty.y) - int64_t(sector.y) * CSector::Size;
    int64_t const width = whole(dirty.width) + 1;
    int64_t const height = whole(dirty.height) + 1;
    if (width == 0 || height == 0)
        return CRectangleInt{int(left), int(top), int(width), int(height)};
    auto clamp = [](int64_t v) { return int(v < 0 ? 0 : (v > CSector::Size ? CSector::Size : v)); };
    int const l = clamp(left), t = clamp(top);
    int const r = clamp(left + width), b = clamp(top + height);
    return CRectangleInt{l, t, r - l, b - t};
}

long CWindowRenderer::renderSector(CPointInt const& position, CSector* sector)
{
    // The sector draws into its own bitmap; area is its square in window pixels.
    sector->target = &sector->bitmap;
    sector->position = position;
    sector->area = CRectangleInt{position.x * CSector::Size, position.y * CSector::Size, CSector::Size, CSector::Size};
    bool const hadSnapshot = !sector->snapshotViews.isEmpty();
    bool isRestoring = false;
    if (hadSnapshot) {
        // With a stored picture only the update rectangle is restored from it and redrawn; without
        // one, the whole square is drawn.
        sector->drawArea = getUpdateRect(sector->updateRect, position);
        sector->bitmap.copyFromArea(sector->snapshot, sector->drawArea);
        isRestoring = true;
    } else {
        sector->drawArea = CRectangleInt{0, 0, CSector::Size, CSector::Size};
    }
    bool isSnapshotTaken = false;
    for (int i = 0; i < sector->drawViews.getItemCount(); ++i) {
        CSectorMapView* entry = sector->drawViews[i];
        // The cast relies on collectDrawViews listing only entries whose asView is non-null.
        auto* view = static_cast<CView*>(static_cast<CViewBasePlacement*>(entry));
        // The first dynamic view ends restoring, so it and every later view draw; on a fresh
        // sector the picture is copied just before it, holding only the static views beneath.
        if (view->getIsDynamic()) {
            isRestoring = false;
            if (!hadSnapshot && !isSnapshotTaken) {
                sector->snapshot.copyFrom(sector->bitmap);
                isSnapshotTaken = true;
            }
        } else if (isRestoring && sector->isInSnapshot(entry)) {
            // A static view already in the stored picture is skipped while restoring, since the
            // restored pixels already hold it.
            continue;
        } else if (!hadSnapshot && !isSnapshotTaken) {
            // On a fresh sector, static views drawn before any dynamic one are recorded as part of
            // the picture.
            sector->snapshotViews.add(entry);
        }
        view->drawAll(*sector);
    }
    // A sector with no dynamic view stores its whole finished bitmap as the picture.
    if (!hadSnapshot && !isSnapshotTaken)
        sector->snapshot.copyFrom(sector->bitmap);
    // The update rectangle is reset so later changes start a new one.
    sector->updateRect = CRectangle{};
    return 0;
}

void CWindowRenderer::invalidateSector(CPointInt const& sector)
{
    // Asks for the sector's square, in window pixels, to be repainted; onPaint then copies the
    // bitmaps.
    if (nativeWindow)
        nativeWindow->invalidate(sector.x * CSector::Size, sector.y * CSector::Size, CSector::Size, CSector::Size);
}

long CWindowRenderer::updateWindowBoundsReal()
{
    if (!isBoundsChanged)
        return 0;
    // The flag is cleared before the size is read, so each change is applied at most once.
    isBoundsChanged = false;
    double width = 0.0, height = 0.0;
    getWindowSize(width, height);
    if (!nativeWindow)
        return 0;
    nativeWindow->setFrame(windowX, windowY, width, height);
    return 0;
}

long CWindowRenderer::onPaint(CAttributeMap& params)
{
    if (!sectorMap || sectorMap->isResizing || !nativeWindow)
        return 0;
    auto value = [&](char const* key) {
        auto* node = params.findNode(key);
        // A missing key reads as 0.
        return node ? node->value.getDouble(0.0) : 0.0;
    };
    CRectangle const rect{value(CViewEventKeys::X), value(CViewEventKeys::Y), value(CViewEventKeys::Width),
                          value(CViewEventKeys::Height)};
    int c0, c1, r0, r1;
    sectorMap->convertAreaToSectorRange(rect, c0, c1, r0, r1);
    // Negative columns start at 0, positions with no sector are skipped, and each bitmap is copied
    // to its sector's pixel origin.
    for (int column = c0 < 0 ? 0 : c0; column <= c1; ++column)
        for (int row = r0; row <= r1; ++row)
            if (CSector* sector = sectorMap->getSector(column, row))
                sector->bitmap.blit(*nativeWindow, column * CSector::Size, row * CSector::Size);
    return 0;
}

} // namespace ziq
