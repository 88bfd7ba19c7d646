#include "Audio/VST/CRunLoopBackend.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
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
    syncFdHandlers();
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
    if (readableFd == fd)
        backend.mainLoop.fdReadable(fd);
}

} // namespace ziq
