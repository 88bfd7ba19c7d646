// The plug-in command object: without a registry or a client it listens to
// nothing and its commands send nothing and succeed; over a client that
// records its requests, the messages each command and each default preset
// stored in the scratch application data bring.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/AppDataTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Other/Interface/ClientTestSupport.h"
#include "UI/Presets/CPluginControl.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Plain tree with the plug-in control class registered, for controls that have no client to talk
// to.
class PluginControl : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CPluginControl::Tag, &CPluginControl::create, &CPluginControl::registerHandlers);
    }
};

TEST_F(PluginControl, WithoutRegistryOrClientTheCommandsDoNothingAndSucceed)
{
    struct Case {
        char const* name;
        char const* client;
        char const* registry;
    };
    CObject* holder = makeRoot();
    // Both cases give a client name that does not resolve; "no-client" still names a registry, so
    // the client alone is what is absent there.
    for (Case c : {Case{"no-registry", "missing", ""}, Case{"no-client", "missing", "plugin.param-registry"}}) {
        SCOPED_TRACE(c.name);
        CObject* o = add(holder, c.name, CPluginControl::Tag);
        // Attributes go in before init, then init, initAttrs and initChilds run in that order, the
        // same sequence makeControl uses below.
        ASSERT_EQ(o->setAttribute("interface-client", c.client, false), 0);
        ASSERT_EQ(o->setAttribute("param-registry", c.registry, false), 0);
        ASSERT_EQ(o->init(), 0);
        ASSERT_EQ(o->initAttrs(), 0);
        ASSERT_EQ(o->initChilds(), 0);
        auto* control = static_cast<CPluginControl*>(o);
        // -1 is the listener id of a control that registered no registry listener.
        EXPECT_EQ(control->registryListenerId, -1);
        // Each command and the default-preset refresh must return 0 even with nobody to send to.
        for (char const* event : {"on-ab", "on-copy", "on-reset", "default-preset-update"})
            EXPECT_EQ(o->runEvent(CString(event)), 0) << event;
        o->releaseBridges();
    }
}

// The preset record of a preset without items.
Bytes pluginControlRecord(char const* name)
{
    CAudioPreset preset;
    preset.name = CString(name);
    CWriteSeqBuffer out(2048);
    // Inside a helper, EXPECT_EQ marks the current test failed but still returns whatever bytes
    // were written.
    EXPECT_EQ(preset.exportData(out), 0);
    CAppData::CByteBuffer bytes;
    // The written data is moved into a byte buffer and then copied out, so it can be compared byte
    // for byte with what a control sends.
    out.moveToBuffer(bytes);
    return Bytes(bytes.getData(), bytes.getData() + bytes.getSize());
}

// Editor tree whose connector lists every message sent, in order, and whose bridge holds queued
// events until the test calls deliver.
class PluginControlMessages : public EditorTreeFixture {
protected:
    void SetUp() override
    {
        EditorTreeFixture::SetUp();
        ensureClass(CPluginControl::Tag, &CPluginControl::create, &CPluginControl::registerHandlers);
        // A fresh scratch data tree with both the local and the global store attached, so each
        // test starts with nothing stored.
        data.emplace();
        data->attach(AppDataLocal);
        data->attach(AppDataGlobal);
    }
    void TearDown() override
    {
        // Every control from makeControl is released before the base teardown takes the tree down.
        for (CObject* o : controls)
            o->release();
        EditorTreeFixture::TearDown();
        // The stores leave the scratch folder with the environment.
        data.reset();
        AppDataLocal.assignBaseFolder();
        AppDataGlobal.assignBaseFolder();
    }

    // Stores a record as the default preset item, under block BlockIdPreset, in the local store
    // unless another is given; ASSERT_TRUE only leaves this helper, so the caller carries on after
    // a failed write.
    static void storeDefault(Bytes const& record, CAppData& store = AppDataLocal)
    {
        CAppData::CByteBuffer bytes;
        // The copy goes byte by byte into the store's own buffer type, with sizes narrowed to int.
        bytes.reset(int(record.size()));
        for (size_t i = 0; i < record.size(); ++i)
            bytes[int(i)] = record[i];
        ASSERT_TRUE(store.setData(CString(CAudioParamRegistry::DefPresetItemName), bytes, nullptr, BlockIdPreset));
    }

    // Names come from the count made so far (plugin-control0, plugin-control1, ...), so several
    // controls can live under owner at once; an empty registry name yields a control with no
    // registry listener.
    CPluginControl* makeControl(char const* registry = "plugin.param-registry")
    {
        auto* o = static_cast<CPluginControl*>(
            add(owner, ("plugin-control" + std::to_string(controls.size())).c_str(), CPluginControl::Tag));
        EXPECT_EQ(o->setAttribute("interface-client", "^interface-client", false), 0);
        EXPECT_EQ(o->setAttribute("param-registry", registry, false), 0);
        EXPECT_EQ(o->init(), 0);
        EXPECT_EQ(o->initAttrs(), 0);
        EXPECT_EQ(o->initChilds(), 0);
        controls.push_back(o);
        return o;
    }

