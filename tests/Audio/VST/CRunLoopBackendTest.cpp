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
    // A loop without timers has no host timer.
    EXPECT_TRUE(host.timers.empty());
    // Work posted before the host's loop came is run at its first chance.
    EXPECT_TRUE(host.dispatchIfReadable());
    EXPECT_EQ(early, 1);
    EXPECT_FALSE(host.dispatchIfReadable());

    int posted = 0;
    std::thread other([&] { loop.post([&] { ++posted; }); });
    other.join();
    EXPECT_TRUE(host.dispatchIfReadable());
    EXPECT_EQ(posted, 1);

    // A timer added outside the host's calls wakes the event handler, which
    // registers the host timer at its interval.
    int ticks = 0;
    loop.addTimer(0.03, [&] { ++ticks; });
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(host.dispatchIfReadable());
    ASSERT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.timers[0].second, 30u);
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

// The host timer ticks at the loop's shortest interval (whole ms, 10 ms to
// 1 s) and is there only while the loop has timers; a change made inside
// the timer's own tick is registered by the event handler afterwards.
TEST(CRunLoopBackend, TheHostTimerFollowsTheLoopsShortestInterval)
{
    CPlatMainLoop loop;
    loop.useManualClock(0.0);
    HostRunLoop host;
    CRunLoopBackend backend(loop);
    ASSERT_TRUE(backend.attach(&host));
    host.dispatchReadable();
    auto const period = [&] { return host.timers.empty() ? uint64(0) : host.timers[0].second; };

    std::vector<CPlatMainLoop::TimerId> ids;
    struct {
        char const* step;
        double add;    // an interval to add, or
        size_t remove; // 1 + the index of the timer to remove
        uint64 expected;
    } const steps[] = {
        {"0.25 s", 0.25, 0, 250},
        {"30 ms, faster", 0.03, 0, 30},
        {"15 ms", 0.015, 0, 15},
        {"15 ms goes", 0.0, 3, 30},
        {"0.5 ms: 10 ms at least", 0.0005, 0, 10},
        {"0.5 ms goes", 0.0, 4, 30},
        {"30 ms goes", 0.0, 2, 250},
        {"0.25 s goes: none", 0.0, 1, 0},
        {"5 s: 1 s at most", 5.0, 0, 1000},
    };
    for (auto const& s : steps) {
        SCOPED_TRACE(s.step);
        if (s.remove)
            EXPECT_TRUE(loop.removeTimer(ids[s.remove - 1]));
        else
            ids.push_back(loop.addTimer(s.add, [] {}));
        host.dispatchReadable();
        EXPECT_LE(host.timers.size(), 1u);
        EXPECT_EQ(period(), s.expected);
        EXPECT_EQ(backend.getTimerMilliseconds(), s.expected);
    }

    // A timer that adds a faster one: its own tick leaves the host timer be.
    int fast = 0;
    loop.addTimer(1.5, [&] { loop.addTimer(0.02, [&] { ++fast; }); });
    loop.advanceTime(1.5);
    host.tick();
    EXPECT_EQ(period(), 1000u);
    EXPECT_TRUE(host.dispatchIfReadable());
    EXPECT_EQ(period(), 20u);
    loop.advanceTime(0.02);
    host.tick();
    EXPECT_EQ(fast, 1);

    backend.detach();
    EXPECT_TRUE(host.timers.empty());
}

// While the editors are hidden (here: their timer group paused) the host
// timer ticks no faster than the hidden pace, whatever the loop's other
// timers ask; a slower one keeps its own interval, and shown again the
// fastest counts.
TEST(CRunLoopBackend, WhileHiddenTheHostTimerKeepsTheHiddenPace)
{
    CPlatMainLoop loop;
    loop.useManualClock(0.0);
    HostRunLoop host;
    CRunLoopBackend backend(loop);
    ASSERT_TRUE(backend.attach(&host));
    constexpr uint64_t editor = 7;
    backend.setHiddenPace([&] { return loop.isGroupPaused(editor); }, 250);
    host.dispatchReadable();
    auto const period = [&] { return host.timers.empty() ? uint64(0) : host.timers[0].second; };

    loop.addTimer(
        0.034, [] {}, editor);
    CPlatMainLoop::TimerId const busy = loop.addTimer(0.02, [] {});
    host.dispatchReadable();
    EXPECT_EQ(period(), 20u);
    loop.setGroupPaused(editor, true);
    host.dispatchReadable();
    EXPECT_EQ(period(), 250u);
    loop.setGroupPaused(editor, false);
    host.dispatchReadable();
    EXPECT_EQ(period(), 20u);
    loop.setGroupPaused(editor, true);
    loop.removeTimer(busy);
    loop.addTimer(2.0, [] {});
    host.dispatchReadable();
    EXPECT_EQ(period(), 1000u);
    // The due timers run at the hidden pace's ticks, each once.
    int ticks = 0;
    loop.addTimer(0.02, [&] { ++ticks; });
    host.dispatchReadable();
    EXPECT_EQ(period(), 250u);
    loop.advanceTime(0.25);
    host.tick();
    EXPECT_EQ(ticks, 1);

    backend.detach();
    EXPECT_TRUE(host.timers.empty());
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
