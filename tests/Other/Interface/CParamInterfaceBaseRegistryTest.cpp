// Editors following and driving the product's registries: the names sent
// when listening and after every change, programs, renaming, preset and
// bank requests, activations that enter the undo history, the A/B and
// default presets, and requests that name no registry or end early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InterfaceBaseTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using namespace ziqtest::iface;

namespace {

constexpr char const* Master = "plugin.param-registry";
constexpr char const* Io = "plugin.param-registry-io";
constexpr char const* Mode = "plugin.param-registry-mode";
constexpr char const* Time = "modQuendralux.time";

bool startsWith(std::string const& text, char const* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

class InterfaceRegistryTest : public InterfaceBaseFixture {
protected:
    static std::vector<std::string> namesOf(CAudioPresetBank const& bank)
    {
        std::vector<std::string> out;
        for (int i = 0; i < bank.presets.getItemCount(); ++i)
            out.push_back(narrow(bank.presets[i].name));
        return out;
    }

    // Listens and throws the answers away.
    void listen(char const* registry, int id)
    {
        ASSERT_EQ(send("listen-registry", {registry, id}), "");
        drain();
    }

    // The messages of one name an editor received since the last call.
    std::vector<ReceivedMessage> named(int client, char const* name)
    {
        std::vector<ReceivedMessage> out;
        for (auto& m : take(client))
            if (m.name == name)
                out.push_back(m);
        return out;
    }

    // The only "update-registry" an editor received (a program change
    // also brings that program's undo history).
    RegistryNames onlyNames(int client)
    {
        auto got = named(client, "update-registry");
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? RegistryNames{} : readRegistryNames(got[0]);
    }

    static bool logged(ziq::test::RecordingConsole const& log, char const* text)
    {
        for (auto const& line : log.lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(InterfaceRegistryTest, ListeningAnswersTheRegistrysNames)
{
    // The master registry: the working bank with the current program, then
    // the factory bank.
    ASSERT_EQ(send("listen-registry", {Master, 1}), "");
    EXPECT_TRUE(take(1).empty());
    auto got = take(0);
    ASSERT_EQ(got.size(), 2u);
    RegistryNames const working = readRegistryNames(got[0]);
    EXPECT_EQ(working.listenerId, 1);
    EXPECT_EQ(working.list, 0);
    EXPECT_EQ(working.registryId, "25r3");
    EXPECT_EQ(working.current, 0);
    EXPECT_EQ(working.names, namesOf(*master->sessionBank));
    ASSERT_EQ(working.names.size(), 19u);
    EXPECT_EQ(working.names[2], "25r3:Warm Hall");
    RegistryNames const factory = readRegistryNames(got[1]);
    EXPECT_EQ(factory.list, 1);
    EXPECT_EQ(factory.current, -1);
    EXPECT_EQ(factory.names, namesOf(*master->factoryBank));

    // The others: one empty list, to the client the id names.
    struct Case {
        char const* registry;
        char const* id;
    } const others[] = {{Io, "QMIO"}, {Mode, "25r3A"}};
    int id = Client1;
    for (auto const& c : others) {
        ASSERT_EQ(send("listen-registry", {c.registry, ++id}), "");
        EXPECT_TRUE(take(0).empty());
        RegistryNames const r = onlyNames(1);
        EXPECT_EQ(r.listenerId, id);
        EXPECT_EQ(r.list, 0);
        EXPECT_EQ(r.registryId, c.id);
        EXPECT_EQ(r.current, -1);
        EXPECT_TRUE(r.names.empty());
    }
}

TEST_F(InterfaceRegistryTest, ANameThatNamesNoRegistryAnswersNothing)
{
    // Registries are known by their full names.
    ASSERT_EQ(send("listen-registry", {"param-registry", 3}), "");
    EXPECT_TRUE(nothingReceived());
    EXPECT_EQ(send("set-current-program", {3, 4}), "No param registry object '3' found.");
    EXPECT_EQ(master->getCurrentProgram(), 0);
    // The listener without a registry is removed like any other; the id
    // can then listen again.
    ASSERT_EQ(send("unlisten-registry", {3}), "");
    ASSERT_EQ(send("listen-registry", {Master, 3}), "");
    EXPECT_EQ(take(0).size(), 2u);
}

TEST_F(InterfaceRegistryTest, ASecondListenUnderTheSameIdChangesNothing)
{
    listen(Master, 1);
    ASSERT_EQ(send("listen-registry", {Mode, 1}), "");
    EXPECT_TRUE(nothingReceived());
    // Still the master's listener: it has a bank to answer with.
    ASSERT_EQ(send("request-bank", {1, 7, 1}), "");
    auto got = take(0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "registry-data");
}

// Whoever changes the program, every listening editor hears of it under
// its own id; a listener that left hears nothing.
TEST_F(InterfaceRegistryTest, ProgramChangesReachEveryListeningEditor)
{
    listen(Master, 1);
    listen(Master, Client1 + 1);

    ASSERT_EQ(send("set-current-program", {Client1 + 1, 3}), "");
    for (int client : {0, 1}) {
        RegistryNames const r = onlyNames(client);
        EXPECT_EQ(r.listenerId, client == 0 ? 1 : Client1 + 1);
        EXPECT_EQ(r.list, 0);
        EXPECT_EQ(r.current, 3);
        EXPECT_EQ(r.names.size(), 19u);
    }
    EXPECT_EQ(master->getCurrentProgram(), 3);
    EXPECT_EQ(text("preset-name"), "In Your Face");

    // The current program and programs outside the bank change nothing.
    for (int program : {3, 19, -1}) {
        ASSERT_EQ(send("set-current-program", {1, program}), "");
        EXPECT_TRUE(nothingReceived()) << program;
    }

    // A change made by the host reaches the editors as well.
    master->setCurrentProgram(5, nullptr);
    EXPECT_EQ(onlyNames(0).current, 5);
    EXPECT_EQ(onlyNames(1).current, 5);

    ASSERT_EQ(send("unlisten-registry", {1}), "");
    EXPECT_EQ(send("unlisten-registry", {1}), "");
    master->setCurrentProgram(6, nullptr);
    EXPECT_TRUE(named(0, "update-registry").empty());
    EXPECT_EQ(onlyNames(1).current, 6);
    EXPECT_EQ(send("set-current-program", {1, 2}), "No param registry object '1' found.");
}

TEST_F(InterfaceRegistryTest, RenamingAPresetResendsTheNames)
{
    listen(Master, 1);
    ASSERT_EQ(send("rename-preset", {1, 2, "Cathedral"}), "");
    RegistryNames r = onlyNames(0);
    ASSERT_EQ(r.names.size(), 19u);
    EXPECT_EQ(r.names[2], "25r3:Cathedral");
    EXPECT_EQ(r.current, 0);

    // The current program's name goes to the preset-name parameter too.
    ASSERT_EQ(send("rename-preset", {1, 0, "Mine"}), "");
    auto names = named(0, "update-registry");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(readRegistryNames(names.back()).names[0], "25r3:Mine");
    EXPECT_EQ(text("preset-name"), "Mine");

    for (int index : {19, -1}) {
        ASSERT_EQ(send("rename-preset", {1, index, "Nowhere"}), "");
        EXPECT_TRUE(nothingReceived()) << index;
    }
}

// "registry-data" echoes the listener id and the tag, with the record the
// registry writes; a record the registry cannot write is not answered.
TEST_F(InterfaceRegistryTest, PresetRequestsAnswerWithTheRecord)
{
    ziq::test::RecordingConsole log;
    listen(Master, 1);
    listen(Mode, Client1 + 1);
    double const live = value(Time) + 0.5;
    edit(Time, live);
    std::string const storedBefore = recordOf(master->sessionBank->presets[0]);

    struct Case {
        int listener;
        int factory;
        int index;
        bool answered;
    } const cases[] = {
        {1, 0, -1, true},                             // the current program, refreshed from the live state
        {1, 1, 4, true},                              // a factory preset
        {1, 0, 2, true},                              // a stored program
        {1, 1, -1, false},                            // no factory preset -1
        {1, 0, 19, false}, {Client1 + 1, 1, 8, true}, // not the master: the live state, whatever the index
    };
    int tag = 40;
    for (auto const& c : cases) {
        ++tag;
        ASSERT_EQ(send("request-preset", {c.listener, tag, c.factory, c.index, -1}), "");
        int const client = c.listener >> 16;
        EXPECT_TRUE(take(1 - client).empty());
        auto got = take(client);
        if (!c.answered) {
            EXPECT_TRUE(got.empty()) << tag;
            EXPECT_TRUE(logged(log, ("Invalid preset index " + std::to_string(c.index) + " specified.").c_str()))
                << tag;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << tag;
        ReceivedMessage& m = got[0];
        EXPECT_EQ(m.name, "registry-data");
        EXPECT_EQ(m.i32(), c.listener);
        EXPECT_EQ(m.i32(), tag);
        EXPECT_EQ(m.i32(), 1);
        std::string const record = m.rest();
        CAudioPreset preset;
        ASSERT_EQ(firstLine(preset.importData(m.stream())), "") << tag;
        if (c.listener != 1) {
            EXPECT_FALSE(preset.items.isEmpty());
            continue;
        }
        CAudioPresetBank const& bank = c.factory ? *master->factoryBank : *master->sessionBank;
        EXPECT_EQ(record, recordOf(bank.presets[c.index < 0 ? 0 : c.index])) << tag;
    }
    // The live value went into the current program.
    EXPECT_NE(recordOf(master->sessionBank->presets[0]), storedBefore);
}

TEST_F(InterfaceRegistryTest, BankRequestsAnswerWithTheBankRecord)
{
    ziq::test::RecordingConsole log;
    listen(Master, 1);
    listen(Mode, 2);
    for (int factory : {1, 0}) {
        ASSERT_EQ(send("request-bank", {1, 70 + factory, factory}), "");
        auto got = take(0);
        ASSERT_EQ(got.size(), 1u);
        ReceivedMessage& m = got[0];
        EXPECT_EQ(m.i32(), 1);
        EXPECT_EQ(m.i32(), 70 + factory);
        EXPECT_EQ(m.i32(), 0);
        ziq::CWriteSeqBuffer expected(2048);
        CAudioPresetBank const& bank = factory ? *master->factoryBank : *master->sessionBank;
        ASSERT_EQ(bank.exportData(expected), 0);
        CParamMessageBuffer bytes;
        expected.moveToBuffer(bytes);
        EXPECT_EQ(m.rest(), std::string(reinterpret_cast<char const*>(bytes.getData()), size_t(bytes.getSize())));
    }
    // Only the master has banks.
    ASSERT_EQ(send("request-bank", {2, 9, 0}), "");
    EXPECT_TRUE(nothingReceived());
    EXPECT_TRUE(logged(log, "Acquiring bank in a non-master registry is an error."));
}

// Activations through the registry record one step each in the same
// history the editors see.
TEST_F(InterfaceRegistryTest, ActivationsEnterTheUndoHistory)
{
    listen(Master, 1);
    listen(Mode, 2);
    double const before = value(Time);

    ASSERT_EQ(send("activate-factory-preset", {1, 2}), "");
    EXPECT_DOUBLE_EQ(value(Time), 4.5);
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "ROM preset activate"}));
    auto names = named(0, "update-registry");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(readRegistryNames(names.back()).names[0], "25r3:Warm Hall");
    for (int index : {19, -1})
        ASSERT_EQ(send("activate-factory-preset", {1, index}), "");
    EXPECT_EQ(history().size(), 2u);

    // A mode preset, as the mode registry names its steps.
    CAudioPreset preset;
    preset.name = CString("25r3A:Deep");
    auto const* item = master->factoryBank->presets[17].items.findNode(CString("modQuendralux.mode-params.op-count"));
    ASSERT_NE(item, nullptr);
    preset.items[CString("op-count")] = item->value;
    ASSERT_EQ(send("activate-preset", {2, -1}, recordOf(preset)), "");

    ASSERT_EQ(send("activate-default-preset", {1}), "");
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "ROM preset activate",
                                                   "Reverb mode preset activate", "Master reset"}));
    drain();

