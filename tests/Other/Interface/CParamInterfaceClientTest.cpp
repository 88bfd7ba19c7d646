/*
 * Tests how CParamInterfaceClient encodes its requests, numbers its ids, takes replies and shuts
 * down. The first three tests bind a client by hand to a RecordingClientConnector and compare the
 * bytes it records with expected messages. Those messages are a 4-byte little-endian name length,
 * the name, then 4-byte fields. Ids put the client id in the high 16 bits and a per-kind running
 * number in the low 16. The ClientFixture tests open real editors through openClient and drive
 * them through the base connector and the audio-side interface.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Joins the byte runs in the given order, so an expected message can be written as a name header
// followed by its fields.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (auto const& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives the name's characters without the terminating zero, matching the bytes that follow the
// length prefix.
Bytes text(char const* s)
{
    return Bytes(s, s + std::strlen(s));
}

// A client bound by hand to a connector that records its requests.
struct BoundClient {
    // Records every request the client sends in `sent` and answers with `result`.
    RecordingClientConnector connector;
    CParamInterfaceClient client;
    // Both ids are set to the same value, so the ids the client makes and the messages it records
    // agree on the client.
    explicit BoundClient(int id)
    {
        connector.clientId = id;
        client.clientId = id;
        client.clientConnector = &connector;
    }
    // Cleared first because the client is destroyed before the connector it points to.
    ~BoundClient() { client.clientConnector = nullptr; }
};

} // namespace

TEST(ParamInterfaceClientRequests, BytesOfTheRequests)
{
    BoundClient b(1);
    CParamInterfaceClient& c = b.client;
    // 65537 is (1 << 16) + 1: client 1 in the high half and the first undo number in the low half.
    EXPECT_EQ(c.createUndoData(CString(), true, 7), 65537);
    c.removeUndoData(65537);
    c.requestPreset(65537, 3, true, 5, -1);
    ASSERT_EQ(b.connector.sent.size(), 3u);
    // 65537 as four little-endian bytes, 0x00010001.
    Bytes const one{1, 0, 1, 0};
    // 0x10 is the 16 characters of "create-undo-data". The empty name is sent as a zero length,
    // true as 1, then 7, for 4 + 16 + 4 × 4 = 36 bytes.
    EXPECT_EQ(b.connector.sent[0],
              concat({{0x10, 0, 0, 0}, text("create-undo-data"), one, {0, 0, 0, 0}, {1, 0, 0, 0}, {7, 0, 0, 0}}));
    EXPECT_EQ(b.connector.sent[0].size(), 36u);
    // 4 + 16 + 4 = 24 bytes: header and id only.
    EXPECT_EQ(b.connector.sent[1], concat({{0x10, 0, 0, 0}, text("remove-undo-data"), one}));
    EXPECT_EQ(b.connector.sent[1].size(), 24u);
    // 0x0E is the 14 characters of "request-preset". There are five fields, so the size is 4 + 14
    // + 20 = 38, and the last field, -1, is sent as FF FF FF FF.
    EXPECT_EQ(b.connector.sent[2], concat({{0x0E, 0, 0, 0},
                                           text("request-preset"),
                                           one,
                                           {3, 0, 0, 0},
                                           {1, 0, 0, 0},
                                           {5, 0, 0, 0},
                                           {0xFF, 0xFF, 0xFF, 0xFF}}));
    EXPECT_EQ(b.connector.sent[2].size(), 38u);

    // The other requests field by field; bools are always four bytes.
    b.connector.sent.clear();
    // Each case pairs one call with the single message that call must produce.
    struct Case {
        std::function<void()> call;
        Bytes expected;
    } const cases[] = {
        {[&] { c.resetParam(65537, 2, -1, 9, true); },
         Msg("reset-param").i32(65537).i32(2).i32(-1).i32(9).i32(1).bytes()},
        {[&] { c.resetParam(1, -1, 0, -1, false); }, Msg("reset-param").i32(1).i32(-1).i32(0).i32(-1).i32(0).bytes()},
        {[&] { c.submitUndoData(65538, CString("Gain")); }, Msg("submit-undo-data").i32(65538).str("Gain").bytes()},
        {[&] { c.requestUndoHistory(); }, Msg("request-undo-history").i32(1).bytes()},
        {[&] { c.setUndoHistoryPos(3); }, Msg("set-undo-history-pos").i32(3).bytes()},
        {[&] { c.setCurrentProgram(65537, 4); }, Msg("set-current-program").i32(65537).i32(4).bytes()},
        {[&] { c.renamePreset(65537, 2, CString("Hall")); },
         Msg("rename-preset").i32(65537).i32(2).str("Hall").bytes()},
        {[&] { c.activateFactoryPreset(65537, 6); }, Msg("activate-factory-preset").i32(65537).i32(6).bytes()},
        {[&] { c.requestBank(65537, 11, false); }, Msg("request-bank").i32(65537).i32(11).i32(0).bytes()},
        {[&] { c.exchangeShadowPreset(65537); }, Msg("exchange-shadow-preset").i32(65537).bytes()},
        {[&] { c.updateShadowPreset(65537); }, Msg("update-shadow-preset").i32(65537).bytes()},
        {[&] { c.activateDefaultPreset(65537); }, Msg("activate-default-preset").i32(65537).bytes()},
    };
    // The list is cleared per case so that a call sending two messages, or none, fails on the size
    // check.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        b.connector.sent.clear();
        cases[i].call();
        ASSERT_EQ(b.connector.sent.size(), 1u);
        EXPECT_EQ(b.connector.sent[0], cases[i].expected);
    }
}

// A preset request sends the header fields and then the preset's exported record as raw bytes,
// with no length of its own.
TEST(ParamInterfaceClientRequests, PresetRequestsCarryTheRecordAfterTheGroup)
{
    BoundClient b(0);
    CAudioPreset preset;
    preset.name = CString("io:Small");
    CParamMessageBuffer record;
    {
        // The record is exported once into a 2048-byte stream and moved into `record`, so both
        // requests can be compared with the same bytes.
        CWriteSeqBuffer stream(2048);
        ASSERT_EQ(preset.exportData(stream), 0);
        stream.moveToBuffer(record);
    }
    Bytes const recordBytes = bytesOf(record);
    // Both verdicts are tried so that activatePreset is seen to return the connector's result
    // rather than a fixed value.
    for (bool verdict : {true, false}) {
        b.connector.result = verdict;
        b.connector.sent.clear();
        EXPECT_EQ(b.client.activatePreset(3, preset, -1), verdict);
        b.client.setDefaultPreset(3, preset);
        ASSERT_EQ(b.connector.sent.size(), 2u);
        EXPECT_EQ(b.connector.sent[0], concat({Msg("activate-preset").i32(3).i32(-1).bytes(), recordBytes}));
        EXPECT_EQ(b.connector.sent[1], concat({Msg("set-default-preset").i32(3).bytes(), recordBytes}));
    }
}

// Each id is (client << 16) + running number starting at 1, for example 2 → 131073. Undo steps and
// listeners keep separate counters, so the first listener id equals the first undo id.
TEST(ParamInterfaceClientRequests, IdsCarryTheClientAndEachKindCountsApart)
{
    struct Case {
        int client;
        int first;
    } const cases[] = {{0, 1}, {1, 65537}, {2, 131073}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.client);
        BoundClient b(c.client);
        EXPECT_EQ(b.client.createUndoData(CString("a"), false, -1), c.first);
        EXPECT_EQ(b.client.createUndoData(CString("b"), false, -1), c.first + 1);
        RecordingParamListener param;
        RecordingRegistryListener registry;
        EXPECT_EQ(b.client.listenParam(CString("plugin.p"), &param), c.first);
        int id = 0;
        // The registry listener's id comes back through the reference argument, and the listener
        // is told "attach" on the same call.
        b.client.listenRegistry(CString("plugin.param-registry"), &registry, id);
        EXPECT_EQ(id, c.first);
        EXPECT_EQ(registry.calls, std::vector<std::string>({"attach"}));
    }

    // The low half runs out after 65535 ids: no id of the next client is
    // ever made, and nothing is sent for the refused one.
    BoundClient b(0);
    // Set one below the limit: the next id takes the low half to 0xFFFF. Past that the call
    // returns -1 instead of spilling into client 1's ids.
    b.client.undoStepCounter = CParamInterfaceClient::MaxRunningNumber - 1;
    EXPECT_EQ(b.client.createUndoData(CString(), false, -1), 0xFFFF);
    size_t const sent = b.connector.sent.size();
    EXPECT_EQ(b.client.createUndoData(CString(), false, -1), -1);
    RecordingParamListener param;
    // The listener counter is already at the limit, so listenParam refuses. It sends no request
    // and keeps no entry.
    b.client.paramListenerCounter = CParamInterfaceClient::MaxRunningNumber;
    EXPECT_EQ(b.client.listenParam(CString("plugin.p"), &param), -1);
    EXPECT_EQ(b.connector.sent.size(), sent);
    EXPECT_TRUE(b.client.paramListeners.isEmpty());
}

class ParamInterfaceClient : public ClientFixture {};

// Opening the editor binds the connector back to the client and fills the undo history with its
// single start entry at position 0.
TEST_F(ParamInterfaceClient, StartBindsTheConnectorAndAsksForTheHistory)
{
    ClientEditor& e = openClient();
    EXPECT_EQ(e.connector->client, e.client);
    EXPECT_EQ(e.client->clientId, 0);
    ASSERT_EQ(e.client->undoHistoryNames.getItemCount(), 1);
    EXPECT_EQ(narrow(e.client->undoHistoryNames[0]), "Undo history start");
    EXPECT_EQ(e.client->undoHistoryPosition, 0);

    // Without a connector the start fails with the lookup's error.
    CObject* root = makeRoot();
    auto* lone = static_cast<CParamInterfaceClient*>(add(root, "interface-client", ClientTag));
    auto lines = takeLines(lone->init());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("cannot be empty"), std::string::npos) << lines[0];
}

// The reply to listenParam is delivered on this thread, so the info and the changes are all
// recorded by the time the call returns.
TEST_F(ParamInterfaceClient, ASubscriptionIsAnsweredBeforeItsCallReturns)
{
    define("plugin.modMain.gain", described("gain", {{1.0}, {2.0}}));
    ClientEditor& e = openClient();
    RecordingParamListener listener;
    int const id = e.client->listenParam(CString("plugin.modMain.gain"), &listener);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(listener.calls,
              std::vector<std::string>({"info gain", "change g9999 0+1", "change g0 0+1", "change g1 0+1"}));
    EXPECT_EQ(listener.value(1), 2.0);

    // A second editor's change reaches this one, outside the audio side's
    // locks: nothing of it is held while the listener runs.
    ClientEditor& other = openClient();
    RecordingParamListener otherListener;
    int const otherId = other.client->listenParam(CString("plugin.modMain.gain"), &otherListener);
    // The second editor is client 1, so its first listener id is 65537.
    EXPECT_EQ(otherId, 65537);
    CAudioParam* gain = collector->getParam(CString("plugin.modMain.gain"));
    bool locksFree = false;
    // Checked inside the callback, because the locks only matter while the listener runs.
    listener.onChange = [&](CAudioParamChangeData const&) {
        locksFree = isFree(gain->sync) && isFree(interface->undoSync) && isFree(baseConnector->clientMapSync) &&
                    isFree(baseConnector->connectorSync);
    };
    OneValue change(gain->storage.info, 5.0);
    other.client->changeParam(otherId, change.change, -1);
    EXPECT_EQ(listener.value(0), 5.0);
    EXPECT_EQ(otherListener.value(0), 5.0);
    EXPECT_TRUE(locksFree);

    listener.calls.clear();
    int const unknown = 77;
    // An unknown id is ignored, and both subscriptions stay with the interface.
    e.client->unlistenParam(unknown);
    EXPECT_EQ(interface->paramListeners.getItemCount(), 2);
    e.client->unlistenParam(id);
    EXPECT_EQ(interface->paramListeners.getItemCount(), 1);
    // After unlistening, a change from the other editor no longer reaches this listener.
    other.client->changeParam(otherId, OneValue(gain->storage.info, 6.0).change, -1);
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(ParamInterfaceClient, RepliesForUnknownIdsAreConsumedAndBadOnesEndTheBatch)
{
    ClientEditor& e = openClient();
    RecordingParamListener listener;
    define("plugin.p", described("p", {{1.0}}));
    int const id = e.client->listenParam(CString("plugin.p"), &listener);
    listener.calls.clear();
    // Each message goes to client 0 in a batch of its own. `fails` marks the ones whose data ends
    // early; none of them may reach the listener.
    struct Case {
        char const* what;
        Bytes message;
        bool fails;
    } const cases[] = {
        {"unknown id", Msg("update-param").i32(99).raw({1, 2, 3}).bytes(), false},
        {"registry id", Msg("update-registry").i32(id + 1).bytes(), false},
        {"cut record", Msg("update-param").i32(id).raw({1, 2}).bytes(), true},
        {"cut history", Msg("update-undo-history").i32(2).i32(3).str("a").bytes(), true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        CParamMessageBuffer m;
        fill(m, c.message);
        baseConnector->sendDataToClient(0, m);
        EXPECT_TRUE(listener.calls.empty());
    }
    // The cut history kept what it read.
    EXPECT_EQ(e.client->undoHistoryPosition, 2);
    ASSERT_EQ(e.client->undoHistoryNames.getItemCount(), 1);

    CParamMessageBuffer empty;
    // A history with position 0 and no names empties the list.
    fill(empty, Msg("update-undo-history").i32(0).i32(0).bytes());
    baseConnector->sendDataToClient(0, empty);
    EXPECT_EQ(e.client->undoHistoryNames.getItemCount(), 0);
}

TEST_F(ParamInterfaceClient, ReleaseEndsEverySubscriptionAndStopsDelivery)
{
    define("plugin.a", described("a", {{1.0}}));
    define("plugin.b", described("b", {{1.0}}));
    ClientEditor& e = openClient();
    RecordingParamListener a, b;
    e.client->listenParam(CString("plugin.a"), &a);
    e.client->listenParam(CString("plugin.b"), &b);
    EXPECT_EQ(interface->paramListeners.getItemCount(), 2);

    // A change made outside any request waits for the editor's thread.
    CAudioParam* pa = collector->getParam(CString("plugin.a"));
    {
        // The change is made with no sync or dist of a request, so its update is queued on the
        // editor's bridge rather than delivered.
        OneValue change(pa->storage.info, 3.0);
        CAudioParamSync sync(pa->sync, nullptr);
        pa->setElements(change.change, &sync, CAudioParamDist{nullptr, nullptr, false});
    }
    EXPECT_EQ(e.bridge->size(), 1);
    a.calls.clear();
    // releaseBridges ends the subscriptions on the audio side and unbinds the connector, but the
    // client's own listener list is left as it was.
    e.client->releaseBridges();
    EXPECT_EQ(interface->paramListeners.getItemCount(), 0);
    EXPECT_EQ(e.connector->client, nullptr);
    EXPECT_EQ(e.client->paramListeners.getItemCount(), 2); // the entries stay
    // The queued delivery now finds no client object and reports an error instead of calling the
    // listener.
    for (long err : e.bridge->deliver(e.root))
        EXPECT_FALSE(takeLines(err).empty()); // no client object any more
    EXPECT_TRUE(a.calls.empty());
}
