// The editors' visualisation subscriptions as interest in the instance's
// visualisation collector, the data and slot names fetched from it, and
// what the interface gives up when it is released.
#include <gtest/gtest.h>

#include "Audio/Visualization/CAudioVizData.h"
#include "AudioInterfaceTestSupport.h"

using namespace ziqtest;

namespace {

using SlotChanges = std::vector<std::pair<int, int>>;

} // namespace

class AudioInterfaceVizTest : public AudioInterfaceFixture {
protected:
    // The interest queued for the audio thread for a source; 0 when none.
    int queued(char const* name)
    {
        ziq::CSyncKeeper hold(vizCollector->attachSync);
        if (!vizCollector->pendingAttach)
            return 0;
        auto const& list = *vizCollector->pendingAttach;
        for (int i = 0; i < list.getItemCount(); ++i)
            if (list[i].first && list[i].first->getName() == ziq::CString(name))
                return list[i].second;
        return 0;
    }

    // The subscriptions through export slots queued for a source name.
    SlotChanges queuedSlots(char const* name)
    {
        ziq::CSyncKeeper hold(vizCollector->pendingListenSync);
        SlotChanges out;
        if (!vizCollector->pendingListen)
            return out;
        auto* node = vizCollector->pendingListen->findNode(ziq::CString(name));
        for (int i = 0; node && i < node->value.getItemCount(); ++i)
            out.emplace_back(node->value[i].first, node->value[i].second);
        return out;
    }

    // What the audio thread counts for a source after the next host block.
    int listenersAfterNextBlock(char const* name)
    {
        vizCollector->updateAttachments();
        auto* node = vizCollector->sources.findNode(ziq::CString(name));
        return node ? node->value.totalCount : -1;
    }

    bool hasSource(char const* name) { return vizCollector->sources.findNode(ziq::CString(name)) != nullptr; }
};

TEST_F(AudioInterfaceVizTest, OwnSourceSubscriptionsBecomeInterestAndStopAgain)
{
    start();
    runOk(EditorMessage("listen-viz").i32(-1).str("meter").i32(1));
    // The source exists at once; the interest waits for the audio thread.
    ASSERT_TRUE(hasSource("meter"));
    EXPECT_EQ(queued("meter"), 1);
    ziq::CAudioInterfaceBase::CVizListener record;
    ASSERT_TRUE(base->getVizListener(1, record));
    EXPECT_EQ(record.exportSlot, -1);
    EXPECT_EQ(record.source, vizCollector->getViz("meter"));
    EXPECT_EQ(record.listenerId, 1);

    // The same id again, under another name: the first subscription stays
    // and nothing is attached twice.
    runOk(EditorMessage("listen-viz").i32(-1).str("scope").i32(1));
    EXPECT_EQ(base->getVizListenerCount(), 1);
    EXPECT_FALSE(hasSource("scope"));
    EXPECT_EQ(queued("meter"), 1);

    // A second editor on the same source.
    runOk(EditorMessage("listen-viz").i32(-1).str("meter").i32(65537));
    EXPECT_EQ(listenersAfterNextBlock("meter"), 2);

    runOk(EditorMessage("unlisten-viz").i32(1));
    EXPECT_EQ(listenersAfterNextBlock("meter"), 1);
    EXPECT_FALSE(base->getVizListener(1, record));
    runOk(EditorMessage("unlisten-viz").i32(65537));
    EXPECT_EQ(listenersAfterNextBlock("meter"), 0);

    // An id never subscribed changes nothing.
    runOk(EditorMessage("unlisten-viz").i32(99));
    EXPECT_EQ(queued("meter"), 0);
    EXPECT_EQ(listenersAfterNextBlock("meter"), 0);
    // Subscriptions are not answered.
    EXPECT_TRUE(connector->sent.empty());
}

