/*
 * Tests the write path of a collector's parameters: defining them from a description, writing
 * elements, and the side effects of each write. A write stores the values, queues the change on
 * the collector's pending list or on a given event list, then tells the registry, the bridges and
 * the filters in that order. Undo is captured only for storable or persistent parameters. Further
 * cases cover gap filling from defaults, host automation values sent once per context after the
 * lock is released, immediate delivery, string and raw elements, preset-name marking, registry
 * lookup by name, and reporting changes that no list has room for.
 */
#include <gtest/gtest.h>

#include "Core/LogCapture.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Core/App/CApplication.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Audio/ParamWriteTestSupport.h"

namespace ziq::test {
namespace {

using Values = std::vector<double>;

using ParamWriteTest = ParamWriteFixture;

TEST_F(ParamWriteTest, AssignedDescriptionWritesItsDefaultsAtOnce)
{
    // getParam makes the parameter undefined, so the subscriber attached before the description
    // sees the first defaults as events.
    CAudioParam* p = collector.getParam(CString("plugin.eq"));
    TestSubscriber early;
    early.subscribe(p);
    p->assignParamInfo(describe("audio.eq", {{1, 2, 3}, {4}}), nullptr, CAudioParamDist{nullptr, nullptr, true});

    ASSERT_TRUE(p->isDefined());
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{1, 2, 3}));
    EXPECT_EQ(valuesOf(p->storage, 1), (Values{4}));
    // Three default elements come from the first value group; storage and resetStorage both hold
    // both groups.
    EXPECT_EQ(p->storage.getDefElementCount(), 3);
    EXPECT_EQ(valuesOf(p->resetStorage, 0), (Values{1, 2, 3}));
    EXPECT_EQ(valuesOf(p->resetStorage, 1), (Values{4}));
    // Delivered at once, not queued: the defaults, then group 1.
    EXPECT_EQ(rig.pendingCount(), 0);
    auto events = early.events();
    // Two events and not three: group 0 matches the defaults, so it gets no event of its own.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->change.group, CAudioParamStorage::DefaultsGroup);
    EXPECT_EQ(events[1]->change.group, 1);
    EXPECT_EQ(events[0]->change.source, p);
    early.apply();
    // A later subscriber starts from the mirror.
    TestSubscriber late;
    late.subscribe(p);
    // The late subscriber got no events of its own, yet sees group 1 as 4, because it starts from
    // the mirror.
    late.apply();
    EXPECT_EQ(valuesOf(late.storage, 1), (Values{4}));
}

TEST_F(ParamWriteTest, SameNameAndLayoutKeepTheValues)
{
    CAudioParam* p = define("plugin.gain", describe("audio.gain", {{0.5}}));
    writeChange(p, changeOf(RealLayout, 0, 0, {0.75}));
    CAudioParamUndoData step(CString("edit"), false, 0);
    CAudioParamDist const withUndo{&step, nullptr, true};

    // Same name and layout: the stored 0.75 stays, and the old defaults (0.5) stay in info.
    p->assignParamInfo(describe("audio.gain", {{0.1}}), nullptr, withUndo);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{0.75}));
    EXPECT_EQ(p->info.defValues[0][0], 0.5);

    // Another name redefines: the new defaults, no undo.
    p->assignParamInfo(describe("audio.other", {{0.1}}, true), nullptr, withUndo);
    // The redefinition adopts 0.1 as the value and records nothing in the step, although the
    // options carry one.
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{0.1}));
    EXPECT_EQ(step.getItemCount(), 0);
    // An undefined description changes nothing.
    p->assignParamInfo(CAudioParamInfo(), nullptr, withUndo);
    EXPECT_TRUE(p->isDefined());
    EXPECT_EQ(p->info.name, CString("audio.other"));
}

// A filter that logs its turn in the shared log and writes nothing.
class LogFilter : public CAudioParamFilter {
public:
    std::vector<std::string>* log = nullptr;
    // Needs exactly one source parameter and no destinations, so init succeeds with src holding
    // one name and dst empty.
    int getReqSrcParamCount() const override { return 1; }
    int getReqDstParamCount() const override { return 0; }
    void onChange(CAudioParamAcquirer*, CAudioParamAcquirer*, CAudioParamChangeData const&,
                  CAudioParamDist const&) override
    {
        log->push_back("filter");
    }
};

