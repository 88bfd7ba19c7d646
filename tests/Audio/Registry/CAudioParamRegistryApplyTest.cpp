// Applying presets to the registry's parameters: the first program at
// enable, whole and partial presets as one batch, reset values, presets of
// another registry and damaged presets refused with nothing changed, and
// preset keys that name no parameter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/Params/CAudioEvent.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Audio/RegistryTestSupport.h"
#include "Core/LogCapture.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Each test gets a started instance plus helpers: factory presets by index, a text snapshot of
// every member's exported values, and activation of a preset from its record bytes.
class RegistryApplyTest : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        // Later tests rely on the state this leaves, with factory preset 0 already applied to the
        // master (EnableAppliesTheFirstProgramAsValuesAndResetValues checks this).
        startInstance();
    }

    CAudioPreset const& factory(int index) { return master->factoryBank->presets[index]; }

    // Every member's exported values, by key: what "nothing changed" compares.
    std::vector<std::string> snapshot(CAudioParamRegistry& r)
    {
        std::vector<std::string> out;
        // The lock covers both processParamMap and the whole walk, so no map change can fall
        // between them.
        CSyncKeeper hold(r.paramMapSync);
        r.processParamMap();
        for (auto it = r.paramMap.begin(); it != r.paramMap.end(); ++it) {
            CAudioRawData bytes;
            it->value->exportStorage(bytes, nullptr, -1);
            // Each line is "key=bytes" in map order. Two snapshots are equal only if they hold the
            // same members, in the same order, with identical exported bytes.
            out.push_back(narrow(it->key) + "=" + textOf(bytes));
        }
        return out;
    }

    // Passes false where the host-state restore in StaleItemsAreSkippedAndTheRestApplies passes
    // true. A group of -1 is what these tests use when no single channel group is meant.
    long activateRecord(CAudioParamRegistry& r, std::string const& record, int group = -1)
    {
        AppBytes bytes = bytesOf(record);
        CMemoryReader in(bytes);
        return r.activatePreset(in, false, group);
    }
};

TEST_F(RegistryApplyTest, EnableAppliesTheFirstProgramAsValuesAndResetValues)
{
    // Factory preset 0 ("Default") as values; its mode parameters included.
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 3.0);
    EXPECT_DOUBLE_EQ(value("modQuendralux.damplo"), 20);
    EXPECT_DOUBLE_EQ(value("modQuendralux.mode-params.op-count"), 24);
    EXPECT_EQ(text("modQuendralux.mode-params.mode-name"), "Default");
    EXPECT_EQ(text("instance-name"), "Unnamed instance");
    // ... and as reset values.
    edit("modQuendralux.damplo", 100);
    CAudioParam* damplo = param("modQuendralux.damplo");
    // The edit set 100, but the reset goes back to 20, the value preset 0 gave. So enabling stored
    // the program as reset values as well as live values.
    damplo->resetElement(0, 0, nullptr, CAudioParamDist{}, false);
    EXPECT_DOUBLE_EQ(value("modQuendralux.damplo"), 20);
}

TEST_F(RegistryApplyTest, NewInstanceKeepsItsOwnInstanceName)
{
    // A stored default preset that names the instance does not rename new ones.
    CAudioPreset stored = master->factoryBank->presets[0];
    CAudioParam* name = param("instance-name");
    {
        CSyncKeeper hold(name->sync);
        // The name is changed before acquiring, so the stored preset carries "Old Session" and not
        // the default name.
        name->setStringElement(0, 0, CString("Old Session"), nullptr, nullptr, nullptr);
    }
    {
        CSyncKeeper hold(master->registrySync);
        master->acquirePreset(stored, false, -1);
    }
    master->sessionBank->presets[0] = stored;
    // This guards the test. If the acquired preset lacked instance-name, the expectation after
    // enable would prove nothing.
    ASSERT_NE(stored.items.findNode(CString("instance-name")), nullptr);
    master->enable();
    EXPECT_EQ(text("instance-name"), "Unnamed instance");
}

