/*
 * Tests for CLinkedListTail. Records are appended at the tail and removed by giving their
 * predecessor, with nullptr for the head. They are read back from head to tail as their remaining
 * values. The first test runs on a pyramidal buffer with a counting allocator. It checks that
 * freed records are handed out again and that nothing stays allocated once the list is gone. The
 * second test uses a fixed-capacity incremental buffer: append returns nullptr when it is full and
 * succeeds again after a removal.
 */
#include "Core/Containers/CLinkedListTail.h"

#include <gtest/gtest.h>

#include <vector>

#include "Core/CountingAllocator.h"
#include "Core/Memory/CIncrementalBuffer.h"

using namespace ziq;

namespace {

// A minimal record. The test reads getHead()->next and expects the second record, so the list
// links records through next.
struct Timer {
    double remaining;
    Timer* next;
};

// Follows getHead and then the static getNext until null, so the vector lists values from head to
// tail. An empty list gives an empty vector.
template <class L>
std::vector<double> values(const L& list)
{
    std::vector<double> v;
    for (Timer* t = list.getHead(); t; t = L::getNext(t))
        v.push_back(t->remaining);
    return v;
}

} // namespace

TEST(CLinkedListTailTest, AppendRemoveAndReuseBeforeGrowing)
{
    CountingAllocator::reset();
    {
        CLinkedListTail<Timer, CPyramidalBuffer<Timer, CountingAllocator>> list;
        EXPECT_TRUE(list.isEmpty());
        for (int i = 1; i <= 3; ++i)
            list.append()->remaining = i;
        EXPECT_EQ(values(list), (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(list.getTail()->remaining, 3);

        // Remove the head, then the tail: the tail moves back.
        Timer* second = list.getHead()->next;
        // The first argument is the predecessor of the record removed: nullptr for the head. Once
        // the head is gone, second is the only record before the tail 3.
        list.remove(nullptr, list.getHead());
        list.remove(second, list.getTail());
        EXPECT_EQ(values(list), (std::vector<double>{2}));
        // Removing the tail makes its predecessor, second, the new tail.
        EXPECT_EQ(list.getTail(), second);

        list.append()->remaining = 4;
        list.append()->remaining = 5;
        EXPECT_EQ(values(list), (std::vector<double>{2, 4, 5}));
        // blockCount reads 2 here and again after the clear and three appends below, so those
        // appends did not grow the store.
        EXPECT_EQ(list.blockCount, 2); // the freed records served

        // clear resets head and tail to null, but the storage is kept for later appends.
        list.clear();
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(list.getTail(), nullptr);
        for (int i = 0; i < 3; ++i)
            list.append()->remaining = 9;
        EXPECT_EQ(list.blockCount, 2);
        EXPECT_EQ(values(list), (std::vector<double>{9, 9, 9}));
    }
    // Checked outside the block, after the list's destructor has run. Every block taken through
    // CountingAllocator must be back.
    EXPECT_EQ(CountingAllocator::live(), 0);
}

TEST(CLinkedListTailTest, IncrementalStoreRefusesWhenFull)
{
    CLinkedListTail<Timer, CIncrementalBuffer<Timer, 1, 2>> list; // 4 records at most
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(list.append(), nullptr);
    // A fifth append finds no free record and returns nullptr. The four records already in the
    // list stay.
    EXPECT_EQ(list.append(), nullptr);
    EXPECT_EQ(values(list).size(), 4u);

    // Removing the head frees one record, so the next append succeeds and becomes the tail.
    list.remove(nullptr, list.getHead());
    Timer* reused = list.append();
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(list.getTail(), reused);
}
