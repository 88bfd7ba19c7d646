#include "Core/Objects/CBridgeBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Core/ThreadTestSupport.h"

using ziq::CBridge;
using ziq::CBridgeBase;
using ziq::CBridgeEventData;
using ziq::COwnedBridge;

namespace {

// What the subscribers saw, in order: "<name>" per call, with the record.
struct Log {
    std::vector<std::string> calls;
    std::vector<CBridgeEventData const*> records;
};

class Recorder : public COwnedBridge<Log> {
public:
    explicit Recorder(Log* log = nullptr, std::string name = "") : COwnedBridge(log), name(std::move(name)) {}
    void onEvent(CBridgeEventData const* data) override
    {
        owner->calls.push_back(name);
        owner->records.push_back(data);
    }
    std::string name;
};

// Keys its subscribers by the argument read as a long, plus 100.
class OffsetBase : public CBridgeBase {
public:
    long getFilter(void const* argument) override { return 100 + *static_cast<long const*>(argument); }
};

void const* arg(long filter)
{
    return reinterpret_cast<void const*>(filter);
}

void send(CBridgeBase& base, long filter)
{
    CBridgeEventData data{nullptr, filter};
    base.sendBridgeEvent(&data);
}

// Recorders in ascending address order, named "r0", "r1", ...
struct Recorders {
    Log log;
    Recorder r[4];
    Recorders()
    {
        for (int i = 0; i < 4; ++i) {
            r[i].setOwner(&log);
            r[i].name = "r" + std::to_string(i);
        }
    }
};

} // namespace

TEST(CBridgeBase, SendCallsTheFilterSetInAddressOrder)
{
    CBridgeBase base;
    Recorders s;
    // Attached highest address first: the order of attachment plays no part.
    s.r[2].setBridgeBase(&base, arg(5));
    s.r[1].setBridgeBase(&base, arg(7));
    s.r[0].setBridgeBase(&base, arg(5));
    s.r[3].setBridgeBase(&base, nullptr); // filter 0

    struct Larger : CBridgeEventData {
        int extra;
    } data{{&s, 5}, 42};
    base.sendBridgeEvent(&data);
    EXPECT_EQ(s.log.calls, (std::vector<std::string>{"r0", "r2"}));
    EXPECT_EQ(s.log.records, (std::vector<CBridgeEventData const*>{&data, &data})); // unchanged

    s.log = {};
    send(base, 6);
    EXPECT_TRUE(s.log.calls.empty());

    base.sendBridgeEvent(nullptr);
    EXPECT_EQ(s.log.calls, (std::vector<std::string>{"r3"}));
    EXPECT_EQ(s.log.records, (std::vector<CBridgeEventData const*>{nullptr}));
}

TEST(CBridgeBase, ABridgeAttachedTwiceIsCalledOnceAndLeavesOnOneDetach)
{
    CBridgeBase base;
    Recorders s;
    base.attachBridge(&s.r[0], 5);
    base.attachBridge(&s.r[0], 5);
    EXPECT_EQ(base.getBridgeCount(5), 1);
    send(base, 5);
    EXPECT_EQ(s.log.calls, (std::vector<std::string>{"r0"}));

    base.detachBridge(&s.r[0], 5);
    base.detachBridge(&s.r[0], 5); // no longer there: nothing changes
    base.detachBridge(&s.r[0], 9); // no such key
    EXPECT_EQ(base.getBridgeCount(5), 0);
    send(base, 5);
    EXPECT_EQ(s.log.calls.size(), 1u);

    // The same through the subscriber's own call.
    s.r[1].setBridgeBase(&base, arg(5));
    s.r[1].setBridgeBase(&base, arg(5));
    EXPECT_EQ(base.getBridgeCount(5), 1);
    s.r[1].setBridgeBase(nullptr, nullptr);
    EXPECT_EQ(s.r[1].getBridgeBase(), nullptr);
    send(base, 5);
    EXPECT_EQ(s.log.calls.size(), 1u);
}