TEST_F(RegistryApplyTest, WholePresetIsOneBatchAndMissingMembersReset)
{
    edit("modQuendralux.mode-params.op-count", 7);
    edit("ab-state", 1);
    // This flushes the two edits so that pendingNames later lists only what the activation queued.
    collector->distributeEvents();
    // The step is attached through dist.undoData, so the activation records each parameter it
    // changes in this step.
    CAudioParamUndoData step(CString("test"), false, -1);
    CAudioParamDist dist;
    dist.undoData = &step;
    // "Warm Hall" carries no mode parameters: they return to their defaults.
    ASSERT_EQ(firstLine(master->activatePresetData(factory(2).items, false, false, dist, -1, -1, false)), "");
    CAudioPreset live;
    {
        CSyncKeeper hold(master->registrySync);
        master->acquirePreset(live, false, -1);
    }
    for (auto it = factory(2).items.begin(); it != factory(2).items.end(); ++it) {
        // An item whose key has no node in the live preset fails the ASSERT below. Skipping
        // instance-name here is what keeps this persistent item from failing the comparison.
        if (it->key == "instance-name")
            continue; // persistent: not applied without withPersistent
        auto const* node = live.items.findNode(it->key);
        ASSERT_NE(node, nullptr) << narrow(it->key);
        EXPECT_EQ(textOf(node->value.bytes), textOf(it->value.bytes)) << narrow(it->key);
    }
    EXPECT_DOUBLE_EQ(value("modQuendralux.mode-params.op-count"), 24); // the definition's default
    EXPECT_DOUBLE_EQ(value("ab-state"), 1);                            // neither storable nor persistent
    // The whole activation waits for the audio thread as one list.
    std::vector<std::string> pending = pendingNames();
    EXPECT_NE(std::find(pending.begin(), pending.end(), "plugin.modMain.modQuendralux.time"), pending.end());
    EXPECT_NE(std::find(pending.begin(), pending.end(), "plugin.modMain.modQuendralux.mode-params.op-count"),
              pending.end());
    EXPECT_GE(step.params.getItemCount(), 11);
}

TEST_F(RegistryApplyTest, PartialPresetSetsWhatItHoldsAndResetsTheRest)
{
    edit("modQuendralux.width", 0.1);
    edit("modQuendralux.time", 9);
    CAudioPreset partial;
    partial.name = CString("25r3:Only time");
    // Only time is present, copied from factory preset 1 (time 1.2). Width is missing, so it goes
    // back to its reset value of 0.75.
    partial.items[CString("modQuendralux.time")] = factory(1).items.findNode(CString("modQuendralux.time"))->value;
    ASSERT_EQ(firstLine(master->activatePresetData(partial.items, false, false, CAudioParamDist{}, -1, -1, false)), "");
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 1.2);
    EXPECT_DOUBLE_EQ(value("modQuendralux.width"), 0.75);
    EXPECT_EQ(text("instance-name"), "Unnamed instance");

    // An empty preset resets every storable member.
    edit("modQuendralux.time", 9);
    // An empty map holds no items, so every storable member resets: time drops from 9 back to 3.0.
    ASSERT_EQ(firstLine(master->activatePresetData({}, false, false, CAudioParamDist{}, -1, -1, false)), "");
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 3.0);
}

TEST_F(RegistryApplyTest, AsDefaultsOnlyChangesTheResetValues)
{
    collector->distributeEvents();
    std::vector<std::string> const before = snapshot(*master);
    // The second argument true applies the preset as defaults: the snapshot must match and nothing
    // may be queued for the audio thread.
    ASSERT_EQ(firstLine(master->activatePresetData(factory(1).items, true, false, CAudioParamDist{}, -1, -1, false)),
              "");
    EXPECT_EQ(snapshot(*master), before);
    EXPECT_TRUE(pendingNames().empty());
    // Only now does preset 1's time show: resetting picks up 1.2, the new reset value.
    param("modQuendralux.time")->resetElement(0, 0, nullptr, CAudioParamDist{}, false);
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 1.2);
    // A member the preset lacks keeps its reset values.
    edit("modQuendralux.mode-params.op-count", 7);
    param("modQuendralux.mode-params.op-count")->resetElement(0, 0, nullptr, CAudioParamDist{}, false);
    // Resetting op-count after the edit to 7 gives 24. That is the reset value held before this
    // activation, since preset 1 has no item for op-count.
    EXPECT_DOUBLE_EQ(value("modQuendralux.mode-params.op-count"), 24);
}

