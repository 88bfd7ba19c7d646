/*
 * Holds a window renderer's state as its views use it. init names the renderer in its parent root
 * view's "window" attribute and copies the root's "unique-name". The handlers publish the origin,
 * warp the system pointer, and accept bounds updates. getWindowSize and isBelowWindow give the
 * size and stacking that cross-window hit tests compare.
 */
#include "UI/Windows/CWindowRenderer.h"

#include "Core/CErrorCodeInfo.h"
#include "Platform/CPlatCursor.h"
#include "Platform/CPlatWindowOrder.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CViewBasePlacement.h"
#include "UI/Windows/CWindowSharedData.h"

namespace ziq {

void CWindowRenderer::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent("update-window-origin", &_onUpdateWindowOrigin);
    handlers.regEvent("move-mouse-cursor", &_onMoveMouseCursor);
    handlers.regEvent("update-window-bounds", &_onUpdateWindowBounds);
}

long CWindowRenderer::init()
{
    // Base initialisation runs first; its error stops the renderer before it names itself
    // anywhere.
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Without a parent nothing is published and uniqueName stays empty, so lookups by unique name
    // will not find this renderer.
    if (CObject* root = getParent()) {
        if (long err = root->setAttributeLiteral("window", getFullName(), false))
            return ZIQ_PASS_OBJECT_ERROR(err);
        uniqueName = root->getStringAttribute("unique-name");
    }
    return 0;
}

CWindowRenderer* CWindowRenderer::getMainWindow()
{
    // Walks parentWindow links up to the top; with none it returns this renderer itself.
    CWindowRenderer* window = this;
    // A chain of openers never loops back in practice; the bound keeps a
    // damaged one from hanging the editor.
    for (int hops = 0; window->parentWindow && hops < 64; ++hops)
        window = window->parentWindow;
    return window;
}

long CWindowRenderer::updateWindowOrigin()
{
    if (long err = setAttribute("actual-x", actualX, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttribute("actual-y", actualY, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CWindowRenderer::getWindowSize(double& width, double& height) const
{
    // A root that is not a placement view, or has no view area yet, gives 0 by 0.
    auto const* root = dynamic_cast<CViewBasePlacement const*>(getRootView());
    CViewArea const* area = root ? root->viewArea : nullptr;
    width = area ? area->clipRect.width : 0.0;
    height = area ? area->clipRect.height : 0.0;
}

bool CWindowRenderer::isBelowWindow(CWindowRenderer const& other) const
{
    CPlatWindowOrder* order = CPlatWindowOrder::get();
    int const mine = order->indexOf(osData.window);
    int const theirs = order->indexOf(other.osData.window);
    // A larger index in the desktop order counts as further back: mine = 3 and theirs = 1 gives
    // true. An index of -1 on either side also gives true.
    return mine < 0 || theirs < 0 || mine > theirs;
}

long CWindowRenderer::onMoveMouseCursor(CAttributeMap& params)
{
    double x = 0.0, y = 0.0;
    // A missing or unreadable coordinate becomes 0.0, so the pointer may be warped to that axis's
    // origin.
    if (auto* n = params.findNode("x"))
        x = n->value.getDouble(0.0);
    if (auto* n = params.findNode("y"))
        y = n->value.getDouble(0.0);
    // Running drags hear of the jump before any event from the new place.
    if (auto* shared = dynamic_cast<CWindowSharedData*>(findObject("ui.window-shared-data")))
        shared->hidInfo.setProgrammaticPosition(CPoint{x, y});
    // The warp happens even when no shared-data object is found; only the drag record is skipped.
    CPlatCursor::get()->warp(x, y);
    return 0;
}

long CWindowRenderer::_onUpdateWindowOrigin(CObject* object)
{
    // The error is wrapped with this file and line so the report points at the adapter that
    // received it.
    if (long err = static_cast<CWindowRenderer*>(object)->updateWindowOrigin())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CWindowRenderer::onUpdateWindowBounds(CAttributeMap&)
{
    // Always succeeds here, so _onUpdateWindowBounds wraps an error only when an override returns
    // one.
    return 0;
}

long CWindowRenderer::_onUpdateWindowBounds(CObject* object, CAttributeMap& params)
{
    if (long err = static_cast<CWindowRenderer*>(object)->onUpdateWindowBounds(params))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CWindowRenderer::_onMoveMouseCursor(CObject* object, CAttributeMap& params)
{
    if (long err = static_cast<CWindowRenderer*>(object)->onMoveMouseCursor(params))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