TEST_F(AudioInterfaceVizTest, ExportSlotSubscriptionsKeepTheirNameToStopWith)
{
    start();
    runOk(EditorMessage("listen-viz").i32(3).str("spectrum").i32(2));
    runOk(EditorMessage("listen-viz").i32(0).str("meter").i32(3));
    runOk(EditorMessage("listen-viz").i32(47).str("meter").i32(4));
    ziq::CAudioInterfaceBase::CVizListener record;
    ASSERT_TRUE(base->getVizListener(2, record));
    EXPECT_EQ(record.exportSlot, 3);
    EXPECT_EQ(narrow(record.sourceName), "spectrum");
    EXPECT_EQ(record.source, nullptr);
    // Nothing of this instance is listened to.
    EXPECT_FALSE(hasSource("spectrum"));
    EXPECT_FALSE(hasSource("meter"));
    EXPECT_EQ(queuedSlots("spectrum"), (SlotChanges{{3, 1}}));
    EXPECT_EQ(queuedSlots("meter"), (SlotChanges{{0, 1}, {47, 1}}));

    runOk(EditorMessage("unlisten-viz").i32(2));
    runOk(EditorMessage("unlisten-viz").i32(4));
    EXPECT_EQ(queuedSlots("spectrum"), (SlotChanges{{3, 0}}));
    EXPECT_EQ(queuedSlots("meter"), (SlotChanges{{0, 1}, {47, 0}}));
    EXPECT_EQ(base->getVizListenerCount(), 1);
}

TEST_F(AudioInterfaceVizTest, ReleaseGivesUpEverySubscriptionOnceAndLeavesTheConnector)
{
    start();
    runOk(EditorMessage("listen-viz").i32(-1).str("meter").i32(5));
    runOk(EditorMessage("listen-viz").i32(3).str("spectrum").i32(2));
    ASSERT_EQ(listenersAfterNextBlock("meter"), 1);
    EXPECT_EQ(vizCollector->getBridgeCount(0), 1);

    release();
    EXPECT_EQ(queued("meter"), -1);
    EXPECT_EQ(queuedSlots("spectrum"), (SlotChanges{{3, 0}}));
    EXPECT_EQ(listenersAfterNextBlock("meter"), 0);
    // The records stay until the object goes; the slot name listener is gone.
    EXPECT_EQ(base->getVizListenerCount(), 2);
    EXPECT_EQ(vizCollector->getBridgeCount(0), 0);
    auto const lines = takeLines(run(EditorMessage("unlisten-viz").i32(5)));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("No base object defined."), std::string::npos) << lines[0];

    // A second release gives nothing up twice.
    base->releaseBridges();
    EXPECT_EQ(queued("meter"), 0);
    EXPECT_EQ(queuedSlots("spectrum"), (SlotChanges{{3, 0}}));
}

TEST_F(AudioInterfaceVizTest, SlotNamesGoToTheRequesterAndOnEveryChangeToAll)
{
    start();
    runOk(EditorMessage("request-export-slot-names").i32(2));
    // Without export slots the names are a count of 0.
    vizCollector->sendBridgeEvent(nullptr);
    ASSERT_EQ(connector->names(), (std::vector<std::string>{"export-slot-names", "export-slot-names"}));
    EXPECT_EQ(connector->sent[0].clientId, 2);
    EXPECT_EQ(connector->sent[0].fields, (std::vector<unsigned char>{0, 0, 0, 0}));
    EXPECT_EQ(connector->sent[1].clientId, -1);
    EXPECT_EQ(connector->sent[1].fields, (std::vector<unsigned char>{0, 0, 0, 0}));

    release();
    vizCollector->sendBridgeEvent(nullptr);
    EXPECT_EQ(connector->sent.size(), 2u);
}

TEST_F(AudioInterfaceVizTest, VizDataCarriesWhatTheCollectorHoldsForTheEditor)
{
    start();
    runOk(EditorMessage("listen-viz").i32(-1).str("meter").i32(1));
    ziq::CAudioViz* meter = vizCollector->getViz("meter");
    vizCollector->updateAttachments();
    auto* record = new ziq::CAudioVizDataMeter;
    record->value1 = 0.5;
    vizCollector->submitVizData(meter, record);

    runOk(EditorMessage("request-viz-data").i32(7));
    runOk(EditorMessage("request-viz-data").i32(8));
    ASSERT_EQ(connector->names(), (std::vector<std::string>{"viz-data", "viz-data"}));
    EXPECT_EQ(connector->sent[0].clientId, 7);
    EXPECT_EQ(connector->sent[1].clientId, 8);

    // Song time, then one item of the source with its one record.
    ziq::CMemoryReader reader(connector->sent[0].fields.data(), static_cast<int>(connector->sent[0].fields.size()));
    double time = -1;
    int count = 0;
    ziq::CString name;
    EXPECT_EQ(reader.readDouble(time), 0);
    EXPECT_EQ(reader.readInt32(count), 0);
    EXPECT_EQ(reader.readString(name), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(narrow(name), "meter");
    // The records went with the first reply: the second holds the time and
    // the end marker only.
    EXPECT_EQ(connector->sent[1].fields.size(), 12u);
}
