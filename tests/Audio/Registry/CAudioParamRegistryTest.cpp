// Registries built from a definition document: their attributes, banks and
// default program, membership by hierarchy prefix and the parameter map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/Registry/CAudioPreset.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Audio/RegistryTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// A whole item for the real parameter "time": its definition's name, then
// a storage record of one group holding `seconds`.
CAudioPresetItem timeItem(double seconds)
{
    // The name comes first, then the header fields and the value, in the order the storage record
    // is read; each write must return 0.
    CWriteSeqBuffer out(256);
    EXPECT_EQ(out.writeString(CString("audio.modMain.modQuendralux.time")), 0);
    for (int field : {1, 1, 0, 1, 1})
        EXPECT_EQ(out.writeInt32(field), 0);
    EXPECT_EQ(out.writeDouble(seconds), 0);
    CAudioPresetItem item;
    // The written bytes move into the item's buffer, which the returned item carries.
    out.moveToBuffer(item.bytes);
    return item;
}

// Fixture whose SetUp loads only the shared definition document; each test calls loadInstance
// itself, so a default preset can be stored before the instance is built.
class RegistryTest : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        loadSharedDocument();
    }

    // A master registry made in code with its "file" and "id".
    CAudioParamRegistry* makeMaster(char const* file, char const* id = "X")
    {
        // firstLine(err) is empty when the registry is built without complaint; the hierarchy
        // plugin.other keeps these masters outside plugin.modMain.
        long err = 0;
        auto* r = makeRegistry({{"hierarchy", "plugin.other"},
                                {"id", id},
                                {"is-master", "true"},
                                {"file", file},
                                {"param-collector", "^param-collector"}},
                               err);
        EXPECT_EQ(firstLine(err), "");
        return r;
    }

    // Stores a preset record as the item "default-preset" of one store.
    void storeDefaultPreset(std::string const& payload, CAppData& store = AppDataLocal)
    {
        AppBytes bytes = bytesOf(payload);
        // The item name DefPresetItemName and the preset block id are where a master being built
        // looks for a stored default, as the tests below show.
        ASSERT_TRUE(store.setData(CString(CAudioParamRegistry::DefPresetItemName), bytes, nullptr, BlockIdPreset));
    }
};

