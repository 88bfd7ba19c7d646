// The nested event pass's source: one event per call, the test's script
// before the main loop's posted work, and never a timer.
#include "Platform/CPlatEventPump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/CPlatMainLoop.h"

namespace {

// Resets the headless pump and drains work posted to the main loop before each test, so nothing
// left over from earlier tests reaches the log; the pump is reset again afterwards.
struct EventPump : ::testing::Test {
    EventPump()
    {
        pump.reset();
        while (ziq::CPlatMainLoop::instance().runOnePosted()) {
        }
    }
    ~EventPump() override { pump.reset(); }

    // Makes a callback that appends text to log; text is captured by value.
    std::function<void()> note(std::string text)
    {
        return [this, text] { log.push_back(text); };
    }

    ziq::CPlatHeadlessEventPump& pump = ziq::CPlatHeadlessEventPump::instance();
    std::vector<std::string> log;
};

} // namespace

TEST_F(EventPump, OneEventPerCallScriptFirstThenPostedWork)
{
    EXPECT_EQ(ziq::CPlatEventPump::get(), &pump);
    auto& loop = ziq::CPlatMainLoop::instance();
    loop.post(note("posted1"));
    loop.post([this, &loop] {
        log.push_back("posted2");
        loop.post(note("posted3"));
    });
    pump.script(note("e1"));
    pump.script([this] {
        log.push_back("e2");
        pump.script(note("e3"));
    });
    // A null entry is not kept, so two entries are counted.
    pump.script(nullptr);
    EXPECT_EQ(pump.getScriptCount(), 2);

    std::vector<size_t> sizes;
    while (pump.dispatchNext(false))
        sizes.push_back(log.size());
    EXPECT_EQ(log, (std::vector<std::string>{"e1", "e2", "e3", "posted1", "posted2", "posted3"}));
    // One more log entry per dispatchNext call shows that each call ran exactly one callback,
    // including those added while the pass ran.
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 2, 3, 4, 5, 6}));
    // Nothing can arrive while the only thread waits.
    EXPECT_FALSE(pump.dispatchNext(true));
}

// runOnePosted runs only the oldest posted callback and never the timer, even after setTime moved
// the clock on; pump is what runs the timer.
TEST(MainLoopRunOnePosted, RunsTheOldestCallbackAndNoTimer)
{
    ziq::CPlatMainLoop loop;
    loop.useManualClock(10.0);
    std::vector<std::string> log;
    ASSERT_NE(loop.addTimer(1.0, [&] { log.push_back("timer"); }), 0u);
    ASSERT_TRUE(loop.setTime(20.0));
    loop.post([&] { log.push_back("a"); });
    loop.post([&] { log.push_back("b"); });
    EXPECT_TRUE(loop.runOnePosted());
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(loop.runOnePosted());
    EXPECT_FALSE(loop.runOnePosted());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    loop.pump();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "timer"}));
}
