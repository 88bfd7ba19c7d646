/*
 * Tests CAudioVizSlotManager through its members directly. It covers slot names that each record
 * an owner and bump a change counter, the name payload, slots held by one owner at a time, pending
 * attach counts, instance ids and age-based cleanup. Each test gets a fresh manager. TearDown
 * destroys that manager before it checks that no CountedRecord is left, so records a slot still
 * holds must be freed by the manager. namesPayload builds the expected payload bytes by hand.
 */
#include "Audio/Visualization/CAudioVizSlotManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Audio/VizTestSupport.h"

namespace ziq::test {
namespace {

using ziqtest::narrow;

class VizSlotManagerTest : public ::testing::Test {
protected:
    // The count is a static shared by every test, so it starts each test at zero.
    void SetUp() override { CountedRecord::alive() = 0; }
    void TearDown() override
    {
        // Destroying the manager first lets it delete any records its slots still hold before the
        // count is checked.
        manager.reset();
        EXPECT_EQ(CountedRecord::alive(), 0);
    }

    Bytes names()
    {
        VectorOutput out;
        EXPECT_EQ(manager->requestExportSlotNames(out), 0);
        return out.bytes;
    }

    std::unique_ptr<CAudioVizSlotManager> manager = std::make_unique<CAudioVizSlotManager>();
};

// Expected name payload: the entry count, then for each entry its index, the text's byte length
// and the raw text. Every number is four little-endian bytes, so no entries give {0, 0, 0, 0}.
Bytes namesPayload(std::vector<std::pair<int, std::string>> const& entries)
{
    Bytes b;
    auto put = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    put(static_cast<uint32_t>(entries.size()));
    for (auto const& [index, text] : entries) {
        put(static_cast<uint32_t>(index));
        put(static_cast<uint32_t>(text.size()));
        b.insert(b.end(), text.begin(), text.end());
    }
    return b;
}

TEST_F(VizSlotManagerTest, NamesPayloadListsNamedSlotsInIndexOrder)
{
    // A new manager has no names, so only the zero count is written.
    EXPECT_EQ(names(), (Bytes{0, 0, 0, 0}));
    CMap<int, CString> set;
    set[4] = "5: B (Main)|color=0";
    set[1] = "2: A (Main)|color=1";
    EXPECT_TRUE(manager->updateSlotNames(set, 1));
    // Slot 4 was set before slot 1, yet entries come out in ascending index order.
    EXPECT_EQ(names(), namesPayload({{1, "2: A (Main)|color=1"}, {4, "5: B (Main)|color=0"}}));

    // Each of the first five failure points of the output must give the same message lines: the
    // refusal first and a line naming the manager last.
    for (int failAt = 0; failAt < 5; ++failAt) {
        VectorOutput out;
        out.failAt = failAt;
        auto lines = takeLines(manager->requestExportSlotNames(out));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Target refused the bytes.");
        EXPECT_NE(lines.back().find("CAudioVizSlotManager"), std::string::npos) << lines.back();
    }
    // The lock was let go on the failure.
    std::thread other([&] { EXPECT_TRUE(manager->changeSlotName(0, "x", 3)); });
    other.join();
}

TEST_F(VizSlotManagerTest, NamesBelongToTheirLastWriter)
{
    CMap<int, CString> a;
    a[0] = "one";
    a[2] = "three";
    ASSERT_TRUE(manager->updateSlotNames(a, 1));
    int const counter = manager->getNamesChangeCounter();
    // Identical texts for the same owner are no change: false, and the counter stays.
    EXPECT_FALSE(manager->updateSlotNames(a, 1)) << "the same texts again";
    EXPECT_EQ(manager->getNamesChangeCounter(), counter);

    // Another owner takes slot 2 over.
    CMap<int, CString> b;
    b[2] = "three of B";
    // A name from another owner replaces the text and moves the slot's ownership to owner 2.
    EXPECT_TRUE(manager->updateSlotNames(b, 2));
    EXPECT_EQ(manager->nameOwners[2], 2);

    // The first owner drops slot 0; slot 2 is no longer its own to drop.
    a.erase(0);
    a.erase(2);
    // Owner 1 no longer lists slots 0 and 2; only slot 0, still its own, is cleared. Owner 2's
    // update and this drop are the two counted changes.
    EXPECT_TRUE(manager->updateSlotNames(a, 1));
    EXPECT_TRUE(manager->slotNames[0].isEmpty());
    EXPECT_EQ(manager->nameOwners[0], -1);
    EXPECT_EQ(narrow(manager->slotNames[2]), "three of B");
    EXPECT_EQ(manager->getNamesChangeCounter(), counter + 2);

    // The same text is not a change, yet the caller still becomes the owner.
    EXPECT_FALSE(manager->changeSlotName(2, "three of B", 7)) << "same text";
    EXPECT_EQ(manager->nameOwners[2], 7) << "but the owner is taken";
    // An empty text with owner -1 clears slot 2, so no slot is named afterwards.
    EXPECT_TRUE(manager->changeSlotName(2, "", -1));
    EXPECT_EQ(names(), (Bytes{0, 0, 0, 0}));

    // Indexes outside the slots touch nothing.
    CMap<int, CString> wild;
    // 48 and -1 lie outside the slots, as the acquire checks below also show, so nothing changes.
    wild[48] = "x";
    wild[-1] = "y";
    EXPECT_FALSE(manager->updateSlotNames(wild, 1));
    EXPECT_FALSE(manager->changeSlotName(48, "x", 1));
}

TEST_F(VizSlotManagerTest, SlotsAreHeldByOneOwnerAndKeepTheirCounts)
{
    // The slot handed out is the manager's own array element, not a copy.
    CAudioVizSlot* s = manager->acquireExportSlot(5, 1);
    ASSERT_EQ(s, &manager->slots[5]);
    // A held slot refuses every other caller, including its own owner.
    EXPECT_EQ(manager->acquireExportSlot(5, 2), nullptr);
    EXPECT_EQ(manager->acquireExportSlot(5, 1), nullptr);
    EXPECT_EQ(s->ownerId, 1);
    for (int bad : {-1, 48, 1000})
        EXPECT_EQ(manager->acquireExportSlot(bad, 1), nullptr);

    // Totals are set by hand to show that release keeps them across owners.
    s->attachTotals.reset(new CAudioVizSlot::CCountMap);
    (*s->attachTotals)[CString("meter")] = 2;
    // The slot takes ownership of this record; release must delete it, which the alive count below
    // checks.
    s->submitVizData("meter", new CountedRecord, 0.0, 1);
    s->release();
    EXPECT_TRUE(s->isFree);
    EXPECT_EQ(s->ownerId, -1);
    EXPECT_EQ(CountedRecord::alive(), 0);
    EXPECT_EQ(manager->acquireExportSlot(5, 2), s);
    ASSERT_TRUE(s->attachTotals);
    EXPECT_EQ((*s->attachTotals)[CString("meter")], 2);
}

TEST_F(VizSlotManagerTest, SubscriptionsAreCountedPerName)
{
    // Counts add per name: "a" attached then detached nets zero and is dropped, "b" detached alone
    // gives -1, "c" attached twice gives 2. Slot indexes 48 and -1 are ignored.
    manager->attachViz(3, "a");
    manager->detachViz(3, "a");
    manager->detachViz(3, "b");
    manager->attachViz(3, "c");
    manager->attachViz(3, "c");
    manager->attachViz(48, "c");
    manager->detachViz(-1, "c");
    // takePendingAttach hands the map over to the keeper and leaves the slot's pendingAttach
    // empty.
    CPtrKeeper<CAudioVizSlot::CCountMap*> pending(manager->slots[3].takePendingAttach());
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->getItemCount(), 2);
    EXPECT_FALSE(pending->findNode(CString("a")));
    EXPECT_EQ((*pending)[CString("b")], -1);
    EXPECT_EQ((*pending)[CString("c")], 2);
    EXPECT_FALSE(manager->slots[3].pendingAttach);
}

TEST_F(VizSlotManagerTest, InstanceIdsCountUpFromOne)
{
    EXPECT_EQ(manager->takeInstanceId(), 1);
    EXPECT_EQ(manager->takeInstanceId(), 2);
}

// Entries of 0.75 s of age or less survive a cleanup; older ones go.
TEST_F(VizSlotManagerTest, CleanupDropsEntriesOlderThanTheTimeout)
{
    CAudioVizSlot& s = manager->slots[0];
    s.cleanup(100.0); // nothing queued: nothing happens
    for (double t : {9.0, 10.0, 10.25, 10.5, 11.0})
        s.submitVizData("m", new CountedRecord(t), t, 1);
    s.submitVizData("n", new CountedRecord(1), 1.0, 1);
    // With a limit of 11.25 - 0.75 = 10.5, the entries at 9.0, 10.0 and 10.25 go; 10.5 and 11.0
    // stay. The entry for "n" at 1.0 goes too.
    s.cleanup(11.25); // limit 10.5
    EXPECT_EQ(s.getEntryCount("m"), 2);
    EXPECT_EQ(s.getEntryCount("n"), 0);
    ASSERT_TRUE(s.dataLists->findNode(CString("n"))) << "an emptied list stays";
    auto& m = (*s.dataLists)[CString("m")];
    EXPECT_EQ(meterValue(m.first->record), 10.5);
    // The new head must not point back at a deleted entry.
    EXPECT_EQ(m.first->previous, nullptr);
    EXPECT_EQ(meterValue(m.last->record), 11.0);
    // Every entry is older than the limit of 19.25, so the list's ends are cleared and every
    // record is deleted.
    s.cleanup(20.0);
    EXPECT_EQ(m.first, nullptr);
    EXPECT_EQ(m.last, nullptr);
    EXPECT_EQ(CountedRecord::alive(), 0);
}

} // namespace
} // namespace ziq::test
