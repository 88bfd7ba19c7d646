/*
 * These are the audio editor's window hooks. Each finds the main window's CWindowRenderer at
 * RendererPath below an editor root and forwards wheel steps to it, or resizes it by setting its
 * root view's width and height. An object that is not a renderer is ignored, and a missing root
 * view makes a resize succeed without change.
 */
#include "UI/Windows/CEditorMainWindow.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

namespace ziq {

CObject* CEditorMainWindow::findMainWindow(CObject* editorRoot)
{
    if (!editorRoot)
        return nullptr;
    return dynamic_cast<CWindowRenderer*>(editorRoot->findObjectInternal(CString(RendererPath)));
}

void CEditorMainWindow::handleMouseWheel(CObject* mainWindow, bool isNegative)
{
    if (auto* renderer = dynamic_cast<CWindowRenderer*>(mainWindow))
        renderer->handleMouseWheel(isNegative);
}

long CEditorMainWindow::resizeMainWindow(CObject* mainWindow, int width, int height)
{
    auto* renderer = dynamic_cast<CWindowRenderer*>(mainWindow);
    CObject* root = renderer ? renderer->getRootView() : nullptr;
    if (!root)
        return 0;
    // The width is set before the height; a failed width leaves the height unchanged.
    if (long err = root->setAttribute(CString("width"), width, true))
        return ZIQ_PASS_ERROR(err);
    if (long err = root->setAttribute(CString("height"), height, true))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

CEditorMainWindow& CEditorMainWindow::instance()
{
    static CEditorMainWindow editorWindows;
    return editorWindows;
}

} // namespace ziq