class LogRegistry : public StubRegistry {
public:
    std::vector<std::string>* log = nullptr;
    void updateEnumPresets(CAudioParamChangeData const& change, CAudioParamDist const& options) override
    {
        // Calls the base first so enumChanges is still filled, then logs this turn.
        StubRegistry::updateEnumPresets(change, options);
        log->push_back("registry");
    }
};

TEST_F(ParamWriteTest, OneWriteStoresQueuesAndTellsRegistryBridgesAndFiltersInOrder)
{
    CAudioParam* p = define("plugin.time", describe("audio.time", {{1}}, true));
    std::vector<std::string> log;
    LogRegistry registry;
    registry.log = &log;
    p->registry = &registry;
    SpyBridge bridge;
    // The bridge's onWrite checks that the value is already stored and the change already queued
    // when it runs.
    bridge.attach(collector, p);
    bridge.onWrite = [&](CAudioParamBridgeEventData const& d) {
        // Stored and queued before the bridges hear of it, under the lock.
        EXPECT_EQ(valuesOf(p->storage, 0), (Values{2}));
        EXPECT_EQ(rig.pendingCount(), 1);
        EXPECT_EQ(d.getParam(), p);
        log.push_back("bridge");
    };
    LogFilter filter;
    filter.log = &log;
    CStructArray<CString, 32> src, dst;
    src.add(CString("plugin.time"));
    ASSERT_EQ(filter.init(nullptr, &collector, src, dst), 0);
    filter.attach();
    log.clear();

    int sender = 0;
    Values const two = {2};
    CAudioParamChangeData change = changeOf(RealLayout, 0, 0, two);
    // The sender travels as change.source and reaches the bridge unchanged.
    change.source = &sender;
    p->setElements(change, nullptr, CAudioParamDist{});
    EXPECT_EQ(log, (std::vector<std::string>{"registry", "bridge", "filter"}));
    ASSERT_EQ(bridge.seen.size(), 1u);
    EXPECT_EQ(bridge.seen[0].sender, &sender);
    // A real parameter of element size 1 reports the value of group 0 to its registry: {0, 2}.
    EXPECT_EQ(registry.enumChanges, (std::vector<std::pair<int, double>>{{0, 2}}));
}

TEST_F(ParamWriteTest, UndoIsRecordedOnlyForStoredParameters)
{
    struct Case {
        bool storable, persistent;
        int items;
    } const cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}, {true, true, 1}};
    // Only a parameter that is neither storable nor persistent writes without a captured item, but
    // every case stores 5.
    for (auto const& c : cases) {
        CAudioParamInfo info = describe("audio.x", {{0}}, c.storable);
        info.isPersistent = c.persistent;
        // Storable or persistent parameters and loose ones go to different names, so each
        // description defines its own parameter.
        CAudioParam* p = define(c.storable || c.persistent ? "plugin.kept" : "plugin.loose", info);
        CAudioParamUndoData step(CString("edit"), false, 0);
        p->setElements(changeOf(RealLayout, 0, 0, {5}), nullptr, CAudioParamDist{&step, nullptr, false});
        EXPECT_EQ(step.getItemCount(), c.items) << c.storable << c.persistent;
        EXPECT_EQ(valuesOf(p->storage, 0), (Values{5}));
    }
}

TEST_F(ParamWriteTest, BlockedWritesDoNothing)
{
    CAudioParam* p = define("plugin.gain", describe("audio.gain", {{1}}, true));
    SpyBridge bridge;
    bridge.attach(collector, p);
    CAudioParamUndoData step(CString("edit"), false, 0);
    // A blocked parameter ignores the write completely: nothing stored, queued, bridged or
    // captured.
    p->isWriteBlocked = true;
    p->setElements(changeOf(RealLayout, 0, 0, {3}), nullptr, CAudioParamDist{&step, nullptr, false});
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{1}));
    EXPECT_EQ(rig.pendingCount(), 0);
    EXPECT_TRUE(bridge.seen.empty());
    EXPECT_EQ(step.getItemCount(), 0);
}

