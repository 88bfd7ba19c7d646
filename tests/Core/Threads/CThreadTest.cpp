#include "Core/Threads/CThread.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/App/CConsole.h"
#include "Core/App/CConsoleWindow.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/ThreadTestSupport.h"
#include "Core/Threads/CThreadList.h"

using namespace ziq;
using ziq::test::BoundMs;
using ziq::test::CaptureConsole;
using ziq::test::Watchdog;

namespace {

// Counts the wake-ups of its body and reports each one. With `holdAfterWake`
// the body waits on `gate` after every wake-up, so the owner can act while
// nobody waits on the wake event.
class CountingThread : public CThread {
public:
    using CThread::CThread;
    ~CountingThread() override { finishThread(); }

    long execute() override
    {
        bodyThread = pthread_self();
        roundingMode = fegetround();
        started.set();
        while (waitForUpdate()) {
            ++wakes;
            woke.set();
            if (holdAfterWake)
                gate.wait(BoundMs);
            if (returnAfterWake)
                break;
        }
        return result;
    }

    std::atomic<int> wakes{0};
    bool holdAfterWake = false;
    std::atomic<bool> returnAfterWake{false};
    long result = 0;
    pthread_t bodyThread{};
    int roundingMode = -1;
    CPlatEvent started, woke, gate;
};

// Relies on CThread's own destructor to end the thread.
class IdleThread : public CThread {
public:
    IdleThread(CString const& name, CPlatEvent* started) : CThread(name), started(started) {}
    long execute() override
    {
        started->set();
        while (waitForUpdate()) {
        }
        return 0;
    }

private:
    CPlatEvent* started;
};

// Objects with static storage that a product may keep: made before the
// framework's own statics of the test executable, so destroyed after them.
// Only the child process of the exit test starts them.
class StaticWorker : public CThread {
public:
    StaticWorker() : CThread(CString("worker")) {}
    ~StaticWorker() override { finishThread(); }
    long execute() override
    {
        while (waitForUpdate()) {
        }
        return 0;
    }
};

// Destroyed before the workers: hands every small block already freed to a
// new owner that scribbles over it, so that a registry destroyed too early
// cannot pass unnoticed.
struct ExitScribbler {
    ~ExitScribbler()
    {
        if (!armed)
            return;
        for (unsigned long size = 16; size <= 256; size += 8) {
            void* blocks[32];
            for (void*& block : blocks) {
                block = CMemoryBlockPoolAllocator::allocmem(size);
                std::memset(block, 0xFF, size);
            }
            for (void* block : blocks)
                CMemoryBlockPoolAllocator::freemem(block);
        }
    }
    bool armed = false;
};

StaticWorker TheStaticWorker;
CConsoleWindow TheStaticConsoleWindow(0);
ExitScribbler TheExitScribbler;

std::string textOf(long code)
{
    CString text;
    EXPECT_TRUE(isError(code, text, false));
    return text.c_str();
}

class CThreadTest : public ::testing::Test {
protected:
    Watchdog watchdog;
};

} // namespace

TEST_F(CThreadTest, StartsWakesOncePerSetAndEnds)
{
    CountingThread t;
    EXPECT_FALSE(t.isRunning());
    ASSERT_EQ(t.runThread(false), 0);
    EXPECT_TRUE(t.isRunning());
    ASSERT_TRUE(t.started.wait(BoundMs));
    for (int i = 1; i <= 3; ++i) {
        t.signalUpdate();
        ASSERT_TRUE(t.woke.wait(BoundMs)) << "wake " << i;
        EXPECT_EQ(t.wakes.load(), i);
    }
    t.finishThread();
    EXPECT_FALSE(t.isRunning());
    // The end request wakes the body but is no piece of work.
    EXPECT_EQ(t.wakes.load(), 3);
    t.finishThread();
    EXPECT_FALSE(t.isRunning());
}

TEST_F(CThreadTest, BodyRunsUnderRoundToNearest)
{
    int const callerMode = fegetround();
    ASSERT_EQ(fesetround(FE_TOWARDZERO), 0);
    CountingThread t;
    long const started = t.runThread(false);
    fesetround(callerMode);
    ASSERT_EQ(started, 0);
    ASSERT_TRUE(t.started.wait(BoundMs));
    t.finishThread();
    EXPECT_EQ(t.roundingMode, FE_TONEAREST);
}

TEST_F(CThreadTest, SetsMadeWhileNobodyWaitsMergeIntoOneWake)
{
    CountingThread t;
    t.holdAfterWake = true;
    // Before the start nobody waits.
    t.signalUpdate();
    t.signalUpdate();
    t.signalUpdate();
    ASSERT_EQ(t.runThread(false), 0);
    ASSERT_TRUE(t.woke.wait(BoundMs));
    EXPECT_EQ(t.wakes.load(), 1);

    // While the body is held nobody waits either.
    t.signalUpdate();
    t.signalUpdate();
    t.gate.set();
    ASSERT_TRUE(t.woke.wait(BoundMs));
    EXPECT_EQ(t.wakes.load(), 2);

    t.gate.set();
    t.finishThread();
    EXPECT_EQ(t.wakes.load(), 2);
}

TEST_F(CThreadTest, AlreadyRunningIsReportedAndChangesNothing)
{
    CountingThread t;
    ASSERT_EQ(t.runThread(false), 0);
    ASSERT_TRUE(t.started.wait(BoundMs));
    pthread_t const handle = t.getThreadHandle();

    EXPECT_EQ(textOf(t.runThread(false)), "Thread is already running.\n");
    EXPECT_TRUE(t.isRunning());
    EXPECT_TRUE(pthread_equal(t.getThreadHandle(), handle));
    t.signalUpdate();
    ASSERT_TRUE(t.woke.wait(BoundMs));
    t.finishThread();
    EXPECT_EQ(t.wakes.load(), 1);
}

