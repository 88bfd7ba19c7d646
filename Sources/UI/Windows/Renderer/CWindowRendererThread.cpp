/*
 * Worker body: on each wake-up it draws the window's dirty sectors through the renderer until none
 * remain or one fails.
 */
#include "UI/Windows/Renderer/CWindowRendererThread.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

namespace ziq {

long CWindowRendererThread::performWork()
{
    for (bool isMore = true; isMore;) {
        if (long err = renderer->renderNextSector(isMore))
            return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

} // namespace ziq