TEST_F(ParamWriteTest, AnEventListInTheOptionsTakesTheChangeInsteadOfTheCollector)
{
    CAudioParam* p = define("plugin.gain", describe("audio.gain", {{1}}));
    CAudioEventList batch;
    // With an event list in the options the change goes there, and the collector's pending list
    // stays empty; without one it lands on the pending list.
    writeChange(p, changeOf(RealLayout, 0, 0, {3}), &batch);
    EXPECT_EQ(batch.getCount(), 1);
    EXPECT_EQ(rig.pendingCount(), 0);
    writeChange(p, changeOf(RealLayout, 0, 0, {4}));
    EXPECT_EQ(batch.getCount(), 1);
    EXPECT_EQ(rig.pendingCount(), 1);
}

TEST_F(ParamWriteTest, MissingElementsAreFilledWithTheirDefaultsInTheSameChange)
{
    CAudioParam* p = define("plugin.bands", describe("audio.bands", {{7, 8, 9}}));
    // The trailing flag sets the count, so group 0 shrinks to one element.
    writeChange(p, changeOf(RealLayout, 0, 0, {1}, true)); // group 0 holds 1 element
    SpyBridge bridge;
    bridge.attach(collector, p);
    // Writing element 3 of a one-element group fills elements 1 and 2 from the defaults (8, 9), so
    // a single change covers elements 1..3 with 8, 9, 5.
    writeChange(p, changeOf(RealLayout, 0, 3, {5}));
    ASSERT_EQ(bridge.seen.size(), 1u);
    EXPECT_EQ(bridge.seen[0].first, 1);
    EXPECT_EQ(bridge.seen[0].count, 3);
    EXPECT_EQ(bridge.seen[0].values, (Values{8, 9, 5}));
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{1, 8, 9, 5}));

    // A new group is made in the same write; past the defaults, default 0.
    writeChange(p, changeOf(RealLayout, 2, 4, {6}));
    EXPECT_EQ(valuesOf(p->storage, 2), (Values{7, 8, 9, 7, 6}));
    EXPECT_EQ(bridge.seen.back().first, 0);
    EXPECT_EQ(bridge.seen.back().count, 5);
    // A change of another layout is passed on as it came; the values stay.
    writeChange(p, changeOf(layoutOf(4, CAudioParamStorageInfo::DataReal), 0, 9, {1, 2, 3, 4}));
    EXPECT_EQ(bridge.seen.back().first, 9);
    EXPECT_EQ(bridge.seen.back().count, 1);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{1, 8, 9, 5}));
    // The defaults are never gap-filled.
    writeChange(p, changeOf(RealLayout, CAudioParamStorage::DefaultsGroup, 0, {4}, true));
    EXPECT_EQ(bridge.seen.back().group, CAudioParamStorage::DefaultsGroup);
    EXPECT_EQ(bridge.seen.back().count, 1);
}

TEST_F(ParamWriteTest, HostValuesGoOutOnceAfterTheLockIsReleased)
{
    CAudioParam* p = collector.getParam(CString("plugin.mix"));
    SpyHostBridge host;
    host.watched = p;
    // The host parameter's bridge: queues the value on the write's context.
    SpyBridge bridge;
    bridge.attach(collector, p);
    bridge.onWrite = [&](CAudioParamBridgeEventData const& d) {
        // Queues a tenth of the written value as host index 4; a write of 1 also triggers a nested
        // write of 3 in the same context.
        d.context->queueAutomationValue(&host, 4, d.change->values[0] / 10);
        if (d.change->values[0] == 1) // a nested write of the same change
            p->setElements(changeOf(RealLayout, 0, 0, {3}), d.context, CAudioParamDist{});
    };
    // Defaults, then group 1: two writes in one context.
    p->assignParamInfo(describe("audio.mix", {{0}, {2}}), nullptr, CAudioParamDist{});
    // The defaults (0) and group 1 (2) queue 0 and 0.2 for index 4 in one context; only the last
    // value reaches the host, once and unlocked.
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].index, 4);
    EXPECT_EQ(host.calls[0].value, 0.2);
    EXPECT_FALSE(host.calls[0].wasLocked);
    EXPECT_EQ(bridge.seen.size(), 2u);

    writeChange(p, changeOf(RealLayout, 0, 0, {1}));
    ASSERT_EQ(host.calls.size(), 2u);
    // The outer write queues 0.1 and the nested one 0.3; the host gets only 0.3, while the bridge
    // sees both writes.
    EXPECT_EQ(host.calls[1].value, 0.3);
    EXPECT_FALSE(host.calls[1].wasLocked);
    EXPECT_EQ(bridge.seen.size(), 4u);
}

