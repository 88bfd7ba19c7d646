/*
 * Checks that CIncrementalBuffer allocates each chunk only when add first reaches it, that the
 * first element added reads 0, that element addresses stay put while later chunks are added, and
 * that add returns null once every chunk is full.
 */
#include "Core/Memory/CIncrementalBuffer.h"

#include <gtest/gtest.h>

#include "Core/CountingAllocator.h"

using namespace ziq;

TEST(CIncrementalBufferTest, ChunksAreTakenWhenFirstNeededAndElementsStayPut)
{
    CountingAllocator::reset();
    {
        CIncrementalBuffer<int, 4, 16, CountingAllocator> slots; // 16 chunks of 16
        EXPECT_EQ(CountingAllocator::allocs, 0);
        int* first = slots.add();
        EXPECT_EQ(*first, 0);
        EXPECT_EQ(CountingAllocator::allocs, 1);
        for (int i = 1; i < 16; ++i)
            *slots.add() = i;
        EXPECT_EQ(CountingAllocator::allocs, 1);
        *slots.add() = 16; // element 16 opens the second chunk
        EXPECT_EQ(CountingAllocator::allocs, 2);
        EXPECT_EQ(slots.getItem(0), first);
        EXPECT_EQ(slots[16], 16);
        // Only 17 elements exist, so indexes 17 and -1 both lie outside and return null.
        EXPECT_EQ(slots.getItem(17), nullptr);
        EXPECT_EQ(slots.getItem(-1), nullptr);

        while (slots.getCount() < 256)
            ASSERT_NE(slots.add(), nullptr);
        EXPECT_EQ(slots.add(), nullptr); // full: 256 elements
        EXPECT_EQ(slots.getCount(), 256);
        EXPECT_EQ(slots.getItem(0), first);
    }
    EXPECT_EQ(CountingAllocator::live(), 0);
}
