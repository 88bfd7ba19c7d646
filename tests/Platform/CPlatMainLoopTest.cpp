/*
 * Tests CPlatMainLoop: a queue of posted callbacks, repeating timers and file-descriptor watches,
 * all run by pump. The fixture puts the loop on a manual clock at 100 s, so timer tests set or
 * advance time themselves and due times are exact. note builds callbacks that append a label to
 * log, so run order compares as a vector. Within a pump the tests expect posts to run before due
 * timers and before readable descriptors, and only work present when the pump started. Two backend
 * doubles observe the loop: one counts wakes and records each next-due time, the other snapshots
 * the watched descriptors on every change.
 */
#include "Platform/CPlatMainLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using ziq::CPlatMainLoop;
using ziq::CPlatMainLoopBackend;

namespace {

struct Loop : ::testing::Test {
    // The manual clock starts at 100 s, which the due times below build on.
    Loop() { loop.useManualClock(100.0); }
    CPlatMainLoop loop;
    std::vector<std::string> log;

    CPlatMainLoop::Callback note(std::string text)
    {
        // The callback captures this, so it must not run after the fixture is gone.
        return [this, text] { log.push_back(text); };
    }
};

} // namespace

TEST_F(Loop, PostsFromSeveralThreadsKeepEachThreadsOrder)
{
    // Each thread posts 0 to 1999 in order. The check below needs every thread's values back in
    // that order with none lost or repeated.
    constexpr int Threads = 6, Posts = 2000;
    std::vector<std::vector<int>> seen(Threads);
    std::atomic<int> running{Threads};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < Posts; ++i)
                loop.post([&seen, t, i] { seen[t].push_back(i); });
            --running;
        });
    // Pump while the threads post, so batches cut the streams at random points.
    int ran = 0;
    // Each pump returns how many callbacks it ran; those are summed to check the total.
    while (running.load() > 0)
        ran += loop.pump();
    for (std::thread& th : threads)
        th.join();
    // A last pump after the joins runs posts queued after the final concurrent pump. The total
    // must then be 6 x 2000 = 12000.
    ran += loop.pump();
    EXPECT_EQ(ran, Threads * Posts);
    for (int t = 0; t < Threads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(Posts)) << "thread " << t;
        for (int i = 0; i < Posts; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(Loop, PostsRunFirstInFirstOutAcrossThreads)
{
    loop.post(note("main 1"));
    // The other thread's post is joined before "main 2" is posted. The expected order therefore
    // shows one first-in first-out queue shared by all threads.
    std::thread([&] { loop.post(note("other")); }).join();
    loop.post(note("main 2"));
    EXPECT_EQ(loop.pump(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"main 1", "other", "main 2"}));
}

TEST_F(Loop, PumpRunsOnlyWhatWasQueuedWhenItStarted)
{
    // again reposts itself on every run. Because a pump runs only its starting snapshot, each pump
    // runs it once instead of forever.
    std::function<void()> again = [&] {
        log.push_back("again");
        loop.post(again); // would starve an unbounded pump
    };
    loop.post(note("a"));
    loop.post([&] {
        log.push_back("b");
        loop.post(note("posted by b"));
    });
    loop.post(again);
    EXPECT_EQ(loop.pump(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "again"}));
    log.clear();
    // The second pump has "posted by b" and the reposted again, 2 in all. The third has only
    // again.
    EXPECT_EQ(loop.pump(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"posted by b", "again"}));
    EXPECT_EQ(loop.pump(), 1);
    // A fresh loop with nothing queued pumps 0.
    EXPECT_EQ(CPlatMainLoop().pump(), 0);
}

TEST_F(Loop, EmptyCallbacksAndBadIntervalsAreRefused)
{
    // A null callback is dropped rather than queued.
    loop.post(nullptr);
    EXPECT_EQ(loop.pump(), 0);
    // Zero, negative, NaN and infinite intervals are refused with id 0. No valid timer gets id 0,
    // which removeTimer(0) also shows.
    for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL})
        EXPECT_EQ(loop.addTimer(bad, note("x")), 0u) << bad;
    EXPECT_EQ(loop.addTimer(1.0, nullptr), 0u);
    // A negative next due time means no timer is active.
    EXPECT_LT(loop.nextDueTime(), 0.0);
    EXPECT_FALSE(loop.removeTimer(0));
}

