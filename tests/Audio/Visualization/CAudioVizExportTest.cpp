// Export slots between collectors of several instances in one process.
#include <gtest/gtest.h>

#include "Audio/ParamWriteTestSupport.h"
#include "Audio/VizTestSupport.h"

namespace ziq::test {
namespace {

using ziqtest::narrow;

// Counts the bridge events it receives, to see when an instance announces changed slot names.
class EventCounter : public CBridge {
public:
    int count = 0;
    void onEvent(CBridgeEventData const*) override { ++count; }
};

class VizExportTest : public VizFixture {
protected:
    static constexpr char const* SlotParam = "plugin.export-slot";
    static constexpr char const* ColorParam = "plugin.export-color";

    // Gives the named parameter a description, which is what makes an instance able to export.
    static CAudioParam* define(Instance& i, char const* name, CAudioParamInfo const& info)
    {
        CAudioParam* p = i.params->getParam(CString(name));
        p->assignParamInfo(info, nullptr, CAudioParamDist{nullptr, nullptr, true});
        return p;
    }

    // An instance that exports: its slot, colour, instance-name and
    // group-names parameters are described.
    Instance& exporter()
    {
        Instance& i = makeInstance(SlotParam, ColorParam);
        // Slot and colour are described with a default of 0, which means no slot.
        define(i, SlotParam, describe("audio.export-slot", {{0}}));
        define(i, ColorParam, describe("audio.export-color", {{0}}));
        define(i, "plugin.modMain.instance-name", describeText("audio.instance-name", "Unnamed instance"));
        define(i, "plugin.modMain.io-params.group-names", describeText("audio.group-names", ""));
        return i;
    }

    // A viewer: it joins the slots but exports nothing.
    Instance& viewer() { return makeInstance(SlotParam); }

    // Writes v as a real value into the given group of the named parameter.
    static void setReal(Instance& i, char const* name, int group, double v)
    {
        writeChange(i.params->getParam(CString(name)), changeOf(RealLayout, group, 0, {v}, true));
    }

    static void setText(Instance& i, char const* name, int element, char const* text)
    {
        i.params->getParam(CString(name))->setStringElement(0, element, CString(text), nullptr, nullptr, nullptr);
    }

    // Decodes a reply into (item name, meter values) pairs. The default slot of -2 skips the slot
    // check. Any other value, including -1 for records that were not exported, must equal each
    // record's `exportSlot`.
    static std::vector<std::pair<std::string, std::vector<double>>> itemsOf(Bytes const& bytes, int slot = -2)
    {
        VizPayload p = readPayload(bytes);
        EXPECT_TRUE(p.complete);
        std::vector<std::pair<std::string, std::vector<double>>> out;
        for (auto const& item : p.items) {
            std::vector<double> values;
            for (auto const& r : item.records) {
                if (slot != -2) {
                    EXPECT_EQ(r->exportSlot, slot);
                }
                values.push_back(meterValue(r));
            }
            out.emplace_back(item.name, values);
        }
        return out;
    }

