/*
 * Tests event dispatch on CObject: runEvent calls a named handler directly, and sendEvent delivers
 * an event to listeners registered through the tree's notify server under the sender's name.
 * Listeners under a thread owner are called directly when the send runs on that owner's thread.
 * Otherwise, and for every queued send, the call is handed to the owner's bridge as a map.
 * CQueueBridge stands in for that bridge: it keeps copies of the maps, and deliver() later runs
 * them the way the owning thread would. CListener adds handlers that unlisten or send again while
 * a send is going on, which checks how the server's walk copes with changes.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "Core/Objects/CObject.h"
#include "Core/Threads/CNotifyServer.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Names = std::vector<std::string>;

// Takes a copy and sorts it, for tests where the order listeners are called in is not fixed.
Names sorted(Names v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Queues copies of handed-over maps; deliver() runs them on their targets
// the way the owner of a thread does, by full name and id.
class CQueueBridge : public CObjectEventBridge {
public:
    // When true, each hand-over records "bridge:<listener>" in the call log. The thread test turns
    // it off so the log stays empty.
    bool logHandOvers = true;
    // A one-shot error: the next hand-over returns it and it is reset to 0, yet the map is still
    // queued.
    long failWith = 0;

    // Frees any maps that were queued but never delivered.
    ~CQueueBridge() override
    {
        for (auto* m : queue)
            delete m;
    }

    // Sends may come from worker threads, so the copy is queued under the mutex. The map is
    // expected to carry a "listener" entry.
    long bridgeEvent(CAttributeMap const& attributes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(new CAttributeMap(attributes));
        if (logHandOvers)
            calls().push_back("bridge:" + narrow(attributes.findNode("listener")->value.getString()));
        long err = failWith;
        failWith = 0;
        return err;
    }

    int size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(queue.size());
    }

    // Reads the queue without the lock, so it may only be used while no send is running.
    CAttributeMap& at(int i) { return *queue[i]; }

    // Swaps the queue out under the lock and runs it after the lock is released. A handler that
    // sends again can therefore queue new maps without blocking on this mutex.
    void deliver(CObject* owner)
    {
        std::vector<CAttributeMap*> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(queue);
        }
        for (auto* m : taken) {
            CObject* target = owner->findObjectInternal((*m)["listener"].getString());
            // A map whose listener has since gone, or whose name now belongs to another object
            // with a different id, is dropped without running.
            if (target && target->getId() == (*m)["listener-id"].getInt(0)) {
                EXPECT_EQ(target->runEvent((*m)["listener-proc"].getString(), *m), 0);
            }
            delete m;
        }
    }

private:
    std::mutex mutex;
    std::vector<CAttributeMap*> queue;
};

// A recorder with handlers that change listening while a send runs.
class CListener : public CRecorder {
public:
    static constexpr char const* Tag = "test:listener";
    static CObject* create() { return new CListener; }
    // Keeps CRecorder's handlers and adds three event handlers that act on the listener's own
    // fields.
    static void registerHandlers(CObjectHandlers& h)
    {
        CRecorder::registerHandlers(h);
        h.regEvent("drop-peer", &_onDropPeer);
        h.regEvent("drop-self", &_onDropSelf);
        h.regEvent("resend", &_onResend);
    }
    static long _onDropPeer(CObject* o) { return static_cast<CListener*>(o)->onDropPeer(); }
    static long _onDropSelf(CObject* o) { return static_cast<CListener*>(o)->onDropSelf(); }
    static long _onResend(CObject* o) { return static_cast<CListener*>(o)->onResend(); }

    CObject* peer = nullptr;
    CObject* sender = nullptr;
    CString dropSender;
    // depth and resent are static, so all listeners share them. SetUp resets resent, and depth is
    // only raised around the nested send.
    static inline int depth = 0;
    static inline bool resent = false;

    long onDropPeer()
    {
        record("drop-peer");
        // Removes the peer's listening to dropSender's "ping", even while the peer's call may
        // still be pending in the same send.
        peer->unlistenObject(dropSender, "ping");
        return 0;
    }
    long onDropSelf()
    {
        record("drop-self");
        unlistenObject(dropSender, "ping");
        return 0;
    }
    long onResend()
    {
        record("resend@" + std::to_string(depth));
        // Only the first listener to run resends. In the nested send every listener, that one
        // included, only records "@1" and returns.
        if (resent)
            return 0;
        resent = true;
        ++depth;
        // A nested send of the same event from inside a handler of that event.
        long err = sender->sendEvent("ping", false);
        --depth;
        return err;
    }
};

class CObjectEventsTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CListener::Tag, &CListener::create, &CListener::registerHandlers);
        root = makeRoot();
        // "ui" owns this thread through bridge; listeners built under it are called directly by
        // sends made from this thread.
        ui = addThreadOwner(root, "ui", &bridge);
        knob = build(root, "knob");
        calls().clear();
        // resent is static and must be cleared, or an earlier test would stop the resend.
        CListener::resent = false;
    }

    CListener* listener(char const* name, CObject* parent = nullptr)
    {
        // Listeners go under ui by default, so they have a thread owner.
        return static_cast<CListener*>(build(parent ? parent : ui, name, CListener::Tag));
    }

    CQueueBridge bridge;
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CObject* knob = nullptr; // a sender outside the thread owner
};

// Handlers with no attribute map, used to register with the server directly.
long plainHandler(CObject* o)
{
    calls().push_back(narrow(o->getFullName()) + ":plain");
    return 0;
}

long otherHandler(CObject* o)
{
    calls().push_back(narrow(o->getFullName()) + ":other");
    return 0;
}

} // namespace

TEST_F(CObjectEventsTest, RunEventByName)
{
    CAttributeMap map;
    map["x"] = 5;
    // The unknown-event error leaves the caller's map untouched.
    auto lines = takeLines(knob->runEvent("nope", map));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unknown event 'nope'.");
    EXPECT_NE(lines[1].find("Sources/Core/Objects/CObject"), std::string::npos);
    EXPECT_NE(lines[1].find(") // knob"), std::string::npos);
    EXPECT_EQ(map.getItemCount(), 1);
    EXPECT_TRUE(calls().empty());

    // A handler with attributes run without a map gets an empty one; a plain
    // handler ignores the map it is given.
    ASSERT_EQ(knob->runEvent("info"), 0);
    // "ping" is a plain handler, so the map passed to it is not used.
    ASSERT_EQ(knob->runEvent("ping", map), 0);
    ASSERT_EQ(knob->runEvent("info", map), 0);
    EXPECT_EQ(calls(), (Names{"knob:info", "knob:ping", "knob:info x=5"}));

    // The recorder's "fail" attribute makes its handlers fail; the error then has four lines, the
    // last naming knob.
    ASSERT_EQ(knob->setAttribute("fail", 1, true), 0);
    lines = takeLines(knob->runEvent("ping"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Handler failed.");
    EXPECT_NE(lines[3].find(") // knob"), std::string::npos);
}

TEST_F(CObjectEventsTest, DeliveryBySenderNameBeforeTheSenderExists)
{
    CListener* l = listener("l");
    // Listening is keyed by the sender's name, so it can be set up before any object with that
    // name exists.
    l->listenObject("panel.gain", "info", "info");
    CObject* gain = build(build(root, "panel"), "gain");
    ASSERT_EQ(gain->sendEvent("info", false), 0);
    EXPECT_EQ(calls(), (Names{"ui.l:info event-name=info sender=panel.gain"}));

    // The same object named relatively is another name: nothing arrives.
    calls().clear();
    CListener* rel = listener("rel");
    rel->listenObject(".gain", "info", "info");
    // Neither relative spelling matches the full name "panel.gain", so rel gets nothing.
    rel->listenObject("gain", "info", "info");
    ASSERT_EQ(gain->sendEvent("info", false), 0);
    EXPECT_EQ(calls(), (Names{"ui.l:info event-name=info sender=panel.gain"}));
}

TEST_F(CObjectEventsTest, SendWithMapAddsSenderAndEventName)
{
    CListener* l = listener("l");
    l->listenObject("knob", "info", "info");
    CAttributeMap map;
    map["value"] = 3;
    ASSERT_EQ(knob->sendEvent("info", map, false), 0);
    EXPECT_EQ(calls(), (Names{"ui.l:info event-name=info sender=knob value=3"}));
    // The caller's own map is changed: sendEvent writes sender and event-name into it.
    EXPECT_EQ(narrow(map["sender"].getString()), "knob");

    // An event nobody registered for leaves the map exactly as it was; one
    // registered for other senders only adds the two entries.
    CAttributeMap untouched;
    ASSERT_EQ(knob->sendEvent("unheard", untouched, false), 0);
    // With no listeners for "unheard" at all, the map is not touched.
    EXPECT_EQ(untouched.getItemCount(), 0);
    CAttributeMap other;
    ASSERT_EQ(ui->sendEvent("info", other, false), 0);
    // "info" has listeners, though none for ui, so the two entries are still added even though no
    // handler runs.
    EXPECT_EQ(other.getItemCount(), 2);
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(CObjectEventsTest, TreeWithoutServerRunsButNeitherSendsNorReceives)
{
    // Objects under shared belong to a tree with no notify server.
    CObject* s = build(shared, "s");
    CAttributeMap map;
    ASSERT_EQ(s->sendEvent("info", map, false), 0);
    EXPECT_EQ(map.getItemCount(), 0);
    // Without a server, listening records nothing and sending reaches no one. runEvent works,
    // since it calls the handler directly.
    s->listenObject("s", "ping", "ping");
    ASSERT_EQ(s->sendEvent("ping", false), 0);
    EXPECT_TRUE(calls().empty());
    ASSERT_EQ(s->runEvent("ping"), 0);
    EXPECT_EQ(calls(), (Names{"s:ping"}));
    s->unlistenAll();
}

TEST_F(CObjectEventsTest, RepeatedListenKeepsTheFirstHandlerUntilUnlistened)
{
    CListener* l = listener("l");
    l->listenObject("knob", "ping", "ping");
    // The second listen for the same sender and event is ignored; the handler given first stays.
    l->listenObject("knob", "ping", "info");
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(calls(), (Names{"ui.l:ping"}));

    l->unlistenObject("knob", "ping");
    // Unlistening an event that is no longer registered has no effect.
    l->unlistenObject("knob", "ping"); // nothing left: no effect
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(calls().size(), 1u);
    l->listenObject("knob", "ping", "info");
    calls().clear();
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(calls(), (Names{"ui.l:info event-name=ping sender=knob"}));

    l->listenObject("ui", "ping", "ping");
    // unlistenAll removes the listening to every sender, here both knob and ui.
    l->unlistenAll();
    calls().clear();
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    ASSERT_EQ(ui->sendEvent("ping", false), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(CObjectEventsTest, UnknownHandlerNameIsLoggedAndNotRecorded)
{
    CListener* l = listener("l");
    console.lines.clear();
    l->listenObject("knob", "ping", "no-such-handler");
    root->listenObject("knob", "ping", "no-such-handler");
    // ui.l's message ends with its name; root's message has none.
    EXPECT_EQ(console.lines, (Names{"Event handler 'no-such-handler' not found in listenObject(). // ui.l",
                                    "Event handler 'no-such-handler' not found in listenObject()."}));
    // The failed listen left no entry behind, so this pair is new and takes the valid handler.
    l->listenObject("knob", "ping", "ping"); // the pair was not taken
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(calls(), (Names{"ui.l:ping"}));
}

TEST_F(CObjectEventsTest, ListenersWithoutThreadOwnerAreSkipped)
{
    // Built straight under root, this listener has no thread owner, so sends skip it and nothing
    // reaches the bridge either.
    CListener* outside = listener("outside", root);
    CListener* inside = listener("inside");
    outside->listenObject("knob", "ping", "ping");
    inside->listenObject("knob", "ping", "ping");
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(calls(), (Names{"ui.inside:ping"}));
    EXPECT_EQ(bridge.size(), 0);
}

TEST_F(CObjectEventsTest, EventsStayInsideTheirTree)
{
    CObject* root2 = makeRoot();
    CQueueBridge bridge2;
    CObject* ui2 = addThreadOwner(root2, "ui", &bridge2);
    CObject* knob2 = build(root2, "knob");
    CListener* l1 = listener("l");
    // Same names in a second tree. Each send reaches only the listener in its own tree, with the
    // handler that tree registered.
    auto* l2 = static_cast<CListener*>(build(ui2, "l", CListener::Tag));
    l1->listenObject("knob", "ping", "ping");
    l2->listenObject("knob", "ping", "info");
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    ASSERT_EQ(knob2->sendEvent("ping", false), 0);
    EXPECT_EQ(calls(), (Names{"ui.l:ping", "ui.l:info event-name=ping sender=knob"}));
}

TEST_F(CObjectEventsTest, QueuedSendHandsEveryListenerToItsBridge)
{
    Names expected;
    for (char const* name : {"a", "b", "c"}) {
        listener(name)->listenObject("knob", "info", "info");
        expected.push_back("bridge:ui." + std::string(name));
    }
    CAttributeMap map;
    map["v"] = 1;
    // true queues the send: every listener is handed to the bridge, even though this thread owns
    // them.
    ASSERT_EQ(knob->sendEvent("info", map, true), 0);
    EXPECT_EQ(sorted(calls()), expected);
    ASSERT_EQ(bridge.size(), 3);
    Names targets;
    for (int i = 0; i < 3; ++i) {
        CAttributeMap& m = bridge.at(i);
        CObject* target = root->findObjectInternal(m["listener"].getString());
        ASSERT_NE(target, nullptr);
        // The id travels as an Int, so deliver() can compare it with getId().
        EXPECT_EQ(m["listener-id"].getType(), CAttribute::Int);
        EXPECT_EQ(m["listener-id"].getInt(-1), target->getId());
        EXPECT_EQ(narrow(m["listener-proc"].getString()), "info");
        EXPECT_EQ(narrow(m["sender"].getString()), "knob");
        EXPECT_EQ(m["v"].getInt(0), 1);
    }
    calls().clear();
    // Delivered handlers see the whole map, including the routing entries that the hand-over
    // added.
    bridge.deliver(ui);
    EXPECT_EQ(
        sorted(calls()),
        (Names{"ui.a:info event-name=info listener=ui.a listener-id=" +
                   std::to_string(root->findObjectInternal("ui.a")->getId()) + " listener-proc=info sender=knob v=1",
               "ui.b:info event-name=info listener=ui.b listener-id=" +
                   std::to_string(root->findObjectInternal("ui.b")->getId()) + " listener-proc=info sender=knob v=1",
               "ui.c:info event-name=info listener=ui.c listener-id=" +
                   std::to_string(root->findObjectInternal("ui.c")->getId()) + " listener-proc=info sender=knob v=1"}));
}

TEST_F(CObjectEventsTest, HandOverToAnotherThreadComesBeforeDirectCalls)
{
    // An owner whose thread is some other thread.
    pthread_t other{};
    // The id of a thread that has already ended serves as "some other thread" for far's ownership.
    std::thread t([&other] { other = pthread_self(); });
    t.join();
    CQueueBridge otherBridge;
    auto* far = static_cast<COwnerObject*>(add(root, "far", COwnerObject::Tag));
    far->own(&otherBridge, other);

    for (int round = 0; round < 4; ++round) {
        CListener* near = listener(("near" + std::to_string(round)).c_str());
        auto* remote = static_cast<CListener*>(build(far, ("remote" + std::to_string(round)).c_str(), CListener::Tag));
        near->listenObject("knob", "ping", "ping");
        remote->listenObject("knob", "ping", "ping");
    }
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    ASSERT_EQ(calls().size(), 8u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(calls()[i].rfind("bridge:far.remote", 0), 0u) << calls()[i];
    EXPECT_EQ(otherBridge.size(), 4);
    // The near listeners ran directly, so nothing went through this thread's bridge.
    EXPECT_EQ(bridge.size(), 0);
}

TEST_F(CObjectEventsTest, HandlerThatUnlistensAPeerPreventsItsPendingCall)
{
    CListener* a = listener("a");
    CListener* b = listener("b");
    a->peer = b;
    b->peer = a;
    a->dropSender = b->dropSender = "knob";
    a->listenObject("knob", "ping", "drop-peer");
    b->listenObject("knob", "ping", "drop-peer");
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    // Whichever runs first drops the other.
    ASSERT_EQ(calls().size(), 1u);
    calls().clear();
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(CObjectEventsTest, HandlerThatUnlistensItselfLeavesTheOthers)
{
    Names expected;
    for (char const* name : {"a", "b", "c"}) {
        CListener* l = listener(name);
        l->dropSender = "knob";
        l->listenObject("knob", "ping", "drop-self");
        expected.push_back("ui." + std::string(name) + ":drop-self");
    }
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    // Each listener removes only itself, so all three still run once.
    EXPECT_EQ(sorted(calls()), expected);
    calls().clear();
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    // All three have left, so the second send reaches no one.
    EXPECT_TRUE(calls().empty());
}

TEST_F(CObjectEventsTest, UnlistenForOneSenderPurgesTheCallFromAnother)
{
    // Both listen to "ping" from two senders with one handler; a delivery
    // from the second sender drops the peer's listening to the first.
    CObject* other = build(root, "other");
    CListener* a = listener("a");
    CListener* b = listener("b");
    a->peer = b;
    b->peer = a;
    a->dropSender = b->dropSender = "knob";
    for (CListener* l : {a, b}) {
        l->listenObject("knob", "ping", "drop-peer");
        l->listenObject("other", "ping", "drop-peer");
    }
    ASSERT_EQ(other->sendEvent("ping", false), 0);
    // The send is from other, but unlistening the peer from knob still drops the peer's pending
    // call here, so only one call runs.
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(CObjectEventsTest, NestedSendOfTheSameEventRunsCompletelyInside)
{
    Names expected;
    for (char const* name : {"a", "b", "c"}) {
        CListener* l = listener(name);
        l->sender = knob;
        l->listenObject("knob", "ping", "resend");
        expected.push_back("ui." + std::string(name) + ":resend@0");
        expected.push_back("ui." + std::string(name) + ":resend@1");
    }
    // The first listener's call sends the same event again. That inner send reaches all three
    // listeners before the outer walk goes on.
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    ASSERT_EQ(calls().size(), 6u);
    EXPECT_EQ(sorted(calls()), sorted(expected));
    // The first outer call, then the whole inner send, then the outer rest.
    EXPECT_NE(calls()[0].find("@0"), std::string::npos);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(calls()[i].find("@1"), std::string::npos);
    for (int i = 4; i <= 5; ++i)
        EXPECT_NE(calls()[i].find("@0"), std::string::npos);
}

TEST_F(CObjectEventsTest, FailingHandlerStopsTheSendOnly)
{
    CListener* a = listener("a");
    CListener* b = listener("b");
    for (CListener* l : {a, b}) {
        l->listenObject("knob", "ping", "ping");
        ASSERT_EQ(l->setAttribute("fail", 1, true), 0);
    }
    auto lines = takeLines(knob->sendEvent("ping", false));
    // The first failing handler ends the send, so the second listener is never called.
    EXPECT_EQ(calls().size(), 1u);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Handler failed.");
    // The error is wrapped by the notify server and then by the send, whose line names knob.
    EXPECT_NE(lines[lines.size() - 2].find("Sources/Core/Threads/CNotifyServer"), std::string::npos);
    EXPECT_NE(lines.back().find(") // knob"), std::string::npos);

    calls().clear();
    for (CListener* l : {a, b})
        ASSERT_EQ(l->setAttribute("fail", 0, true), 0);
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    // The failed send left both registrations in place.
    EXPECT_EQ(sorted(calls()), (Names{"ui.a:ping", "ui.b:ping"}));
}

TEST_F(CObjectEventsTest, FailingBridgeStopsTheSend)
{
    listener("a")->listenObject("knob", "ping", "ping");
    listener("b")->listenObject("knob", "ping", "ping");
    bridge.failWith = createErrorCode(0, "Sources/Test/Bridge", 1, "", "@ziqstr_Test_full Queue full.");
    // The first hand-over fails, which stops the queued send: only one map is queued.
    auto lines = takeLines(knob->sendEvent("ping", true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Queue full.");
    EXPECT_EQ(bridge.size(), 1);
}

TEST_F(CObjectEventsTest, ServerRegistrationReplacesHandlerAndProcName)
{
    CNotifyServer* server = root->getNotifyServer();
    CListener* l = listener("l");
    CEventHandler first;
    first.handler = &plainHandler;
    CEventHandler second;
    second.handler = &otherHandler;
    server->registerListener(l, first, "first", "knob", "ping");
    // Registering with the server directly replaces the earlier handler and proc name, unlike
    // listenObject, which keeps the first.
    server->registerListener(l, second, "second", "knob", "ping");
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(calls(), (Names{"ui.l:other"}));
    // The queued form carries the proc name of the second registration.
    ASSERT_EQ(knob->sendEvent("ping", true), 0);
    ASSERT_EQ(bridge.size(), 1);
    EXPECT_EQ(narrow(bridge.at(0)["listener-proc"].getString()), "second");

    // Removing the last listener of the sender: nothing is called any more.
    server->unregisterListener(l, "knob", "ping");
    // The second unregister has nothing to remove and has no effect.
    server->unregisterListener(l, "knob", "ping");
    calls().clear();
    ASSERT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(CObjectEventsTest, SendByServerIdQueuesAndEndsWithTheTree)
{
    CObject* root2 = makeRoot();
    CQueueBridge bridge2;
    CObject* ui2 = addThreadOwner(root2, "ui", &bridge2);
    auto* l = static_cast<CListener*>(build(ui2, "l", CListener::Tag));
    l->listenObject("dialog", "info", "info");
    int const serverId = ui2->getNotifyServerId();

    CAttributeMap result;
    result["path"] = "/tmp/x";
    // Sending by server id queues the call on the listener's bridge; the "bridge:ui.l" entry is
    // the hand-over record, not a handler call.
    ASSERT_EQ(CNotifyServer::sendEventById(serverId, "dialog", "info", result), 0);
    EXPECT_EQ(calls(), (Names{"bridge:ui.l"}));
    EXPECT_EQ(bridge2.size(), 1);

    roots.erase(std::find(roots.begin(), roots.end(), root2));
    destroyTree(root2);
    calls().clear();
    CAttributeMap late;
    // Once the tree is destroyed, its server id reaches nothing and the map is left empty.
    EXPECT_EQ(CNotifyServer::sendEventById(serverId, "dialog", "info", late), 0);
    EXPECT_EQ(late.getItemCount(), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(CObjectEventsTest, SendsFromManyThreadsAllArrive)
{
    // Listeners owned by this thread: every send from a worker is handed over.
    bridge.logHandOvers = false;
    for (char const* name : {"a", "b"})
        listener(name)->listenObject("knob", "ping", "ping");
    constexpr int Threads = 4, Sends = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < Sends; ++i) {
                if (knob->sendEvent("ping", false) != 0)
                    ++failures;
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
    // Two listeners per send: 4 threads × 200 sends × 2 gives 1600 queued maps, none lost.
    EXPECT_EQ(bridge.size(), Threads * Sends * 2);
    // Handover logging is off and nothing is delivered, so no call is recorded.
    EXPECT_TRUE(calls().empty());
}
