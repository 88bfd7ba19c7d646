/*
 * Implements the main loop declared in the header, with one mutex guarding the posted queue, the
 * timer and fd-watch maps, the paused groups, the clock and the backend pointer. Timers and fd
 * watches are held through shared pointers, so pump() and pollFdWatches() can copy them out, drop
 * the lock and run callbacks while another call erases the map entry. The removed flag set on
 * erasure tells those copies to skip. Every change that can move the earliest active due time ends
 * in notifyTimersLocked(), which reports the new value to an attached backend.
 */
#include "Platform/CPlatMainLoop.h"
#include "Platform/CPlatClock.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ziq {

CPlatMainLoop::CPlatMainLoop() : mainThread(std::this_thread::get_id()) {}

CPlatMainLoop::~CPlatMainLoop() = default;

CPlatMainLoop& CPlatMainLoop::instance()
{
    // A function-local static is built on the first call, so the calling thread at that moment
    // becomes the main thread through the constructor.
    static CPlatMainLoop loop;
    return loop;
}

void CPlatMainLoop::post(Callback callback)
{
    if (!callback)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    // The backend is woken only when the queue goes from empty to not empty: three posts before
    // one pump give a single wake.
    bool wasEmpty = queue.empty();
    queue.push_back(std::move(callback));
    if (wasEmpty && backend)
        backend->wake();
}

CPlatMainLoop::TimerId CPlatMainLoop::addTimer(double interval, Callback callback, uint64_t group)
{
    // Timer ids start at 1 because of the pre-increment below, so a returned 0 never names a
    // timer.
    if (!callback || !std::isfinite(interval) || !(interval > 0.0))
        return 0;
    std::lock_guard<std::mutex> lock(mutex);
    auto timer = std::make_shared<Timer>();
    timer->id = ++lastTimerId;
    timer->interval = interval;
    // Due times are on the loop's clock: with the manual clock at 5.0 and an interval of 0.25, the
    // first tick is due at 5.25.
    timer->due = nowLocked() + interval;
    timer->callback = std::move(callback);
    timer->group = group;
    timers.emplace(timer->id, timer);
    notifyTimersLocked();
    return timer->id;
}

bool CPlatMainLoop::removeTimer(TimerId id)
{
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = timers.find(id);
        if (it == timers.end())
            return false;
        timer = std::move(it->second);
        // A pump that already copied this timer into its due list sees the flag and skips it.
        timer->removed = true;
        timers.erase(it);
        notifyTimersLocked();
    }
    // The callback is destroyed here, outside the lock, unless the timer is
    // firing right now: then the pump's reference keeps it alive until the
    // call has returned.
    return true;
}

double CPlatMainLoop::nextDueTime() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return nextDueLocked();
}

double CPlatMainLoop::shortestInterval() const
{
    std::lock_guard<std::mutex> lock(mutex);
    double shortest = -1.0;
    for (auto const& [id, timer] : timers)
        if (isActiveLocked(*timer) && (shortest < 0.0 || timer->interval < shortest))
            shortest = timer->interval;
    return shortest;
}

double CPlatMainLoop::nextDueLocked() const
{
    double next = -1.0;
    for (auto const& [id, timer] : timers)
        if (isActiveLocked(*timer) && (next < 0.0 || timer->due < next))
            next = timer->due;
    return next;
}

bool CPlatMainLoop::isActiveLocked(Timer const& timer) const
{
    return timer.group == 0 || pausedGroups.count(timer.group) == 0;
}

void CPlatMainLoop::setGroupPaused(uint64_t group, bool isPaused)
{
    if (group == 0)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    // Pausing a group that is already paused, or resuming one that is not paused, changes nothing
    // and reports nothing.
    if (isPaused ? !pausedGroups.insert(group).second : pausedGroups.erase(group) == 0)
        return;
    notifyTimersLocked();
}

bool CPlatMainLoop::isGroupPaused(uint64_t group) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pausedGroups.count(group) != 0;
}

int CPlatMainLoop::getActiveTimerCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    int count = 0;
    for (auto const& [id, timer] : timers)
        count += isActiveLocked(*timer) ? 1 : 0;
    return count;
}

int CPlatMainLoop::pump()
{
    pumpCount.fetch_add(1, std::memory_order_relaxed);
    std::deque<Callback> batch;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The whole queue is taken at once; anything posted by these callbacks lands in the
        // emptied queue for the next pump.
        batch.swap(queue);
    }
    int ran = 0;
    for (Callback& callback : batch) {
        callback();
        callback = nullptr; // its captures go before the next one runs
        ++ran;
    }

    std::vector<std::shared_ptr<Timer>> due;
    double time;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The time is read after the posted callbacks, so time they advanced counts for this
        // pump's timers.
        time = nowLocked();
        for (auto const& [id, timer] : timers)
            if (timer->due <= time && isActiveLocked(*timer))
                due.push_back(timer);
    }
    // The due list was filled in id order from the map, so the stable sort keeps timers with equal
    // due times in the order they were added.
    std::stable_sort(due.begin(), due.end(), [](auto const& a, auto const& b) { return a->due < b->due; });
    for (auto const& timer : due) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Removed by an earlier callback of this pump, or already fired
            // by a pump nested in one.
            if (timer->removed || timer->due > time || !isActiveLocked(*timer))
                continue;
            // An overdue timer skips the missed ticks and stays in phase: due 1.0, interval 0.5,
            // time 2.3 gives 1.5, which is not after the time, so 1.0 + 0.5 * (floor(1.3 / 0.5) +
            // 1) = 2.5.
            double next = timer->due + timer->interval;
            if (next <= time)
                next = timer->due + timer->interval * (std::floor((time - timer->due) / timer->interval) + 1.0);
            if (next <= time) // rounding at huge times: never due again at once
                next = time + timer->interval;
            // The due time moves before the callback runs, so a pump nested in that callback finds
            // the timer not due and cannot fire it twice.
            timer->due = next;
            notifyTimersLocked();
        }
        // Runs without the lock; the due list's shared pointer keeps the timer and its callback
        // alive even if the callback removes its own timer.
        timer->callback();
        ++ran;
    }
    return ran + pollFdWatches(0);
}

