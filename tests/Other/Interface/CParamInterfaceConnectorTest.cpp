/*
 * Tests the editor connectors against the audio-side base connector. Registration hands out client
 * ids in increasing order, never reuses them, stops at a limit and fails when the base connector
 * cannot be found. Messages are sent to one client or broadcast to all: every client but the last
 * receives a copy and the last takes the caller's buffer, and a message no client takes stays with
 * the caller. Editor messages that fail to parse are refused and leave the connector usable.
 * Updates waiting for an editor's thread are merged per listener, with an overflow flag that makes
 * the editor read every value again. A drain timer on the main loop flushes the waiting updates.
 * The audio thread never waits on the client map.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "Audio/Params/CAudioEvent.h"
#include "Core/MainLoopTestSupport.h"
#include "ParamInterfaceTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// A message of exactly `total` bytes: "note" and filler.
Bytes noteOfSize(int total)
{
    // Header of "note" (8 bytes) padded with 0xAB up to `total`; totals below 8 would cut the
    // header, and every caller here passes 48 or more.
    Bytes b = Msg("note").bytes();
    b.resize(static_cast<size_t>(total), 0xAB);
    return b;
}

// Used to append bytes after a valid event name to build a message whose fields are malformed.
Bytes withTail(Bytes head, Bytes const& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class ConnectorTest : public ParamInterfaceFixture {
protected:
    // An editor whose events always go through its bridge, as for an editor
    // whose thread is not the sender's: messages stay queued until delivered.
    Editor& openQueuedEditor()
    {
        Editor& e = openEditor();
        // The id of a helper thread that has already been joined. It is computed once and shared
        // by all tests, so no sender here runs on it.
        static pthread_t const elsewhere = [] {
            pthread_t id{};
            std::thread t([&id] { id = pthread_self(); });
            t.join();
            return id;
        }();
        // Owning the bridge with a thread other than the sender's is what makes every message wait
        // in the bridge.
        static_cast<COwnerObject*>(e.root->getNamedChild("editor"))->own(e.bridge, elsewhere);
        return e;
    }

    static int pendingCount(Editor const& e) { return e.connector->getPendingCount(); }
    static CParamMessageBuffer const& pending(Editor const& e, int i) { return e.connector->pendingList[i]; }

    // Defines a parameter "plugin.<x>" of one element and has the editor
    // listen to it; the listener id.
    int defineListened(Editor& e, char const* name, CAudioParam*& param)
    {
        // `name + 7` skips "plugin.", so "plugin.a" describes "a". Every name passed in must start
        // with that prefix. A null listener still gets an id.
        param = define(name, described(name + 7, {{0.0}}));
        return e.client->listenParam(CString(name), nullptr);
    }
};

// Ids come from a counter that only grows, so closing client 0 frees nothing: the next editor is 2
// while only two are registered.
TEST_F(ConnectorTest, ClientIdsFollowRegistrationAndAreNeverReused)
{
    Editor& a = openEditor();
    Editor& b = openEditor();
    EXPECT_EQ(a.connector->clientId, 0);
    EXPECT_EQ(b.connector->clientId, 1);
    EXPECT_EQ(a.connector->baseConnector, baseConnector);

    closeEditor(a);
    Editor& c = openEditor();
    EXPECT_EQ(c.connector->clientId, 2);
    EXPECT_EQ(baseConnector->getClientCount(), 2);

    // The listener id 65537 belongs to client 1; client 0 is gone, so a
    // message for it is dropped without harm.
    for (int id : {clientIdOf(65537), 0}) {
        CParamMessageBuffer note;
        fill(note, Msg("note").bytes());
        baseConnector->sendDataToClient(id, note);
    }
    EXPECT_EQ(b.received().size(), 1u);
    EXPECT_TRUE(c.received().empty());
}

// Releasing the plugin object clears the connector's pointer, after which every request fails
// instead of reaching a freed object.
TEST_F(ConnectorTest, AnEditorOutlivingTheInstanceNoLongerReachesIt)
{
    Editor& e = openEditor();
    audioRoot->getNamedChild("plugin")->release();
    EXPECT_EQ(e.connector->baseConnector, nullptr);
    EXPECT_FALSE(e.send(Msg("listen-param").str("plugin.gain").i32(7).bytes()));
    closeEditor(e);
}

TEST_F(ConnectorTest, RegistrationFailsWithoutAReachableBaseConnector)
{
    // Without the root pointer the path is looked up from the editor's own root, where the base
    // connector does not exist. The collector is found but has the wrong type.
    struct Case {
        char const* path;
        bool withRootPtr;
        char const* message;
    } const cases[] = {
        {"plugin.interface-base-connector", false, "Unable to find object"}, // the editor's own root
        {"plugin.param-collector", true, "Incompatible type of object"},
        {"", true, "Unable to find object"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        CObject* root = makeRoot();
        if (c.withRootPtr)
            root->setAttributePlain<void*>("BaseConnectorRootPtr", static_cast<void*>(&audioRoot), false);
        auto* connector = static_cast<CParamInterfaceClientConnectorUni*>(
            add(root, "interface-client-connector", CParamInterfaceClientConnectorUni::Tag));
        connector->setAttribute("base-connector", c.path, false);
        auto lines = takeLines(connector->init());
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_EQ(connector->baseConnector, nullptr);
        EXPECT_EQ(baseConnector->getClientCount(), 0);
        connector->release();
    }
    // Failed registrations take no id: the counter is still at its initial -1.
    EXPECT_EQ(baseConnector->lastClientId, -1);
}

TEST_F(ConnectorTest, ClientIdsStopAtTheLimitWithARefusal)
{
    // The last id keeps every listener id of its client positive and in its
    // own range; the next opening is refused instead of wrapping.
    baseConnector->lastClientId = CParamInterfaceBaseConnectorUni::MaxClientId - 1;
    Editor& last = openEditor();
    EXPECT_EQ(last.connector->clientId, 0x7FFF);
    EXPECT_GT(int32_t((uint32_t(last.connector->clientId) << 16) + 0xFFFF), 0);

    CObject* root = makeRoot();
    root->setAttributePlain<void*>("BaseConnectorRootPtr", static_cast<void*>(&audioRoot), false);
    auto* refused = static_cast<CParamInterfaceClientConnectorUni*>(
        add(root, "interface-client-connector", CParamInterfaceClientConnectorUni::Tag));
    refused->setAttribute("base-connector", "plugin.interface-base-connector", false);
    auto lines = takeLines(refused->init());
    ASSERT_FALSE(lines.empty());
    // Ids 0 through 0x7FFF make 32768 connections, all handed out.
    EXPECT_NE(lines[0].find("handed out all 32768 editor connections"), std::string::npos) << lines[0];
    EXPECT_EQ(refused->baseConnector, nullptr);
    EXPECT_EQ(baseConnector->getClientCount(), 1);
    // The refusal leaves the counter at the last id granted, so later openings are refused too.
    EXPECT_EQ(baseConnector->lastClientId, CParamInterfaceBaseConnectorUni::MaxClientId);
    refused->release();
}

// Sizes 48 and 49 sit on either side of the point where a copy stops being stored inline.
TEST_F(ConnectorTest, BroadcastCopiesForAllButTheLastClient)
{
    Editor* e[3] = {&openQueuedEditor(), &openQueuedEditor(), &openQueuedEditor()};
    struct Case {
        int size;
        bool copiesInline;
    } const cases[] = {{48, true}, {49, false}, {300, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.size);
        CParamMessageBuffer message;
        fill(message, noteOfSize(c.size));
        Bytes const sent = bytesOf(message);
        unsigned char const* own = message.getData();
        // Read before sending, because the send hands the buffer to the last client and leaves it
        // empty.
        bool const ownIsBlock = message.isPoolBlock();
        baseConnector->sendDataToClient(-1, message);

        EXPECT_EQ(message.getData(), nullptr); // the last client took it
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(pendingCount(*e[i]), 1);
            CParamMessageBuffer const& got = pending(*e[i], 0);
            EXPECT_EQ(bytesOf(got), sent);
            // The first two clients get copies in buffers of their own; only the last may hold the
            // caller's buffer.
            if (i < 2) {
                EXPECT_EQ(got.isInline(), c.copiesInline);
                EXPECT_NE(got.getData(), own);
            } else if (ownIsBlock) {
                EXPECT_EQ(got.getData(), own); // handed over, not copied
            }
        }
        for (auto* editor : e)
            for (long err : editor->bridge->deliver(editor->root))
                EXPECT_EQ(err, 0);
        for (auto* editor : e)
            EXPECT_EQ(editor->received().size(), 1u);
        for (auto* editor : e)
            editor->received().clear();
    }
}

// With no receiver the buffer is not moved, so the caller can still send or free it.
TEST_F(ConnectorTest, MessagesThatReachNoClientStayWithTheCaller)
{
    CParamMessageBuffer message;
    fill(message, noteOfSize(60));
    Bytes const sent = bytesOf(message);
    baseConnector->sendDataToClient(-1, message); // nobody registered
    EXPECT_EQ(bytesOf(message), sent);

    openEditor();
    baseConnector->sendDataToClient(5, message); // no such client
    EXPECT_EQ(bytesOf(message), sent);
}

// Each bad message is tried twice: through the editor's send, which must report false, and through
// processClientData, which must give the matching error text.
TEST_F(ConnectorTest, FailedEditorMessagesReportFalseAndLeaveTheConnectorUsable)
{
    Editor& e = openEditor();
    Bytes const listen = Msg("listen-param").str("plugin.p").i32(1).bytes();
    struct Case {
        char const* what;
        Bytes bytes;
        char const* message;
    } const cases[] = {
        {"empty", {}, "Premature end"},
        {"name count cut", {4, 0, 0}, "Premature end"},
        {"name cut", {10, 0, 0, 0, 'l', 'i', 's'}, "Premature end"},
        {"name count huge", {0xFF, 0xFF, 0xFF, 0xFF, 'x'}, "too long"},
        {"name over the string limit", {0x01, 0xF0, 0, 0}, "too long"},
        {"parameter name over the string limit", withTail(Msg("listen-param").bytes(), {0x01, 0xF0, 0, 0, 'p'}),
         "too long"},
        {"unknown name", Msg("no-such-event").i32(1).bytes(), "Unknown event 'no-such-event'"},
        {"fields cut", Bytes(listen.begin(), listen.end() - 2), "Premature end"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(e.send(c.bytes));
        CParamMessageBuffer buffer;
        fill(buffer, c.bytes);
        CMemoryReader reader(buffer);
        auto lines = takeLines(baseConnector->processClientData(reader));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_TRUE(e.received().empty());
        EXPECT_TRUE(interface->paramListeners.isEmpty());
    }
    // A valid request after all the failures still gets its reply, so the connector kept no broken
    // state.
    EXPECT_TRUE(e.send(listen));
    EXPECT_EQ(e.received().size(), 1u);

    // Before the interface registers (and after it leaves) nothing runs.
    baseConnector->setBaseObject(nullptr);
    EXPECT_FALSE(e.send(Msg("listen-param").str("plugin.p").i32(2).bytes()));
    CParamMessageBuffer buffer;
    fill(buffer, listen);
    CMemoryReader reader(buffer);
    auto lines = takeLines(baseConnector->processClientData(reader));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("No base object defined."), std::string::npos);
    EXPECT_EQ(interface->paramListeners.getItemCount(), 1);
}

TEST_F(ConnectorTest, AFailingMessageEndsItsBatchOnly)
{
    Editor& e = openQueuedEditor();
    // All three messages go to a queued editor, and the unknown one sits between two valid ones.
    for (char const* name : {"note", "bogus", "note"}) {
        CParamMessageBuffer m;
        fill(m, Msg(name).i32(7).bytes());
        baseConnector->sendDataToClient(e.connector->clientId, m);
    }
    // The three messages share one bridge entry. Its delivery stops at "bogus", so the third
    // message is lost with it.
    EXPECT_EQ(e.bridge->size(), 1); // one delivery, still to run, covers every message
    std::vector<long> results = e.bridge->deliver(e.root);
    ASSERT_EQ(results.size(), 1u);
    auto lines = takeLines(results[0]);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Unknown event 'bogus'"), std::string::npos);
    EXPECT_EQ(e.received().size(), 1u);

    // A new batch after the failure is delivered normally.
    CParamMessageBuffer later;
    fill(later, Msg("note").bytes());
    baseConnector->sendDataToClient(e.connector->clientId, later);
    for (long err : e.bridge->deliver(e.root))
        EXPECT_EQ(err, 0);
    EXPECT_EQ(e.received().size(), 2u);
}

TEST_F(ConnectorTest, WaitingUpdatesKeepTheLatestValueAndAnOverflowReadsEverythingAgain)
{
    char const* const names[] = {"plugin.a", "plugin.b", "plugin.c"};
    CAudioParam* params[3] = {};
    Editor& e = openQueuedEditor();
    int ids[3] = {};
    for (int i = 0; i < 3; ++i)
        ids[i] = defineListened(e, names[i], params[i]);
    // Delivers the replies to the three listen requests so that only later updates are counted.
    for (long err : e.bridge->deliver(e.root))
        EXPECT_EQ(err, 0);
    e.received().clear();
    // Room for two waiting updates, so the third listener's update cannot fit.
    e.connector->maxPendingUpdates = 2;
    auto set = [](CAudioParam* p, double v) {
        p->setElements(CAudioParam::makeChange(0, 0, 1, false, nullptr, p->getLayout(), &v, &p->storage.data), nullptr,
                       CAudioParamDist{});
    };

    set(params[0], 0.1);
    set(params[1], 0.2);
    set(params[0], 0.3); // in the place of 0.1
    EXPECT_EQ(pendingCount(e), 2);
    EXPECT_FALSE(e.connector->isOverflowed.load());
    set(params[2], 0.4); // no room: dropped, the editor will read again
    EXPECT_TRUE(e.connector->isOverflowed.load());
    set(params[1], 0.5); // a waiting update is still replaced
    EXPECT_EQ(pendingCount(e), 2);

    for (long err : e.bridge->deliver(e.root))
        EXPECT_EQ(err, 0);
    // Only the two kept updates arrive, each with the latest value written for its parameter.
    auto updates = e.client->named("update-param");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].listenerId, ids[0]);
    EXPECT_EQ(updates[0].values, std::vector<double>({0.3}));
    EXPECT_EQ(updates[1].listenerId, ids[1]);
    EXPECT_EQ(updates[1].values, std::vector<double>({0.5}));
    EXPECT_FALSE(e.connector->isOverflowed.load());

    // The editor listened again: every parameter's whole state arrives, the
    // dropped value included.
    e.connector->maxPendingUpdates = CParamInterfaceClientConnector::DefaultMaxPendingUpdates;
    for (long err : e.bridge->deliver(e.root))
        EXPECT_EQ(err, 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::vector<double> last;
        for (auto const& r : e.received())
            if (r.listenerId == ids[i] && r.hasChange && r.group == 0)
                last = r.values;
        EXPECT_EQ(last, values(params[i], 0));
    }
}

// Sets a parameter's first element through its write path, as a host write or
// the main thread's catch-up with automation does.
void ConnectorTestSet(CAudioParam* p, double v)
{
    p->setElements(CAudioParam::makeChange(0, 0, 1, false, nullptr, p->getLayout(), &v, &p->storage.data), nullptr,
                   CAudioParamDist{});
}

// The last whole value of group 0 the editor heard for a listener.
std::vector<double> ConnectorTestLastHeard(Editor& e, int listenerId)
{
    std::vector<double> last;
    for (auto const& r : e.received())
        if (r.listenerId == listenerId && r.hasChange && r.group == 0)
            last = r.values;
    return last;
}

// 50 rounds over 4 parameters make 200 writes with room for 2, so the queue overflows. The last
// values are 0.5 + 0.1 × i, for example 0.8 for "plugin.d".
TEST_F(ConnectorTest, AnEditorBehindEndsWithEveryLastValueAtItsTimersNextDrain)
{
    // The timer is created when the editor connects, so the manual clock must be in place before
    // that.
    useManualLoopClock(); // before connecting: the drain timer runs on this clock
    char const* const names[] = {"plugin.a", "plugin.b", "plugin.c", "plugin.d"};
    CAudioParam* params[4] = {};
    Editor& e = openEditor();
    int ids[4] = {};
    for (int i = 0; i < 4; ++i)
        ids[i] = defineListened(e, names[i], params[i]);
    e.received().clear();
    e.connector->maxPendingUpdates = 2;

    // Writes reach the queue and wait for the main loop; the posted
    // delivery is never run, and the queue overflows.
    for (int round = 1; round <= 50; ++round)
        for (int i = 0; i < 4; ++i)
            ConnectorTestSet(params[i], 0.01 * round + 0.1 * i);
    EXPECT_TRUE(e.received().empty());
    EXPECT_TRUE(e.connector->isOverflowed.load());
    EXPECT_EQ(e.connector->getPendingCount(), 2);

    // Nothing before the timer is due; at its tick the editor takes what
    // waits and reads every value again.
    runLoopFor(CParamInterfaceClientConnector::DrainInterval * 0.5);
    EXPECT_TRUE(e.received().empty());
    runLoopFor(CParamInterfaceClientConnector::DrainInterval * 0.5);
    EXPECT_EQ(e.connector->getPendingCount(), 0);
    EXPECT_FALSE(e.connector->isOverflowed.load());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(ConnectorTestLastHeard(e, ids[i]), std::vector<double>({0.01 * 50 + 0.1 * i}));
    }

    // The delivery posted meanwhile finds nothing; an idle tick sends nothing.
    size_t const heard = e.received().size();
    for (long err : e.bridge->deliver(e.root))
        EXPECT_EQ(err, 0);
    runLoopFor(CParamInterfaceClientConnector::DrainInterval * 4);
    EXPECT_EQ(e.received().size(), heard);

    // A released connector's timer is gone.
    auto const timer = e.connector->drainTimer;
    EXPECT_NE(timer, 0u);
    closeEditor(e);
    EXPECT_FALSE(mainLoop().removeTimer(timer));
}

// While another thread holds the client map, an audio-thread write drops its message and counts
// the drop instead of waiting, and the editor's next drain restores the value.
TEST_F(ConnectorTest, AChangeOnTheAudioThreadTakesNoLockAndTheEditorReadsItAtItsNextDrain)
{
    useManualLoopClock();
    CAudioParam* param = define("plugin.a", described("a", {{0.0}}));
    Editor& e = openEditor();
    int const id = e.client->listenParam(CString("plugin.a"), nullptr);
    e.received().clear();

    // Another thread holds the client map while the audio thread, inside a
    // block, writes the parameter: its message neither waits nor is queued.
    std::promise<void> held, release;
    std::thread holder([&] {
        CSyncKeeper lock(baseConnector->clientMapSync);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // CFixedNodesScope marks the write as made from inside an audio block.
    auto audio = std::async(std::launch::async, [&] {
        CAudioEventList::CFixedNodesScope block;
        ConnectorTestSet(param, 0.75);
    });
    // The 10-second bound detects a write that waits on the held lock. The holder is released
    // before the final wait so the test cannot hang.
    bool const returned = audio.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release.set_value();
    holder.join();
    audio.wait();
    EXPECT_TRUE(returned);
    EXPECT_EQ(baseConnector->audioThreadDrops.load(), 1u);
    // A dropped message is neither queued nor posted to the bridge.
    EXPECT_EQ(e.connector->getPendingCount(), 0);
    EXPECT_EQ(e.bridge->size(), 0);

    // The editor's next drain reads the value again: nothing is lost.
    EXPECT_TRUE(e.received().empty());
    runLoopFor(CParamInterfaceClientConnector::DrainInterval);
    EXPECT_EQ(ConnectorTestLastHeard(e, id), std::vector<double>({0.75}));
    size_t const heard = e.received().size();
    runLoopFor(CParamInterfaceClientConnector::DrainInterval * 3);
    EXPECT_EQ(e.received().size(), heard);
}

// A message sent from a thread that does not own the editor is queued on its bridge instead of
// being handled on the sending thread.
TEST_F(ConnectorTest, MessagesFromAnotherThreadWaitForTheEditorsThread)
{
    Editor& e = openEditor(); // owned by this thread
    std::thread sender([&] {
        CParamMessageBuffer m;
        fill(m, Msg("note").i32(1).bytes());
        baseConnector->sendDataToClient(-1, m);
    });
    sender.join();
    EXPECT_TRUE(e.received().empty());
    EXPECT_EQ(e.bridge->size(), 1);
    for (long err : e.bridge->deliver(e.root))
        EXPECT_EQ(err, 0);
    ASSERT_EQ(e.received().size(), 1u);
    EXPECT_EQ(e.received()[0].bytes, Msg("note").i32(1).bytes());
}

// The handler for "nested" sends a request whose reply is handled before "nested" is recorded. The
// nested batch must not overwrite the message still being read, so 7 and 8 arrive intact.
TEST_F(ConnectorTest, ABatchRunInsideAHandlerLeavesThatHandlersMessageIntact)
{
    Editor& e = openEditor();
    // The request is answered at once, on this thread, while "nested" runs.
    e.client->duringNested = [&] { EXPECT_TRUE(e.send(Msg("listen-param").str("plugin.p").i32(1).bytes())); };
    CParamMessageBuffer m;
    fill(m, Msg("nested").i32(7).i32(8).bytes());
    baseConnector->sendDataToClient(0, m);
    ASSERT_EQ(e.received().size(), 2u);
    EXPECT_EQ(e.received()[0].name, "update-param-info");
    EXPECT_EQ(e.received()[1].name, "nested");
    EXPECT_EQ(e.received()[1].values, std::vector<double>({7, 8}));
}

// With the client unset, the delivery fails with that message and still empties the pending list.
TEST_F(ConnectorTest, WithoutAClientObjectTheBatchIsDropped)
{
    Editor& e = openQueuedEditor();
    e.connector->client = nullptr;
    CParamMessageBuffer m;
    fill(m, Msg("note").bytes());
    baseConnector->sendDataToClient(0, m);
    std::vector<long> results = e.bridge->deliver(e.root);
    ASSERT_EQ(results.size(), 1u);
    auto lines = takeLines(results[0]);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("No client object defined."), std::string::npos);
    EXPECT_EQ(e.connector->getPendingCount(), 0);
}

} // namespace
