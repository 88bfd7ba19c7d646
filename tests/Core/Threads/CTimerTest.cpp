// The timer object on the main loop's manual clock: rates from "fps" and
// "interval", changes while running, release, the rounding guard and failing
// listeners.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Threads/CTimer.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Listens to "tick" of the object named in its "source"; records the clock
// time of each tick (relative to the test's start), the event's attribute
// names and whether rounding was to nearest.
class CTickListener : public CObject {
public:
    static constexpr char const* Tag = "test:tick-listener";
    static CObject* create() { return new CTickListener; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CObject::registerHandlers(h);
        h.regEvent("tick", &_onTick);
    }

    static double origin;
    std::vector<double> times;
    std::vector<std::string> keys;
    bool roundedToNearest = true;
    bool releaseSourceBridged = false;

private:
    static long _onTick(CObject* o, CAttributeMap& m)
    {
        auto* self = static_cast<CTickListener*>(o);
        self->times.push_back(mainLoop().now() - origin);
        self->keys.clear();
        for (auto it = m.begin(); it != m.end(); ++it)
            self->keys.push_back(narrow(it->key));
        self->roundedToNearest = self->roundedToNearest && std::fegetround() == FE_TONEAREST;
        if (self->releaseSourceBridged)
            self->findObjectInternal(self->getStringAttribute("source"))->releaseBridged();
        if (self->getBoolAttribute("fail"))
            return createErrorCode(0, "Sources/Test/CTickListener", 1, self->getFullName(),
                                   "@ziqstr_Test_tick Tick refused.");
        return 0;
    }
};

double CTickListener::origin = 0.0;

class CTimerTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CTimer::Tag, &CTimer::create, &CTimer::registerHandlers);
        ensureClass(CTickListener::Tag, &CTickListener::create, &CTickListener::registerHandlers);
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &CObject::registerHandlers);
        useManualLoopClock();
        drainLoop();
        CTickListener::origin = mainLoop().now();
        // Listeners hear events only below a thread owner.
        owner = build(makeRoot(), "owner", CLoopOwner::Tag);
        listener = static_cast<CTickListener*>(build(owner, "listener", CTickListener::Tag));
    }

    void TearDown() override
    {
        drainLoop();
        TreeFixture::TearDown();
    }

    // A timer built with the given attributes; the listener follows it.
    CTimer* makeTimer(CAttributeMap const& attributes, CObject* parent = nullptr)
    {
        CTimer* timer = nullptr;
        EXPECT_EQ((parent ? parent : owner)->createChild(timer, CTimer::Tag, "timer", false, nullptr, &attributes), 0);
        if (timer) {
            listener->setAttribute("source", timer->getFullName(), true);
            listener->listenObject(timer->getFullName(), "tick", "tick");
        }
        return timer;
    }

    static CAttributeMap attrs(std::vector<std::pair<char const*, char const*>> const& pairs)
    {
        CAttributeMap m;
        for (auto const& [name, value] : pairs)
            m[name] = value;
        return m;
    }

    double elapsed() const { return mainLoop().now() - CTickListener::origin; }

    CObject* owner = nullptr;
    CTickListener* listener = nullptr;
};

constexpr double Eps = 1e-9;

TEST_F(CTimerTest, RatesFromFpsAndInterval)
{
    struct Case {
        char const* name;
        char const* value;
        double interval;
    };
    Case const cases[] = {
        {"fps", "30", 1.0 / 30.0},         {"fps", "10", 0.1},
        {"fps", "0", 1.0 / 30.0},          {"fps", "-5", 1.0 / 30.0},
        {"fps", "0.0001", 1.0 / 30.0},     {"fps", "fast", 1.0 / 30.0},
        {"fps", "0.00011", 1.0 / 0.00011}, {"interval", "2.0", 2.0},
        {"interval", "0", 1.0 / 30.0},     {"interval", "0.0001", 1.0 / 30.0},
        {"interval", "-3", 1.0 / 30.0},    {"interval", "soon", 1.0 / 30.0},
        {"interval", "0.25", 0.25},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        listener->times.clear();
        double const start = elapsed();
        CTimer* timer = makeTimer(attrs({{c.name, c.value}}));
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isInstalled());
        EXPECT_NEAR(timer->getInterval(), c.interval, 1e-12);
        // The first tick one interval after the attribute took effect, then
        // one every interval.
        runLoopFor(c.interval * 2.5);
        ASSERT_EQ(listener->times.size(), 2u);
        EXPECT_NEAR(listener->times[0] - start, c.interval, Eps * c.interval);
        EXPECT_NEAR(listener->times[1] - start, 2 * c.interval, Eps * c.interval);
        timer->release();
    }
}

TEST_F(CTimerTest, NeitherAttributeNeverTicks)
{
    CTimer* timer = makeTimer(CAttributeMap());
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isInstalled());
    EXPECT_EQ(timer->getInterval(), 0.0);
    runLoopFor(10.0);
    EXPECT_TRUE(listener->times.empty());
    // Set later, the rate starts from then.
    EXPECT_EQ(timer->setAttribute("interval", "0.5", true), 0);
    runLoopFor(1.2);
    ASSERT_EQ(listener->times.size(), 2u);
    EXPECT_NEAR(listener->times[0], 10.5, Eps);
}

TEST_F(CTimerTest, EqualRateKeepsThePhase)
{
    CTimer* timer = makeTimer(attrs({{"interval", "0.1"}}));
    runLoopFor(0.05);
    // 1 / 10 equals 0.1 within the tolerance: no reinstall, the tick stays
    // at 0.1 rather than moving to 0.15.
    EXPECT_EQ(timer->setAttribute("fps", "10", true), 0);
    runLoopFor(0.07);
    ASSERT_EQ(listener->times.size(), 1u);
    EXPECT_NEAR(listener->times[0], 0.1, Eps);
}