TEST(CBridgeBase, MovingToASecondBaseLeavesTheFirstUnderTheOldFilter)
{
    CBridgeBase first;
    OffsetBase second;
    Recorders s;
    s.r[0].setBridgeBase(&first, arg(5));
    s.r[1].setBridgeBase(&first, arg(5));
    long const key = 5;
    s.r[0].setBridgeBase(&second, &key);

    EXPECT_EQ(first.getBridgeCount(5), 1);
    EXPECT_EQ(second.getBridgeCount(105), 1);
    EXPECT_EQ(s.r[0].getBridgeBase(), &second);
    EXPECT_EQ(s.r[0].getBridgeFilter(), 105);

    send(first, 5);
    send(second, 105);
    EXPECT_EQ(s.log.calls, (std::vector<std::string>{"r1", "r0"}));
}

TEST(CBridgeBase, ADyingBaseClearsItsBridgesAndIsNeverTouchedAgain)
{
    auto* base = new CBridgeBase;
    Recorders s;
    s.r[0].setBridgeBase(base, arg(5));
    s.r[1].setBridgeBase(base, arg(5));
    s.r[2].setBridgeBase(base, arg(-3));
    auto* late = new Recorder(&s.log, "late");
    late->setBridgeBase(base, arg(7));
    delete base;

    EXPECT_FALSE(CBridgeBase::isLive(base));
    for (CBridge* b : {static_cast<CBridge*>(&s.r[0]), static_cast<CBridge*>(&s.r[1]), static_cast<CBridge*>(&s.r[2]),
                       static_cast<CBridge*>(late)})
        EXPECT_EQ(b->getBridgeBase(), nullptr);
    EXPECT_EQ(s.r[2].getBridgeFilter(), -3); // filters stay as they were

    // Neither leaving nor dying reaches back into the freed base (the
    // sanitizer build would report it).
    delete late;
    s.r[0].setBridgeBase(nullptr, nullptr);
    CBridgeBase next;
    s.r[1].setBridgeBase(&next, arg(1));
    send(next, 1);
    EXPECT_EQ(s.log.calls, (std::vector<std::string>{"r1"}));
}

TEST(CBridgeBase, ADestroyedBridgeLeavesALiveBase)
{
    CBridgeBase base;
    Log log;
    auto* a = new Recorder(&log, "a");
    auto* b = new Recorder(&log, "b");
    auto* c = new Recorder(&log, "c");
    a->setBridgeBase(&base, arg(5));
    b->setBridgeBase(&base, arg(5));
    c->setBridgeBase(&base, arg(7));

    delete a;
    EXPECT_EQ(base.getBridgeCount(5), 1);
    send(base, 5);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"b"}));

    delete c; // the last one under 7: the key goes too
    EXPECT_EQ(base.getBridgeCount(7), 0);
    send(base, 7);
    EXPECT_EQ(log.calls.size(), 1u);
    delete b;
}

TEST(CBridgeBase, ABaseThatIsNotLiveAttachesNothing)
{
    alignas(CBridgeBase) unsigned char place[sizeof(CBridgeBase)];
    auto* gone = new (place) CBridgeBase;
    gone->~CBridgeBase();
    std::memset(place, 0xA5, sizeof(place)); // a lock in there would be garbage now

    Log log;
    Recorder r(&log, "r");
    r.setBridgeBase(gone, arg(5));
    EXPECT_EQ(r.getBridgeBase(), gone); // kept, but only used after a registry check

    // A new base at the same address does not find the bridge in its set.
    auto* fresh = new (place) CBridgeBase;
    EXPECT_TRUE(CBridgeBase::isLive(fresh));
    send(*fresh, 5);
    EXPECT_EQ(fresh->getBridgeCount(5), 0);
    EXPECT_TRUE(log.calls.empty());
    r.setBridgeBase(nullptr, nullptr);
    fresh->~CBridgeBase();
}