TEST_F(RegistryApplyTest, DamagedPresetIsRefusedWholeAndChangesNothing)
{
    edit("modQuendralux.time", 9);
    collector->distributeEvents();
    std::vector<std::string> const before = snapshot(*master);
    // The item count is checked after all cases, to show that refusing never created a parameter.
    int const paramsBefore = collector->params.getItemCount();

    struct Case {
        char const* what;
        char const* key;
        int cut; // bytes cut from the end of that item; -1: a string record instead
    } const cases[] = {
        {"last byte missing", "modQuendralux.width", 1},
        {"record missing", "modQuendralux.width", 24},
        {"name cut", "modQuendralux.width", 60},
        {"layout out of range", "modQuendralux.width", -1},
    };
    for (auto const& c : cases) {
        // Each case damages its own copy of preset 0, so an earlier case's damage never carries
        // into the next one.
        CAudioPreset damaged = factory(0);
        CAudioPresetItem& item = damaged.items.findNode(CString(c.key))->value;
        if (c.cut >= 0) {
            // Trims the item's bytes by c.cut from the end, as the cut field describes.
            item.bytes.increaseCapacity(item.bytes.getSize() - c.cut);
        } else {
            // The element size of the storage record, after the name and the version.
            int const at = 4 + static_cast<int>(std::string("audio.modMain.modQuendralux.width").size()) + 4;
            item.bytes[at] = 0;
        }
        // The message uses the parameter's full "plugin.modMain." name, not the key as it appears
        // in the preset.
        std::string const named = "Preset item 'plugin.modMain." + std::string(c.key) + "' cannot be applied.";
        auto lines =
            takeLines(master->activatePresetData(damaged.items, false, true, CAudioParamDist{}, -1, -1, false));
        EXPECT_NE(std::find(lines.begin(), lines.end(), named), lines.end()) << c.what;
        EXPECT_EQ(snapshot(*master), before) << c.what;
        EXPECT_TRUE(pendingNames().empty()) << c.what;

        // From a stream: refused, no undo step, no rename.
        damaged.name = CString("25r3:Damaged");
        lines = takeLines(activateRecord(*master, recordOf(damaged)));
        EXPECT_NE(std::find(lines.begin(), lines.end(), named), lines.end()) << c.what;
        EXPECT_EQ(snapshot(*master), before) << c.what;
        // The program keeps its old name and the undo history gains no entry, so the refusal came
        // before any part of the activation.
        EXPECT_EQ(master->getCurrentProgramName(), CString("25r3:Default")) << c.what;
        EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"}) << c.what;
    }
    EXPECT_EQ(collector->params.getItemCount(), paramsBefore);
}

