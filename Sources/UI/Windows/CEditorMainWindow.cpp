#include "UI/Windows/CEditorMainWindow.h"

#include "UI/Windows/CWindowRenderer.h"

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

CEditorMainWindow& CEditorMainWindow::instance()
{
    static CEditorMainWindow editorWindows;
    return editorWindows;
}

} // namespace ziq