    // Undone step by step through the editors' history.
    ASSERT_EQ(send("set-undo-history-pos", {1}), "");
    EXPECT_DOUBLE_EQ(value(Time), 4.5);
    ASSERT_EQ(send("set-undo-history-pos", {0}), "");
    EXPECT_DOUBLE_EQ(value(Time), before);
}

TEST_F(InterfaceRegistryTest, RefusedPresetsChangeNothing)
{
    listen(Mode, 2);
    CAudioPreset preset;
    preset.name = CString("25r3A:Deep");
    std::string const good = recordOf(preset);
    struct Case {
        char const* what;
        std::string record;
        char const* error;
    } const cases[] = {
        {"another registry's preset", recordOf(master->factoryBank->presets[2]), "Incompatible preset."},
        {"a record cut short", good.substr(0, good.size() - 1), "Premature end of memory resource"},
        {"no record", "", "Premature end of memory resource"},
    };
    for (auto const& c : cases) {
        EXPECT_TRUE(startsWith(send("activate-preset", {2, -1}, c.record), c.error)) << c.what;
        EXPECT_TRUE(nothingReceived()) << c.what;
    }
    EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"});
}

TEST_F(InterfaceRegistryTest, ShadowAndDefaultPresets)
{
    listen(Master, 1);
    listen(Mode, 2);
    double const a = value(Time);

    // A/B: the stored state and the live one change places.
    ASSERT_EQ(send("update-shadow-preset", {1}), "");
    edit(Time, a + 1);
    ASSERT_EQ(send("exchange-shadow-preset", {1}), "");
    EXPECT_DOUBLE_EQ(value(Time), a);
    ASSERT_EQ(send("exchange-shadow-preset", {1}), "");
    EXPECT_DOUBLE_EQ(value(Time), a + 1);

    // The user's default preset becomes what a reset restores; a registry
    // that is not the master ignores it.
    std::string const warmHall = recordOf(master->factoryBank->presets[2]);
    ASSERT_EQ(send("set-default-preset", {2}, warmHall), "");
    ASSERT_EQ(send("activate-default-preset", {1}), "");
    EXPECT_DOUBLE_EQ(value(Time), 3.0);
    ASSERT_EQ(send("set-default-preset", {1}, warmHall), "");
    edit(Time, 7.0);
    ASSERT_EQ(send("activate-default-preset", {1}), "");
    EXPECT_DOUBLE_EQ(value(Time), 4.5);
}