TEST_F(ParamWriteTest, ImmediateChangeFollowsTheQueuedChangesOfItsParameter)
{
    CAudioParam* p = define("plugin.gain", describe("audio.gain", {{0, 0}}));
    CAudioParam* q = define("plugin.mix", describe("audio.mix", {{0}}));
    TestSubscriber s;
    s.subscribe(p);
    s.apply();
    writeChange(p, changeOf(RealLayout, 0, 0, {1}));
    writeChange(q, changeOf(RealLayout, 0, 0, {1}));
    // The trailing true makes the change immediate: p's queued change of 1 is delivered before it,
    // and q's change stays pending.
    writeChange(p, changeOf(RealLayout, 0, 0, {2}), nullptr, true);
    auto events = s.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->change.values[0], 1);
    EXPECT_EQ(events[1]->change.values[0], 2);
    // The other parameter's change still waits; this one's left the queue.
    EXPECT_EQ(rig.pendingCount(), 1);
    // The mirror already holds the immediate value, and p's earlier change has left the queue.
    EXPECT_EQ(valuesOf(p->mirrorStorage, 0), (Values{2, 0}));
    s.apply();
    collector.distributeEvents();
    EXPECT_TRUE(s.list.isEmpty());
    EXPECT_EQ(valuesOf(s.storage, 0), (Values{2, 0}));
}

TEST_F(ParamWriteTest, StringElementsAndTheirDefaults)
{
    CAudioParam* name = define("plugin.name", describeText("audio.name", "Unnamed"));
    CAudioParam* gain = define("plugin.gain", describe("audio.gain", {{0.5}}));
    // Writing element 2 fills elements 0 and 1 with the text default "Unnamed".
    name->setStringElement(0, 2, CString("Hall"), nullptr, nullptr, nullptr);
    EXPECT_EQ(textsOf(name->storage, 0), (std::vector<std::string>{"Unnamed", "Unnamed", "Hall"}));
    EXPECT_EQ(name->getStringElement(0, 2), CString("Hall"));
    // Reads past the stored elements or in a missing group return the default text.
    EXPECT_EQ(name->getStringElement(0, 7), CString("Unnamed"));
    EXPECT_EQ(name->getStringElement(3, 0), CString("Unnamed"));

    SpyBridge bridge;
    bridge.attach(collector, gain);
    // A real parameter ignores a text write: no change reaches its bridge, and reading back gives
    // an empty string.
    gain->setStringElement(0, 0, CString("x"), nullptr, nullptr, nullptr);
    EXPECT_TRUE(bridge.seen.empty());
    EXPECT_EQ(gain->getStringElement(0, 0), CString());

    CAudioParamInfo blobInfo = describe("audio.blob", {{1}}, false, CAudioParamInfo::DataRaw);
    // One empty raw default, so the blob has a default element to fill group 1 from.
    blobInfo.defData.addEmptyRawData();
    CAudioParam* blob = define("plugin.blob", blobInfo);
    CAudioRawData bytes;
    bytes.reset(3);
    bytes[0] = 1, bytes[1] = 2, bytes[2] = 3;
    blob->setRawDataElement(1, 0, bytes, nullptr, nullptr, nullptr);
    CAudioRawData out;
    blob->getRawDataElement(1, 0, out);
    ASSERT_EQ(out.getSize(), 3);
    EXPECT_EQ(out[2], 3);
    // Reading raw data from a real parameter gives no bytes.
    gain->getRawDataElement(0, 0, out);
    EXPECT_EQ(out.getSize(), 0);
}