TEST_F(RegistryTest, ProductRegistriesFromTheInstanceDocument)
{
    loadInstance();
    ASSERT_NE(master, nullptr);
    // The expected attributes of each registry the instance document defines; only the master is
    // marked as master.
    struct Case {
        CAudioParamRegistry* registry;
        char const* prefix;
        char const* id;
        bool isMaster;
        char const* naming;
        char const* nameParam;
    } const cases[] = {
        {io, "plugin.modMain.io-params.", "QMIO", false, "Routing preset", ""},
        {master, "plugin.modMain.", "25r3", true, "Master preset", "plugin.modMain.preset-name"},
        {mode, "plugin.modMain.modQuendralux.mode-params.", "25r3A", false, "Reverb mode preset",
         "plugin.modMain.modQuendralux.mode-params.mode-name"},
    };
    for (auto const& c : cases) {
        CAudioParamRegistry& r = *c.registry;
        SCOPED_TRACE(c.id);
        EXPECT_EQ(r.hierarchyPrefix, CString(c.prefix));
        EXPECT_EQ(r.registryId, CString(c.id));
        EXPECT_EQ(r.isMaster, c.isMaster);
        EXPECT_FALSE(r.isEnumerated);
        EXPECT_FALSE(r.isElementEnum);
        EXPECT_EQ(r.presetNaming, CString(c.naming));
        ASSERT_EQ(r.nameRemaps.getItemCount(), 1);
        EXPECT_EQ(r.nameRemaps[0].first, CString("plugin"));
        EXPECT_EQ(r.nameRemaps[0].second, CString("audio"));
        EXPECT_EQ(r.paramCollector.get(), collector);
        EXPECT_EQ(r.paramUndo, undo);
        // io has no preset-name parameter, so it is compared as an empty name.
        EXPECT_EQ(r.presetNameParam ? narrow(*r.presetNameParam->name) : "", c.nameParam);
        ASSERT_NE(r.groupNamesParam, nullptr);
        EXPECT_EQ(*r.groupNamesParam->name, CString("plugin.modMain.io-params.group-names"));
        EXPECT_EQ(collector->getRegistry(r.getFullName()), &r);
        EXPECT_EQ(r.getCurrentProgram(), 0);
        // Only the master has programs, 19 of them, and a session bank.
        EXPECT_EQ(r.getProgramCount(), c.isMaster ? 19 : 0);
        EXPECT_EQ(r.sessionBank.get() != nullptr, c.isMaster);
        EXPECT_EQ(r.enumBank.get(), nullptr);
    }
    // Shorter prefixes first.
    ASSERT_EQ(collector->registries.getItemCount(), 3);
    // master's prefix plugin.modMain. is the shortest and io's is shorter than mode's, so the
    // order is master, io, mode.
    EXPECT_EQ(collector->registries[0].get(), master);
    EXPECT_EQ(collector->registries[1].get(), io);
    EXPECT_EQ(collector->registries[2].get(), mode);

    // The factory bank from the embedded resource, copied into the session bank.
    EXPECT_EQ(master->factoryBank->name, CString("Factory ROM"));
    EXPECT_EQ(master->sessionBank->name, CString("Session Bank"));
    ASSERT_EQ(master->factoryBank->presets.getItemCount(), 19);
    ASSERT_EQ(master->sessionBank->presets.getItemCount(), 19);
    // The session bank is a full copy: names and stored records match index by index.
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(master->sessionBank->presets[i].name, master->factoryBank->presets[i].name);
        EXPECT_EQ(recordOf(master->sessionBank->presets[i]), recordOf(master->factoryBank->presets[i]));
    }
    EXPECT_EQ(master->getProgramName(2), CString("25r3:Warm Hall"));
    // One stored undo state per program, so switching programs can restore each history.
    EXPECT_EQ(master->programUndoStates.getItemCount(), 19);
    CStructArray<CString, 32> list;
    int current = 7;
    // The factory list reports no current program, -1, although current started at 7; its 19th
    // entry sits at index 18.
    master->getPresetNames(true, list, current);
    EXPECT_EQ(current, -1);
    EXPECT_EQ(texts(list)[18], "25r3:Reverse Swell");
    // The mode registry has no programs: an empty list, current -1 and an empty name for program
    // 0.
    mode->getPresetNames(false, list, current);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(current, -1);
    EXPECT_EQ(mode->getProgramName(0), CString());
}

