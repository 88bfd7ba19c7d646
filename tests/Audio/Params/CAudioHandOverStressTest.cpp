// A writer thread queues changes of several parameters while a block loop on
// another thread hands them over and applies them, as processes do; half-way
// the writer subscribes one more process. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <tuple>

#include "Core/ThreadTestSupport.h"
#include "Audio/HandOverTestSupport.h"

namespace ziq::test {
namespace {

using Values = std::vector<double>;
using Slot = std::tuple<int, int, int>; // parameter, group, element
using Sequences = std::map<Slot, Values>;

constexpr int ParamCount = 3;
constexpr int ChangeCount = 3000;

// Change i writes the value i + 1 into one element of one group of one parameter.
Slot slotOf(int i)
{
    return {i % ParamCount, (i / ParamCount) % 2, (i / (2 * ParamCount)) % 4};
}

// Every element value an event carries, per slot, in delivery order.
void record(Sequences& seen, int param, TestSubscriber& s)
{
    for (auto* item = s.list.getFirst(); item; item = item->next) {
        auto const& c = item->event->change;
        if (c.isDefaults())
            continue;
        for (int k = 0; k < c.elementCount; ++k)
            seen[{param, c.group, c.firstElement + k}].push_back(c.values[k]);
    }
    s.apply();
}

void runStress(bool alwaysProcessing)
{
    Watchdog watchdog;
    HandOverRig rig;
    CAudioParam* params[ParamCount];
    TestSubscriber subs[ParamCount];
    TestSubscriber late;
    char const* names[ParamCount] = {"plugin.a", "plugin.b", "plugin.c"};
    for (int p = 0; p < ParamCount; ++p) {
        params[p] = rig.defineReal(names[p], {0, 0, 0, 0});
        subs[p].subscribe(params[p]);
        subs[p].apply(); // the priming is no written change
    }

    if (alwaysProcessing)
        rig.setProcessing(true);
    std::atomic<bool> writerDone{false};
    std::atomic<bool> lateReady{false};
    std::thread writer([&] {
        for (int i = 0; i < ChangeCount; ++i) {
            auto [p, g, e] = slotOf(i);
            Values v = {double(i + 1)};
            writeChange(params[p], changeOf(RealLayout, g, e, v));
            if (i == ChangeCount / 2) {
                late.subscribe(params[0]);
                lateReady.store(true, std::memory_order_release);
            }
        }
        writerDone.store(true, std::memory_order_release);
    });

    Sequences seen, seenLate;
    std::thread audio([&] {
        for (;;) {
            bool const finished = writerDone.load(std::memory_order_acquire);
            if (!alwaysProcessing)
                rig.setProcessing(true);
            rig.collector.distributeEvents();
            for (int p = 0; p < ParamCount; ++p)
                record(seen, p, subs[p]);
            if (lateReady.load(std::memory_order_acquire))
                record(seenLate, 0, late);
            if (!alwaysProcessing)
                rig.setProcessing(false);
            if (finished && rig.pendingCount() == 0)
                break;
            std::this_thread::yield();
        }
    });
    writer.join();
    audio.join();

    Sequences written;
    for (int i = 0; i < ChangeCount; ++i)
        written[slotOf(i)].push_back(i + 1);
    for (auto const& [slot, values] : written) {
        auto const& got = seen[slot];
        if (alwaysProcessing) {
            ASSERT_EQ(got, values); // every change once, in order
        } else {
            // Merged changes skip values, but never reorder them.
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back(), values.back());
            for (size_t k = 1; k < got.size(); ++k)
                ASSERT_LT(got[k - 1], got[k]);
        }
    }
    EXPECT_FALSE(seenLate.empty());
    for (auto const& [slot, got] : seenLate) {
        for (size_t k = 1; k < got.size(); ++k)
            ASSERT_LT(got[k - 1], got[k]);
    }
    for (int p = 0; p < ParamCount; ++p) {
        for (int g = 0; g < 2; ++g)
            EXPECT_EQ(valuesOf(subs[p].storage, g), valuesOf(params[p]->storage, g)) << p << "/" << g;
    }
    for (int g = 0; g < 2; ++g)
        EXPECT_EQ(valuesOf(late.storage, g), valuesOf(params[0]->storage, g));
    EXPECT_FALSE(rig.collector.pendingEvents);
    for (auto& s : subs)
        EXPECT_TRUE(s.list.isEmpty());
}

TEST(CAudioHandOverStressTest, EveryChangeArrivesOnceAndInOrderWhileProcessing)
{
    runStress(true);
}

TEST(CAudioHandOverStressTest, MergedChangesArriveInOrderBetweenBlocks)
{
    runStress(false);
}

} // namespace
} // namespace ziq::test
