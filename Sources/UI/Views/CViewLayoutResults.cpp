// Layout results reaching a view: clip regions, the sector map, the window's
// bounds, listeners of "view-area-update" and the scroll ratios.
#include <cmath>

#include "UI/Graphics/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowEvents.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

namespace {

constexpr double ChangeLimit = 2.220446049250313e-16;

bool differs(CRectangle const& a, CRectangle const& b)
{
    return std::fabs(a.x - b.x) > ChangeLimit || std::fabs(a.y - b.y) > ChangeLimit ||
           std::fabs(a.width - b.width) > ChangeLimit || std::fabs(a.height - b.height) > ChangeLimit;
}

} // namespace

double CView::getScrollRatio(double size, double compactSize)
{
    double ratio = 1.0;
    if (compactSize >= 1.0) {
        ratio = size / compactSize;
        ratio = ratio < 0.0 ? 0.0 : (ratio > 1.0 ? 1.0 : ratio);
    }
    return ratio > 0.99 ? 1.0 : ratio;
}

long CView::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (clipRegions.getItemCount() > totalClipRegionIndex && totalClipRegionIndex > 0) {
        clipRegions[0].requestedRect = clip;
        clipRegions[0].doUpdate();
        clipRegions[totalClipRegionIndex].requestedRect = total;
        clipRegions[totalClipRegionIndex].doUpdate();
        for (int i = totalClipRegionIndex + 1; i < clipRegions.getItemCount(); ++i)
            clipRegions[i].doUpdate();
    }
    if (rootView && rootView->getSectorMap())
        rootView->getSectorMap()->moveView(this, viewAreaClip, clip);
    bool const isChange = differs(clip, viewAreaClip) || differs(total, viewAreaTotal);
    viewAreaClip = clip;
    viewAreaTotal = total;
    if (!parentPlacement) {
        if (auto* window = dynamic_cast<CWindowRenderer*>(findObject(getStringAttribute("window")))) {
            if (long err = window->runEvent(CWindowEvents::UpdateWindowBounds))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    if (isChange && isViewAreaUpdateRequested) {
        if (long err = sendEvent(CViewEvents::ViewAreaUpdate, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (!isScrollable)
        return 0;
    if (isAutoRatio && viewArea) {
        double const ratioX = getScrollRatio(viewArea->get(CViewArea::sizeX), viewArea->get(CViewArea::compactSizeX));
        double const ratioY = getScrollRatio(viewArea->get(CViewArea::sizeY), viewArea->get(CViewArea::compactSizeY));
        double const offsetX = getDoubleAttribute("offset-x");
        double const offsetY = getDoubleAttribute("offset-y");
        if (long err = setAttribute("ratio-x", ratioX, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = setAttribute("ratio-y", ratioY, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (1.0 - ratioX < offsetX) {
            if (long err = setAttribute("offset-x", 1.0 - ratioX, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        if (1.0 - ratioY < offsetY) {
            if (long err = setAttribute("offset-y", 1.0 - ratioY, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    if (long err = redrawScrollers())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CView::handleVisibilityUpdate()
{
    // The view's area follows the new visibility at once, so the hit test
    // below already sees it.
    if (long err = updateDelayedOperations())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A view shown under a resting pointer gets the hover without waiting
    // for the pointer to move. Without the shared data there is no pointer
    // to ask about, and a pointer gone off the editor's windows is nowhere
    // in them: the hover stays as it is.
    CWindowSharedData* shared = windowSharedData.get();
    if (!shared || !shared->hidInfo.isPosKnown)
        return 0;
    if (shared->getViewAt(shared->hidInfo.pos.x, shared->hidInfo.pos.y, false) != this)
        return 0;
    if (long err = shared->setHoverView(this))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