TEST_F(CTimerTest, RateChangeWhileRunning)
{
    CTimer* timer = makeTimer(attrs({{"fps", "30"}}));
    runLoopFor(0.5);
    EXPECT_EQ(listener->times.size(), 15u);
    listener->times.clear();
    runLoopFor(0.01); // off the old phase
    double const changed = elapsed();
    EXPECT_EQ(timer->setAttribute("fps", "3", true), 0);
    EXPECT_NEAR(timer->getInterval(), 1.0 / 3.0, 1e-15);
    runLoopFor(1.1);
    ASSERT_EQ(listener->times.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(listener->times[i] - changed, (i + 1) / 3.0, Eps);
}

TEST_F(CTimerTest, BothAttributesTheEarlierSetDecides)
{
    // Deferred handlers run most recent first: "interval" (set after "fps"
    // in name order) runs first, "fps" last.
    CTimer* timer = makeTimer(attrs({{"fps", "4"}, {"interval", "2.0"}}));
    EXPECT_NEAR(timer->getInterval(), 0.25, 1e-15);
}

TEST_F(CTimerTest, NoTickAfterRelease)
{
    CTimer* timer = makeTimer(attrs({{"fps", "30"}}));
    runLoopFor(0.1);
    EXPECT_EQ(listener->times.size(), 3u);
    timer->release();
    EXPECT_LT(mainLoop().nextDueTime(), 0.0);
    runLoopFor(1.0);
    EXPECT_EQ(listener->times.size(), 3u);
}

TEST_F(CTimerTest, NoTickAfterDeletion)
{
    // An object deleted without release (a torn-down tree) takes its timer.
    CTimer* timer = makeTimer(attrs({{"fps", "30"}}));
    owner->removeChild(timer);
    delete timer;
    runLoopFor(1.0);
    EXPECT_TRUE(listener->times.empty());
}

TEST_F(CTimerTest, SingleTickThroughBridgedRelease)
{
    // The usual one-shot: the listener asks for the timer's release from its
    // handler; the release runs later on the main thread.
    CObject* holder = build(owner, "holder");
    makeTimer(attrs({{"interval", "1"}}), holder);
    listener->releaseSourceBridged = true;
    runLoopFor(5.0);
    EXPECT_EQ(listener->times.size(), 1u);
    EXPECT_EQ(holder->getChildCount(), 0);
}

TEST_F(CTimerTest, TickCarriesOnlySenderAndEventName)
{
    makeTimer(attrs({{"fps", "30"}}));
    runLoopFor(0.04);
    ASSERT_EQ(listener->times.size(), 1u);
    EXPECT_EQ(listener->keys, (std::vector<std::string>{"event-name", "sender"}));
}

TEST_F(CTimerTest, TicksRoundToNearest)
{
    makeTimer(attrs({{"fps", "30"}}));
    int const saved = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    runLoopFor(0.1);
    int const after = std::fegetround();
    std::fesetround(saved);
    EXPECT_EQ(listener->times.size(), 3u);
    EXPECT_TRUE(listener->roundedToNearest);
    EXPECT_EQ(after, FE_TOWARDZERO);
}

TEST_F(CTimerTest, TicksOnlyOnTheMainThread)
{
    makeTimer(attrs({{"fps", "30"}}));
    mainLoop().advanceTime(0.05);
    std::thread other([] { mainLoop().pump(); });
    other.join();
    EXPECT_TRUE(listener->times.empty());
    // That tick is lost; the next ones come in phase.
    runLoopFor(0.06);
    ASSERT_EQ(listener->times.size(), 2u);
    EXPECT_NEAR(listener->times[0], 2.0 / 30.0, Eps);
}

TEST_F(CTimerTest, FailingListenerIsLoggedAndTimerGoesOn)
{
    makeTimer(attrs({{"fps", "10"}}));
    listener->setAttribute("fail", "true", true);
    runLoopFor(0.35);
    EXPECT_EQ(listener->times.size(), 3u);
    int logged = 0;
    for (auto const& line : console.lines)
        logged += line.find("Tick refused.") != std::string::npos;
    EXPECT_EQ(logged, 3);
}

} // namespace

// Nobody listening: the next tick puts the timer to sleep (no main-loop
// timer left); a listener wakes it, its first tick one interval later. An
// owner's sleep and wake keep the rate.
TEST_F(CTimerTest, AnUnheardTimerSleepsUntilAListenerComes)
{
    CTimer* timer = makeTimer(attrs({{"interval", "0.1"}}));
    ASSERT_NE(timer, nullptr);
    listener->unlistenObject(timer->getFullName(), "tick");
    runLoopFor(0.1 + Eps);
    EXPECT_FALSE(timer->isAwake());
    EXPECT_FALSE(timer->isInstalled());
    runLoopFor(1.0);
    EXPECT_TRUE(listener->times.empty());

    double const woken = elapsed();
    listener->listenObject(timer->getFullName(), "tick", "tick");
    EXPECT_TRUE(timer->isAwake());
    runLoopFor(0.25);
    ASSERT_EQ(listener->times.size(), 2u);
    EXPECT_NEAR(listener->times[0], woken + 0.1, 1e-6);
    EXPECT_NEAR(listener->times[1], woken + 0.2, 1e-6);

    timer->sleep();
    runLoopFor(0.5);
    EXPECT_EQ(listener->times.size(), 2u);
    timer->wake();
    EXPECT_NEAR(timer->getInterval(), 0.1, Eps);
    runLoopFor(0.1 + Eps);
    EXPECT_EQ(listener->times.size(), 3u);
}