TEST_F(ParamWriteTest, EditsMarkThePresetNamesAsUser)
{
    CAudioParam* preset = define("plugin.preset-name", describeText("audio.preset-name", "Hall", true));
    CAudioParam* gain = define("plugin.gain", describe("audio.gain", {{0.5}}, true));
    gain->presetNameParams.add(preset);
    SpyBridge bridge;
    bridge.attach(collector, preset);

    CAudioParamUndoData step(CString("edit"), false, 0);
    // Group 0 is edited, so the preset name becomes "User", sent with gain as sender and captured
    // once in the step.
    gain->touchPresetNameParams(0, &step);
    EXPECT_EQ(preset->getStringElement(0, 0), CString("User"));
    ASSERT_EQ(bridge.seen.size(), 1u);
    EXPECT_EQ(bridge.seen[0].sender, gain);
    EXPECT_EQ(step.getItemCount(), 1);

    CAudioParamUndoData again(CString("edit"), false, 0);
    // The name already reads "User", so nothing is written or captured.
    gain->touchPresetNameParams(0, &again);
    EXPECT_EQ(bridge.seen.size(), 1u);
    EXPECT_EQ(again.getItemCount(), 0);

    // New defaults are no edit of a preset: the names' defaults stay.
    CAudioParam* fresh = define("plugin.preset-name2", describeText("audio.preset-name2", "Hall", true));
    gain->presetNameParams.add(fresh);
    CAudioParamUndoData defaults(CString("defaults"), false, 0);
    // New defaults are not a preset edit: the name stays "Hall" in the defaults and in group 0,
    // and the step captures nothing.
    gain->touchPresetNameParams(CAudioParamStorage::DefaultsGroup, &defaults);
    EXPECT_EQ(fresh->getStringElement(CAudioParamStorage::DefaultsGroup, 0), CString("Hall"));
    EXPECT_EQ(fresh->getStringElement(0, 0), CString("Hall"));
    EXPECT_EQ(defaults.getItemCount(), 0);
}

TEST_F(ParamWriteTest, DescriptionNamesTheRegistryItsWritesSelect)
{
    static char const* const Tag = "test:stub-registry";
    // Creators is process-wide, so the class is registered only on the first run of this test.
    if (!CObject::Creators.findNode(CString(Tag))) {
        auto create = [] { return static_cast<CObject*>(new StubRegistry); };
        ASSERT_EQ(CApplication::registerClass({Tag, create, &CObject::registerHandlers}), 0);
    }
    collector.initRoot();
    CObject* made = nullptr;
    // The registry is found by its child name "presets" under the collector's root.
    ASSERT_EQ(collector.addChild(made, CString(Tag), CString("presets"), false), 0);
    auto* registry = dynamic_cast<StubRegistry*>(made);
    ASSERT_NE(registry, nullptr);

    CAudioParamInfo info = describe("audio.program", {{0}});
    info.registryName = "presets";
    CAudioParam* program = define("plugin.program", info);
    EXPECT_EQ(program->registry, static_cast<CAudioParamRegistryLink*>(registry));
    writeChange(program, changeOf(RealLayout, 0, 0, {3}));
    EXPECT_EQ(registry->enumChanges.back(), (std::pair<int, double>{0, 3}));

    // Only a real parameter of element size 1 selects presets.
    CAudioParamInfo text = describeText("audio.label", "x");
    text.registryName = "presets";
    // A text parameter and an unknown registry name both leave registry null.
    EXPECT_EQ(define("plugin.label", text)->registry, nullptr);
    info.name = "audio.other";
    info.registryName = "nowhere";
    EXPECT_EQ(define("plugin.program", info)->registry, nullptr);
    // The child is removed before it is deleted so that the collector holds no pointer to it.
    collector.removeChild(made);
    delete made;
}

TEST_F(ParamWriteTest, AChangeNoListHasRoomForIsReported)
{
    RecordingConsole console;
    CAudioParam* p = define("plugin.gain", describe("audio.gain", {{0}}));
    // A list whose node store is used up: every block taken.
    auto exhaust = [](CAudioEventList& list, bool on) {
        // Setting blockCount to MaxBlocks leaves the list no room for a new node; it is reset
        // before the list is destroyed.
        list.items.blockCount = on ? CPyramidalBuffer<CAudioEventListItem>::MaxBlocks : 0;
    };
    CAudioEventList full;
    exhaust(full, true);
    writeChange(p, changeOf(RealLayout, 0, 0, {1}), &full);
    exhaust(full, false);
    // The value is stored even though the change could not be queued; the console line names the
    // group, the element range and the parameter.
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{1}));
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0],
              "Change of group 0 (elements 0..0) lost: no room left in an event list. // plugin.gain");

    // A fresh pending list, so exhausting it affects only this write and nothing queued before.
    collector.pendingEvents.reset(new CAudioEventList);
    exhaust(*collector.pendingEvents, true);
    writeChange(p, changeOf(RealLayout, 0, 1, {2}));
    exhaust(*collector.pendingEvents, false);
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[1],
              "Change of group 0 (elements 1..1) lost: no room left in an event list. // plugin.gain");
}

} // namespace
} // namespace ziq::test