// Host state, a preset or a stored default whose item no longer fits its
// parameter (the layout changed): that item is skipped with a log line, its
// parameter keeps its value, and every other item applies.
TEST_F(RegistryApplyTest, StaleItemsAreSkippedAndTheRestApplies)
{
    struct Case {
        char const* what;
        char const* key;
        char const* other; // whose record it carries
    } const cases[] = {
        {"string record for a number", "modQuendralux.time", "modQuendralux.mode-params.mode-name"},
        {"number record for a text", "modQuendralux.mode-params.mode-name", "modQuendralux.time"},
    };
    for (auto const& c : cases) {
        edit("modQuendralux.time", 9);
        edit("modQuendralux.width", 0.1);
        collector->distributeEvents();
        // The history is cleared each round, so entries from one case don't carry into the next.
        undo->history.reset();
        // For the time case, the number keeps 9. For the mode-name case, time is a sound item and
        // takes Warm Hall's 4.5. The "Default" value is only compared as a flag.
        std::string const kept = c.key == std::string("modQuendralux.time") ? "9" : "Default";
        CAudioPreset stale = factory(2); // "Warm Hall": time 4.5
        // Puts under c.key the record that factory preset 0 holds for c.other, so the item's
        // layout no longer matches its parameter.
        stale.items[CString(c.key)] = factory(0).items.findNode(CString(c.other))->value;
        ziq::test::RecordingConsole console;
        // As the host state is restored: the master's preset, persistent values too.
        AppBytes bytes = bytesOf(recordOf(stale));
        CMemoryReader in(bytes);
        ASSERT_EQ(firstLine(master->activatePreset(in, true, -1)), "") << c.what;
        // Width 0.85 comes from Warm Hall: the other items still applied even though one was
        // skipped.
        EXPECT_DOUBLE_EQ(value("modQuendralux.width"), 0.85) << c.what;
        if (kept == "9")
            EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 9) << c.what;
        else
            EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 4.5) << c.what;
        // The program takes the preset's name even when one item is skipped, unlike the damaged
        // case where the name stays "25r3:Default".
        EXPECT_EQ(master->getCurrentProgramName(), CString("25r3:Warm Hall")) << c.what;
        bool logged = false;
        for (auto const& line : console.lines)
            logged |= line.find(std::string("Preset item '") + c.key + "'") != std::string::npos &&
                      line.find("no longer fits its parameter") != std::string::npos;
        EXPECT_TRUE(logged) << c.what;
    }
}

// A stored default preset: damaged, it never becomes program 0; with a
// stale item, program 0 applies without it.
TEST_F(RegistryApplyTest, StoredDefaultPresetIsCheckedBeforeItBecomesProgramZero)
{
    CAudioPreset stale = factory(2);
    stale.name = CString("25r3:My Default");
    stale.items[CString("modQuendralux.time")] =
        factory(0).items.findNode(CString("modQuendralux.mode-params.mode-name"))->value;
    CAudioPreset damaged = stale;
    CAudioPresetItem& cut = damaged.items.findNode(CString("modQuendralux.width"))->value;
    // Cuts three bytes off the width item, so `damaged` is broken while `stale` only has a
    // mismatched item.
    cut.bytes.increaseCapacity(cut.bytes.getSize() - 3);
    for (bool isDamaged : {true, false}) {
        AppBytes bytes = bytesOf(recordOf(isDamaged ? damaged : stale));
        ASSERT_TRUE(
            AppDataLocal.setData(CString(CAudioParamRegistry::DefPresetItemName), bytes, nullptr, BlockIdPreset));
        ziq::test::RecordingConsole console;
        long err = 0;
        // A new instance's master registry reads the stored default at init.
        CAudioParamRegistry* r = makeRegistry({{"hierarchy", "plugin.modMain"},
                                               {"id", "25r3"},
                                               {"is-master", "true"},
                                               {"file", "FactoryROM.cbf"},
                                               {"def-name-remap", "plugin=audio"},
                                               {"param-collector", "^param-collector"}},
                                              err);
        ASSERT_EQ(firstLine(err), "");
        if (isDamaged) {
            // The damaged default is refused, so program 0 stays the factory "Default".
            EXPECT_EQ(r->sessionBank->presets[0].name, CString("25r3:Default"));
            continue;
        }
        EXPECT_EQ(r->sessionBank->presets[0].name, CString("25r3:My Default"));
        // Program 0 applied as the instance is enabled: the stale item is left out.
        edit("modQuendralux.time", 7);
        // Copies the checked default into the fixture's master. On enable, width takes 0.85 while
        // time keeps the edited 7, because the stale time item is left out.
        master->sessionBank->presets[0] = r->sessionBank->presets[0];
        master->enable();
        EXPECT_DOUBLE_EQ(value("modQuendralux.width"), 0.85);
        EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 7);
    }
}