TEST_F(RegistryTest, MembershipByHierarchyPrefix)
{
    loadInstance();
    // Made before and after the registries are enabled alike.
    collector->getParam(CString("plugin.modMain.modQuendralux.space"));
    collector->getParam(CString("plugin.modMain"));
    master->sessionBank->presets[0].clear(); // the first program makes no parameters
    collector->enableRegistries();
    // plugin.modMainX.y only shares text with the prefix, and plugin.other.z lies outside it;
    // neither joins any of these registries.
    for (char const* name :
         {"plugin.modMainX.y", "plugin.modMain.io-params.ms-pairs", "plugin.modMain.modQuendralux.mode-params.op-count",
          "plugin.modMain.io-params", "plugin.other.z", "plugin.modMain.modQuendralux.space"})
        collector->getParam(CString(name));

    // Keys are relative to each prefix; io and mode members are also master's, whose prefix begins
    // theirs, while plugin.modMain itself lacks the trailing dot and joins nothing.
    EXPECT_EQ(keysOf(*io), (std::vector<std::string>{"group-names", "ms-pairs"}));
    EXPECT_EQ(keysOf(*mode), (std::vector<std::string>{"mode-name", "op-count"}));
    EXPECT_EQ(keysOf(*master),
              (std::vector<std::string>{"io-params", "io-params.group-names", "io-params.ms-pairs",
                                        "modQuendralux.mode-params.mode-name", "modQuendralux.mode-params.op-count",
                                        "modQuendralux.space", "preset-name"}));
    CAudioParam* space = collector->getParam(CString("plugin.modMain.modQuendralux.space"));
    EXPECT_EQ(master->findMember(CString("modQuendralux.space")), space);
    EXPECT_EQ(master->findMember(CString("modQuendralux.nothing")), nullptr);

    // A parameter offered twice is one entry.
    EXPECT_TRUE(master->addParam(*space->name, space));
    EXPECT_TRUE(master->addParam(*space->name, space));
    EXPECT_EQ(keysOf(*master).size(), 7u);

    // Members of the mode registry name its preset-name parameter; it does
    // not name itself, and the master registry adds nothing.
    CAudioParam* opCount = collector->getParam(CString("plugin.modMain.modQuendralux.mode-params.op-count"));
    // opCount is linked only to the mode registry's name parameter, and adding it to mode again
    // adds no second link.
    ASSERT_EQ(opCount->presetNameParams.getItemCount(), 1);
    EXPECT_EQ(opCount->presetNameParams[0], mode->presetNameParam);
    EXPECT_TRUE(mode->presetNameParam->presetNameParams.isEmpty());
    EXPECT_TRUE(space->presetNameParams.isEmpty());
    mode->addParam(*opCount->name, opCount);
    EXPECT_EQ(opCount->presetNameParams.getItemCount(), 1);

    // Released: the links go, and so does the registration.
    mode->releaseBridges();
    made.erase(made.begin() + 2);
    EXPECT_TRUE(opCount->presetNameParams.isEmpty());
    EXPECT_EQ(collector->getRegistry(mode->getFullName()), nullptr);
}

TEST_F(RegistryTest, ParameterOutlivesTheRegistryWhosePresetsItSelects)
{
    loadInstance();
    // An enumerated registry under plugin.e, which the selector defined below is linked to.
    long err = 0;
    CAudioParamRegistry* r = makeRegistry(
        {{"hierarchy", "plugin.e"}, {"is-enumerated", "true"}, {"param-collector", "^param-collector"}}, err);
    ASSERT_EQ(firstLine(err), "");
    CAudioParamInfo info;
    info.isDefined = true;
    info.name = "audio.selector";
    info.dataType = CAudioParamInfo::DataReal;
    setLimits(info, {{0, 10}});
    info.defValues.add().reset(1);
    info.defValues[0][0] = 0;
    info.registryName = "^extra";
    CAudioParam* selector = collector->getParam(CString("plugin.selector"));
    // After assignParamInfo the selector's registry link is r, as the assert checks.
    selector->assignParamInfo(info, nullptr, CAudioParamDist{});
    ASSERT_EQ(selector->registry, static_cast<CAudioParamRegistryLink*>(r));

    // The whole release, object gone; the parameter stays with the collector.
    made.pop_back();
    r->release();
    EXPECT_EQ(selector->registry, nullptr);
    // Writing still works with no registry: one element of group 0 set to 2, read back while
    // holding the parameter's lock.
    double v = 2;
    CAudioParamChangeData change;
    change.group = 0;
    change.elementCount = 1;
    change.isSetCount = true;
    change.info = selector->storage.info;
    change.values = &v;
    selector->setElements(change, nullptr, CAudioParamDist{});
    CSyncKeeper hold(selector->sync);
    EXPECT_EQ(selector->storage.getElementValue(0, 0, -1), 2.0);
}

