#pragma once
// The process main loop on a manual clock for object tests: time moves only
// when a test says so, timers fire at their exact due times, and a thread
// owner whose bridge hands events over through the loop (as the editor's
// does) lets tests see what is asynchronous.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Core/Objects/CObjectEventBridgeHandler.h"
#include "Platform/CPlatMainLoop.h"

namespace ziqtest {

inline ziq::CPlatMainLoop& mainLoop()
{
    return ziq::CPlatMainLoop::instance();
}

// Gives the loop its monotonic clock back once the test that took the manual
// one has ended (its fixture gone too): a later test in the same process
// runs its timers on real time, as it does in a process of its own.
class ManualLoopClockRestorer : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(::testing::TestInfo const&) override
    {
        if (!manual)
            return;
        reached = mainLoop().now();
        mainLoop().useSystemClock();
        manual = false;
    }
    bool manual = false;
    double reached = 0.0; // where the last manual stretch ended
};

// Manual until the end of the running test. The clock starts at a fixed
// time (later calls at the next multiple of 1024 s past any time a manual
// clock showed before, so it never goes back), so how due times round does
// not depend on how long the machine has been up.
inline void useManualLoopClock()
{
    static ManualLoopClockRestorer* restorer = nullptr;
    double start = 1024.0;
    if (!restorer) {
        restorer = new ManualLoopClockRestorer;
        ::testing::UnitTest::GetInstance()->listeners().Append(restorer); // owned by the listener list
    } else {
        start = (std::floor(std::max(mainLoop().now(), restorer->reached) / 1024.0) + 1.0) * 1024.0;
    }
    restorer->manual = true;
    mainLoop().useManualClock(start);
}

// A timer tick due within this much after the end of a stretch counts as
// due at its end: repeated sums of an interval land on either side of an
// exact boundary.
constexpr double DueTolerance = 1e-9;

// Runs the posted work until none is left.
inline void drainLoop()
{
    while (mainLoop().pump() > 0) {
    }
}

// Moves the clock `seconds` on, stopping at every timer due time on the way
// and pumping there; ends with a pump at the final time.
inline void runLoopFor(double seconds)
{
    double const end = mainLoop().now() + seconds;
    for (double due = mainLoop().nextDueTime(); due >= 0.0 && due <= end + DueTolerance;
         due = mainLoop().nextDueTime()) {
        mainLoop().setTime(due);
        mainLoop().pump();
    }
    mainLoop().setTime(end); // refused where a tick within the tolerance went past it
    mainLoop().pump();
}

// A thread owner for the calling thread whose bridge delivers each event
// later through the main loop; deliveries posted before it goes find nothing.
class CLoopOwner : public ziq::CObjectEventBridgeHandler {
public:
    static constexpr char const* Tag = "test:loop-owner";

    static ziq::CObject* create()
    {
        auto* made = new CLoopOwner;
        made->setThreadOwner(pthread_self(), &made->bridge);
        return made;
    }

    ~CLoopOwner() override { *bridge.owner = nullptr; }

private:
    struct CBridge : ziq::CObjectEventBridge {
        std::shared_ptr<CLoopOwner*> owner;
        long bridgeEvent(ziq::CAttributeMap const& attributes) override
        {
            auto copy = std::make_shared<ziq::CAttributeMap>(attributes);
            mainLoop().post([held = owner, copy] {
                if (*held) {
                    EXPECT_EQ((*held)->processBridgeEvent(*copy), 0);
                }
            });
            return 0;
        }
    };

    CLoopOwner() { bridge.owner = std::make_shared<CLoopOwner*>(this); }

    CBridge bridge;
};

} // namespace ziqtest
