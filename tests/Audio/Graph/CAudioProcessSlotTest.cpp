// Parameter slots of a process: binding to remapped, global and constant
// parameters, the changed-groups words of the event step, the events a
// container keeps, audio-time timers, and what the process gives back when
// it goes.
#include <gtest/gtest.h>

#include "Audio/ProcessDefTestSupport.h"
#include "Audio/ProcessTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CAudioParam;
using ziq::CString;

// -1 sets every bit of the word, meaning that every group changed.
constexpr int All = -1;

class ProcessSlotTest : public ProcessDefFixture {
protected:
    // modA: "gain" global (slots 0 and 3, all groups), "width" not global
    // (slot 1, a constant), "level" remapped to the instance's "shared-level"
    // (slot 2).
    SlotProcess* makeModA()
    {
        // Slot 2 reads this value, 3, through the remapping of "level" to "^shared-level".
        defineParam("plugin.modMain.shared-level", {3});
        defineParam("plugin.modMain.modA.width", {55}); // not what the constant slot reads
        auto* def =
            makeDef("modA", {},
                    {paramNode("gain", "1", {{"is-global", "true"}}), paramNode("width", "7"),
                     allocNode(0, "gain", {{"use-all-groups", "true"}}), allocNode(1, "width"), allocNode(2, "level"),
                     allocNode(3, "gain", {{"use-all-groups", "true"}}), remapNode("level", "^shared-level")});
        SlotProcess* p = makeProcess(def, "plugin.modMain.modA");
        gain = collector.getParam("plugin.modMain.modA.gain");
        EXPECT_TRUE(gain->isDefined()) << "created with its description";
        return p;
    }

    CAudioParam* gain = nullptr;
};

TEST_F(ProcessSlotTest, SlotsFollowGlobalAndRemappedParametersAndConstantsKeepTheirDefaults)
{
    SlotProcess* p = makeModA();
    ASSERT_NE(p, nullptr);
    CAudioParam* level = collector.getParam("plugin.modMain.shared-level");
    CAudioParam* width = collector.getParam("plugin.modMain.modA.width");
    pull({p});

    ASSERT_NE(p->slots[0], nullptr);
    EXPECT_EQ(p->slots[0]->param, gain);
    // Both slots allocate "gain", so they hold the same storage pointer.
    EXPECT_EQ(p->slots[3], p->slots[0]) << "two slots of one parameter share its copy";
    EXPECT_EQ(p->value(0, 0), 1.0);

    ASSERT_NE(p->slots[2], nullptr);
    EXPECT_EQ(p->slots[2]->param, level) << "the remapped slot follows the target";
    EXPECT_EQ(p->value(2, 0), 3.0);
    // Remapping "level" creates no parameter node under its own name.
    EXPECT_EQ(collector.params.findNode(CString("plugin.modMain.modA.level")), nullptr);

    ASSERT_NE(p->slots[1], nullptr);
    EXPECT_NE(p->slots[1]->param, width) << "a constant slot follows nothing";
    EXPECT_EQ(p->value(1, 0), 7.0) << "a constant slot holds the definition's default";
    // The constant slot does not subscribe to width, so width has no subscribers.
    EXPECT_EQ(width->getSubscriberCount(), 0);

    write(gain, 0, 0, 0.25);
    write(level, 0, 0, 0.5);
    write(width, 0, 0, 0.75);
    pull({p});
    EXPECT_EQ(p->value(0, 0), 0.25);
    EXPECT_EQ(p->value(2, 0), 0.5);
    EXPECT_EQ(p->value(1, 0), 7.0) << "a constant slot never changes";
    EXPECT_EQ(gain->getSubscriberCount(), 1) << "one subscription for both slots of gain";
}

TEST_F(ProcessSlotTest, ChangedGroupBitsAreSetByAQueuedChangeAndClearedAfterUpdate)
{
    SlotProcess* p = makeModA();
    pull({p});
    struct Case {
        int group;
        int bits;
    } const cases[] = {{0, 1}, {3, 1 << 3}, {35, 1 << 3}, {31, int(1u << 31)}, {9999, All}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.group);
        p->seenWords.clear();
        write(gain, c.group, 0, 0.5);
        pull({p});
        ASSERT_EQ(p->seenWords.size(), 1u);
        EXPECT_EQ(p->seenWords[0][0], c.bits);
        // Slot 3 shares gain's copy, so it gets the same bits as slot 0.
        EXPECT_EQ(p->seenWords[0][3], c.bits) << "every slot of the parameter gets the bits";
        EXPECT_EQ(p->seenWords[0][1], 0);
        EXPECT_EQ(p->seenWords[0][2], 0);
        // The words read by the spy during update() are reset to 0 afterwards.
        for (int w : p->words)
            EXPECT_EQ(w, 0) << "words are 0 outside update()";
        EXPECT_FALSE(p->isParamChanged);
        EXPECT_FALSE(p->hasEvents);
    }

    // Two changes of one block: their bits add up.
    p->seenWords.clear();
    write(gain, 1, 0, 0.1);
    write(gain, 4, 0, 0.2);
    pull({p});
    ASSERT_EQ(p->seenWords.size(), 1u);
    // Bits 1 and 4 combine to 2 | 16 = 18.
    EXPECT_EQ(p->seenWords[0][0], (1 << 1) | (1 << 4));
}