TEST_F(RegistryTest, NameRemapPairs)
{
    loadInstance();
    // Remaps are whitespace-separated from=to pairs; "a==b" still gives one pair, while an empty
    // side, a third part or a word without "=" fails the whole string.
    struct Case {
        char const* text;
        std::vector<std::pair<std::string, std::string>> pairs;
        bool fails;
    } const cases[] = {
        {"plugin=audio", {{"plugin", "audio"}}, false},
        {"a=b  c=d", {{"a", "b"}, {"c", "d"}}, false},
        {"a==b", {{"a", "b"}}, false},
        {"", {}, false},
        {"a=", {}, true},
        {"=b", {}, true},
        {"a=b=c", {}, true},
        {"plugin=audio x", {}, true},
    };
    for (auto const& c : cases) {
        long err = 0;
        auto* r = makeRegistry(
            {{"hierarchy", "plugin.x"}, {"def-name-remap", c.text}, {"param-collector", "^param-collector"}}, err);
        if (c.fails) {
            // On failure the error text quotes the whole remap string.
            EXPECT_EQ(firstLine(err), std::string("Invalid remapping string '") + c.text + "' defined.") << c.text;
            continue;
        }
        EXPECT_EQ(firstLine(err), "") << c.text;
        std::vector<std::pair<std::string, std::string>> got;
        for (int i = 0; i < r->nameRemaps.getItemCount(); ++i)
            got.emplace_back(narrow(r->nameRemaps[i].first), narrow(r->nameRemaps[i].second));
        EXPECT_EQ(got, c.pairs) << c.text;
    }
    // param-collector must name an existing object: an unknown name gives an error, an absent one
    // this exact message.
    long err = 0;
    makeRegistry({{"hierarchy", "plugin.x"}, {"param-collector", "^nothing"}}, err);
    EXPECT_NE(firstLine(err), "");
    makeRegistry({{"hierarchy", "plugin.x"}}, err);
    EXPECT_EQ(firstLine(err), "Object name attribute 'param-collector' cannot be empty.");
}

TEST_F(RegistryTest, WithoutAFactoryBankTheSessionHoldsTheDefaultProgram)
{
    loadInstance();
    // Both an empty file name and a missing file leave the factory bank empty but named; the
    // session then holds one empty Default program, and names outside 0..count-1 are empty.
    for (char const* file : {"", "NoSuchBank.cbf"}) {
        CAudioParamRegistry* r = makeMaster(file, "25r3");
        SCOPED_TRACE(file);
        EXPECT_TRUE(r->factoryBank->presets.isEmpty());
        EXPECT_EQ(r->factoryBank->name, CString("Factory ROM"));
        ASSERT_EQ(r->sessionBank->presets.getItemCount(), 1);
        EXPECT_TRUE(r->sessionBank->presets[0].items.isEmpty());
        EXPECT_EQ(r->getProgramCount(), 1);
        EXPECT_EQ(r->getProgramName(0), CString("25r3:Default"));
        EXPECT_EQ(r->getCurrentProgramName(), CString("25r3:Default"));
        EXPECT_EQ(r->getProgramName(1), CString());
        EXPECT_EQ(r->getProgramName(-1), CString());
        EXPECT_EQ(r->programUndoStates.getItemCount(), 1);
    }
}

TEST_F(RegistryTest, StoredDefaultPresetBecomesTheFirstProgram)
{
    CAudioPreset stored;
    stored.name = CString("25r3:My Default");
    stored.items[CString("modQuendralux.time")] = timeItem(2.5);
    // Stored before loadInstance, so the master finds it while it is built.
    storeDefaultPreset(recordOf(stored));
    loadInstance();
    EXPECT_EQ(master->getProgramName(0), CString("25r3:My Default"));
    EXPECT_EQ(recordOf(master->sessionBank->presets[0]), recordOf(stored));
    // The factory bank keeps its own first preset; only the session copy is replaced, and program
    // 1 onward still carries the factory names.
    EXPECT_EQ(master->factoryBank->presets[0].name, CString("25r3:Default"));
    EXPECT_EQ(master->getProgramName(1), master->factoryBank->presets[1].name);

    // A damaged item leaves the first program alone.
    std::string damaged = recordOf(stored);
    // Dropping the last byte makes the record unreadable, so a new master keeps the factory's
    // first program.
    damaged.resize(damaged.size() - 1);
    storeDefaultPreset(damaged);
    CAudioParamRegistry* r = makeMaster("FactoryROM.cbf", "25r3");
    EXPECT_EQ(r->getProgramName(0), CString("25r3:Default"));
    EXPECT_EQ(recordOf(r->sessionBank->presets[0]), recordOf(r->factoryBank->presets[0]));
}