CPlatMainLoop::FdWatchId CPlatMainLoop::addFdWatch(int fd, Callback onReadable)
{
    if (fd < 0 || !onReadable)
        return 0;
    FdWatchId id;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A fd that is already watched is refused before any id is used up.
        for (auto const& [otherId, watch] : fdWatches)
            if (watch->fd == fd)
                return 0;
        auto watch = std::make_shared<FdWatch>();
        watch->id = id = ++lastFdWatchId;
        watch->fd = fd;
        watch->callback = std::move(onReadable);
        fdWatches.emplace(id, std::move(watch));
    }
    // Called after the lock is released, since the backend's fdWatchesChanged is not made under
    // the lock.
    notifyFdWatchesChanged();
    return id;
}

bool CPlatMainLoop::removeFdWatch(FdWatchId id)
{
    std::shared_ptr<FdWatch> watch;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = fdWatches.find(id);
        if (it == fdWatches.end())
            return false;
        watch = std::move(it->second);
        watch->removed = true;
        fdWatches.erase(it);
    }
    // As with timers: a callback running now is kept alive by its caller.
    watch.reset();
    notifyFdWatchesChanged();
    return true;
}

int CPlatMainLoop::pollFdWatches(int timeoutMs)
{
    std::vector<std::shared_ptr<FdWatch>> watches;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto const& [id, watch] : fdWatches)
            watches.push_back(watch);
    }
    if (watches.empty())
        return 0;
    std::vector<pollfd> fds;
    for (auto const& watch : watches)
        fds.push_back(pollfd{watch->fd, POLLIN, 0});
    // A negative timeout is treated as 0, so this call never blocks indefinitely.
    int ready = ::poll(fds.data(), fds.size(), timeoutMs < 0 ? 0 : timeoutMs);
    if (ready <= 0)
        return 0; // nothing, or interrupted: the next pump looks again
    int ran = 0;
    for (size_t i = 0; i < watches.size(); ++i) {
        // A hang-up counts: the callback reads the end and removes its watch.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (watches[i]->removed) // by an earlier callback of this poll
                continue;
        }
        watches[i]->callback();
        ++ran;
    }
    return ran;
}

void CPlatMainLoop::fdReadable(int fd)
{
    std::shared_ptr<FdWatch> found;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // addFdWatch refuses duplicate fds, so at most one watch matches.
        for (auto const& [id, watch] : fdWatches)
            if (watch->fd == fd)
                found = watch;
    }
    if (found)
        found->callback();
}

std::vector<int> CPlatMainLoop::getWatchedFds() const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int> fds;
    for (auto const& [id, watch] : fdWatches)
        fds.push_back(watch->fd);
    return fds;
}

void CPlatMainLoop::notifyFdWatchesChanged()
{
    CPlatMainLoopBackend* current;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The backend pointer is copied under the lock and called after it is released.
        current = backend;
    }
    if (current)
        current->fdWatchesChanged();
}

bool CPlatMainLoop::runOnePosted()
{
    Callback callback;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (queue.empty())
            return false;
        callback = std::move(queue.front());
        queue.pop_front();
    }
    callback();
    return true;
}

double CPlatMainLoop::now() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return nowLocked();
}

double CPlatMainLoop::nowLocked() const
{
    return manualClock ? manualTime : CPlatClock::seconds();
}

void CPlatMainLoop::useManualClock(double start)
{
    std::lock_guard<std::mutex> lock(mutex);
    manualClock = true;
    manualTime = start;
    notifyTimersLocked();
}

void CPlatMainLoop::useSystemClock()
{
    std::lock_guard<std::mutex> lock(mutex);
    manualClock = false;
    notifyTimersLocked();
}

bool CPlatMainLoop::setTime(double time)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The negated comparison also refuses NaN; an earlier time leaves the clock unchanged.
    if (!manualClock || !(time >= manualTime) || !std::isfinite(time))
        return false;
    manualTime = time;
    return true;
}

bool CPlatMainLoop::advanceTime(double seconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The sum is checked rather than the operand alone: at 2.0, advancing by 0.5 gives 2.5, while
    // a negative or NaN step is refused.
    double time = manualTime + seconds;
    if (!manualClock || !(seconds >= 0.0) || !std::isfinite(time))
        return false;
    manualTime = time;
    return true;
}

void CPlatMainLoop::setMainThread()
{
    mainThread.store(std::this_thread::get_id());
}

bool CPlatMainLoop::isMainThread() const
{
    return mainThread.load() == std::this_thread::get_id();
}

void CPlatMainLoop::attachBackend(CPlatMainLoopBackend* newBackend)
{
    std::lock_guard<std::mutex> lock(mutex);
    backend = newBackend;
    if (backend) {
        // Work queued before the backend came must not wait for the next post.
        if (!queue.empty())
            backend->wake();
        // Reports the current earliest due time, so timers added before the backend was attached
        // get scheduled.
        backend->timersChanged(nextDueLocked());
    }
}

void CPlatMainLoop::notifyTimersLocked()
{
    // Runs under the loop's lock, which is why a backend's timersChanged must return at once and
    // not call back into the loop.
    if (backend)
        backend->timersChanged(nextDueLocked());
}

} // namespace ziq