TEST_F(Loop, TimerFiresOnceEachIntervalAndOverdueOnlyOnce)
{
    CPlatMainLoop::TimerId id = loop.addTimer(1.0, note("tick"));
    ASSERT_NE(id, 0u);
    // First due is now plus interval: 100 + 1 = 101.
    EXPECT_DOUBLE_EQ(loop.nextDueTime(), 101.0);
    // time reached -> ticks in that pump, next due
    struct Step {
        double time;
        int ticks;
        double nextDue;
    };
    // At 104.5 the due time 102 is long past, with 102, 103 and 104 missed. The timer fires once
    // and moves to 105, keeping the 1 s phase from 101 rather than restarting at 105.5. At 105.25
    // it fires for 105 and moves to 106.
    Step const steps[] = {
        {100.5, 0, 101.0}, // not yet
        {101.0, 1, 102.0}, // due exactly
        {101.0, 0, 102.0}, // a second pump at the same time
        {104.5, 1, 105.0}, // three intervals missed: one tick, phase kept
        {105.25, 1, 106.0}, {1105.0, 1, 1106.0},
    };
    for (Step const& s : steps) {
        ASSERT_TRUE(loop.setTime(s.time));
        log.clear();
        EXPECT_EQ(loop.pump(), s.ticks) << s.time;
        EXPECT_EQ(int(log.size()), s.ticks) << s.time;
        EXPECT_DOUBLE_EQ(loop.nextDueTime(), s.nextDue) << s.time;
    }
}

// A paused group's timers stand still: none fires, none counts for the due
// time or the interval; resumed, one that fell due meanwhile fires once.
// Other groups and timers without one go on.
TEST_F(Loop, APausedGroupsTimersStandStillUntilResumed)
{
    int grouped = 0, other = 0, plain = 0;
    // The timers are grouped at 0.01 s in group 7, other at 0.5 s in group 8, and plain at 0.25 s
    // with no group.
    loop.addTimer(
        0.01, [&] { ++grouped; }, 7);
    loop.addTimer(
        0.5, [&] { ++other; }, 8);
    loop.addTimer(0.25, [&] { ++plain; });
    // Group 0 stands for no group, so pausing it has no effect.
    loop.setGroupPaused(0, true); // no group: never paused
    loop.setGroupPaused(7, true);
    EXPECT_TRUE(loop.isGroupPaused(7));
    EXPECT_FALSE(loop.isGroupPaused(0));
    // Paused timers are left out: other and plain make 2. The shortest interval is then 0.25, and
    // the next due time is plain's 100.25 (other is due at 100.5).
    EXPECT_EQ(loop.getActiveTimerCount(), 2);
    EXPECT_DOUBLE_EQ(loop.shortestInterval(), 0.25);
    EXPECT_DOUBLE_EQ(loop.nextDueTime(), 100.25);
    // Eight steps of 0.25 s cover 2 s: plain ticks 8 times and other, at 0.5 s, 4 times.
    for (int i = 0; i < 8; ++i) {
        loop.advanceTime(0.25);
        loop.pump();
    }
    EXPECT_EQ(grouped, 0);
    EXPECT_EQ(other, 4);
    EXPECT_EQ(plain, 8);
    loop.addTimer(
        0.01, [&] { ++grouped; }, 7); // added while paused: waits too
    loop.pump();
    EXPECT_EQ(grouped, 0);

    // Resumed, both group-7 timers count again: 4 active, shortest 0.01.
    loop.setGroupPaused(7, false);
    EXPECT_EQ(loop.getActiveTimerCount(), 4);
    EXPECT_DOUBLE_EQ(loop.shortestInterval(), 0.01);
    loop.pump();
    EXPECT_EQ(grouped, 1); // the overdue one, once; the later one is not due yet
    loop.advanceTime(0.01);
    loop.pump();
    // 0.01 s later both grouped timers are due, bringing the count to 3.
    EXPECT_EQ(grouped, 3);
}

TEST_F(Loop, DueTimersRunAfterPostsEarliestFirstTiesInAddingOrder)
{
    // At +2 s all three timers are due. The post runs first. Then the 0.5 s timer runs, due
    // earliest at 100.5 and firing once for its missed intervals. The two 2 s timers tie at 102
    // and run in the order they were added.
    loop.addTimer(2.0, note("every 2"));
    loop.addTimer(0.5, note("every 0.5"));
    loop.addTimer(2.0, note("every 2, added later"));
    loop.post(note("posted"));
    loop.advanceTime(2.0);
    EXPECT_EQ(loop.pump(), 4);
    EXPECT_EQ(log, (std::vector<std::string>{"posted", "every 0.5", "every 2", "every 2, added later"}));
}