TEST(CBridgeBase, ANestedSendOnTheSameBaseRunsBeforeTheOuterWalkGoesOn)
{
    class Resender : public Recorder {
    public:
        using Recorder::Recorder;
        CBridgeBase* target = nullptr;
        void onEvent(CBridgeEventData const*) override
        {
            owner->calls.push_back(name + "+");
            send(*target, 7);
            owner->calls.push_back(name + "-");
        }
    };
    CBridgeBase base;
    Log log;
    struct Trio { // members lie in ascending address order
        explicit Trio(Log* log) : first(log, "a"), second(log, "b"), other(log, "c") {}
        Resender first;
        Recorder second;
        Recorder other;
    } s(&log);
    s.first.target = &base;
    s.first.setBridgeBase(&base, arg(5));
    s.second.setBridgeBase(&base, arg(5));
    s.other.setBridgeBase(&base, arg(7));
    send(base, 5);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a+", "c", "a-", "b"}));
}

TEST(CBridgeBase, SlotIgnoresBitsTenAndElevenButBasesStayApart)
{
    struct Case {
        uintptr_t a, b;
        bool same;
    } const cases[] = {
        {0x10, 0x10 + 1024, true},
        {0x10, 0x10 + 2048, true},
        {0x1230, 0x1230 + 0xF, true},     // bits 0 to 3
        {0x10, 0x20, false},              // bit 4
        {0x1000, 0x40000 + 0x1000, true}, // bit 18
        {0x10, 0x10 + (uintptr_t(1) << 34), true},
        {0x10, 0x10 + (uintptr_t(1) << 28), false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(CBridgeBase::getRegSlot(reinterpret_cast<void*>(c.a)) ==
                      CBridgeBase::getRegSlot(reinterpret_cast<void*>(c.b)),
                  c.same)
            << std::hex << c.a << " " << c.b;
    EXPECT_EQ(CBridgeBase::getRegSlot(reinterpret_cast<void*>(0x12345670)),
              ((0x12345670 >> 4) ^ (0x12345670 >> 12) ^ (0x12345670 >> 20) ^ (0x12345670 >> 28)) & 63);

    alignas(4096) static unsigned char place[2048 + sizeof(CBridgeBase)];
    auto* low = new (place) CBridgeBase;
    auto* high = new (place + 1024) CBridgeBase;
    ASSERT_EQ(CBridgeBase::getRegSlot(low), CBridgeBase::getRegSlot(high));
    Log log;
    Recorder onLow(&log, "low"), onHigh(&log, "high");
    onLow.setBridgeBase(low, arg(1));
    onHigh.setBridgeBase(high, arg(1));

    low->~CBridgeBase();
    EXPECT_FALSE(CBridgeBase::isLive(low));
    EXPECT_TRUE(CBridgeBase::isLive(high));
    EXPECT_EQ(onLow.getBridgeBase(), nullptr);
    EXPECT_EQ(onHigh.getBridgeBase(), high);
    send(*high, 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"high"}));
    high->~CBridgeBase();
}

namespace {

// Bases and bridges with static storage die at exit in reverse order of their
// making, with the registry still there: the later bridge leaves a live base,
// the base lets go of the earlier one.
Log StaticLog;
Recorder StaticBridgeBefore(&StaticLog, "before");
CBridgeBase StaticBase;
Recorder StaticBridgeAfter(&StaticLog, "after");

} // namespace

TEST(CBridgeBase, StaticBasesAndBridgesDieAtExit)
{
    StaticBridgeBefore.setBridgeBase(&StaticBase, arg(3));
    StaticBridgeAfter.setBridgeBase(&StaticBase, arg(3));
    send(StaticBase, 3);
    EXPECT_EQ(StaticLog.calls.size(), 2u);
    StaticLog.calls.clear();
}

// ---------------------------------------------------------------------------
// Bases and bridges on two threads.

