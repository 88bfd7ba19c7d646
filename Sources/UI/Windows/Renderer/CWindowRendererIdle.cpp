// A window at rest costs nothing: its render timer sleeps while no frame has
// work and wakes on the first change (queued layout or redraw, an animation
// listening for "render", a bounds change, the window shown again).
#include "Core/Threads/CNotifyServer.h"
#include "UI/Graphics/CSectorMap.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

void CWindowRenderer::wakeRenderTimer()
{
    if (!renderTimer || renderTimer->isAwake())
        return;
    // A hidden window's frames wait for it to be shown.
    if (nativeWindow && !nativeWindow->isShowing())
        return;
    renderTimer->wake();
}

void CWindowRenderer::sleepRenderTimer()
{
    if (!renderTimer || !renderTimer->isAwake())
        return;
    renderTimer->sleep();
    if (CWindowSharedData* shared = windowSharedData.get())
        shared->isTimeIdle = true;
}

bool CWindowRenderer::hasFrameWork() const
{
    // Frames apply the bounds of a window of its own only; the host sizes
    // an embedded one.
    if (isBoundsChanged && !isEmbedded)
        return true;
    if (sectorMap && (sectorMap->isResizing || !sectorMap->dirtySectors.isEmpty()))
        return true;
    CExpressionSystem const* system = rootView && rootView->viewArea ? rootView->viewArea->expressionSystem : nullptr;
    if (system) {
        for (int list = 0; list < CExpressionSystem::ListCount; ++list) {
            CExpressionSystem::CObjectList const* queued = system->getList(CExpressionSystem::EList(list));
            if (queued && queued->getItemCount() > 0)
                return true;
        }
    }
    CNotifyServer* server = getNotifyServer();
    return server && server->hasListeners(getFullName(), CWindowEvents::Render);
}

void CWindowRenderer::setFrameWaker(bool isJoined)
{
    if (sectorMap) {
        sectorMap->onDirty = nullptr;
        sectorMap->onDirtyContext = nullptr;
        if (isJoined) {
            sectorMap->onDirty = [](void* renderer) { static_cast<CWindowRenderer*>(renderer)->wakeRenderTimer(); };
            sectorMap->onDirtyContext = this;
        }
    }
    if (frameWakerSystem) {
        frameWakerSystem->removeWaker(&frameWaker);
        frameWakerSystem = nullptr;
    }
    if (!isJoined || !rootView || !rootView->viewArea || !rootView->viewArea->expressionSystem)
        return;
    frameWakerSystem = rootView->viewArea->expressionSystem;
    frameWakerSystem->addWaker(&frameWaker);
}

long CWindowRenderer::onWindowShown()
{
    // The host shows the editor again: its timers go on, and what changed
    // meanwhile is drawn.
    if (isEmbedded)
        pauseEditorTimers(false);
    wakeRenderTimer();
    return 0;
}

long CWindowRenderer::_onWindowShown(CObject* object)
{
    return static_cast<CWindowRenderer*>(object)->onWindowShown();
}

} // namespace ziq