// The item check finds a definition exactly as forceDefined does: with
// "q=nowhere q=audio" the second pair gives an undefined parameter its
// definition, so its stale item is seen as stale and never applied unchecked.
TEST_F(RegistryApplyTest, ItemCheckAndDefinitionUseOneLookup)
{
    long err = 0;
    // The first remap pair maps the "q" prefix to "nowhere", which gives no definition. The second
    // maps it to "audio" and finds one, so the item check must follow the same lookup.
    CAudioParamRegistry* r = makeRegistry({{"hierarchy", "q.modMain"},
                                           {"id", "25r3Q"},
                                           {"def-name-remap", "q=nowhere q=audio"},
                                           {"param-collector", "^param-collector"}},
                                          err);
    ASSERT_EQ(firstLine(err), "");
    CAudioParamRegistry::CPresetItems items;
    items[CString("modQuendralux.time")] =
        factory(0).items.findNode(CString("modQuendralux.mode-params.mode-name"))->value;
    items[CString("modQuendralux.width")] = factory(2).items.findNode(CString("modQuendralux.width"))->value;
    ziq::test::RecordingConsole console;
    ASSERT_EQ(firstLine(r->activatePresetData(items, false, false, CAudioParamDist{}, -1, -1, false)), "");
    CAudioParam* width = collector->getParam(CString("q.modMain.modQuendralux.width"));
    {
        CSyncKeeper hold(width->sync);
        EXPECT_TRUE(width->isDefined());
        EXPECT_DOUBLE_EQ(width->storage.getElementValue(0, 0, -1), 0.85);
    }
    CAudioParam* time = collector->getParam(CString("q.modMain.modQuendralux.time"));
    CSyncKeeper hold(time->sync);
    // No elements in group 0 means the stale time item was never applied.
    EXPECT_EQ(time->storage.getElementCount(0), 0);
}

TEST_F(RegistryApplyTest, PresetOfAnotherRegistryIsRefused)
{
    collector->distributeEvents();
    std::vector<std::string> const before = snapshot(*master);
    CAudioPreset modePreset = factory(2);
    // "25r3A" starts with the master's id "25r3", but the part before the colon must match
    // exactly, so this is refused.
    modePreset.name = CString("25r3A:Warm Hall");
    EXPECT_EQ(firstLine(activateRecord(*master, recordOf(modePreset))), "Incompatible preset.");
    CAudioPreset unnamed = factory(2);
    // With no colon the identifier counts as empty, which matches only a registry whose id is
    // empty.
    unnamed.name = CString("Warm Hall");
    EXPECT_EQ(firstLine(activateRecord(*master, recordOf(unnamed))), "Incompatible preset.");
    EXPECT_EQ(snapshot(*master), before);
    EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"});
    // Only the first 20 bytes of the record are given. Any error is accepted here; the exact
    // message is not checked.
    EXPECT_NE(firstLine(activateRecord(*master, recordOf(factory(2)).substr(0, 20))), "");

    // The master's own preset: applied as one step, and the program named after it.
    ChangeListener listener;
    listener.setBridgeBase(master, nullptr);
    ASSERT_EQ(firstLine(activateRecord(*master, recordOf(factory(2)))), "");
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 4.5);
    EXPECT_EQ(master->getCurrentProgramName(), CString("25r3:Warm Hall"));
    EXPECT_EQ(text("preset-name"), "Warm Hall");
    // One history entry for the whole activation: undoing back to position 0 below restores time
    // 3.0 and width 0.75 together.
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Master preset activate"}));
    // The listener was notified, and the only source it saw is the master.
    EXPECT_EQ(listener.sources, std::vector<void const*>{master});
    listener.setBridgeBase(nullptr, nullptr);

    // Undone in one step.
    undo->setUndoHistoryPos(0, true);
    EXPECT_DOUBLE_EQ(value("modQuendralux.time"), 3.0);
    EXPECT_DOUBLE_EQ(value("modQuendralux.width"), 0.75);
}

