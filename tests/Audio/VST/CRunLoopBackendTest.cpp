// The main loop driven by a host's run loop: posted work from any thread
// wakes the event handler, due timers run at the host's ticks, each watched
// fd has a handler of its own, and nothing stays registered after detach.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "Audio/VST/CRunLoopBackend.h"
#include "Audio/VST/RunLoopTestSupport.h"

using namespace ziq;
using namespace ziq::vst;

using ziqtest::HostRunLoop;

TEST(CRunLoopBackend, PostedWorkAndDueTimersRunFromTheHostsLoop)
{
    CPlatMainLoop loop;
    loop.useManualClock(0.0);
    int early = 0;
    loop.post([&] { ++early; });
    HostRunLoop host;
    CRunLoopBackend backend(loop);
    ASSERT_TRUE(backend.attach(&host));
    EXPECT_EQ(host.refs, 2);
    ASSERT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.timers[0].second, CRunLoopBackend::TickMilliseconds);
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
    host.tick();
    EXPECT_EQ(ticks, 0);
    loop.advanceTime(0.031);
    host.tick();
    EXPECT_EQ(ticks, 1);
    host.tick();
    EXPECT_EQ(ticks, 1);

    backend.detach();
    EXPECT_TRUE(host.handlers.empty());
    EXPECT_TRUE(host.timers.empty());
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
    HostRunLoop host;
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

namespace {

struct RunLoopFdPair {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int reads = 0;
    ~RunLoopFdPair() { close(fd); }
    void signal() const
    {
        uint64_t const one = 1;
        EXPECT_EQ(write(fd, &one, sizeof(one)), ssize_t(sizeof(one)));
    }
    void drain()
    {
        uint64_t count = 0;
        if (read(fd, &count, sizeof(count)) == ssize_t(sizeof(count)))
            ++reads;
    }
};

} // namespace

TEST(CRunLoopBackend, EachWatchedFdHasItsOwnHandlerWhileTheHostsLoopIsThere)
{
    CPlatMainLoop loop;
    RunLoopFdPair a, b;
    CPlatMainLoop::FdWatchId const watchA = loop.addFdWatch(a.fd, [&] { a.drain(); });
    HostRunLoop host;
    CRunLoopBackend backend(loop);
    ASSERT_TRUE(backend.attach(&host));
    int const wake = backend.getEventFd();
    EXPECT_EQ(host.fds(), (std::vector<int>{wake, a.fd}));
    EXPECT_EQ(backend.getRegisteredFds(), std::vector<int>{a.fd});
    host.dispatchReadable(); // the wake-up of the attach

    // Added and removed watches reach the host at once; a readable fd runs
    // its own watch only.
    CPlatMainLoop::FdWatchId watchB = loop.addFdWatch(b.fd, [&] { b.drain(); });
    EXPECT_EQ(host.fds(), (std::vector<int>{wake, a.fd, b.fd}));
    b.signal();
    EXPECT_EQ(host.dispatchReadable(), 1);
    EXPECT_EQ(b.reads, 1);
    EXPECT_EQ(a.reads, 0);
    EXPECT_TRUE(loop.removeFdWatch(watchA));
    EXPECT_EQ(host.fds(), (std::vector<int>{wake, b.fd}));

    // A watch that ends itself from its own callback: its handler is
    // unregistered while the host is calling it, and nothing runs after.
    loop.removeFdWatch(watchB);
    watchB = loop.addFdWatch(b.fd, [&] {
        b.drain();
        loop.removeFdWatch(watchB);
    });
    b.signal();
    EXPECT_EQ(host.dispatchReadable(), 1);
    EXPECT_EQ(b.reads, 2);
    EXPECT_EQ(host.fds(), std::vector<int>{wake});

    // Nothing stays with the host after detach, and nothing is registered
    // until the next attach, which registers what is watched then.
    loop.addFdWatch(a.fd, [&] { a.drain(); });
    backend.detach();
    EXPECT_TRUE(host.handlers.empty());
    loop.addFdWatch(b.fd, [&] { b.drain(); });
    EXPECT_TRUE(host.handlers.empty());
    ASSERT_TRUE(backend.attach(&host));
    EXPECT_EQ(backend.getRegisteredFds(), (std::vector<int>{a.fd, b.fd}));
    backend.detach();
    EXPECT_TRUE(host.handlers.empty());
    EXPECT_EQ(host.refs, 1);
}
