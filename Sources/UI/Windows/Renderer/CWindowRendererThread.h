#pragma once
// A window's render worker: on each wake-up it draws dirty sectors of its
// window until none is left.
#include "UI/Windows/Renderer/CWorkerThreadPool.h"

namespace ziq {

class CWindowRenderer;

class CWindowRendererThread : public CWorkerThread {
public:
    CWindowRendererThread(CString const& name, CWindowRenderer* renderer) : CWorkerThread(name), renderer(renderer) {}
    ~CWindowRendererThread() override { finishThread(); }

    long performWork() override;

private:
    CWindowRenderer* renderer; // the owner; not owned
};

} // namespace ziq
