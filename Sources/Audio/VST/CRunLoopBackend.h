#pragma once
// Drives the process's main loop from a Linux VST3 host's run loop while
// the host offers one (between an editor's setFrame(frame) and
// setFrame(null)): posted work wakes an event handler through an eventfd,
// a steady host timer runs the loop's timers when they fall due, and each
// fd the loop watches (the display connection's) gets an event handler of
// its own that runs the watch when the host finds the fd readable.
#include <memory>
#include <vector>

#include "Audio/VST/IPlugView.h"
#include "Platform/CPlatMainLoop.h"

namespace ziq {

class CRunLoopBackend : public CPlatMainLoopBackend {
public:
    // Interval of the host timer that runs the loop's timers, in ms.
    static constexpr vst::uint64 TickMilliseconds = 10;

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
    void syncFdHandlers();
    void unregisterFdHandlers();

    CPlatMainLoop& mainLoop;
    vst::IRunLoop* hostLoop = nullptr;
    int eventFd = -1;
    EventHandler eventHandler{*this};
    TimerHandler timerHandler{*this};
    // Registered with the host while attached; each unregistered before it goes.
    std::vector<std::unique_ptr<FdHandler>> fdHandlers;
};

} // namespace ziq
