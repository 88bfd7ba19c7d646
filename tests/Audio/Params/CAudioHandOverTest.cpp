/*
 * Checks how parameter changes reach subscribed processes. writeChange updates the parameter's
 * storage at once and queues an event, distributeEvents hands the queued events to each
 * subscriber's list, and TestSubscriber::apply moves them into the subscriber's own storage. A
 * parameter's mirror storage lags one hand-over behind: it takes the events handed out earlier at
 * the next hand-over that has something pending, or at catchUpMirrors. The tests cover merging,
 * per-subscriber filtering, immediate delivery, attached batches, event reference counts, lost
 * hand-overs and their resend, subscriber records and the spin lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Core/LogCapture.h"
#include "Audio/HandOverTestSupport.h"
#include "Platform/CPlatMainLoop.h"

namespace ziq::test {
namespace {

using Values = std::vector<double>;

class HandOverTest : public ::testing::Test {
protected:
    HandOverRig rig;
    CAudioParamCollector& collector = rig.collector;

    // Takes the layout from the parameter's own storage info instead of a fixed layout, and passes
    // setCount on, which in these tests cuts the group short after the written run.
    void change(CAudioParam* p, int group, int first, Values const& values, bool setCount = false)
    {
        writeChange(p, changeOf(p->storage.info, group, first, values, setCount));
    }
};

// Makes a used list's appends fail until it goes out of scope.
class ExhaustedList {
public:
    explicit ExhaustedList(CAudioEventList& list)
        : list(list), freeHead(list.items.freeHead), blockCount(list.items.blockCount)
    {
        // With no free item to reuse and the block count at the buffer's cap, the list can neither
        // recycle an item nor add a block, so each append fails.
        list.items.freeHead = nullptr;
        list.items.blockCount = CPyramidalBuffer<CAudioEventListItem>::MaxBlocks;
    }
    ~ExhaustedList()
    {
        // Both saved fields go back, so the list appends and tears down as it did before its room
        // was taken.
        list.items.freeHead = freeHead;
        list.items.blockCount = blockCount;
    }

private:
    CAudioEventList& list;
    CAudioEventListItem* freeHead;
    int32_t blockCount;
};

TEST_F(HandOverTest, LostHandOverIsReportedOnceOnTheMainThreadAndTheParameterCatchesUp)
{
    // Losses are reported only from the thread marked main here, which the write from a spawned
    // thread below relies on.
    CPlatMainLoop::instance().setMainThread();
    RecordingConsole console;
    CAudioParam* gain = rig.defineReal("plugin.gain", {0, 0});
    CAudioParam* other = rig.defineReal("plugin.other", {0});
    TestSubscriber sub;
    sub.subscribe(gain);
    sub.apply();

    // Two queued changes to two groups, which the next hand-over then finds no room for.
    change(gain, 0, 1, {5});
    change(gain, 1, 0, {7});
    {
        // Neither the mirror's list nor the subscriber's has room.
        ExhaustedList mirror(gain->events);
        ExhaustedList subscriber(sub.list);
        collector.distributeEvents();
    }
    EXPECT_EQ(collector.lostEventCount.load(), 2);
    // apply returns 0: the subscriber got neither change, and its storage keeps the primed zeros.
    EXPECT_EQ(sub.apply(), 0);
    // Not from another thread: the audio thread may be the one writing.
    std::thread([&] { change(other, 0, 0, {1}); }).join();
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(collector.lostEventCount.load(), 2);

    // A write on the main thread prints the single report for both losses and zeroes the count,
    // while the earlier write from another thread left it pending.
    change(other, 0, 0, {2});
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0],
              "2 parameter change(s) could not be handed to the audio processes; the parameters concerned are sent "
              "again in full.");
    EXPECT_EQ(collector.lostEventCount.load(), 0);
    // The resend, taken from the parameter's values, leaves the subscriber with group 0 as {0, 5}
    // and group 1 as {7}, the values the two lost changes had written.
    collector.distributeEvents();
    sub.apply();
    EXPECT_EQ(valuesOf(sub.storage, 0), (Values{0, 5}));
    EXPECT_EQ(valuesOf(sub.storage, 1), (Values{7}));
    // One more hand-over with something pending is needed before the resent values reach the
    // mirror.
    change(other, 0, 0, {3});
    collector.distributeEvents();
    EXPECT_EQ(valuesOf(gain->mirrorStorage, 0), (Values{0, 5}));
    EXPECT_EQ(valuesOf(gain->mirrorStorage, 1), (Values{7}));
    // A late subscriber starts from the caught-up mirror.
    TestSubscriber late;
    late.subscribe(gain);
    late.apply();
    EXPECT_EQ(valuesOf(late.storage, 1), (Values{7}));
    EXPECT_EQ(console.lines.size(), 1u);
    // After the catch-up there is no second report and no resend left waiting.
    EXPECT_FALSE(collector.isResendPending.load());
}

TEST_F(HandOverTest, QueuedChangesReachSubscribersAtTheNextHandOver)
{
    CAudioParam* p = rig.defineReal("plugin.gain", {0.5, 0.25});
    TestSubscriber s;
    s.subscribe(p);
    // The definition was delivered at once and is in the mirror already.
    EXPECT_TRUE(s.changed);
    // apply returns the number of events it applied, here the single priming event.
    EXPECT_EQ(s.apply(), 1);
    EXPECT_EQ(valuesOf(s.storage, 0), (Values{0.5, 0.25}));

    change(p, 0, 1, {0.75});
    // The writer's storage changes at once, while subscribers see nothing until the next
    // hand-over.
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{0.5, 0.75}));
    EXPECT_TRUE(s.list.isEmpty());
    EXPECT_EQ(rig.pendingCount(), 1);

    collector.distributeEvents();
    EXPECT_EQ(rig.pendingCount(), 0);
    EXPECT_FALSE(collector.pendingEvents);
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(s.apply(), 1);
    EXPECT_EQ(valuesOf(s.storage, 0), (Values{0.5, 0.75}));
    // The handed-out change reaches the mirror with the next hand-over.
    EXPECT_EQ(valuesOf(p->mirrorStorage, 0), (Values{0.5, 0.25}));
    EXPECT_EQ(collector.distributionRound, 1);
}

TEST_F(HandOverTest, ImmediateChangesAreDeliveredAtOnce)
{
    CAudioParam* p = rig.defineReal("plugin.gain", {0.0});
    TestSubscriber s;
    s.subscribe(p);
    s.apply();
    // A null batch and true take the immediate path: nothing is left pending, and the event goes
    // straight to the subscribers and the mirror.
    writeChange(p, changeOf(RealLayout, 0, 0, {0.3}), nullptr, true);
    EXPECT_EQ(rig.pendingCount(), 0);
    ASSERT_EQ(s.events().size(), 1u);
    // It reached the mirror at once: the parameter keeps no reference.
    EXPECT_EQ(s.events()[0]->refCount.load(), 1);
    EXPECT_TRUE(p->events.isEmpty());
    EXPECT_EQ(valuesOf(p->mirrorStorage, 0), (Values{0.3}));
    // The parameter is still marked as touched in the current round, so it counts once in
    // touchedCount.
    EXPECT_EQ(collector.touchedCount, 1);
    EXPECT_EQ(p->touchRound, collector.distributionRound);
    s.apply();
    EXPECT_EQ(valuesOf(s.storage, 0), (Values{0.3}));
}

TEST_F(HandOverTest, ChangesMergeOnlyWhileNotProcessing)
{
    CAudioParam* p = rig.defineReal("plugin.eq", {0, 0, 0, 0});
    TestSubscriber s;
    s.subscribe(p);
    s.apply();

    // While not processing, the second write joins the first pending event, which then covers
    // elements 0 to 2.
    change(p, 0, 0, {1, 2});
    change(p, 0, 2, {3});
    EXPECT_EQ(rig.pendingCount(), 1);
    collector.distributeEvents();
    auto merged = s.events();
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0]->change.elementCount, 3);
    s.apply();

    // While processing, each write stays its own event, kept in write order.
    rig.setProcessing(true);
    change(p, 0, 0, {4, 5});
    change(p, 0, 2, {6});
    change(p, 0, 0, {7});
    EXPECT_EQ(rig.pendingCount(), 3);
    collector.distributeEvents();
    auto events = s.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->change.values[0], 4);
    EXPECT_EQ(events[1]->change.values[0], 6);
    EXPECT_EQ(events[2]->change.values[0], 7);
    s.apply();
    // Element 0 took 4 and then 7, element 1 took 5 and element 2 took 6; element 3 was never
    // written and stays 0.
    EXPECT_EQ(valuesOf(s.storage, 0), (Values{7, 5, 6, 0}));
}

TEST_F(HandOverTest, SubscribersReceiveWhatConcernsThem)
{
    CAudioParam* p = rig.defineReal("plugin.routing", {0, 0, 0, 0});
    change(p, 1, 0, {0, 0, 0, 0}); // group 1 exists
    collector.distributeEvents();
    TestSubscriber all, one;
    all.subscribe(p);
    // one covers group 1 only, up to element 2.
    one.subscribe(p, 1, 2);
    all.apply();
    one.apply();

    rig.setProcessing(true);       // keeps every change apart
    change(p, 1, 0, {1, 1, 1, 1}); // concerns both
    change(p, 1, 3, {2});          // beyond element 2
    change(p, 0, 2, {3});          // another group
    change(p, 1, 0, {4}, true);    // cuts the group short after element 0
    // A defaults change with setCount.
    writeChange(p, changeOf(RealLayout, CAudioParamStorage::DefaultsGroup, 0, {9}, true));
    collector.distributeEvents();
    EXPECT_EQ(all.apply(), 5);
    // one gets only the whole-group change, the cut-short change and the defaults change; the
    // element-3 change and the group-0 change pass it by.
    EXPECT_EQ(one.apply(), 3);
}

// Processing set-up brings the mirrors up to date at once; the next
// hand-over then starts from an empty touched list.
TEST_F(HandOverTest, CatchUpBringsHandedOutChangesToTheMirrors)
{
    CAudioParam* p = rig.defineReal("plugin.gain", {0.0});
    CAudioParam* q = rig.defineReal("plugin.mix", {0.0});
    change(p, 0, 0, {1});
    collector.distributeEvents();
    // catchUpMirrors applies the handed-out event at once, empties the parameter's list, clears
    // its touch mark to -1 and resets the touched count.
    collector.catchUpMirrors();
    EXPECT_EQ(valuesOf(p->mirrorStorage, 0), (Values{1.0}));
    EXPECT_TRUE(p->events.isEmpty());
    EXPECT_EQ(p->touchRound, -1);
    EXPECT_EQ(collector.touchedCount, 0);

    change(p, 0, 0, {3});
    change(q, 0, 0, {2});
    collector.distributeEvents();
    // The second hand-over has nothing pending, so it leaves the mirrors as they were; both
    // parameters stay touched until the catch-up.
    collector.distributeEvents();
    EXPECT_EQ(valuesOf(p->mirrorStorage, 0), (Values{1.0}));
    EXPECT_EQ(collector.touchedCount, 2);
    collector.catchUpMirrors();
    EXPECT_EQ(valuesOf(p->mirrorStorage, 0), (Values{3.0}));
    EXPECT_EQ(valuesOf(q->mirrorStorage, 0), (Values{2.0}));
}

TEST_F(HandOverTest, HandOverWithNothingPendingChangesNothing)
{
    CAudioParam* p = rig.defineReal("plugin.gain", {0.0});
    CAudioParam* q = rig.defineReal("plugin.mix", {0.0});
    change(p, 0, 0, {1});
    collector.distributeEvents();
    int const round = collector.distributionRound;
    EXPECT_EQ(valuesOf(p->mirrorStorage, 0), (Values{0.0}));

    collector.distributeEvents();
    // With nothing pending the round does not advance, the mirror keeps 0 and the handed-out event
    // stays on the parameter's list.
    EXPECT_EQ(collector.distributionRound, round);
    EXPECT_EQ(valuesOf(p->mirrorStorage, 0), (Values{0.0}));
    EXPECT_EQ(p->events.getCount(), 1);

    change(q, 0, 0, {2});
    collector.distributeEvents();
    // A hand-over carrying q's change lets p's mirror take 1 and drop its event, so only q counts
    // as touched now.
    EXPECT_EQ(valuesOf(p->mirrorStorage, 0), (Values{1.0}));
    EXPECT_TRUE(p->events.isEmpty());
    EXPECT_EQ(p->touchRound, -1);
    EXPECT_EQ(collector.touchedCount, 1);
}

TEST_F(HandOverTest, LateSubscriberStartsFromTheMirrorAndTheHandedOutEvents)
{
    CAudioParam* p = rig.defineReal("plugin.bands", Values(10, 1.0));
    change(p, 0, 0, {2, 3});
    collector.distributeEvents(); // mirror: the defaults
    change(p, 0, 0, {4});
    collector.distributeEvents(); // mirror: {2, 3, 1, ...}; the change to 4 handed out
    EXPECT_EQ(p->mirrorStorage.getGroupValues(0)[0], 2.0);

    TestSubscriber all, upTo3;
    all.subscribe(p);
    upTo3.subscribe(p, 0, 3);
    EXPECT_TRUE(all.changed);
    auto primed = upTo3.events();
    ASSERT_EQ(primed.size(), 1u);                 // the change of element 0 does not concern it
    EXPECT_EQ(primed[0]->change.elementCount, 4); // elements 0 to 3 only
    EXPECT_TRUE(primed[0]->change.isSetCount);
    // all is primed with all 10 elements of the mirror.
    EXPECT_EQ(all.events()[0]->change.elementCount, 10);
    all.apply();
    upTo3.apply();
    // all ends with the handed-out 4 on top of the mirror's 2, while upTo3 keeps the mirror's 2
    // and has only four elements.
    EXPECT_EQ(valuesOf(all.storage, 0), (Values{4, 3, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(valuesOf(upTo3.storage, 0), (Values{2, 3, 1, 1}));
    // The defined element count stays at 10 after priming.
    EXPECT_EQ(all.storage.getDefElementCount(), 10);
}

TEST_F(HandOverTest, AttachedBatchBecomesThePendingListWhenNothingIsPending)
{
    CAudioParam* p = rig.defineReal("plugin.gain", {0.0});
    CPtrKeeper<CAudioEventList*> batch(new CAudioEventList);
    // With a batch and false, the change goes into the batch and not into the pending list.
    writeChange(p, changeOf(RealLayout, 0, 0, {1}), batch.get(), false);
    EXPECT_EQ(rig.pendingCount(), 0);
    CAudioEventList* list = batch.get();
    // With nothing pending, attachEventList makes the batch itself the pending list and leaves the
    // keeper empty.
    collector.attachEventList(batch);
    EXPECT_FALSE(batch);
    EXPECT_EQ(collector.pendingEvents.get(), list);
}

TEST_F(HandOverTest, AttachedBatchIsSharedWithAPendingList)
{
    CAudioParam* p = rig.defineReal("plugin.gain", {0, 0, 0});
    CAudioParam* q = rig.defineReal("plugin.mix", {0.0});
    TestSubscriber s;
    s.subscribe(p);
    s.apply();
    change(p, 0, 0, {1});

    CPtrKeeper<CAudioEventList*> batch(new CAudioEventList);
    writeChange(p, changeOf(RealLayout, 0, 1, {2}), batch.get(), false); // merges with the pending change
    writeChange(q, changeOf(RealLayout, 0, 0, {3}), batch.get(), false); // shared
    // With a list already pending, the keeper stays filled and its events are shared with the
    // pending list.
    collector.attachEventList(batch);
    ASSERT_TRUE(batch);
    EXPECT_EQ(rig.pendingCount(), 2);
    CAudioEvent* shared = batch->getFirst()->next->event;
    // One reference is held by the batch and one by the pending list.
    EXPECT_EQ(shared->refCount.load(), 2);
    batch.reset(); // the caller lets go first
    EXPECT_EQ(shared->refCount.load(), 1);

    collector.distributeEvents();
    s.apply();
    EXPECT_EQ(valuesOf(s.storage, 0), (Values{1, 2, 0}));
    // q has no subscriber, yet the same event, not a copy, waits on its list for the mirror.
    EXPECT_EQ(q->events.getFirst()->event, shared);
}

TEST_F(HandOverTest, EventGoesOnlyWhenEveryHolderHasLetGo)
{
    CAudioParam* p = rig.defineReal("plugin.gain", {0.0});
    CAudioParam* q = rig.defineReal("plugin.mix", {0.0});
    TestSubscriber subs[3];
    for (auto& s : subs) {
        s.subscribe(p);
        s.apply();
    }
    change(p, 0, 0, {1});
    collector.distributeEvents();
    // Every subscriber receives the same event object.
    CAudioEvent* event = subs[0].events().at(0);
    EXPECT_EQ(subs[1].events().at(0), event);
    EXPECT_EQ(event->refCount.load(), 4); // three subscribers and the parameter's list
    for (auto& s : subs)
        s.apply();
    // Still readable: the sanitizer build reports a read of a freed event.
    EXPECT_EQ(event->refCount.load(), 1);
    EXPECT_EQ(p->events.getFirst()->event, event);
    change(q, 0, 0, {2});
    collector.distributeEvents(); // the mirror update lets go last
    EXPECT_TRUE(p->events.isEmpty());
    EXPECT_EQ(valuesOf(p->mirrorStorage, 0), (Values{1.0}));
}

TEST_F(HandOverTest, UnregisteredSubscriberReceivesNothingAndItsRecordIsReused)
{
    CAudioParam* p = rig.defineReal("plugin.gain", {0.0});
    TestSubscriber a, b, c;
    a.subscribe(p);
    b.subscribe(p);
    c.subscribe(p);
    EXPECT_EQ(p->getSubscriberCount(), 3);
    CAudioParamSubscriber* freed = b.record;
    // Unregistering the middle record links a straight to c and leaves c as the tail.
    p->unregisterSubscriber(b.record);
    EXPECT_EQ(p->getSubscriberCount(), 2);
    EXPECT_EQ(p->subscribers, a.record);
    EXPECT_EQ(a.record->next, c.record);
    EXPECT_EQ(p->lastSubscriber, c.record);
    // b's priming is cleared first, so an empty list afterwards shows that the hand-over skipped
    // b.
    b.apply();
    change(p, 0, 0, {1});
    collector.distributeEvents();
    EXPECT_TRUE(b.list.isEmpty());
    EXPECT_FALSE(a.list.isEmpty());
    TestSubscriber d;
    d.subscribe(p);
    // The next registration takes the record that b freed.
    EXPECT_EQ(d.record, freed);
    p->unregisterSubscriber(a.record);
    p->unregisterSubscriber(c.record);
    p->unregisterSubscriber(d.record);
    // With every record gone, head and tail are both null.
    EXPECT_EQ(p->subscribers, nullptr);
    EXPECT_EQ(p->lastSubscriber, nullptr);
}

// Registration and the immediate path share the spin lock the hand-over
// holds while it walks the subscribers.
TEST_F(HandOverTest, RegistrationWaitsForAHandOverInProgress)
{
    CAudioParam* p = rig.defineReal("plugin.gain", {0.0});
    TestSubscriber s;
    std::atomic<bool> done{false};
    rig.env.spinLock.lock();
    std::thread registering([&] {
        s.subscribe(p);
        writeChange(p, changeOf(RealLayout, 0, 0, {1}), nullptr, true);
        done = true;
    });
    // The pause gives the thread time to reach the lock; it must still be waiting, with no
    // subscriber added.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(p->getSubscriberCount(), 0);
    rig.env.spinLock.unlock();
    registering.join();
    EXPECT_TRUE(done.load());
    // Two events arrive, the priming from subscribing and the immediate change, both only after
    // the lock was released.
    EXPECT_EQ(s.apply(), 2);
    EXPECT_EQ(valuesOf(s.storage, 0), (Values{1.0}));
}

} // namespace
} // namespace ziq::test
