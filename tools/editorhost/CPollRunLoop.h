#pragma once
// The host's run loop a Linux editor gets through its frame: descriptors
// watched with poll(2) and timers on the steady clock, all called on the
// thread that runs the loop. Handlers may unregister (themselves or others)
// while they are called; the host does not reference them.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Audio/VST/IPlugView.h"
#include "HostObjects.h"

namespace ziq {

class CPollRunLoop : public vst3host::HostUnknown<vst::IRunLoop> {
public:
    using Clock = std::chrono::steady_clock;

    vst::tresult registerEventHandler(vst::IEventHandler* handler, int fd) override;
    vst::tresult unregisterEventHandler(vst::IEventHandler* handler) override;
    vst::tresult registerTimer(vst::ITimerHandler* handler, vst::uint64 milliseconds) override;
    vst::tresult unregisterTimer(vst::ITimerHandler* handler) override;

    // The host's own descriptor, called like the plug-in's.
    void watch(int fd, std::function<void()> onReadable);
    void unwatch(int fd);

    // One pass at least: waits for descriptors and timers until the time has
    // passed, calling each as it comes due.
    void runFor(std::chrono::milliseconds time);
    // Passes that wait for nothing, until one finds nothing readable and no
    // timer due (at most maxPasses): work a handler left for a later pass
    // (a post from a post) runs too, whatever the clock says.
    void runUntilIdle(int maxPasses);

    // What the plug-in has registered.
    int getEventHandlerCount() const;
    int getTimerCount() const;
    // Forgets the plug-in's registrations (of a view that left them behind).
    void dropPluginHandlers();

    // The plug-in's timer handlers called so far.
    long timerCalls = 0;
    // Told of each registration, its end and each refusal, one line each.
    std::function<void(std::string const&)> log;
    // The editors open on the loop: what the plug-in registered must be gone
    // once the last one is.
    int openViews = 0;

private:
    struct Watch {
        vst::IEventHandler* handler; // null for the host's own
        int fd;
        std::function<void()> onReadable;
        bool live;
    };
    struct Timer {
        vst::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
        bool live;
    };

    void say(std::string const& line) const;
    void sweep();
    // One pass: waits until `until` at most for a descriptor or a timer,
    // then calls what is readable and due; the number of handlers called.
    int runPass(Clock::time_point until);

    std::vector<Watch> watches;
    std::vector<Timer> timers;
    int dispatching = 0; // entries only die while handlers run; they go after
};

} // namespace ziq
