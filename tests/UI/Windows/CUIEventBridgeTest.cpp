// The editor's thread owner and its bridge: events and release requests
// queued on any thread run later on the main thread through the main loop.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "Platform/CPlatMainLoop.h"
#include "UI/Windows/CStdEventBridge.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Names = std::vector<std::string>;

// A recorder whose "close" asks for its own release and whose "count"
// records the attribute "n".
class CCloser : public CRecorder {
public:
    static constexpr char const* Tag = "test:closer";
    static CObject* create() { return new CCloser; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CRecorder::registerHandlers(h);
        h.regEvent("close", &_onClose);
        h.regEvent("count", &_onCount);
    }
    // releaseBridged only queues the request. The object is still the child named "knob" when the
    // record is made, so the expected record is "close kept".
    static long _onClose(CObject* o)
    {
        auto* self = static_cast<CCloser*>(o);
        self->releaseBridged();
        // Still in the tree: the release waits for the loop.
        return self->record(self->getParent()->getNamedChild("knob") == self ? "close kept" : "close gone");
    }
    // The record carries n as read by getInt, with -1 passed as its fallback.
    static long _onCount(CObject* o, CAttributeMap& m)
    {
        return static_cast<CCloser*>(o)->record("n=" + std::to_string(m["n"].getInt(-1)));
    }
};