TEST_F(RegistryApplyTest, ModePresetForOneChannelGroup)
{
    CAudioPreset preset;
    preset.name = CString("25r3A:Deep");
    // Keys are stored without the "modQuendralux.mode-params." prefix, since they address members
    // of the mode registry.
    for (char const* key : {"op-count", "mode-name"}) {
        auto const* node = factory(17).items.findNode(CString("modQuendralux.mode-params.") + key);
        ASSERT_NE(node, nullptr);
        preset.items[CString(key)] = node->value;
    }
    // Passing group 2 limits the activation to that channel group: group 2 gets Deep's op-count
    // 48, and group 0 keeps 24 and "Default".
    ASSERT_EQ(firstLine(activateRecord(*mode, recordOf(preset), 2)), "");
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Reverb mode preset activate ()"}));
    EXPECT_EQ(text("modQuendralux.mode-params.mode-name", 2), "Deep");
    EXPECT_EQ(text("modQuendralux.mode-params.mode-name", 0), "Default");
    CAudioParam* opCount = param("modQuendralux.mode-params.op-count");
    CSyncKeeper hold(opCount->sync);
    EXPECT_DOUBLE_EQ(opCount->storage.getElementValue(2, 0, -1), 48);
    EXPECT_DOUBLE_EQ(opCount->storage.getElementValue(0, 0, -1), 24);
}

TEST_F(RegistryApplyTest, KeysThatNameNoParameterCreateNothing)
{
    int const paramsBefore = collector->params.getItemCount();
    CAudioPresetItem const& time = factory(0).items.findNode(CString("modQuendralux.time"))->value;
    CAudioParamRegistry::CPresetItems items;
    // Covers an unknown name, an unknown member under a real module, "^^", "x/" and "shared::"
    // prefixes on a full definition name, and the empty key.
    for (char const* key : {"no-such-param", "modQuendralux.nothing", "^^audio.modMain.modQuendralux.time",
                            "x/audio.modMain.modQuendralux.time", "shared::audio.modMain.modQuendralux.time", ""})
        items[CString(key)] = time;
    ASSERT_EQ(firstLine(master->activatePresetData(items, false, false, CAudioParamDist{}, -1, -1, false)), "");
    // Applying succeeds and the collector's parameter count stays the same, so no key created a
    // parameter.
    EXPECT_EQ(collector->params.getItemCount(), paramsBefore);
}

} // namespace

namespace {

TEST_F(RegistryApplyTest, SelectorValuePicksAnEnumeratedPreset)
{
    // A list of three presets, each setting "time" as factory presets 0, 1, 2
    // do; the selector's change is handed over as its write would.
    CAudioPresetBank bank;
    for (int i = 0; i < 3; ++i) {
        // Names "E:0", "E:1", "E:2". Preset i holds factory preset i's time: 3.0, 1.2 and 4.5.
        bank.addItem(CString("E:") + CString::itos(i));
        bank.presets[i].items[CString("time")] = factory(i).items.findNode(CString("modQuendralux.time"))->value;
    }
    storeList("enum-list", bank);
    long err = 0;
    CAudioParamRegistry* r = makeRegistry({{"hierarchy", "plugin.e"},
                                           {"is-enumerated", "true"},
                                           {"store-name", "enum-list"},
                                           {"param-collector", "^param-collector"}},
                                          err);
    ASSERT_EQ(firstLine(err), "");
    CAudioParam* time = collector->getParam(CString("plugin.e.time"));
    // Gives plugin.e.time the same info as modQuendralux.time, so the enumerated registry can find
    // it as member "time" below.
    time->assignParamInfo(param("modQuendralux.time")->info, nullptr, CAudioParamDist{});
    ASSERT_NE(r->findMember(CString("time")), nullptr);

    struct Case {
        double selector;
        double time; // 3.0 is also the default
    } const cases[] = {{1.5, 4.5}, {-0.4, 3.0}, {1.49, 1.2}, {-0.5, 3.0}, {3, 3.0}, {1e300, 3.0}};
    for (auto const& c : cases) {
        CSyncKeeper hold(time->sync);
        // Setting time to 9 before each case means a 3.0 result can't be left over from the
        // previous case.
        double v = 9;
        CAudioParamChangeData set;
        set.group = 0;
        set.elementCount = 1;
        set.isSetCount = true;
        set.info = time->storage.info;
        set.values = &v;
        time->storage.setElements(set);
        // The change has the same group, count and info as the write, but carries the selector's
        // value.
        CAudioParamChangeData change = set;
        change.values = &c.selector;
        r->updateEnumPresets(change, CAudioParamDist{});
        EXPECT_DOUBLE_EQ(time->storage.getElementValue(0, 0, -1), c.time) << c.selector;
    }
}

} // namespace
