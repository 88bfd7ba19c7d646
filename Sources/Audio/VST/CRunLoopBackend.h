#pragma once
// Drives the process's main loop from a Linux VST3 host's run loop while
// the host offers one (between an editor's setFrame(frame) and
// setFrame(null)): posted work wakes an event handler through an eventfd,
// a host timer runs the loop's timers when they fall due, and each fd the
// loop watches (the display connection's) gets an event handler of its own
// that runs the watch when the host finds the fd readable.
//
// The host timer ticks at the loop's shortest timer interval (10 ms to 1 s)
// and is there only while the loop has timers, so an idle editor wakes its
// host only as often as its own timers ask; while the host hides every
// editor it ticks no faster than the hidden pace. It is registered again
// from the event handler or an fd's handler, never from its own tick.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "Audio/VST/IPlugView.h"
#include "Platform/CPlatMainLoop.h"

namespace ziq {

class CRunLoopBackend : public CPlatMainLoopBackend {
public:
    // Shortest and longest interval of the host timer that runs the loop's
    // timers, in ms.
    static constexpr vst::uint64 TickMilliseconds = 10;
    static constexpr vst::uint64 MaxTickMilliseconds = 1000;

    explicit CRunLoopBackend(CPlatMainLoop& loop);
    ~CRunLoopBackend() override;
    CRunLoopBackend(CRunLoopBackend const&) = delete;
    CRunLoopBackend& operator=(CRunLoopBackend const&) = delete;

    // Main thread. Registers with the host's run loop (one reference kept)
    // and takes over the loop; false, and nothing attached, when the host
    // refuses. A second attach first detaches.
    bool attach(vst::IRunLoop* runLoop);
    // Main thread. Gives the loop back and unregisters everything.
    void detach();
    bool isAttached() const { return hostLoop != nullptr; }
    int getEventFd() const { return eventFd; }
    // The watched fds registered with the host now.
    std::vector<int> getRegisteredFds() const;
    // The host timer's interval now, in ms; 0 for none.
    vst::uint64 getTimerMilliseconds() const { return timerPeriod; }
    // Main thread. While `isHidden` answers true (the host shows none of
    // the editors), the host timer's interval is at least `milliseconds`:
    // what falls due meanwhile runs at the next tick, once. The answer is
    // asked again whenever the loop's timers change.
    void setHiddenPace(std::function<bool()> isHidden, vst::uint64 milliseconds);

    // --- CPlatMainLoopBackend ---
    // Under the loop's lock.
    void wake() override;
    void timersChanged(double nextDue) override;
    // Main thread, not under the lock: registers the fds watched now and
    // unregisters those no longer watched.
    void fdWatchesChanged() override;

private:
    // The handlers the host calls; they live as long as the backend and the
    // host takes no references to them.
    class EventHandler : public vst::IEventHandler {
    public:
        explicit EventHandler(CRunLoopBackend& owner) : backend(owner) {}
        vst::tresult queryInterface(vst::TUID const queryId, void** obj) override;
        vst::uint32 addRef() override { return 1; }
        vst::uint32 release() override { return 1; }
        void onFDIsSet(int fd) override;

    private:
        CRunLoopBackend& backend;
    };
    class TimerHandler : public vst::ITimerHandler {
    public:
        explicit TimerHandler(CRunLoopBackend& owner) : backend(owner) {}
        vst::tresult queryInterface(vst::TUID const queryId, void** obj) override;
        vst::uint32 addRef() override { return 1; }
        vst::uint32 release() override { return 1; }
        void onTimer() override;

    private:
        CRunLoopBackend& backend;
    };

    // One watched fd's handler.
    class FdHandler final : public vst::IEventHandler {
    public:
        FdHandler(CRunLoopBackend& owner, int fd) : backend(owner), fd(fd) {}
        vst::tresult queryInterface(vst::TUID const queryId, void** obj) override;
        vst::uint32 addRef() override { return 1; }
        vst::uint32 release() override { return 1; }
        void onFDIsSet(int fd) override;

        CRunLoopBackend& backend;
        int const fd;
    };

    void drainEventFd();
    // Main thread, not under the loop's lock: the host timer at the loop's
    // shortest interval, registered again when that changed.
    void retime();
    // The host timer's interval the loop's timers ask for, in ms; 0 for none.
    vst::uint64 wantedPeriod() const;
    // Runs a pump of the loop from one of the host's calls, then retimes.
    void pumpFromHost(bool isTimerTick);
    void syncFdHandlers();
    void unregisterFdHandlers();

    CPlatMainLoop& mainLoop;
    vst::IRunLoop* hostLoop = nullptr;
    int eventFd = -1;
    EventHandler eventHandler{*this};
    TimerHandler timerHandler{*this};
    // Registered with the host while attached; each unregistered before it goes.
    std::vector<std::unique_ptr<FdHandler>> fdHandlers;
    // The host timer's interval; 0 while none is registered.
    vst::uint64 timerPeriod = 0;
    // Main thread: inside one of the host's calls, whose end retimes.
    int hostCallDepth = 0;
    std::function<bool()> isHiddenNow;
    vst::uint64 hiddenPeriod = 0;
};

} // namespace ziq
