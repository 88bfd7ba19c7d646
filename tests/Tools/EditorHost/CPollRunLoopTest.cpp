// The editor host's run loop with pipes and timers: handlers called for what
// is due, and registrations that change while handlers run.
#include "CPollRunLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ziq::vst;
using std::chrono::milliseconds;
using ziq::CPollRunLoop;

namespace {

struct PollRunLoopPipe {
    PollRunLoopPipe() { EXPECT_EQ(pipe(fds), 0); }
    ~PollRunLoopPipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    void put(char const* bytes) { EXPECT_EQ(write(fds[1], bytes, strlen(bytes)), ssize_t(strlen(bytes))); }
    int fds[2] = {-1, -1};
};

class PollRunLoopReader final : public vst3host::HostUnknown<IEventHandler> {
public:
    void onFDIsSet(int fd) override
    {
        fds.push_back(fd);
        if (drain) {
            char byte = 0;
            EXPECT_EQ(read(fd, &byte, 1), 1);
            got += byte;
        }
        if (then)
            then();
    }
    std::vector<int> fds;
    std::string got;
    bool drain = true;
    std::function<void()> then;
};

class PollRunLoopTicker final : public vst3host::HostUnknown<ITimerHandler> {
public:
    void onTimer() override
    {
        ++ticks;
        if (then)
            then();
    }
    int ticks = 0;
    std::function<void()> then;
};

} // namespace

TEST(CPollRunLoop, ReadableDescriptorsReachTheirHandlers)
{
    CPollRunLoop loop;
    std::vector<std::string> lines;
    loop.log = [&](std::string const& line) { lines.push_back(line); };
    PollRunLoopPipe a, b;
    PollRunLoopReader reader;
    ASSERT_EQ(loop.registerEventHandler(&reader, a.fds[0]), kResultOk);
    EXPECT_EQ(loop.registerEventHandler(&reader, a.fds[0]), kResultFalse) << "the same pair twice";
    ASSERT_EQ(loop.registerEventHandler(&reader, b.fds[0]), kResultOk);
    EXPECT_EQ(loop.registerEventHandler(nullptr, b.fds[0]), kInvalidArgument);
    EXPECT_EQ(loop.registerEventHandler(&reader, -1), kInvalidArgument);
    int hostCalls = 0;
    PollRunLoopPipe own;
    loop.watch(own.fds[0], [&] {
        char byte;
        EXPECT_EQ(read(own.fds[0], &byte, 1), 1);
        ++hostCalls;
    });
    EXPECT_EQ(loop.getEventHandlerCount(), 2);

    loop.runFor(milliseconds(0));
    EXPECT_TRUE(reader.fds.empty()) << "nothing readable yet";
    b.put("x");
    own.put("h");
    loop.runFor(milliseconds(0));
    EXPECT_EQ(reader.fds, std::vector<int>{b.fds[0]});
    EXPECT_EQ(hostCalls, 1);
    a.put("yz");
    loop.runFor(milliseconds(0));
    loop.runFor(milliseconds(0));
    EXPECT_EQ(reader.got, "xyz");
    EXPECT_EQ(reader.fds, (std::vector<int>{b.fds[0], a.fds[0], a.fds[0]}));

    // One unregister takes the handler off all its descriptors.
    EXPECT_EQ(loop.unregisterEventHandler(&reader), kResultOk);
    EXPECT_EQ(loop.unregisterEventHandler(&reader), kResultFalse);
    a.put("q");
    loop.runFor(milliseconds(0));
    EXPECT_EQ(reader.got, "xyz");
    EXPECT_EQ(lines, (std::vector<std::string>{"runloop: event handler registered", "runloop: event handler registered",
                                               "runloop: refused an event handler (null or no descriptor)",
                                               "runloop: refused an event handler (null or no descriptor)",
                                               "runloop: event handler unregistered"}));
}

TEST(CPollRunLoop, TimersTickAtTheirIntervalWithoutBursts)
{
    CPollRunLoop loop;
    PollRunLoopTicker fast, slow;
    EXPECT_EQ(loop.registerTimer(&fast, 0), kInvalidArgument);
    EXPECT_EQ(loop.registerTimer(nullptr, 10), kInvalidArgument);
    // The slow one never comes due, however slowly the test runs.
    auto const registered = std::chrono::steady_clock::now();
    ASSERT_EQ(loop.registerTimer(&fast, 10), kResultOk);
    ASSERT_EQ(loop.registerTimer(&slow, 3600 * 1000), kResultOk);
    loop.runFor(milliseconds(100));
    // A tick is never early: at most one per interval since the timer was
    // registered (the test may stall between that and the run); the loop
    // sleeps between them rather than returning at once.
    auto const intervals = (std::chrono::steady_clock::now() - registered) / milliseconds(10);
    EXPECT_GE(fast.ticks, 1);
    EXPECT_LE(fast.ticks, intervals);
    EXPECT_EQ(slow.ticks, 0);
    // A loop that did not run for a while catches up with one tick, not many.
    usleep(60000);
    int const before = fast.ticks;
    loop.runFor(milliseconds(0));
    EXPECT_EQ(fast.ticks, before + 1);
    EXPECT_EQ(loop.unregisterTimer(&fast), kResultOk);
    EXPECT_EQ(loop.unregisterTimer(&fast), kResultFalse);
    EXPECT_EQ(loop.getTimerCount(), 1);
}

