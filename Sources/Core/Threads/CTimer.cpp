#include "Core/Threads/CTimer.h"

#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Basics/CFPUState.h"
#include "Core/Threads/CNotifyServer.h"
#include "Core/Threads/CTimerEvents.h"

namespace ziq {

namespace {

// The value of a rate attribute; text that is no finite number reads as 0.
double readRate(CAttribute const& value)
{
    double const number = value.getDouble(0.0);
    return std::isfinite(number) ? number : 0.0;
}

} // namespace

CTimer::~CTimer()
{
    deinitTimer();
    for (CTickFrame* frame = tickFrames; frame; frame = frame->outer)
        frame->alive = false;
}

CObject* CTimer::create()
{
    return new CTimer;
}

void CTimer::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regAttribute("fps", &_attrFPS);
    handlers.regAttribute("interval", &_attrInterval);
}

long CTimer::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    interval = 0.0;
    return 0;
}

long CTimer::initAttrs()
{
    if (long err = CObject::initAttrs())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (std::fabs(interval) <= SameInterval) {
        if (long err = initTimer())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

void CTimer::releaseBridges()
{
    deinitTimer();
    CObject::releaseBridges();
}

long CTimer::attrFPS(CAttribute& value)
{
    double fps = readRate(value);
    if (MinValue >= fps)
        fps = 1.0 / DefaultInterval;
    return applyInterval(std::fabs(1.0 / fps));
}

long CTimer::attrInterval(CAttribute& value)
{
    double seconds = readRate(value);
    if (MinValue >= seconds)
        seconds = DefaultInterval;
    return applyInterval(std::fabs(seconds));
}

long CTimer::applyInterval(double newInterval)
{
    // An equal rate keeps the running timer and its phase.
    if (std::fabs(newInterval - interval) <= SameInterval)
        return 0;
    interval = newInterval;
    if (long err = initTimer())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTimer::initTimer()
{
    deinitTimer();
    if (0.0 >= interval)
        return 0;
    // The tree's timers stand still together while its editor cannot be seen.
    uint64_t const group = getRoot() ? getRoot()->getSerial() : 0;
    timerRef = CPlatMainLoop::instance().addTimer(
        interval, [this] { Timer_MainWndProc(timerRef, this); }, group);
    if (!timerRef)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CTimer_initTimer_createTimer Timer creation error %1.",
                               CString::itos(RefusedCode, 0, 10));
    installed = true;
    return 0;
}

void CTimer::deinitTimer()
{
    if (!installed)
        return;
    CPlatMainLoop::instance().removeTimer(timerRef);
    installed = false;
    timerRef = 0;
}

void CTimer::wake()
{
    if (installed || 0.0 >= interval)
        return;
    logAndDrop(initTimer());
}

void CTimer::tick()
{
    // Listeners of the main thread run inside the send; a tick pumped on any
    // other thread would run them there.
    if (!CPlatMainLoop::instance().isMainThread())
        return;
    // Ticks nobody hears only wake the main loop.
    if (notifyServer && !notifyServer->hasListeners(getFullName(), CTimerEvents::Tick)) {
        deinitTimer();
        return;
    }
    CFPUState const rounding;
    CTickFrame frame{true, tickFrames};
    tickFrames = &frame;
    long err = sendEvent(CTimerEvents::Tick, false);
    if (frame.alive)
        tickFrames = frame.outer;
    if (!err)
        return;
    // A listener that deleted the timer at once (not through a bridged
    // release) leaves no name to report.
    err = createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, frame.alive ? getFullName() : CString::EmptyString);
    logAndDrop(err);
}

void Timer_MainWndProc(CPlatMainLoop::TimerId, void* userData)
{
    static_cast<CTimer*>(userData)->tick();
}

} // namespace ziq