class CUIEventBridgeTest : public TreeFixture {
protected:
    // drain runs any main-loop work left from earlier tests before the tree is built, so pump
    // counts in each test reflect only its own posts. calls is cleared because building the tree
    // may record.
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CStdEventBridge::Tag, &CStdEventBridge::create, &CObject::registerHandlers);
        ensureClass(CCloser::Tag, &CCloser::create, &CCloser::registerHandlers);
        drain();
        root = makeRoot();
        ui = static_cast<CStdEventBridge*>(add(root, "ui", CStdEventBridge::Tag));
        knob = build(ui, "knob", CCloser::Tag);
        outside = build(root, "outside", CCloser::Tag);
        calls().clear();
    }

    // Draining before the base teardown keeps queued deliveries of this test from running during
    // the next one.
    void TearDown() override
    {
        drain();
        TreeFixture::TearDown();
    }

    // pump returns how many posted items it ran. drain repeats until a pass runs none, which also
    // covers items posted while a pass runs.
    static int pump() { return CPlatMainLoop::instance().pump(); }
    static void drain()
    {
        while (pump() > 0) {
        }
    }

    // This is a substring search, so a log line matches when it contains the text anywhere.
    bool logHas(std::string const& text) const
    {
        for (auto const& line : console.lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    CObject* root = nullptr;
    CStdEventBridge* ui = nullptr;
    CObject* knob = nullptr;
    CObject* outside = nullptr; // no thread owner above it
};

TEST_F(CUIEventBridgeTest, OwnerIsTheCreatingThread)
{
    pthread_t thread{};
    CObjectEventBridge* bridge = nullptr;
    // locateEventBridge returns the thread owner above the object and fills in the owner's thread
    // and bridge. ui was created on this thread, so the thread matches pthread_self.
    EXPECT_EQ(knob->locateEventBridge(thread, bridge), ui);
    EXPECT_TRUE(pthread_equal(thread, pthread_self()));
    EXPECT_EQ(bridge, ui->getBridge());
    EXPECT_EQ(outside->locateEventBridge(thread, bridge), nullptr);
}

TEST_F(CUIEventBridgeTest, WithoutOwnerNothingIsQueuedOrTouched)
{
    CAttributeMap map;
    map["x"] = 5;
    // With no owner above outside, the call returns without adding the routing keys: the map keeps
    // its single entry.
    outside->runEventBridged("s", "ping", map);
    EXPECT_EQ(map.getItemCount(), 1);
    for (char const* name : {"sender", "listener", "listener-id", "listener-proc"})
        EXPECT_EQ(map.findNode(name), nullptr) << name;

    // A root, the owner itself (its parent owns no thread) and an object
    // outside the owner are never released by a request.
    root->releaseBridged();
    ui->releaseBridged();
    outside->releaseBridged();
    // None of the three requests posted anything, so pump runs 0 items.
    EXPECT_EQ(pump(), 0);
    EXPECT_EQ(root->getNamedChild("ui"), ui);
    EXPECT_EQ(root->getNamedChild("outside"), outside);
    EXPECT_TRUE(calls().empty());
}

TEST_F(CUIEventBridgeTest, OnTheOwningThreadTheEventRunsLaterOnce)
{
    CAttributeMap map;
    map["x"] = 5;
    // Posting adds sender, listener, listener-id and listener-proc to the caller's map, for 1 + 4
    // = 5 items, but nothing runs until the loop is pumped.
    knob->runEventBridged("s", "info", map);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(map.getItemCount(), 5);
    EXPECT_EQ(map["listener-id"].getType(), CAttribute::Int);
    // The delivery below still shows x=5, so this later change does not reach what was posted.
    map["x"] = 6; // the bridge ran with its own copy

    EXPECT_EQ(pump(), 1);
    std::string const id = std::to_string(knob->getId());
    EXPECT_EQ(calls(), (Names{"ui.knob:info listener=ui.knob listener-id=" + id + " listener-proc=info sender=s x=5"}));
    // A second pump finds nothing, so each post is delivered only once and the bridge queue is
    // empty.
    EXPECT_EQ(pump(), 0);
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(ui->getBridge()->getQueuedCount(), 0);
}

TEST_F(CUIEventBridgeTest, TargetReleasedOrReplacedBeforeDeliveryGetsNothing)
{
    CAttributeMap map;
    knob->runEventBridged("s", "ping", map);
    // The posted delivery still runs, counting 1, but finds no target, and no handler records.
    knob->release();
    EXPECT_EQ(pump(), 1);
    EXPECT_TRUE(calls().empty());

    CObject* first = build(ui, "knob", CCloser::Tag);
    first->runEventBridged("s", "ping", map);
    first->release();
    // second has the same full name as first but a different id, so the delivery posted for first
    // skips it.
    CObject* second = build(ui, "knob", CCloser::Tag);
    ASSERT_EQ(second->getFullName(), CString("ui.knob"));
    EXPECT_EQ(pump(), 1);
    EXPECT_TRUE(calls().empty());

    second->runEventBridged("s", "ping", map);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(calls(), (Names{"ui.knob:ping"}));
}

TEST_F(CUIEventBridgeTest, DeliveredMapIsCheckedByNameAndId)
{
    struct Case {
        char const* listener;
        int id; // -2: no "listener-id"
        bool runs;
    };
    int const knobId = knob->getId();
    ASSERT_NE(knobId, 0);
    // Only the row with a matching name and the object's own id runs. A wrong id, a missing id or
    // an unknown name refuses, and processBridgeEvent returns 0 in every row.
    for (Case c : {Case{"ui.knob", knobId, true}, Case{"ui.knob", knobId + 1, false}, Case{"ui.knob", -2, false},
                   Case{"ui.gone", knobId, false}}) {
        calls().clear();
        CAttributeMap map;
        map["listener"] = CString(c.listener);
        if (c.id != -2)
            map["listener-id"] = c.id;
        map["listener-proc"] = CString("ping");
        EXPECT_EQ(ui->processBridgeEvent(map), 0);
        EXPECT_EQ(calls().size(), c.runs ? 1u : 0u) << c.listener << " " << c.id;
    }
}

TEST_F(CUIEventBridgeTest, HandlerFailuresGoToTheLog)
{
    CAttributeMap map;
    knob->runEventBridged("s", "nope", map);
    EXPECT_EQ(pump(), 1);
    // An unknown event name produces a log line, including the bridge's source path, rather than a
    // failure of the pump, and the object stays in place.
    EXPECT_TRUE(logHas("Unknown event 'nope'."));
    EXPECT_TRUE(logHas("Sources/UI/Windows/CUIEventBridge"));
    EXPECT_EQ(ui->getNamedChild("knob"), knob);

    console.lines.clear();
    // The recorder's "fail" attribute makes its ping handler fail, and that failure also goes to
    // the log.
    ASSERT_EQ(knob->setAttribute("fail", 1, true), 0);
    knob->runEventBridged("s", "ping", map);
    EXPECT_EQ(pump(), 1);
    EXPECT_TRUE(logHas("Handler failed."));
}

TEST_F(CUIEventBridgeTest, ReleaseFromTheObjectsOwnHandlerWaitsForTheLoop)
{
    CAttributeMap map;
    knob->runEventBridged("s", "close", map);
    // The first pump runs "close", which queues the release. The second pump performs it.
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(calls(), (Names{"ui.knob:close kept"}));
    EXPECT_EQ(ui->getNamedChild("knob"), knob);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(ui->getNamedChild("knob"), nullptr);
    EXPECT_EQ(ui->getChildCount(), 0);
}

TEST_F(CUIEventBridgeTest, TwoRequestsReleaseOnce)
{
    knob->releaseBridged();
    knob->releaseBridged();
    EXPECT_EQ(ui->getNamedChild("knob"), knob);
    // Both requests run (2 items), but the child is removed only once; the second finds nothing
    // left to release.
    EXPECT_EQ(pump(), 2);
    EXPECT_EQ(ui->getChildCount(), 0);
}

TEST_F(CUIEventBridgeTest, LateRequestSparesAnObjectMadeUnderTheSameName)
{
    knob->releaseBridged();
    // The request is still queued when knob is released and replaced under the same name. Matching
    // by id spares the new object.
    knob->release();
    CObject* again = build(ui, "knob", CCloser::Tag);
    ASSERT_EQ(again->getFullName(), CString("ui.knob"));
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(ui->getNamedChild("knob"), again);

    // Requests that are not the child's own: another object's child, or no
    // id at all.
    CObject* deep = build(again, "deep", CCloser::Tag);
    CAttributeMap map;
    map["sender-id"] = deep->getId();
    // The request sent through ui names deep as sender, but deep is not ui's child. The second
    // request carries no sender-id. Both run and neither releases deep.
    ui->runEventBridged(deep->getFullName(), "release-child-bridged", map);
    CAttributeMap noId;
    again->runEventBridged(deep->getFullName(), "release-child-bridged", noId);
    EXPECT_EQ(pump(), 2);
    EXPECT_EQ(again->getNamedChild("deep"), deep);

    deep->releaseBridged();
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(again->getChildCount(), 0);
}

TEST_F(CUIEventBridgeTest, ReleasingTheOwnerDiscardsQueuedEvents)
{
    CAttributeMap map;
    for (int i = 0; i < 3; ++i)
        knob->runEventBridged("s", "ping", map);
    knob->releaseBridged();
    // Three pings plus one release request give 4 queued items.
    EXPECT_EQ(ui->getBridge()->getQueuedCount(), 4);
    ui->release();
    EXPECT_EQ(root->getNamedChild("ui"), nullptr);
    // Releasing the owner drops its queue, but the 4 posts already handed to the main loop still
    // run and do nothing.
    EXPECT_EQ(pump(), 4); // the posted deliveries run and find nothing
    EXPECT_TRUE(calls().empty());
}

TEST_F(CUIEventBridgeTest, ReleasingTheOwnerFromADeliveryDropsTheRest)
{
    // The request is handed to the owner's bridge by hand: it names the
    // holder as the target, so the owner releases itself in the middle of
    // its queued deliveries.
    CObject* holder = build(root, "holder", CCloser::Tag);
    auto* owner = static_cast<CStdEventBridge*>(add(holder, "ui", CStdEventBridge::Tag));
    CObject* target = build(owner, "t", CCloser::Tag);
    CAttributeMap map;
    target->runEventBridged("s", "ping", map);
    CAttributeMap request;
    request["sender"] = CString("holder.ui");
    request["sender-id"] = owner->getId();
    request["listener"] = CString("holder");
    request["listener-id"] = holder->getId();
    request["listener-proc"] = CString("release-child-bridged");
    // The queue is now ping, then this release, then the info event added next. All three posts
    // run (pump counts 3), but only ping is delivered. The release removes the owner, so info is
    // never delivered.
    ASSERT_EQ(owner->getBridge()->bridgeEvent(request), 0);
    target->runEventBridged("s", "info", map);
    EXPECT_EQ(pump(), 3);
    EXPECT_EQ(calls(), (Names{"holder.ui.t:ping"}));
    EXPECT_EQ(holder->getChildCount(), 0);
}

TEST_F(CUIEventBridgeTest, EventsFromASecondThreadArriveInPostingOrder)
{
    // Odd n are posted straight to knob. Even n are sent by outside and reach knob through the
    // listen set up below. Both paths feed one queue, so the log must show 0 to 199 in order.
    constexpr int Count = 200;
    // Raised directly, and through the notify server by a sender outside
    // the owner.
    knob->listenObject("outside", "count", "count");
    CObject* bridged = knob;
    CObject* sender = outside;
    std::atomic<bool> done{false};
    // Raw pointers are captured because knob and outside live until the worker has joined.
    std::thread worker([bridged, sender, &done] {
        for (int i = 0; i < Count; ++i) {
            CAttributeMap map;
            map["n"] = i;
            if (i % 2)
                bridged->runEventBridged("worker", "count", map);
            else
                EXPECT_EQ(sender->sendEvent("count", map, false), 0);
        }
        done = true;
    });
    // Deliveries run while the worker is still raising events.
    while (!done)
        pump();
    worker.join();
    drain();
    Names expected;
    for (int i = 0; i < Count; ++i)
        expected.push_back("ui.knob:n=" + std::to_string(i));
    EXPECT_EQ(calls(), expected);
}

} // namespace
