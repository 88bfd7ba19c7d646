#include "Audio/VST/CRunLoopBackend.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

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
    runLoop->addRef();
    hostLoop = runLoop;
    mainLoop.attachBackend(this);
    syncFdHandlers();
    retime();
    // Work posted before the host loop came waits no longer.
    wake();
    return true;
}

void CRunLoopBackend::detach()
{
    if (!hostLoop)
        return;
    mainLoop.attachBackend(nullptr);
    unregisterFdHandlers();
    if (timerPeriod)
        hostLoop->unregisterTimer(&timerHandler);
    timerPeriod = 0;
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
    // Inside one of the host's calls its end retimes; otherwise the event
    // handler does it on the main thread (the host's loop is not to be
    // called from another thread, nor under the loop's lock).
    if (mainLoop.isMainThread() && hostCallDepth > 0)
        return;
    wake();
}

void CRunLoopBackend::setHiddenPace(std::function<bool()> isHidden, uint64 milliseconds)
{
    isHiddenNow = std::move(isHidden);
    hiddenPeriod = milliseconds;
    retime();
}

uint64 CRunLoopBackend::wantedPeriod() const
{
    double const shortest = mainLoop.shortestInterval();
    if (shortest < 0.0)
        return 0;
    // Whole ms, rounded up: a tick never comes before the due time of a
    // timer added together with the host timer.
    uint64 const period = std::clamp(uint64(std::ceil(shortest * 1000.0)), TickMilliseconds, MaxTickMilliseconds);
    // A hidden editor costs its host no more than the instances' idle
    // catch-up, whatever other timers (an instance's busy catch-up) ask.
    if (isHiddenNow && isHiddenNow())
        return std::max(period, hiddenPeriod);
    return period;
}

void CRunLoopBackend::retime()
{
    if (!hostLoop)
        return;
    uint64 const period = wantedPeriod();
    if (period == timerPeriod)
        return;
    if (timerPeriod)
        hostLoop->unregisterTimer(&timerHandler);
    timerPeriod = 0;
    if (period && hostLoop->registerTimer(&timerHandler, period) == kResultOk)
        timerPeriod = period;
}

void CRunLoopBackend::pumpFromHost(bool isTimerTick)
{
    ++hostCallDepth;
    if (!isTimerTick) {
        mainLoop.pump();
    } else {
        double const due = mainLoop.nextDueTime();
        if (due >= 0.0 && due <= mainLoop.now())
            mainLoop.pump();
    }
    --hostCallDepth;
    if (!isTimerTick) {
        retime();
        return;
    }
    // Never registered again from its own tick: the event handler does it.
    if (wantedPeriod() != timerPeriod)
        wake();
}

void CRunLoopBackend::fdWatchesChanged()
{
    syncFdHandlers();
}

std::vector<int> CRunLoopBackend::getRegisteredFds() const
{
    std::vector<int> fds;
    for (auto const& handler : fdHandlers)
        fds.push_back(handler->fd);
    return fds;
}

void CRunLoopBackend::syncFdHandlers()
{
    if (!hostLoop)
        return;
    std::vector<int> const watched = mainLoop.getWatchedFds();
    for (size_t i = fdHandlers.size(); i-- > 0;) {
        if (std::find(watched.begin(), watched.end(), fdHandlers[i]->fd) != watched.end())
            continue;
        hostLoop->unregisterEventHandler(fdHandlers[i].get());
        fdHandlers.erase(fdHandlers.begin() + long(i));
    }
    for (int fd : watched) {
        bool const known =
            std::any_of(fdHandlers.begin(), fdHandlers.end(), [fd](auto const& handler) { return handler->fd == fd; });
        if (known)
            continue;
        auto handler = std::make_unique<FdHandler>(*this, fd);
        // A refused fd is left to the loop's own pumps.
        if (hostLoop->registerEventHandler(handler.get(), fd) == kResultOk)
            fdHandlers.push_back(std::move(handler));
    }
}

void CRunLoopBackend::unregisterFdHandlers()
{
    for (auto const& handler : fdHandlers)
        hostLoop->unregisterEventHandler(handler.get());
    fdHandlers.clear();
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
    backend.pumpFromHost(false);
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
    backend.pumpFromHost(true);
}

tresult CRunLoopBackend::FdHandler::queryInterface(TUID const queryId, void** obj)
{
    if (IEventHandler::iid.matches(queryId) || FUnknown::iid.matches(queryId)) {
        *obj = static_cast<IEventHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void CRunLoopBackend::FdHandler::onFDIsSet(int readableFd)
{
    if (readableFd != fd)
        return;
    // The watch may end itself and this handler with it: only locals after.
    CRunLoopBackend& owner = backend;
    ++owner.hostCallDepth;
    owner.mainLoop.fdReadable(fd);
    --owner.hostCallDepth;
    owner.retime();
}

} // namespace ziq
