#pragma once
// "core:timer": sends "tick" to its listeners at the rate set by "fps" (ticks
// per second) or "interval" (seconds between ticks), through a repeating
// timer of the main loop. Ticks run only on the main thread, with rounding to
// nearest. A timer with neither attribute never ticks.
//
// A timer nobody listens to sleeps (its main-loop timer goes) at its next
// tick and wakes when a listener comes; an owner may also put it to sleep
// and wake it as its own work comes and goes. Its main-loop timer is of its
// object tree's group (the root's serial): the tree's timers can be paused
// together (CPlatMainLoop::setGroupPaused).
#include "Core/Objects/CObject.h"
#include "Platform/CPlatMainLoop.h"

namespace ziq {

class CTimer : public CObject {
public:
    static constexpr char const* Tag = "core:timer";
    // Rate used for a missing, unreadable or too small value.
    static constexpr double DefaultInterval = 1.0 / 30.0;
    // Values at most this small select the default rate.
    static constexpr double MinValue = 0.0001;
    // Intervals closer than this count as equal: the running timer is kept.
    static constexpr double SameInterval = 2.220446049250313e-16;
    // The result code reported when the main loop refuses a timer.
    static constexpr int RefusedCode = -1;

    CTimer() = default;
    // Removes the main-loop timer as well, for an object deleted without
    // being released.
    ~CTimer() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initAttrs() override;
    void releaseBridges() override;

    virtual long attrFPS(CAttribute& value);
    virtual long attrInterval(CAttribute& value);

    static long _attrFPS(CObject* object, CAttribute& value)
    {
        if (long err = static_cast<CTimer*>(object)->attrFPS(value))
            return ZIQ_PASS_ERROR(err);
        return 0;
    }
    static long _attrInterval(CObject* object, CAttribute& value)
    {
        if (long err = static_cast<CTimer*>(object)->attrInterval(value))
            return ZIQ_PASS_ERROR(err);
        return 0;
    }

    // (Re)installs the main-loop timer for the current interval; installs
    // nothing while the interval is not above 0.
    long initTimer();
    void deinitTimer();

    // One tick: "tick" sent from this object; a failure is logged and the
    // timer goes on. Without a listener the timer sleeps instead.
    void tick();

    // The main-loop timer goes until wake(); the rate is kept.
    void sleep() { deinitTimer(); }
    // Installs the main-loop timer again when it sleeps: the first tick comes
    // one interval from now. Nothing for a timer that has no rate.
    void wake();
    bool isAwake() const { return installed; }

    double getInterval() const { return interval; }
    bool isInstalled() const { return installed; }

private:
    // The handlers' common steps: the value (or the default) is the new
    // interval once mapped.
    long applyInterval(double newInterval);

    CPlatMainLoop::TimerId timerRef = 0;
    double interval = 0.0;
    bool installed = false;
    // The ticks being sent, innermost first (a listener may pump a nested
    // loop); the destructor tells each that the timer is gone.
    struct CTickFrame {
        bool alive;
        CTickFrame* outer;
    };
    CTickFrame* tickFrames = nullptr;
};

// The main-loop callback of every timer: user data is the CTimer.
void Timer_MainWndProc(CPlatMainLoop::TimerId timerRef, void* userData);

} // namespace ziq