TEST(CPollRunLoop, HandlersChangeTheRegistrationsWhileCalled)
{
    CPollRunLoop loop;
    PollRunLoopPipe p;
    PollRunLoopReader once;
    std::vector<PollRunLoopReader> added(64);
    PollRunLoopTicker self, other, late;
    // A reader that leaves its descriptor readable and unregisters itself:
    // called once.
    once.drain = false;
    once.then = [&] {
        loop.unregisterEventHandler(&once);
        // Many registrations at once move the loop's entries while it walks them.
        for (PollRunLoopReader& reader : added) {
            reader.drain = false;
            EXPECT_EQ(loop.registerEventHandler(&reader, p.fds[0]), kResultOk);
        }
    };
    ASSERT_EQ(loop.registerEventHandler(&once, p.fds[0]), kResultOk);
    // A timer that unregisters itself and another due at the same time, and
    // registers a third.
    self.then = [&] {
        loop.unregisterTimer(&self);
        loop.unregisterTimer(&other);
        loop.registerTimer(&late, 1);
    };
    ASSERT_EQ(loop.registerTimer(&self, 5), kResultOk);
    ASSERT_EQ(loop.registerTimer(&other, 5), kResultOk);
    p.put("x");
    // Passes one at a time, each after its timers are due: what each pass
    // calls does not depend on how fast the machine runs the loop.
    usleep(10000);
    loop.runFor(milliseconds(0));
    EXPECT_EQ(once.fds.size(), 1u);
    for (PollRunLoopReader const& reader : added)
        EXPECT_TRUE(reader.fds.empty()) << "registered during a call, not called in the same pass";
    EXPECT_EQ(self.ticks, 1);
    EXPECT_EQ(other.ticks, 0);
    EXPECT_EQ(late.ticks, 0) << "registered during a call, not called in the same pass";
    usleep(2000);
    loop.runFor(milliseconds(0));
    EXPECT_EQ(once.fds.size(), 1u);
    for (PollRunLoopReader const& reader : added)
        EXPECT_EQ(reader.fds.size(), 1u) << "registered during a call, called in the next pass";
    EXPECT_EQ(self.ticks, 1);
    EXPECT_EQ(other.ticks, 0);
    EXPECT_EQ(late.ticks, 1);
    EXPECT_EQ(loop.getEventHandlerCount(), 64);
    EXPECT_EQ(loop.getTimerCount(), 1);
    loop.dropPluginHandlers();
    EXPECT_EQ(loop.getEventHandlerCount(), 0);
    EXPECT_EQ(loop.getTimerCount(), 0);
}

// Settling runs what a pass left for the next (a handler that makes another
// descriptor readable, in a chain) and stops at the first pass that finds
// nothing to do, or at its bound for a descriptor that stays readable.
TEST(CPollRunLoop, RunUntilIdleRunsChainedWorkAndStopsAtItsBound)
{
    CPollRunLoop loop;
    PollRunLoopPipe first, second, third, stuck;
    PollRunLoopReader a, b, c, always;
    a.then = [&] { second.put("b"); };
    b.then = [&] { third.put("c"); };
    ASSERT_EQ(loop.registerEventHandler(&a, first.fds[0]), kResultOk);
    ASSERT_EQ(loop.registerEventHandler(&b, second.fds[0]), kResultOk);
    ASSERT_EQ(loop.registerEventHandler(&c, third.fds[0]), kResultOk);
    PollRunLoopTicker due, notDue;
    ASSERT_EQ(loop.registerTimer(&due, 5), kResultOk);
    ASSERT_EQ(loop.registerTimer(&notDue, 3600 * 1000), kResultOk);
    usleep(10000);
    first.put("a");
    loop.runUntilIdle(10);
    EXPECT_EQ(a.got + b.got + c.got, "abc");
    EXPECT_GE(due.ticks, 1);
    EXPECT_EQ(notDue.ticks, 0);

    always.drain = false;
    ASSERT_EQ(loop.registerEventHandler(&always, stuck.fds[0]), kResultOk);
    stuck.put("s");
    loop.runUntilIdle(5);
    EXPECT_EQ(always.fds.size(), 5u);
    EXPECT_EQ(c.fds.size(), 1u);
    EXPECT_EQ(loop.unregisterEventHandler(&always), kResultOk);
    loop.runUntilIdle(5);
    EXPECT_EQ(always.fds.size(), 5u);
}

TEST(CPollRunLoop, DropsAHandlerWhoseDescriptorWasClosed)
{
    CPollRunLoop loop;
    std::vector<std::string> lines;
    loop.log = [&](std::string const& line) { lines.push_back(line); };
    PollRunLoopPipe p;
    PollRunLoopReader reader;
    ASSERT_EQ(loop.registerEventHandler(&reader, p.fds[0]), kResultOk);
    close(p.fds[0]);
    p.fds[0] = -1;
    loop.runFor(milliseconds(0));
    EXPECT_TRUE(reader.fds.empty());
    EXPECT_EQ(loop.getEventHandlerCount(), 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "runloop: an event handler's descriptor was closed while registered; it is dropped");
}