TEST_F(RegistryTest, DefaultPresetIsFoundInEitherStoreTheLocalOneFirst)
{
    loadInstance();
    CAudioPreset global;
    global.name = CString("25r3:Global Default");
    global.items[CString("modQuendralux.time")] = timeItem(2.5);
    storeDefaultPreset(recordOf(global), AppDataGlobal);
    EXPECT_EQ(makeMaster("FactoryROM.cbf", "25r3")->getProgramName(0), CString("25r3:Global Default"));

    CAudioPreset local = global;
    local.name = CString("25r3:Local Default");
    // With both stores holding a default, the local one wins.
    storeDefaultPreset(recordOf(local));
    EXPECT_EQ(makeMaster("FactoryROM.cbf", "25r3")->getProgramName(0), CString("25r3:Local Default"));

    // A default of another registry is not installed.
    local.name = CString("QMIO:Routing");
    storeDefaultPreset(recordOf(local));
    EXPECT_EQ(makeMaster("FactoryROM.cbf", "25r3")->getProgramName(0), CString("25r3:Default"));
}

TEST_F(RegistryTest, EnumeratedRegistryReadsTheFirstBankOfItsList)
{
    loadInstance();
    CAudioPresetBank bank;
    bank.addItem(CString("E:One"));
    bank.addItem(CString("E:Two"));
    AppBytes const list = storeList("enum-list", bank);
    // A list item of four zero bytes: the registry below gets no enum bank and no error from it.
    AppBytes none = bytesOf(std::string(4, '\0'));
    ASSERT_TRUE(AppDataGlobal.setData(CString("empty-list"), none, nullptr, BlockIdList));
    // The first ten characters of a valid list make a truncated record, the one case here that
    // reports an error.
    AppBytes cut = bytesOf(textOf(list).substr(0, 10));
    ASSERT_TRUE(AppDataLocal.setData(CString("cut-list"), cut, nullptr, BlockIdList));

    ConverterAttrs const base = {
        {"hierarchy", "plugin.e"}, {"is-enumerated", "true"}, {"param-collector", "^param-collector"}};
    auto with = [&](char const* storeName) {
        ConverterAttrs a = base;
        a.emplace_back("store-name", storeName);
        return a;
    };
    long err = 0;
    // Only the first bank of the list is read, with its two presets.
    CAudioParamRegistry* r = makeRegistry(with("enum-list"), err);
    EXPECT_EQ(firstLine(err), "");
    ASSERT_NE(r->enumBank.get(), nullptr);
    ASSERT_EQ(r->enumBank->presets.getItemCount(), 2);
    EXPECT_EQ(r->enumBank->presets[1].name, CString("E:Two"));
    r = makeRegistry(with("/empty-list"), err);
    EXPECT_EQ(firstLine(err), "");
    EXPECT_EQ(r->enumBank.get(), nullptr);
    // A missing item is not an error; the enum bank just stays null.
    r = makeRegistry(with("missing-list"), err);
    EXPECT_EQ(firstLine(err), "");
    EXPECT_EQ(r->enumBank.get(), nullptr);
    makeRegistry(with("cut-list"), err);
    EXPECT_NE(firstLine(err), "");
}

} // namespace