    // The names of the messages sent from `from` on, among those these
    // tests meet.
    std::vector<std::string> sentSince(size_t from)
    {
        std::vector<std::string> names;
        // Each message gets the last listed name whose encoded Msg it starts with, or "?" when
        // none matches, so unexpected messages still appear in the comparison.
        for (size_t i = from; i < connector->sent.size(); ++i) {
            std::string name = "?";
            for (char const* n : {"listen-registry", "unlisten-registry", "set-default-preset",
                                  "activate-default-preset", "exchange-shadow-preset", "update-shadow-preset"}) {
                Bytes const prefix = Msg(n).bytes();
                Bytes const& m = connector->sent[i];
                if (m.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), m.begin()))
                    name = n;
            }
            names.push_back(name);
        }
        return names;
    }
    Bytes setDefaultMessage(int id, Bytes const& record)
    {
        // The exact bytes expected for a default record: the message name, the listener id as a
        // 32-bit integer, then the record unchanged.
        return Msg("set-default-preset").i32(id).raw(record).bytes();
    }

    // Kept optional so SetUp can build it and TearDown can destroy it before the base folders are
    // reassigned.
    std::optional<AppDataTree> data;
    std::vector<CObject*> controls;
};

TEST_F(PluginControlMessages, AStoredDefaultFollowsListeningAndEveryCommandSendsOneMessage)
{
    using V = std::vector<std::string>;
    Bytes const a = pluginControlRecord("25r3:Warm");
    // The default is stored before the control exists, so the control must read it while it
    // initialises.
    storeDefault(a);
    // Messages sent earlier belong to the fixture, not to this test.
    size_t const start = connector->sent.size();
    CPluginControl* control = makeControl();
    ASSERT_NE(control->registryListenerId, -1);
    // Listening comes first, then the stored default is pushed under the new listener id.
    EXPECT_EQ(sentSince(start), V({"listen-registry", "set-default-preset"}));
    EXPECT_EQ(connector->sent.back(), setDefaultMessage(control->registryListenerId, a));
    EXPECT_TRUE(control->hasDefaultPreset);

    size_t const before = connector->sent.size();
    // Each command sends exactly one message, and the repeated on-ab is not merged into one.
    for (char const* event : {"on-reset", "on-ab", "on-ab", "on-copy"})
        EXPECT_EQ(control->runEvent(CString(event)), 0);
    EXPECT_EQ(sentSince(before), V({"activate-default-preset", "exchange-shadow-preset", "exchange-shadow-preset",
                                    "update-shadow-preset"}));

    size_t const closing = connector->sent.size();
    // Releasing sends exactly one unlisten message.
    control->releaseBridges();
    EXPECT_EQ(sentSince(closing), V({"unlisten-registry"}));
}

TEST_F(PluginControlMessages, WithoutAStoredDefaultOnlyTheResetIsSent)
{
    using V = std::vector<std::string>;
    // The global store is never read for it.
    storeDefault(pluginControlRecord("25r3:Global"), AppDataGlobal);
    size_t const start = connector->sent.size();
    CPluginControl* control = makeControl();
    // Only the global store holds a default, so this control has none.
    EXPECT_FALSE(control->hasDefaultPreset);
    EXPECT_EQ(control->runEvent(CString("on-reset")), 0);
    // No set-default-preset follows listen-registry, yet on-reset still sends its activation.
    EXPECT_EQ(sentSince(start), V({"listen-registry", "activate-default-preset"}));
}

TEST_F(PluginControlMessages, EveryStoreReachesEachObjectOnItsThreadAndADamagedOneKeepsThePresetReadBefore)
{
    using V = std::vector<std::string>;
    Bytes const a = pluginControlRecord("25r3:A");
    storeDefault(a);
    CPluginControl* first = makeControl();
    CPluginControl* second = makeControl();
    // This control has no registry and sends nothing, but the asserts below show it still takes
    // each stored default.
    CPluginControl* silent = makeControl("");

    struct Step {
        char const* name;
        Bytes stored;
        char const* kept; // the preset each object holds afterwards
    };
    Bytes const b = pluginControlRecord("25r3:B");
    // Record b with its last three bytes cut off.
    Bytes cut(b.begin(), b.end() - 3);
    // The steps are a new valid record, a truncated one, two bytes of garbage, and then the first
    // record again; both damaged steps keep B, which was read at the step before them.
    for (Step const& s : {Step{"another", b, "25r3:B"}, Step{"cut", cut, "25r3:B"},
                          Step{"garbage", Bytes{1, 2}, "25r3:B"}, Step{"back", a, "25r3:A"}}) {
        SCOPED_TRACE(s.name);
        size_t const start = connector->sent.size();
        storeDefault(s.stored);
        // Nothing happens inside the writer's call.
        EXPECT_EQ(connector->sent.size(), start);
        // Delivering on the test's thread runs the queued notifications, and each one must return
        // 0.
        for (long err : bridge.deliver(root))
            EXPECT_EQ(err, 0);
        // A damaged item sends the preset read before once more.
        EXPECT_EQ(sentSince(start), V({"set-default-preset", "set-default-preset"}));
        // The expected record follows from the kept name: "25r3:A" selects a, and any other name
        // selects b.
        Bytes const expected = s.kept == std::string("25r3:A") ? a : b;
        // The item's readers are told in no particular order.
        std::vector<Bytes> got(connector->sent.begin() + start, connector->sent.begin() + start + 2);
        std::vector<Bytes> want = {setDefaultMessage(first->registryListenerId, expected),
                                   setDefaultMessage(second->registryListenerId, expected)};
        // Sorting both lists makes the comparison ignore the order of the two messages.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        for (CPluginControl* c : {first, second, silent}) {
            EXPECT_TRUE(c->hasDefaultPreset);
            EXPECT_EQ(narrow(c->defaultPreset->name), s.kept);
        }
    }
    // Released objects follow no more.
    for (CPluginControl* c : {first, second, silent})
        c->releaseBridges();
    // After release, a new store leaves nothing queued on the bridge.
    storeDefault(a);
    EXPECT_EQ(bridge.size(), 0);
}

} // namespace
