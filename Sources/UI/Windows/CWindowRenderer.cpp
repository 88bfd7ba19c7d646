#include "UI/Windows/CWindowRenderer.h"

#include "Core/CErrorCodeInfo.h"
#include "Platform/CPlatCursor.h"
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
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (CObject* root = getParent()) {
        if (long err = root->setAttributeLiteral("window", getFullName(), false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

CWindowRenderer* CWindowRenderer::getMainWindow()
{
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

long CWindowRenderer::onMoveMouseCursor(CAttributeMap& params)
{
    double x = 0.0, y = 0.0;
    if (auto* n = params.findNode("x"))
        x = n->value.getDouble(0.0);
    if (auto* n = params.findNode("y"))
        y = n->value.getDouble(0.0);
    if (auto* shared = dynamic_cast<CWindowSharedData*>(findObject("ui.window-shared-data"))) {
        shared->hidInfo.x = shared->hidInfo.refX = x;
        shared->hidInfo.y = shared->hidInfo.refY = y;
    }
    CPlatCursor::get()->warp(x, y);
    return 0;
}

long CWindowRenderer::_onUpdateWindowOrigin(CObject* object)
{
    if (long err = static_cast<CWindowRenderer*>(object)->updateWindowOrigin())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CWindowRenderer::onUpdateWindowBounds(CAttributeMap&)
{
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