TEST_F(Loop, TimerRemovedInsideItsOwnCallbackNeverFiresAgain)
{
    auto payload = std::make_shared<std::string>(200, 'p'); // big enough to live on the heap
    std::weak_ptr<std::string> watch = payload;
    CPlatMainLoop::TimerId id = 0;
    int ticks = 0;
    // id is captured by reference because it is assigned only after addTimer returns. The copied
    // payload keeps the string alive inside the callback.
    id = loop.addTimer(1.0, [&, payload] {
        ++ticks;
        EXPECT_TRUE(loop.removeTimer(id));
        EXPECT_FALSE(loop.removeTimer(id));
        EXPECT_EQ(payload->size(), 200u); // captures live until the call returns
    });
    payload.reset();
    loop.advanceTime(1.0);
    EXPECT_EQ(loop.pump(), 1);
    // After its own removal, the callback and its captured payload are destroyed once the call
    // returns.
    EXPECT_TRUE(watch.expired());
    loop.advanceTime(5.0);
    EXPECT_EQ(loop.pump(), 0);
    EXPECT_EQ(ticks, 1);
    EXPECT_LT(loop.nextDueTime(), 0.0);
}

TEST_F(Loop, TimerRemovedByAnEarlierCallbackOfTheSamePumpDoesNotFire)
{
    CPlatMainLoop::TimerId victim = 0;
    // Added first, this timer runs first among the ties at 101 and removes victim before its turn.
    // The post runs before any timer and removes byPost. So the pump counts 2: the post and
    // "first".
    loop.addTimer(1.0, [&] {
        log.push_back("first");
        loop.removeTimer(victim);
    });
    victim = loop.addTimer(1.0, note("victim"));
    CPlatMainLoop::TimerId byPost = loop.addTimer(1.0, note("removed by a post"));
    loop.post([&] { EXPECT_TRUE(loop.removeTimer(byPost)); });
    loop.advanceTime(1.0);
    EXPECT_EQ(loop.pump(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST_F(Loop, TimerAddedOrPostedFromACallbackWaits)
{
    loop.addTimer(1.0, [&] {
        log.push_back("tick");
        if (log.size() == 1) {
            // The new timer is due at 101.25 and the clock stays at 101. So the next pump runs
            // only the post, and the timer waits for the advance.
            loop.addTimer(0.25, note("new timer"));
            loop.post(note("posted by tick"));
        }
    });
    loop.advanceTime(1.0);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(loop.pump(), 1); // only the post: the new timer is due at +0.25
    loop.advanceTime(0.25);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"tick", "posted by tick", "new timer"}));
}

TEST_F(Loop, PumpNestedInACallbackFiresNoTimerTwice)
{
    // The nested pump runs "second". The outer pump then does not run it again and counts only
    // "outer".
    loop.addTimer(1.0, [&] {
        log.push_back("outer");
        if (log.size() == 1)
            loop.pump(); // a modal loop inside a tick
    });
    loop.addTimer(1.0, note("second"));
    loop.advanceTime(1.0);
    EXPECT_EQ(loop.pump(), 1); // the nested pump ran "second"
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "second"}));
}

TEST_F(Loop, ManualClockNeverGoesBack)
{
    EXPECT_DOUBLE_EQ(loop.now(), 100.0);
    // Moving to an earlier time, a negative step or NaN is refused, and the clock is unchanged.
    EXPECT_FALSE(loop.setTime(99.0));
    EXPECT_FALSE(loop.advanceTime(-1.0));
    EXPECT_FALSE(loop.setTime(std::nan("")));
    EXPECT_TRUE(loop.advanceTime(0.5));
    EXPECT_DOUBLE_EQ(loop.now(), 100.5);
    // A default loop uses the real clock, so setTime and advanceTime refuse.
    CPlatMainLoop real;
    EXPECT_FALSE(real.setTime(1e9));
    EXPECT_FALSE(real.advanceTime(1.0));
}

