// The main loop driven by a host's run loop: posted work from any thread
// wakes the event handler, due timers run at the host's ticks, and nothing
// stays registered after detach.
#include <gtest/gtest.h>

#include <poll.h>

#include <thread>

#include "Audio/VST/CRunLoopBackend.h"

using namespace ziq;
using namespace ziq::vst;

namespace {

class FakeRunLoop : public IRunLoop {
public:
    tresult queryInterface(TUID const, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++refs); }
    uint32 release() override { return uint32(--refs); }
    tresult registerEventHandler(IEventHandler* handler, int fd) override
    {
        if (refuse)
            return kResultFalse;
        eventHandler = handler;
        eventFd = fd;
        return kResultOk;
    }
    tresult unregisterEventHandler(IEventHandler* handler) override
    {
        if (handler == eventHandler)
            eventHandler = nullptr;
        return kResultOk;
    }
    tresult registerTimer(ITimerHandler* handler, uint64 ms) override
    {
        timerHandler = handler;
        interval = ms;
        return kResultOk;
    }
    tresult unregisterTimer(ITimerHandler* handler) override
    {
        if (handler == timerHandler)
            timerHandler = nullptr;
        return kResultOk;
    }
    // What the host's loop does when it finds the descriptor readable.
    bool dispatchIfReadable()
    {
        pollfd p{eventFd, POLLIN, 0};
        if (!eventHandler || poll(&p, 1, 0) != 1)
            return false;
        eventHandler->onFDIsSet(eventFd);
        return true;
    }

    int refs = 1;
    bool refuse = false;
    IEventHandler* eventHandler = nullptr;
    ITimerHandler* timerHandler = nullptr;
    int eventFd = -1;
    uint64 interval = 0;
};

} // namespace

TEST(CRunLoopBackend, PostedWorkAndDueTimersRunFromTheHostsLoop)
{
    CPlatMainLoop loop;
    loop.useManualClock(0.0);
    int early = 0;
    loop.post([&] { ++early; });
    FakeRunLoop host;
    CRunLoopBackend backend(loop);
    ASSERT_TRUE(backend.attach(&host));
    EXPECT_EQ(host.refs, 2);
    EXPECT_EQ(host.interval, CRunLoopBackend::TickMilliseconds);
    // Work posted before the host's loop came is run at its first chance.
    EXPECT_TRUE(host.dispatchIfReadable());
    EXPECT_EQ(early, 1);
    EXPECT_FALSE(host.dispatchIfReadable());

    int posted = 0;
    std::thread other([&] { loop.post([&] { ++posted; }); });
    other.join();
    EXPECT_TRUE(host.dispatchIfReadable());
    EXPECT_EQ(posted, 1);

    int ticks = 0;
    loop.addTimer(0.03, [&] { ++ticks; });
    host.timerHandler->onTimer();
    EXPECT_EQ(ticks, 0);
    loop.advanceTime(0.031);
    host.timerHandler->onTimer();
    EXPECT_EQ(ticks, 1);
    host.timerHandler->onTimer();
    EXPECT_EQ(ticks, 1);

    backend.detach();
    EXPECT_EQ(host.eventHandler, nullptr);
    EXPECT_EQ(host.timerHandler, nullptr);
    EXPECT_EQ(host.refs, 1);
    EXPECT_FALSE(backend.isAttached());
    // Without a host loop the work waits for a pump of the plug-in's own.
    loop.post([&] { ++posted; });
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(posted, 2);
}

TEST(CRunLoopBackend, AHostThatRefusesLeavesNothingAttached)
{
    CPlatMainLoop loop;
    FakeRunLoop host;
    host.refuse = true;
    CRunLoopBackend backend(loop);
    EXPECT_FALSE(backend.attach(&host));
    EXPECT_FALSE(backend.attach(nullptr));
    EXPECT_FALSE(backend.isAttached());
    EXPECT_EQ(backend.getEventFd(), -1);
    EXPECT_EQ(host.refs, 1);
    int ran = 0;
    loop.post([&] { ++ran; });
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(ran, 1);
}