// Every request but "unlisten-registry" needs a listener with a registry,
// and a request that ends early fails on the field it lacks; either way
// nothing changes and nothing is sent.
TEST_F(InterfaceRegistryTest, BadRequestsFailAndChangeNothing)
{
    listen(Master, 1);
    struct Case {
        char const* message;
        std::vector<Field> fields;
        char const* error;
    } const cases[] = {
        {"set-current-program", {99, 4}, "No param registry object '99' found."},
        {"rename-preset", {99, 1, "X"}, "No param registry object '99' found."},
        {"activate-factory-preset", {99, 1}, "No param registry object '99' found."},
        {"activate-preset", {-5, -1}, "No param registry object '-5' found."},
        {"request-preset", {99, 1, 1, 2, -1}, "No param registry object '99' found."},
        {"request-bank", {99, 1, 1}, "No param registry object '99' found."},
        {"set-default-preset", {99}, "No param registry object '99' found."},
        {"activate-default-preset", {99}, "No param registry object '99' found."},
        {"exchange-shadow-preset", {99}, "No param registry object '99' found."},
        {"update-shadow-preset", {99}, "No param registry object '99' found."},
        {"listen-registry", {Master}, "Premature end of memory resource"},
        {"unlisten-registry", {}, "Premature end of memory resource"},
        {"set-current-program", {1}, "Premature end of memory resource"},
        {"rename-preset", {1, 4}, "Premature end of memory resource"},
        {"activate-factory-preset", {1}, "Premature end of memory resource"},
        {"activate-preset", {1}, "Premature end of memory resource"},
        {"request-preset", {1, 1, 1, 2}, "Premature end of memory resource"},
        {"request-bank", {1, 1}, "Premature end of memory resource"},
        {"exchange-shadow-preset", {}, "Premature end of memory resource"},
    };
    edit(Time, 6.0);
    for (auto const& c : cases) {
        EXPECT_TRUE(startsWith(send(c.message, c.fields), c.error)) << c.message << " " << c.error;
        EXPECT_TRUE(nothingReceived()) << c.message;
        EXPECT_EQ(master->getCurrentProgram(), 0) << c.message;
        EXPECT_DOUBLE_EQ(value(Time), 6.0) << c.message;
    }
    EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"});
    EXPECT_EQ(send("unlisten-registry", {99}), "");
    // The master's listener is still there.
    ASSERT_EQ(send("set-current-program", {1, 1}), "");
    EXPECT_EQ(onlyNames(0).current, 1);
}

} // namespace