namespace {

// Leaves its base before its own members go, as a concrete bridge that may be
// called on another thread must.
class Counter : public CBridge {
public:
    ~Counter() override { setBridgeBase(nullptr, nullptr); }
    void onEvent(CBridgeEventData const*) override
    {
        calls.fetch_add(1, std::memory_order_relaxed);
        if (detached.load(std::memory_order_acquire))
            late.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<int> calls{0};
    std::atomic<bool> detached{false};
    std::atomic<int> late{0};
};

// Two threads spin until both have arrived, so they start within a few
// cycles of each other.
class StartLine {
public:
    void arriveAndWait()
    {
        waiting.fetch_sub(1, std::memory_order_acq_rel);
        while (waiting.load(std::memory_order_acquire) > 0)
            ziq::CPlatSpinLock::pause();
    }

private:
    std::atomic<int> waiting{2};
};

// A short, iteration-dependent head start, so the two sides meet at every
// step of each other's teardown.
void stagger(int i)
{
    for (int k = 0, n = (i * 7) % 97; k < n; ++k)
        asm volatile("" ::: "memory");
}

constexpr int Bridges = 6;

} // namespace

TEST(CBridgeBaseThreads, BaseAndBridgesDieInEitherOrder)
{
    ziq::test::Watchdog watchdog;
    for (int i = 0; i < 400; ++i) {
        auto* base = new CBridgeBase;
        std::vector<Counter*> bridges;
        for (int b = 0; b < Bridges; ++b) {
            bridges.push_back(new Counter);
            bridges.back()->setBridgeBase(base, arg(b % 3));
        }
        if (i % 2)
            std::reverse(bridges.begin(), bridges.end());
        StartLine start;
        std::thread baseSide([&] {
            start.arriveAndWait();
            if (i % 3 == 0)
                stagger(i);
            delete base;
        });
        start.arriveAndWait();
        if (i % 3 == 1)
            stagger(i);
        for (Counter* b : bridges)
            delete b;
        baseSide.join();
    }
}

TEST(CBridgeBaseThreads, BridgesMovingAwayFromADyingBaseEndInOneLiveSetOrNone)
{
    ziq::test::Watchdog watchdog;
    CBridgeBase other;
    for (int i = 0; i < 400; ++i) {
        auto* base = new CBridgeBase;
        std::vector<std::unique_ptr<Counter>> bridges;
        for (int b = 0; b < Bridges; ++b) {
            bridges.push_back(std::make_unique<Counter>());
            bridges.back()->setBridgeBase(base, arg(b));
        }
        StartLine start;
        std::thread baseSide([&] {
            start.arriveAndWait();
            stagger(i);
            delete base;
        });
        start.arriveAndWait();
        // Even bridges move on, odd ones try to join the dying base again.
        for (int b = 0; b < Bridges; ++b)
            bridges[b]->setBridgeBase(b % 2 ? base : &other, arg(b));
        baseSide.join();

        for (int b = 0; b < Bridges; ++b) {
            CBridgeBase* now = bridges[b]->getBridgeBase();
            if (b % 2 == 0)
                EXPECT_EQ(now, &other);
            else
                EXPECT_TRUE(now == nullptr || now == base); // never in a freed set
        }
        for (int b = 0; b < Bridges; ++b)
            EXPECT_EQ(other.getBridgeCount(b), b % 2 ? 0 : 1);
        bridges.clear(); // must not touch the freed base
        for (int b = 0; b < Bridges; ++b)
            EXPECT_EQ(other.getBridgeCount(b), 0);
    }
}

TEST(CBridgeBaseThreads, NoDeliveryAfterDetachReturns)
{
    ziq::test::Watchdog watchdog;
    CBridgeBase base;
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop.load(std::memory_order_acquire)) {
            send(base, 1);
            std::this_thread::yield(); // lets the other side take the base lock
        }
    });
    for (int i = 0; i < 200; ++i) {
        auto bridge = std::make_unique<Counter>();
        bridge->setBridgeBase(&base, arg(1));
        while (bridge->calls.load() == 0)
            std::this_thread::yield();
        if (i % 2) {
            bridge.reset(); // dies attached, while the sender runs
            continue;
        }
        bridge->setBridgeBase(nullptr, nullptr);
        bridge->detached.store(true, std::memory_order_release);
        for (int k = 0; k < 50; ++k)
            std::this_thread::yield();
        EXPECT_EQ(bridge->late.load(), 0);
    }
    stop.store(true, std::memory_order_release);
    sender.join();
}
