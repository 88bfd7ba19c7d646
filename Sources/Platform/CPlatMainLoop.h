#pragma once
// The main thread's loop: runs callbacks posted from any thread, and
// repeating timers, on the main thread.
//
// Nothing runs by itself. Whoever owns the main thread calls pump(): tests
// and tools directly (the headless use, usually with the manual clock), a
// plug-in's backend from the host's run loop (an event handler woken by
// wake(), timer handlers that follow timersChanged()).
//
// One pump runs, in this order:
//  1. the callbacks that were queued when the pump started, in posting order
//     (FIFO over all threads, so per posting thread too); callbacks they post
//     wait for the next pump, so a callback that re-posts itself cannot
//     starve the loop;
//  2. the timers due at the clock's time read after step 1, earliest due
//     first (ties in the order the timers were added), each at most once.
//     An overdue timer fires once, not once per missed interval; its next
//     due time stays in phase and is the first one after that time.
//  3. the callbacks of the watched fds that are readable right now.
// Callbacks and timers never run under the loop's lock: they may post, add
// and remove timers freely, and even pump (a modal loop) without any timer
// firing twice for one due time.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace ziq {

// What drives the loop from outside (a host's run loop). Both calls are made
// under the loop's lock: they must return at once and must not call back into
// the loop.
class CPlatMainLoopBackend {
public:
    virtual ~CPlatMainLoopBackend() = default;
    // The queue went from empty to not empty: arrange a pump() on the main
    // thread soon. Called on the posting thread.
    virtual void wake() = 0;
    // The earliest timer due time on the loop's clock may have changed;
    // negative when no timer is left.
    virtual void timersChanged(double nextDue) = 0;
    // A fd watch was added or removed: register getWatchedFds() with the
    // host again. Main thread, NOT under the loop's lock.
    virtual void fdWatchesChanged() {}
};

class CPlatMainLoop {
public:
    using Callback = std::function<void()>;
    using TimerId = uint64_t;
    using FdWatchId = uint64_t;

    // The thread that constructs the loop is its main thread.
    CPlatMainLoop();
    // Callbacks still queued are destroyed without running.
    ~CPlatMainLoop();
    CPlatMainLoop(CPlatMainLoop const&) = delete;
    CPlatMainLoop& operator=(CPlatMainLoop const&) = delete;

    // The process-wide loop; its main thread is the one that first asks for
    // it, until setMainThread() says otherwise.
    static CPlatMainLoop& instance();

    // Any thread. An empty callback is ignored.
    void post(Callback callback);

    // Any thread. Fires first `interval` seconds from now, then every
    // `interval` seconds. Returns 0 (nothing added) for an interval that is
    // not above 0 or not finite, or an empty callback. A timer of a group
    // (not 0) fires only while its group is not paused.
    TimerId addTimer(double interval, Callback callback, uint64_t group = 0);
    // Any thread, also from inside any callback, the timer's own included.
    // Once it returns on the main thread the timer never fires again (on
    // another thread, a tick already under way may still finish). False for
    // an unknown or already removed id.
    bool removeTimer(TimerId id);
    // Due time of the earliest timer on the loop's clock; negative when none.
    double nextDueTime() const;
    // The shortest interval of the timers, in seconds; negative when none.
    double shortestInterval() const;
    // Any thread. The group's timers stand still (no due time, no interval
    // counted, none fires) until the group is resumed; one that fell due
    // meanwhile then fires at the next pump, once. Timers added to a paused
    // group wait as well.
    void setGroupPaused(uint64_t group, bool isPaused);
    bool isGroupPaused(uint64_t group) const;
    // The timers that are not paused.
    int getActiveTimerCount() const;

    // Main thread. Returns how many callbacks and timer ticks ran.
    int pump();
    // Main thread: runs the oldest queued callback, if any, and no timer;
    // what an event pump nested in a callback takes one at a time.
    bool runOnePosted();
    // How many pumps have started: what one pass raises can be bounded.
    uint64_t getPumpCount() const { return pumpCount.load(std::memory_order_relaxed); }

    // Main thread. `onReadable` runs on the main thread whenever `fd` is
    // readable (or hung up): from pump(), from pollFdWatches(), or when an
    // attached backend reports it through fdReadable(). Returns 0 (nothing
    // added) for a negative fd, an empty callback or a fd already watched.
    FdWatchId addFdWatch(int fd, Callback onReadable);
    // Main thread; also from inside the watch's own callback. False for an
    // unknown or already removed id.
    bool removeFdWatch(FdWatchId id);
    // Main thread: polls every watched fd (waiting at most timeoutMs, 0 = not
    // at all) and runs the callbacks of the readable ones; returns how many ran.
    int pollFdWatches(int timeoutMs = 0);
    // Main thread: a backend saw `fd` readable; runs its watch if there is one.
    void fdReadable(int fd);
    // The fds watched now (a backend registers them with the host).
    std::vector<int> getWatchedFds() const;

    // The loop's clock in seconds: the monotonic clock, or the manual one.
    double now() const;
    // Switches to a manual clock that stands at `start` until moved; timers
    // already added keep their due times.
    void useManualClock(double start = 0.0);
    // Back to the monotonic clock, as a loop is made; timers already added
    // keep their due times.
    void useSystemClock();
    // Moves the manual clock; time never goes back: false (unchanged) for an
    // earlier time or when the clock is not manual.
    bool setTime(double time);
    bool advanceTime(double seconds);

    void setMainThread(); // the calling thread becomes the main thread
    bool isMainThread() const;

    // Null detaches. The caller keeps the backend alive while it is attached.
    void attachBackend(CPlatMainLoopBackend* backend);

private:
    struct Timer {
        TimerId id;
        double interval;
        double due;
        Callback callback;
        uint64_t group = 0;
        bool removed = false;
    };

    struct FdWatch {
        FdWatchId id;
        int fd;
        Callback callback;
        bool removed = false;
    };

    double nowLocked() const;
    void notifyFdWatchesChanged();
    double nextDueLocked() const;
    bool isActiveLocked(Timer const& timer) const;
    void notifyTimersLocked();

    mutable std::mutex mutex;
    std::deque<Callback> queue;
    std::map<TimerId, std::shared_ptr<Timer>> timers;
    std::set<uint64_t> pausedGroups;
    TimerId lastTimerId = 0;
    std::map<FdWatchId, std::shared_ptr<FdWatch>> fdWatches;
    FdWatchId lastFdWatchId = 0;
    bool manualClock = false;
    double manualTime = 0.0;
    CPlatMainLoopBackend* backend = nullptr;
    std::atomic<std::thread::id> mainThread;
    std::atomic<uint64_t> pumpCount{0};
};

} // namespace ziq
