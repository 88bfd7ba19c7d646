/*
 * Counts still ticks in a "still-ticks" attribute on a window's position timer, and sends the
 * timer to sleep after RestTicks of them. On pointer activity it wakes the timers of the window
 * and of the popups and helpers it owns.
 */
#include "UI/Windows/CPopupPositionRest.h"

#include "Core/Threads/CTimer.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

namespace ziq {

namespace {

// Kept on the timer, which lives and goes with the window it follows for.
constexpr char const* StillTicks = "still-ticks";

} // namespace

CTimer* CPopupPositionRest::timerOf(CWindowRenderer& window)
{
    return dynamic_cast<CTimer*>(window.findObject(CString(".popup-position-timer")));
}

void CPopupPositionRest::tick(CWindowRenderer& window, bool isStill)
{
    CTimer* timer = timerOf(window);
    if (!timer)
        return;
    // A move resets the count to 0. With 79 stored, a still tick makes 80, which reaches RestTicks
    // and puts the timer to sleep.
    int const still = isStill ? timer->getIntAttribute(StillTicks) + 1 : 0;
    if (still < RestTicks) {
        timer->setAttribute(CString(StillTicks), still, false);
        return;
    }
    timer->setAttribute(CString(StillTicks), 0, false);
    timer->sleep();
}

void CPopupPositionRest::wake(CWindowRenderer& window)
{
    CWindowSharedData* shared = window.windowSharedData.get();
    int const count = shared ? shared->getWindowCount() : 0;
    // Index -1 stands for the window itself; after it comes each window listed in the shared data.
    for (int i = -1; i < count; ++i) {
        auto* other =
            i < 0 ? &window : dynamic_cast<CWindowRenderer*>(shared->findObjectInternal(shared->getWindowName(i)));
        if (!other || (other != &window && other->getOwnerWindow() != &window))
            continue;
        if (!other->isWindowCreated || (!other->isPopupWindow && !other->isHelperWindow))
            continue;
        CTimer* timer = timerOf(*other);
        // A timer that is already awake is left alone and keeps its count.
        if (!timer || timer->isAwake())
            continue;
        timer->setAttribute(CString(StillTicks), 0, false);
        timer->wake();
    }
}

} // namespace ziq
