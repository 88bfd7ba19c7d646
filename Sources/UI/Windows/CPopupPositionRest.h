#pragma once
// Lets the timer that follows a popup's or helper window's owner rest while
// nothing moves: it ticks while the pointer stirs in either window (the
// host's window is moved with the pointer leaving ours) and for a while
// after, then sleeps until the pointer comes back.
namespace ziq {

class CWindowRenderer;
class CTimer;

class CPopupPositionRest {
public:
    // Ticks with the owner held still before the timer rests.
    static constexpr int RestTicks = 80;

    // The window's own position timer; null for a window without one.
    static CTimer* timerOf(CWindowRenderer& window);
    // One tick's finding: a still owner counts toward rest, the timer
    // sleeps once it has been still for RestTicks ticks; a move starts over.
    static void tick(CWindowRenderer& window, bool isStill);
    // Pointer activity in `window`: wakes its own timer and those of the
    // popups and helper windows it owns.
    static void wake(CWindowRenderer& window);
};

} // namespace ziq