TEST_F(ProcessSlotTest, EverySlotReadsAsChangedWhenTheInputConfigurationChanged)
{
    SlotProcess* p = makeModA();
    // The feed's first two-channel block changes the input configuration.
    Feed feed(*p, &blocks);
    feed.configure(2);
    feed.publish({{0, 0}, {0, 0}});
    p->seenWords.clear();
    p->acquireInputData();
    p->releaseInputData();
    ASSERT_EQ(p->seenWords.size(), 1u);
    for (int i = 0; i < SlotProcess::SlotCount; ++i)
        EXPECT_EQ(p->seenWords[0][size_t(i)], All) << i;
    for (int w : p->words)
        EXPECT_EQ(w, 0);
    EXPECT_FALSE(p->isInputConfigChanged);

    // The same configuration again: no event step at all.
    feed.publish({{0, 0}, {0, 0}});
    p->acquireInputData();
    p->releaseInputData();
    // seenWords stays at one entry, which shows that update() did not run.
    EXPECT_EQ(p->seenWords.size(), 1u);
}

// A container binds no slots: its subscriptions by name leave the events
// queued for its own update(), which here consumes them on request.
class ContainerProcess : public ziq::CAudioProcessBase {
public:
    ziq::CAudioParamStorageP storage;
    bool consume = false;
    int updates = 0;
    int seen = 0;
    void update() override
    {
        ++updates;
        // Records how many events are queued before they may be consumed.
        seen = events.getCount();
        if (consume) {
            for (auto* item = events.getFirst(); item; item = item->next)
                storage.setElements(item->event->change);
            events.clear();
        }
    }
};

TEST_F(ProcessSlotTest, AContainerKeepsItsEventsForItsOwnUpdate)
{
    CAudioParam* state = defineParam("plugin.modMain.state", {2});
    ASSERT_EQ(collector.addParamNameRemap("plugin.modMain.alias", "plugin.modMain.state"), 0);
    ContainerProcess c;
    c.env = &env;
    // Attaching by the alias binds to "state", which the alias is remapped to.
    c.attachParamByName("plugin.modMain.alias", c.storage, true, true);
    EXPECT_EQ(c.storage.param, state);
    EXPECT_TRUE(c.hasEvents) << "the subscription queued the current values";

    pull({&c});
    EXPECT_EQ(c.updates, 1);
    EXPECT_EQ(c.seen, 1);
    // update() did not consume the event, so it stays queued.
    EXPECT_EQ(c.events.getCount(), 1) << "left queued";
    EXPECT_TRUE(c.hasEvents) << "events still queued";

    write(state, 0, 0, 5);
    c.consume = true;
    pull({&c});
    EXPECT_EQ(c.updates, 2);
    // The unconsumed first event plus the new write make 2.
    EXPECT_EQ(c.seen, 2);
    EXPECT_TRUE(c.events.isEmpty());
    EXPECT_FALSE(c.hasEvents);
    EXPECT_EQ(c.storage.getGroupValues(0)[0], 5.0);

    // A timer keeps the next pull's event step although nothing is queued.
    bool fired = false;
    // A one-second timer is not due after a 10-sample pull, but it still makes the pull run
    // update().
    c.addInternalEvent(1.0, &fired);
    pull({&c});
    EXPECT_EQ(c.updates, 3);
    EXPECT_TRUE(c.hasEvents);
    EXPECT_FALSE(fired);
}

TEST_F(ProcessSlotTest, TimersFireAfterTheirAudioTimeAndNeverFireAndCountDownInOnePull)
{
    SinkProcess p(&blocks);
    Feed feed(p, &blocks);
    // At 1000 samples per second, each 10-sample block covers 10 ms.
    feed.configure(1, 0, 1000.0); // 10-sample blocks last 10 ms
    const std::vector<std::vector<double>> block = {std::vector<double>(10, 0.0)};
    auto pullOnce = [&] {
        feed.publish(block);
        p.acquireInputData();
        p.releaseInputData();
    };
    pullOnce(); // configuration settled

    struct Timer {
        double seconds;
        int firesOnPull; // 1-based pull after adding
    } const timers[] = {{0.0, 1}, {-1.0, 1}, {0.005, 2}, {0.010, 2}, {0.015, 3}, {0.0201, 4}};
    bool fired[std::size(timers)] = {};
    for (size_t i = 0; i < std::size(timers); ++i)
        p.addInternalEvent(timers[i].seconds, &fired[i]);
    bool dropped = false;
    p.addInternalEvent(0.0, &dropped);
    // Clearing drops the timers added so far, including the one behind dropped, so the loop below
    // adds the test timers once more.
    p.clearInternalEvents();
    for (size_t i = 0; i < std::size(timers); ++i)
        p.addInternalEvent(timers[i].seconds, &fired[i]);
    EXPECT_TRUE(p.hasEvents);

    for (int n = 1; n <= 5; ++n) {
        const int updates = p.updates;
        pullOnce();
        // update() runs on pulls 1 to 4 while timers are pending; pull 5 has nothing left to do.
        EXPECT_EQ(p.updates, n <= 4 ? updates + 1 : updates) << "pull " << n;
        for (size_t i = 0; i < std::size(timers); ++i)
            EXPECT_EQ(fired[i], timers[i].firesOnPull <= n) << "timer " << i << " after pull " << n;
    }
    EXPECT_FALSE(dropped) << "a cleared timer sets no flag";
    EXPECT_FALSE(p.hasEvents);
    EXPECT_TRUE(p.internalEvents.isEmpty());
}

