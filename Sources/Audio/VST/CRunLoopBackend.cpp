#include "Audio/VST/CRunLoopBackend.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace ziq {

using namespace vst;

CRunLoopBackend::CRunLoopBackend(CPlatMainLoop& loop) : mainLoop(loop) {}

CRunLoopBackend::~CRunLoopBackend()
{
    detach();
}

bool CRunLoopBackend::attach(IRunLoop* runLoop)
{
    detach();
    if (!runLoop)
        return false;
    eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (eventFd < 0)
        return false;
    if (runLoop->registerEventHandler(&eventHandler, eventFd) != kResultOk) {
        close(eventFd);
        eventFd = -1;
        return false;
    }
    if (runLoop->registerTimer(&timerHandler, TickMilliseconds) != kResultOk) {
        runLoop->unregisterEventHandler(&eventHandler);
        close(eventFd);
        eventFd = -1;
        return false;
    }
    runLoop->addRef();
    hostLoop = runLoop;
    mainLoop.attachBackend(this);
    // Work posted before the host loop came waits no longer.
    wake();
    return true;
}

void CRunLoopBackend::detach()
{
    if (!hostLoop)
        return;
    mainLoop.attachBackend(nullptr);
    hostLoop->unregisterTimer(&timerHandler);
    hostLoop->unregisterEventHandler(&eventHandler);
    hostLoop->release();
    hostLoop = nullptr;
    close(eventFd);
    eventFd = -1;
}

void CRunLoopBackend::wake()
{
    if (eventFd < 0)
        return;
    uint64_t const one = 1;
    // A full counter already means "readable": a failed write loses nothing.
    ssize_t const written = write(eventFd, &one, sizeof(one));
    (void)written;
}

void CRunLoopBackend::timersChanged(double /*nextDue*/)
{
    // The steady host timer looks at the loop's timers at every tick; the
    // host's loop may not be called from the thread that changed them.
}

void CRunLoopBackend::drainEventFd()
{
    uint64_t count = 0;
    while (eventFd >= 0 && read(eventFd, &count, sizeof(count)) == ssize_t(sizeof(count))) {
    }
}

tresult CRunLoopBackend::EventHandler::queryInterface(TUID const queryId, void** obj)
{
    if (IEventHandler::iid.matches(queryId) || FUnknown::iid.matches(queryId)) {
        *obj = static_cast<IEventHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void CRunLoopBackend::EventHandler::onFDIsSet(int fd)
{
    if (fd != backend.eventFd)
        return;
    backend.drainEventFd();
    backend.mainLoop.pump();
}

tresult CRunLoopBackend::TimerHandler::queryInterface(TUID const queryId, void** obj)
{
    if (ITimerHandler::iid.matches(queryId) || FUnknown::iid.matches(queryId)) {
        *obj = static_cast<ITimerHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void CRunLoopBackend::TimerHandler::onTimer()
{
    double const due = backend.mainLoop.nextDueTime();
    if (due >= 0.0 && due <= backend.mainLoop.now())
        backend.mainLoop.pump();
}

} // namespace ziq