    using Items = std::vector<std::pair<std::string, std::vector<double>>>;
};

TEST_F(VizExportTest, SlotNumbersPerGroupAndTheirNames)
{
    Instance& a = exporter();
    // A slot value v maps to index v-1 after rounding: 0.5 gives index 0 and 0.49 gives none.
    // Values 0, 49 and -3 are out of range.
    double const values[8] = {0, 1, 48, 0.5, 0.49, 49, -3, 3};
    int const indexes[8] = {-1, 0, 47, 0, -1, -1, -1, 2};
    for (int g = 0; g < 8; ++g) {
        setReal(a, SlotParam, g, values[g]);
        setText(a, "plugin.modMain.io-params.group-names", g, ("G" + std::to_string(g)).c_str());
    }
    // Colour 2 is set on group 7 only, so it shows up only in the name of slot 3.
    setReal(a, ColorParam, 7, 2);
    a.viz->updateAttachments();
    for (int g = 0; g < 8; ++g)
        EXPECT_EQ(a.viz->slotIndexes[g], indexes[g]) << "group " << g;
    // Two groups on slot index 0: the lower one holds it.
    EXPECT_NE(a.viz->acquiredSlots[1], nullptr);
    EXPECT_EQ(a.viz->acquiredSlots[3], nullptr);
    // Three distinct indexes are held: 0, 2 and 47.
    EXPECT_EQ(a.viz->acquiredSlotCount, 3);

    CAudioVizSlotManager& m = *CAudioVizCollector::GlobalVizSlotManager;
    EXPECT_EQ(narrow(m.slotNames[2]), "3: Unnamed instance (G7)|color=2");
    EXPECT_EQ(narrow(m.slotNames[0]), "1: Unnamed instance (G3)|color=0") << "the higher group's name";
    EXPECT_EQ(narrow(m.slotNames[47]), "48: Unnamed instance (G2)|color=0");

    // Without a description no group has a slot.
    Instance& b = viewer();
    b.viz->updateAttachments();
    for (int g = 0; g < 8; ++g)
        EXPECT_EQ(b.viz->slotIndexes[g], -1);
    EXPECT_EQ(b.viz->acquiredSlotCount, 0);
    // Each instance gets its own id, which the slot manager records as a slot's owner.
    EXPECT_NE(b.viz->instanceId, a.viz->instanceId);
}

TEST_F(VizExportTest, RecordsTravelFromTheExporterToItsViewers)
{
    Instance& a = exporter();
    // Slot value 3 maps to slot index 2.
    setReal(a, SlotParam, 0, 3); // slot index 2
    Instance& b = viewer();
    a.viz->updateAttachments();
    CAudioViz* meter = a.viz->getViz("meter");

    b.viz->attachExportViz(2, "meter");
    a.viz->updateAttachments();
    // The viewer's subscription reaches the exporter only on the exporter's next
    // `updateAttachments`.
    EXPECT_EQ(meter->totalCount, 1);
    EXPECT_EQ(meter->exportCount, 1);
    EXPECT_EQ(meter->groupExportCounts[0], 1);
    EXPECT_EQ(enableValue(a, "meter"), 1.0);

    // Nobody of its own listens: the record itself goes to the slot.
    a.env->songTime = 5;
    auto* r = new CountedRecord(7, 0);
    r->time = 4.5;
    a.viz->submitVizData(meter, r);
    EXPECT_EQ(a.viz->getCollectedCount(meter), 0);
    CAudioVizSlot& slot = CAudioVizCollector::GlobalVizSlotManager->slots[2];
    EXPECT_EQ(slot.getEntryCount("meter"), 1);
    // A record placed in the slot is stamped with the slot index and its time is set to 0.
    EXPECT_EQ(r->exportSlot, 2);
    EXPECT_EQ(r->time, 0.0);
    EXPECT_EQ(itemsOf(request(a.viz)), Items{});

    EXPECT_EQ(itemsOf(request(b.viz), 2), (Items{{"meter", {7}}}));
    EXPECT_EQ(CountedRecord::alive(), 0) << "its one expected reader has read it";
    EXPECT_EQ(itemsOf(request(b.viz)), Items{});

    // With a listener of its own, a copy goes to the slot.
    a.viz->attachViz(meter);
    a.viz->updateAttachments();
    a.viz->submitVizData(meter, new CountedRecord(8, 0));
    // Group 1 has no slot, so record 9 is delivered only to the exporter's own reader.
    a.viz->submitVizData(meter, new CountedRecord(9, 1)); // group 1 exports nothing
    // The exporter's own records carry no slot, hence -1.
    EXPECT_EQ(itemsOf(request(a.viz), -1), (Items{{"meter", {8, 9}}}));
    EXPECT_EQ(itemsOf(request(b.viz), 2), (Items{{"meter", {8}}}));

    // The viewer goes: the exporter stops queueing and drops the queue.
    a.viz->submitVizData(meter, new CountedRecord(10, 0));
    b.viz->detachExportViz(2, "meter");
    a.viz->updateAttachments();
    EXPECT_EQ(meter->exportCount, 0);
    EXPECT_EQ(slot.getEntryCount("meter"), 0);
    EXPECT_EQ(enableValue(a, "meter"), 1.0) << "its own editor still listens";
    a.viz->submitVizData(meter, new CountedRecord(11, 0));
    EXPECT_EQ(slot.getEntryCount("meter"), 0);
    EXPECT_EQ(itemsOf(request(a.viz)), (Items{{"meter", {10, 11}}}));
    EXPECT_EQ(itemsOf(request(b.viz)), Items{});
}

TEST_F(VizExportTest, EntriesWaitForAllTheirReadersOrTheAgeLimit)
{
    Instance& a = exporter();
    setReal(a, SlotParam, 0, 1); // slot index 0
    Instance& b = viewer();
    Instance& c = viewer();
    b.viz->attachExportViz(0, "m");
    c.viz->attachExportViz(0, "m");
    a.viz->updateAttachments();
    CAudioViz* m = a.viz->getViz("m");
    // Two viewers on group 0's slot give an export count of 2, and each entry waits for both of
    // them.
    EXPECT_EQ(m->groupExportCounts[0], 2);
    CAudioVizSlot& slot = CAudioVizCollector::GlobalVizSlotManager->slots[0];

    a.env->songTime = 10;
    a.viz->submitVizData(m, new CountedRecord(1, 0));
    a.viz->submitVizData(m, new CountedRecord(2, 0));
    EXPECT_EQ(itemsOf(request(b.viz)), (Items{{"m", {2}}, {"m", {1}}})) << "newest first, one record per item";
    EXPECT_EQ(slot.getEntryCount("m"), 2);
    a.viz->submitVizData(m, new CountedRecord(3, 0));
    EXPECT_EQ(itemsOf(request(b.viz)), (Items{{"m", {3}}})) << "stops at what it has read";
    // The second viewer has read nothing yet, so it receives all three entries. Once both readers
    // have read them, no record is left alive.
    EXPECT_EQ(itemsOf(request(c.viz)), (Items{{"m", {3}}, {"m", {2}}, {"m", {1}}}));
    EXPECT_EQ(CountedRecord::alive(), 0);

    // Unread entries go with the age limit, on the exporter's clock.
    a.viz->submitVizData(m, new CountedRecord(4, 0));
    a.env->songTime = 10.75;
    a.viz->updateAttachments();
    EXPECT_EQ(slot.getEntryCount("m"), 1);
    a.env->songTime = 10.76;
    a.viz->updateAttachments();
    // Record 4 arrives at song time 10; it survives at 10.75 and is gone at 10.76, so the age
    // limit lies between those values.
    EXPECT_EQ(slot.getEntryCount("m"), 0);
}

TEST_F(VizExportTest, SubscriptionsTakenBackBeforeAnyoneLooksLeaveNoTrace)
{
    Instance& a = exporter();
    setReal(a, SlotParam, 0, 1);
    Instance& b = viewer();
    b.viz->attachExportViz(0, "m");
    b.viz->detachExportViz(0, "m");
    // Slot index 48 is past the last slot and -1 is below the first; neither leaves a pending
    // subscription.
    b.viz->attachExportViz(48, "m"); // no such slot
    b.viz->attachExportViz(-1, "m");
    EXPECT_FALSE(CAudioVizCollector::GlobalVizSlotManager->slots[0].pendingAttach->findNode(CString("m")));
    request(b.viz);
    EXPECT_TRUE(b.viz->listenMap.isEmpty());
    a.viz->updateAttachments();
    EXPECT_EQ(a.viz->getViz("m")->totalCount, 0);
    // Here the enable value is -1, not the 0 seen when a subscription ends.
    EXPECT_EQ(enableValue(a, "m"), -1);
}

TEST_F(VizExportTest, OneSlotHasOneExporterAndTheLastNameWritten)
{
    Instance& a = exporter();
    Instance& d = exporter();
    setText(d, "plugin.modMain.instance-name", 0, "Second");
    setReal(a, SlotParam, 0, 3);
    setReal(d, SlotParam, 0, 3);
    CAudioVizSlotManager& m = *CAudioVizCollector::GlobalVizSlotManager;
    // Both write to slot index 2, and the name shows the last writer, d, whose group names are
    // empty.
    EXPECT_EQ(narrow(m.slotNames[2]), "3: Second ()|color=0");
    a.viz->updateAttachments();
    d.viz->updateAttachments();
    // The first instance to update takes the slot and becomes its owner; the other gets nothing.
    EXPECT_NE(a.viz->acquiredSlots[0], nullptr);
    EXPECT_EQ(d.viz->acquiredSlots[0], nullptr);
    EXPECT_EQ(m.slots[2].ownerId, a.viz->instanceId);

    // Later blocks do not try again; a new value does.
    a.viz->releaseBridges();
    d.viz->updateAttachments();
    EXPECT_EQ(d.viz->acquiredSlots[0], nullptr);
    setReal(d, SlotParam, 0, 4);
    // Going to 4 and back to 3 counts as a new value, so d tries the slot again.
    setReal(d, SlotParam, 0, 3);
    d.viz->updateAttachments();
    EXPECT_NE(d.viz->acquiredSlots[0], nullptr);
}

TEST_F(VizExportTest, LeavingEmptiesTheNamesOfHeldSlotsOnly)
{
    Instance& a = exporter();
    Instance& d = exporter();
    setReal(a, SlotParam, 0, 1);
    setReal(a, SlotParam, 1, 2);
    a.viz->updateAttachments();
    // d's group 0 names slot 1, which a already holds; d's group 1 takes slot index 4.
    setReal(d, SlotParam, 0, 2); // names slot 1, which a holds
    setReal(d, SlotParam, 1, 5);
    d.viz->updateAttachments();
    CAudioVizSlotManager& m = *CAudioVizCollector::GlobalVizSlotManager;
    int const counter = m.getNamesChangeCounter();
    d.viz->releaseBridges();
    EXPECT_TRUE(m.slotNames[4].isEmpty());
    EXPECT_TRUE(m.slots[4].isFree);
    EXPECT_FALSE(m.slotNames[1].isEmpty()) << "a name it set for a slot it did not hold stays";
    EXPECT_FALSE(m.slots[1].isFree);
    // Emptying slot 4's name bumps the names change counter.
    EXPECT_GT(m.getNamesChangeCounter(), counter);
    a.viz->releaseBridges();
    a.viz->releaseBridges(); // a second release gives nothing back twice
    EXPECT_TRUE(m.slots[0].isFree);
    EXPECT_TRUE(m.slots[1].isFree);
    EXPECT_TRUE(m.slotNames[0].isEmpty());
}

TEST_F(VizExportTest, NameChangesAreAnnouncedToTheEditors)
{
    Instance& a = exporter();
    setReal(a, SlotParam, 0, 1);
    Instance& b = viewer();
    EventCounter aEvents, bEvents;
    aEvents.setBridgeBase(a.viz, nullptr);
    bEvents.setBridgeBase(b.viz, nullptr);

    request(b.viz);
    // The second request announces nothing because the names have not changed.
    EXPECT_EQ(bEvents.count, 1) << "the first reply always announces";
    request(b.viz);
    EXPECT_EQ(bEvents.count, 1);

    setText(a, "plugin.modMain.instance-name", 0, "Drums");
    EXPECT_EQ(aEvents.count, 1) << "the changing instance announces at once";
    setText(a, "plugin.modMain.instance-name", 0, "Drums");
    EXPECT_EQ(aEvents.count, 1) << "the same text changes nothing";
    request(b.viz);
    EXPECT_EQ(bEvents.count, 2);

    VectorOutput out;
    ASSERT_EQ(b.viz->requestExportSlotNames(out), 0);
    std::string const text = "1: Drums ()|color=0";
    // The reply is read as three little-endian ints (1, 0 and the text length) followed by the
    // text.
    Bytes expected = {1, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(text.size()), 0, 0, 0};
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(out.bytes, expected);
}

TEST_F(VizExportTest, ChangingTheSlotMovesTheSubscriptions)
{
    Instance& a = exporter();
    setReal(a, SlotParam, 0, 3);
    Instance& b = viewer();
    a.viz->updateAttachments();
    b.viz->attachExportViz(2, "meter");
    a.viz->updateAttachments();
    CAudioViz* meter = a.viz->getViz("meter");
    ASSERT_EQ(enableValue(a, "meter"), 1.0);

    // Slot value 4 frees slot 2 and takes slot 3. The subscription on slot 2 no longer counts, so
    // enable drops to 0.
    setReal(a, SlotParam, 0, 4);
    a.viz->updateAttachments();
    EXPECT_EQ(meter->totalCount, 0);
    EXPECT_EQ(meter->groupExportCounts[0], 0);
    EXPECT_EQ(enableValue(a, "meter"), 0.0);
    CAudioVizSlotManager& m = *CAudioVizCollector::GlobalVizSlotManager;
    EXPECT_TRUE(m.slots[2].isFree);
    EXPECT_FALSE(m.slots[3].isFree);

    // Back on slot 2, the totals it kept count again.
    setReal(a, SlotParam, 0, 3);
    a.viz->updateAttachments();
    EXPECT_EQ(meter->totalCount, 1);
    EXPECT_EQ(enableValue(a, "meter"), 1.0);
}

TEST_F(VizExportTest, WithoutAnExportParameterNothingIsShared)
{
    Instance& i = makeInstance();
    VectorOutput out;
    ASSERT_EQ(i.viz->requestExportSlotNames(out), 0);
    // The names reply is only four zero bytes.
    EXPECT_EQ(out.bytes, (Bytes{0, 0, 0, 0}));

    i.viz->attachExportViz(5, "m");
    // An export subscription without a slot parameter is kept as pending, and no global slot
    // manager is ever created.
    ASSERT_TRUE(i.viz->pendingListen);
    EXPECT_EQ((*i.viz->pendingListen)[CString("m")].getItemCount(), 1);
    EXPECT_FALSE(CAudioVizCollector::GlobalVizSlotManager);

    CAudioViz* m = i.viz->getViz("m");
    i.viz->attachViz(m);
    i.viz->updateAttachments();
    i.viz->submitVizData(m, new CountedRecord(1, 0));
    // Local listening still works, and the records carry no slot.
    EXPECT_EQ(itemsOf(request(i.viz), -1), (Items{{"m", {1}}}));
    EXPECT_FALSE(CAudioVizCollector::GlobalVizSlotManager);
}

} // namespace
} // namespace ziq::test