TEST_F(Loop, MainThreadIsTheConstructorsUntilMoved)
{
    EXPECT_TRUE(loop.isMainThread());
    bool onOther = true;
    std::thread([&] { onOther = loop.isMainThread(); }).join();
    EXPECT_FALSE(onOther);
    std::thread([&] {
        // setMainThread moves the main-thread role to the calling thread. The test thread loses it
        // until it calls setMainThread itself.
        loop.setMainThread();
        onOther = loop.isMainThread();
    }).join();
    EXPECT_TRUE(onOther);
    EXPECT_FALSE(loop.isMainThread());
    loop.setMainThread();
    EXPECT_TRUE(loop.isMainThread());
    EXPECT_EQ(&CPlatMainLoop::instance(), &CPlatMainLoop::instance());
}

TEST_F(Loop, DestroyedLoopDropsQueuedCallbacksUnrun)
{
    auto payload = std::make_shared<int>(0);
    std::weak_ptr<int> watch = payload;
    {
        CPlatMainLoop local;
        // Both callbacks hold the only copies of payload. The loop's destruction must release
        // them, which watch.expired shows.
        local.post([payload] { ++*payload; });
        local.addTimer(1.0, [payload] { ++*payload; });
        payload.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

namespace {

struct RecordingBackend : CPlatMainLoopBackend {
    std::atomic<int> wakes{0};
    std::vector<double> nextDues;
    // wakes is atomic because posts from another thread call wake.
    void wake() override { ++wakes; }
    void timersChanged(double nextDue) override { nextDues.push_back(nextDue); }
};

} // namespace

TEST_F(Loop, BackendIsWokenWhenTheQueueFillsAndToldOfTimerChanges)
{
    RecordingBackend backend;
    loop.post(note("before"));
    // Attaching with a post already queued wakes once.
    loop.attachBackend(&backend);
    EXPECT_EQ(backend.wakes, 1); // queued work found at attach
    loop.post(note("second"));
    // No second wake while earlier work is still queued and unpumped.
    EXPECT_EQ(backend.wakes, 1); // already awake
    loop.pump();
    std::thread([&] { loop.post(note("third")); }).join();
    // The pump emptied the queue, so the next post, from another thread here, wakes again.
    EXPECT_EQ(backend.wakes, 2);

    backend.nextDues.clear();
    CPlatMainLoop::TimerId slow = loop.addTimer(3.0, note("slow"));
    CPlatMainLoop::TimerId fast = loop.addTimer(1.0, note("fast"));
    loop.advanceTime(1.0);
    loop.pump(); // "fast" moves on to 102
    loop.removeTimer(fast);
    loop.removeTimer(slow);
    // Adding slow reports 103 and adding fast 101. The pump at 101 moves fast to 102. Removing
    // fast leaves slow's 103, and removing slow leaves none (-1).
    EXPECT_EQ(backend.nextDues, (std::vector<double>{103.0, 101.0, 102.0, 103.0, -1.0}));

    // Detaching stops wakes and keeps the loop from calling the local backend after the test body
    // ends.
    loop.attachBackend(nullptr);
    loop.post(note("detached"));
    EXPECT_EQ(backend.wakes, 2);
}

namespace {

// A pipe whose read end is watched; closes both ends at the end.
struct MainLoopFdPipe {
    int fds[2] = {-1, -1};
    // If pipe fails, fds stays -1 and the destructor closes nothing.
    MainLoopFdPipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~MainLoopFdPipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    int readEnd() const { return fds[0]; }
    void write(char c) { EXPECT_EQ(::write(fds[1], &c, 1), 1); }
    std::string drain()
    {
        std::string got;
        char c;
        // This loop ends only when read returns something other than 1. That needs a non-blocking
        // read end, or an empty pipe would block here.
        while (::read(fds[0], &c, 1) == 1)
            got += c;
        return got;
    }
};

struct MainLoopFdBackend : CPlatMainLoopBackend {
    std::vector<std::vector<int>> registered;
    CPlatMainLoop* loop = nullptr;
    void wake() override {}
    void timersChanged(double) override {}
    // loop must be set before any watch changes, since each change reads the watched fds through
    // it.
    void fdWatchesChanged() override { registered.push_back(loop->getWatchedFds()); }
};

} // namespace

TEST_F(Loop, ReadableFdRunsItsWatchFromPumpPollAndTheBackend)
{
    MainLoopFdPipe pipe;
    // Non-blocking, so drain stops when the pipe is empty.
    ASSERT_EQ(::fcntl(pipe.readEnd(), F_SETFL, O_NONBLOCK), 0);
    std::string read;
    CPlatMainLoop::FdWatchId id = loop.addFdWatch(pipe.readEnd(), [&] { read += pipe.drain(); });
    ASSERT_NE(id, 0u);
    // A second watch on the same fd is refused with 0.
    EXPECT_EQ(loop.addFdWatch(pipe.readEnd(), note("twice")), 0u); // one watch per fd
    EXPECT_EQ(loop.getWatchedFds(), std::vector<int>{pipe.readEnd()});

    // pollFdWatches returns how many watches it ran; with no data that is 0.
    EXPECT_EQ(loop.pollFdWatches(), 0); // nothing to read yet
    EXPECT_EQ(loop.pump(), 0);
    pipe.write('a');
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(read, "a");
    pipe.write('b');
    loop.post(note("posted"));
    EXPECT_EQ(loop.pump(), 2); // the post, then the fd
    EXPECT_EQ(read, "ab");
    pipe.write('c');
    // The byte is already waiting, so the poll runs the watch once.
    EXPECT_EQ(loop.pollFdWatches(1000), 1);
    EXPECT_EQ(read, "abc");
    pipe.write('d');
    // fdReadable runs the watch for that fd directly, as a backend would. An fd with no watch is
    // ignored.
    loop.fdReadable(pipe.readEnd());
    loop.fdReadable(pipe.readEnd() + 100); // not watched: nothing
    EXPECT_EQ(read, "abcd");

    EXPECT_TRUE(loop.removeFdWatch(id));
    pipe.write('e');
    // After removal, data waiting on the fd runs nothing.
    EXPECT_EQ(loop.pollFdWatches(), 0);
    EXPECT_EQ(read, "abcd");
    EXPECT_TRUE(loop.getWatchedFds().empty());
}

TEST_F(Loop, FdWatchRemovedInsideItsCallbackAndUnknownIds)
{
    MainLoopFdPipe first, second;
    int calls = 0;
    CPlatMainLoop::FdWatchId self = 0, other = 0;
    auto payload = std::make_shared<int>(0);
    std::weak_ptr<int> alive = payload;
    // The first watch to run removes both: the other never runs in that poll.
    CPlatMainLoop::Callback removeBoth = [&, payload] {
        ++calls;
        EXPECT_TRUE(loop.removeFdWatch(self));
        EXPECT_TRUE(loop.removeFdWatch(other));
        EXPECT_EQ(*payload, 0); // still alive while running
    };
    self = loop.addFdWatch(first.readEnd(), removeBoth);
    other = loop.addFdWatch(second.readEnd(), removeBoth);
    removeBoth = nullptr;
    payload.reset();
    first.write('x');
    second.write('y');
    // Both pipes are readable, but the first watch to run removes the other, so only one runs.
    EXPECT_EQ(loop.pollFdWatches(), 1);
    EXPECT_EQ(calls, 1);
    // Both removed watches have let go of their callback copies, so payload is freed.
    EXPECT_TRUE(alive.expired());
    EXPECT_FALSE(loop.removeFdWatch(self));
    EXPECT_FALSE(loop.removeFdWatch(0));
    EXPECT_FALSE(loop.removeFdWatch(12345));
    // An invalid fd or a null callback is refused with 0.
    EXPECT_EQ(loop.addFdWatch(-1, note("bad fd")), 0u);
    EXPECT_EQ(loop.addFdWatch(first.readEnd(), nullptr), 0u);
}

TEST_F(Loop, BackendIsToldWhenTheWatchedFdsChange)
{
    MainLoopFdPipe first, second;
    MainLoopFdBackend backend;
    backend.loop = &loop;
    loop.attachBackend(&backend);
    auto a = loop.addFdWatch(first.readEnd(), note("a"));
    auto b = loop.addFdWatch(second.readEnd(), note("b"));
    // A refused add and the second removal of a both leave the set unchanged and cause no call.
    // That leaves exactly four snapshots.
    loop.addFdWatch(-1, note("refused")); // no change, no call
    loop.removeFdWatch(a);
    loop.removeFdWatch(a);
    loop.removeFdWatch(b);
    EXPECT_EQ(backend.registered, (std::vector<std::vector<int>>{
                                      {first.readEnd()}, {first.readEnd(), second.readEnd()}, {second.readEnd()}, {}}));
    // Detached before the local backend goes out of scope, ahead of the fixture's loop.
    loop.attachBackend(nullptr);
}