TEST_F(CThreadTest, FinishedThreadRunsAgainWhenRestarted)
{
    CountingThread t;
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(t.runThread(false), 0) << "round " << round;
        t.signalUpdate();
        ASSERT_TRUE(t.woke.wait(BoundMs)) << "round " << round;
        t.finishThread();
        EXPECT_EQ(t.wakes.load(), round);
    }
}

TEST_F(CThreadTest, FailedBodyIsLoggedOnItsOwnThreadAndReleased)
{
    CaptureConsole console;
    CountingThread t;
    t.result = createErrorCode(0, "Sources/Test", 7, getFullName(), "@ziqstr_Test_execute_Failed Body failed.");
    ASSERT_EQ(t.runThread(false), 0);
    ASSERT_TRUE(t.started.wait(BoundMs));
    t.finishThread();
    EXPECT_FALSE(t.isRunning());

    auto const lines = console.takeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Body failed.");
    EXPECT_EQ(lines[1].text, "Sources/Test( 7 )");
    for (auto const& line : lines)
        EXPECT_TRUE(pthread_equal(line.thread, t.bodyThread));
}

TEST_F(CThreadTest, RealtimeStartRunsRoundRobinOrFailsCleanly)
{
    CountingThread t;
    long const code = t.runThread(true);
    if (code == 0) {
        int policy = -1;
        sched_param param{};
        ASSERT_EQ(pthread_getschedparam(t.getThreadHandle(), &policy, &param), 0);
        EXPECT_EQ(policy, SCHED_RR);
        EXPECT_EQ(param.sched_priority, sched_get_priority_max(SCHED_RR));
        t.finishThread();
        return;
    }
    // Without the right to realtime scheduling the start fails and no thread runs.
    EXPECT_EQ(textOf(code), "Error creating thread.\n");
    EXPECT_FALSE(t.isRunning());
    t.finishThread();
    ASSERT_EQ(t.runThread(false), 0);
    t.signalUpdate();
    ASSERT_TRUE(t.woke.wait(BoundMs));
    t.finishThread();
}

TEST_F(CThreadTest, NamedThreadIsRegisteredWhileRunning)
{
    CountingThread named(CString("render worker"));
    ASSERT_EQ(named.runThread(false), 0);
    ASSERT_TRUE(named.started.wait(BoundMs));
    pthread_t const handle = named.getThreadHandle();
    EXPECT_EQ(CThreadList::getThreadName(handle), "render worker");
    named.finishThread();
    EXPECT_TRUE(CThreadList::getThreadName(handle).isEmpty());

    CountingThread unnamed;
    ASSERT_EQ(unnamed.runThread(false), 0);
    ASSERT_TRUE(unnamed.started.wait(BoundMs));
    EXPECT_TRUE(CThreadList::getThreadName(unnamed.getThreadHandle()).isEmpty());
    unnamed.finishThread();
}

TEST_F(CThreadTest, DestructorEndsRunningThreadAndReleasesName)
{
    CPlatEvent started;
    pthread_t handle;
    {
        IdleThread t(CString("idle"), &started);
        ASSERT_EQ(t.runThread(false), 0);
        ASSERT_TRUE(started.wait(BoundMs));
        handle = t.getThreadHandle();
        EXPECT_EQ(CThreadList::getThreadName(handle), "idle");
    }
    EXPECT_TRUE(CThreadList::getThreadName(handle).isEmpty());
}

TEST_F(CThreadTest, RestartedThreadStartsWithoutAPendingWake)
{
    CountingThread t;
    // The first body ends on its own, so the end request's wake-up is never consumed.
    t.returnAfterWake = true;
    ASSERT_EQ(t.runThread(false), 0);
    ASSERT_TRUE(t.started.wait(BoundMs));
    t.signalUpdate();
    ASSERT_TRUE(t.woke.wait(BoundMs));
    t.finishThread();
    EXPECT_EQ(t.wakes.load(), 1);

    t.returnAfterWake = false;
    ASSERT_EQ(t.runThread(false), 0);
    ASSERT_TRUE(t.started.wait(BoundMs));
    EXPECT_FALSE(t.woke.wait(200)) << "woke without a signal";
    t.signalUpdate();
    ASSERT_TRUE(t.woke.wait(BoundMs));
    t.finishThread();
    EXPECT_EQ(t.wakes.load(), 2);
}

// The name registry must outlive every object with static storage: such a
// thread still running at exit unregisters its name during exit.
TEST(CThreadDeathTest, StaticThreadsStillRunningAtExitEndCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TheExitScribbler.armed = true;
            if (TheStaticWorker.runThread(false) != 0 || TheStaticConsoleWindow.runThread(false) != 0)
                std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CThreadList, RegistryKeepsOneNamePerHandle)
{
    auto const a = static_cast<pthread_t>(0x1000);
    auto const b = static_cast<pthread_t>(0x2000);
    EXPECT_TRUE(CThreadList::getThreadName(a).isEmpty());

    CThreadList::registerThreadName(a, "first");
    CThreadList::registerThreadName(b, "other");
    CThreadList::registerThreadName(a, "second");
    EXPECT_EQ(CThreadList::getThreadName(a), "second");
    EXPECT_EQ(CThreadList::getThreadName(b), "other");

    CThreadList::unregisterThreadName(a);
    CThreadList::unregisterThreadName(a);
    EXPECT_TRUE(CThreadList::getThreadName(a).isEmpty());
    EXPECT_EQ(CThreadList::getThreadName(b), "other");
    CThreadList::unregisterThreadName(b);
}
