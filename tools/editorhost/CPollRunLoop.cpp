/*
 * Keeps two lists, descriptor watches and timers, and dispatches both from runPass, which sleeps
 * in poll(2) until the nearest timer or the caller's deadline, calls the readable descriptors and
 * then the due timers. The IRunLoop calls fill the lists for the plug-in, while watch and unwatch
 * add the host's own descriptors, marked by a null handler. Removal only clears the live flag, and
 * sweep erases dead entries once no dispatch is running. This lets a handler unregister itself or
 * another one mid-pass without invalidating the loops that are calling them.
 */
#include "CPollRunLoop.h"

#include <poll.h>

#include <algorithm>

namespace ziq {

using namespace vst;

void CPollRunLoop::say(std::string const& line) const
{
    if (log)
        log(line);
}

tresult CPollRunLoop::registerEventHandler(IEventHandler* handler, int fd)
{
    if (!handler || fd < 0) {
        say("runloop: refused an event handler (null or no descriptor)");
        return kInvalidArgument;
    }
    // Registering the same handler on the same descriptor twice returns kResultFalse and adds no
    // second entry.
    for (Watch const& w : watches)
        if (w.live && w.handler == handler && w.fd == fd)
            return kResultFalse;
    watches.push_back({handler, fd, nullptr, true});
    say("runloop: event handler registered");
    return kResultOk;
}

tresult CPollRunLoop::unregisterEventHandler(IEventHandler* handler)
{
    bool found = false;
    // Every descriptor of this handler is dropped at once; a null handler matches nothing and gets
    // kResultFalse.
    for (Watch& w : watches)
        if (w.live && handler && w.handler == handler)
            w.live = false, found = true;
    sweep();
    if (!found)
        return kResultFalse;
    say("runloop: event handler unregistered");
    return kResultOk;
}

tresult CPollRunLoop::registerTimer(ITimerHandler* handler, uint64 milliseconds)
{
    // A timer of no interval would take the loop for itself.
    if (!handler || milliseconds == 0) {
        say("runloop: refused a timer (null or of 0 ms)");
        return kInvalidArgument;
    }
    // The interval is capped at one day so the millisecond value and Clock::now() plus it stay
    // within the clock's range.
    auto const interval = std::chrono::milliseconds(std::min<uint64>(milliseconds, 24ull * 3600 * 1000));
    timers.push_back({handler, interval, Clock::now() + interval, true});
    say("runloop: timer registered (" + std::to_string(milliseconds) + " ms)");
    return kResultOk;
}

tresult CPollRunLoop::unregisterTimer(ITimerHandler* handler)
{
    bool found = false;
    for (Timer& t : timers)
        if (t.live && handler && t.handler == handler)
            t.live = false, found = true;
    sweep();
    if (!found)
        return kResultFalse;
    say("runloop: timer unregistered");
    return kResultOk;
}

void CPollRunLoop::watch(int fd, std::function<void()> onReadable)
{
    watches.push_back({nullptr, fd, std::move(onReadable), true});
}

void CPollRunLoop::unwatch(int fd)
{
    for (Watch& w : watches)
        if (!w.handler && w.fd == fd)
            w.live = false;
    sweep();
}

int CPollRunLoop::getEventHandlerCount() const
{
    return int(std::count_if(watches.begin(), watches.end(), [](Watch const& w) { return w.live && w.handler; }));
}

int CPollRunLoop::getTimerCount() const
{
    return int(std::count_if(timers.begin(), timers.end(), [](Timer const& t) { return t.live; }));
}

void CPollRunLoop::dropPluginHandlers()
{
    for (Watch& w : watches)
        if (w.handler)
            w.live = false;
    // Every timer came from registerTimer, so all of them are the plug-in's.
    for (Timer& t : timers)
        t.live = false;
    sweep();
}

void CPollRunLoop::sweep()
{
    // While handlers run, the loops in runPass hold indices into both vectors, so dead entries
    // stay until the last nested dispatch ends.
    if (dispatching)
        return;
    watches.erase(std::remove_if(watches.begin(), watches.end(), [](Watch const& w) { return !w.live; }),
                  watches.end());
    timers.erase(std::remove_if(timers.begin(), timers.end(), [](Timer const& t) { return !t.live; }), timers.end());
}

void CPollRunLoop::runFor(std::chrono::milliseconds time)
{
    Clock::time_point const deadline = Clock::now() + time;
    // The loop is a do-while, so a zero time still runs one pass that calls whatever is already
    // ready.
    do
        runPass(deadline);
    while (Clock::now() < deadline);
}

void CPollRunLoop::runUntilIdle(int maxPasses)
{
    for (int i = 0; i < maxPasses; ++i)
        if (runPass(Clock::now()) == 0)
            return;
}

int CPollRunLoop::runPass(Clock::time_point until)
{
    int called = 0;
    Clock::time_point now = Clock::now();
    Clock::time_point wake = until;
    for (Timer const& t : timers)
        if (t.live)
            wake = std::min(wake, t.due);
    std::vector<pollfd> polled;
    std::vector<size_t> owners; // the watch of each polled entry
    for (size_t i = 0; i < watches.size(); ++i) {
        if (watches[i].live) {
            polled.push_back({watches[i].fd, POLLIN, 0});
            owners.push_back(i);
        }
    }
    // The wait is rounded up, e.g. a timer due in 2.3 ms waits 3 ms, so poll does not wake just
    // before the timer and spin a pass with nothing due.
    auto const wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, Clock::duration(0)));
    // With no live watches poll gets an empty set and just sleeps until the timeout.
    int const ready = poll(polled.data(), nfds_t(polled.size()), int(std::min<long long>(wait.count(), 1 << 30)));
    // This is a counter, not a flag, so a handler that runs the loop again keeps removal deferred
    // until the outermost pass ends.
    ++dispatching;
    // Entries added by a handler wait for the next pass; the ones polled
    // are still at their indices, since nothing is erased meanwhile.
    for (size_t k = 0; ready > 0 && k < polled.size(); ++k) {
        Watch& w = watches[owners[k]];
        if (!polled[k].revents || !w.live)
            continue;
        if (polled[k].revents & POLLNVAL) {
            // Closed while registered: polling it again would spin.
            w.live = false;
            say(w.handler ? "runloop: an event handler's descriptor was closed while registered; it is dropped"
                          : "runloop: the host's descriptor was closed");
            continue;
        }
        ++called;
        // A handler may register more and so move the entries: nothing of
        // them is used once it runs.
        if (w.handler) {
            w.handler->onFDIsSet(w.fd);
        } else {
            // The callable is copied first because the call may add watches and reallocate the
            // vector it lives in.
            std::function<void()> const call = w.onReadable;
            call();
        }
    }
    now = Clock::now();
    // Timers registered by a handler during this loop lie past timerCount and first run next pass;
    // indexing stays valid across reallocation where a reference would not.
    size_t const timerCount = timers.size();
    for (size_t i = 0; i < timerCount; ++i) {
        if (!timers[i].live || timers[i].due > now)
            continue;
        // A late loop skips the ticks it missed rather than running them back to back.
        timers[i].due += timers[i].interval;
        if (timers[i].due <= now)
            timers[i].due = now + timers[i].interval;
        ++timerCalls;
        ++called;
        timers[i].handler->onTimer();
    }
    --dispatching;
    // This erases what handlers unregistered and the descriptors found closed during this pass.
    sweep();
    return called;
}

} // namespace ziq