TEST_F(ProcessSlotTest, AGoneProcessEndsItsSubscriptionsAndGivesItsRemappingsBack)
{
    SlotProcess* p = makeModA();
    CAudioParam* level = collector.getParam("plugin.modMain.shared-level");
    EXPECT_EQ(gain->getSubscriberCount(), 1);
    EXPECT_EQ(level->getSubscriberCount(), 1);
    EXPECT_TRUE(collector.isParamRemapped("plugin.modMain.modA.level"));
    ASSERT_EQ(p->remapNames.getItemCount(), 1);

    // A second process of another name shares the remapping's entry.
    ASSERT_EQ(collector.addParamNameRemap("plugin.modMain.modA.level", "plugin.modMain.shared-level"), 0);
    // Destroying the process ends both subscriptions and removes one user of the remapping.
    keepers.clear();
    EXPECT_EQ(gain->getSubscriberCount(), 0);
    EXPECT_EQ(level->getSubscriberCount(), 0);
    EXPECT_TRUE(collector.isParamRemapped("plugin.modMain.modA.level")) << "one user left";
    collector.removeParamNameRemap("plugin.modMain.modA.level");
    EXPECT_FALSE(collector.isParamRemapped("plugin.modMain.modA.level"));
}

TEST_F(ProcessSlotTest, ARefusedRemappingIsReportedAndNotKept)
{
    SinkProcess p(&blocks);
    p.env = &env;
    EXPECT_EQ(p.addParamNameRemapping("x.a", "x.b"), 0);
    EXPECT_EQ(p.addParamNameRemapping("x.b", "x.c"), 0);
    // x.c → x.a → x.b → x.c would form a cycle, so the remapping is refused, reported, and not
    // added to remapNames.
    auto lines = takeLines(p.addParamNameRemapping("x.c", "x.a"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Remapping 'x.c' to 'x.a' leads back to 'x.c'.");
    EXPECT_EQ(p.remapNames.getItemCount(), 2);
    EXPECT_FALSE(collector.isParamRemapped("x.c"));

    SinkProcess lone(&blocks);
    // A process with no env has no collector, so the remapping is refused with this message.
    EXPECT_EQ(firstLine(lone.addParamNameRemapping("x.a", "x.b")), "No parameter collector to remap 'x.a' in.");
}

TEST_F(ProcessSlotTest, SlotsFollowTheProcessGroupAndStackElement)
{
    auto* def = makeDef("modB", {},
                        {paramNode("band", "10,20,30", {{"is-global", "true"}}), allocNode(0, "band"),
                         allocNode(1, "band", {{"use-all-elements", "true"}})});
    // A process for group 1, stack position 2: slot 0 takes group 1,
    // element 2; slot 1 shares the first slot's copy.
    SlotProcess* p = makeProcess(def, "plugin.modMain.modB", 1, 2);
    CAudioParam* band = collector.getParam("plugin.modMain.modB.band");
    EXPECT_TRUE(band->isDefined());
    ASSERT_NE(p->slots[0], nullptr);
    EXPECT_EQ(p->slots[1], p->slots[0]);
    pull({p});
    write(band, 0, 2, 5); // another group: not delivered
    write(band, 1, 2, 6);
    pull({p});
    // Only group 1's change reaches the process, and both slots get bit 1.
    EXPECT_EQ(p->seenWords.back()[0], 1 << 1);
    EXPECT_EQ(p->seenWords.back()[1], 1 << 1);
    EXPECT_EQ(p->value(0, 1, 2), 6.0);
    EXPECT_NE(p->value(0, 0, 2), 5.0) << "group 0 is not this process's";

    // A slot without a binding leaves the caller's pointer alone.
    ziq::CAudioParamStorageP sentinel;
    ziq::CAudioParamStorageP* untouched = &sentinel;
    int word = 0;
    // Slot 7 has no binding, so the pointer passed in stays on the sentinel.
    p->allocateParam(7, untouched, &word);
    EXPECT_EQ(untouched, &sentinel);
}

} // namespace
} // namespace ziqtest
