/*
 * Checks CFreeItemList over a CPyramidalBuffer whose blocks double in size, with CountingAllocator
 * counting the blocks. The tests cover the order in which take hands out items as blocks are
 * added, reuse of a given-back item, and how item numbers starting at 1 map onto the blocks.
 */
#include "Core/CFreeItemList.h"

#include <gtest/gtest.h>

#include <vector>

#include "Core/CountingAllocator.h"

using namespace ziq;

namespace {

struct Item {
    int payload;
    Item* next;
};

using List = CFreeItemList<Item, CPyramidalBuffer<Item, CountingAllocator>>;

// Number of an item, counting from 1 across the blocks.
int numberOf(const List& list, const Item* item)
{
    // A linear search over every item number; 0 means the item is not in the list.
    for (int n = 1; n <= list.getItemTotal(); ++n)
        if (list.getItem(n) == item)
            return n;
    return 0;
}

} // namespace

TEST(CFreeItemListTest, TakeOrderAcrossBlocks)
{
    CountingAllocator::reset();
    {
        List list;
        struct Step {
            int number, total, blocks;
        };
        // Each new block is taken from its highest number down: block two holds 2-3 and gives 3
        // then 2, block three gives 7 to 4, and the ninth take would open block four (8-15) at 15.
        std::vector<Step> want = {{1, 1, 1}, {3, 3, 2}, {2, 3, 2}, {7, 7, 3}, {6, 7, 3},
                                  {5, 7, 3}, {4, 7, 3}, {15, 15, 4}};
        for (size_t i = 0; i < want.size(); ++i) {
            Item* item = list.take();
            EXPECT_EQ(numberOf(list, item), want[i].number) << "take " << i;
            EXPECT_EQ(list.itemTotal, want[i].total) << "take " << i;
            EXPECT_EQ(list.blockCount, want[i].blocks) << "take " << i;
        }
        // One allocation for each of the four blocks, all freed when the list goes out of scope.
        EXPECT_EQ(CountingAllocator::live(), 4);
    }
    EXPECT_EQ(CountingAllocator::live(), 0);
}

TEST(CFreeItemListTest, GivenBackItemIsTakenNextAndNothingMoves)
{
    List list;
    Item* a = list.take();
    Item* b = list.take();
    a->payload = 11;
    list.giveBack(b);
    EXPECT_EQ(list.take(), b);
    EXPECT_EQ(a->payload, 11);
    EXPECT_EQ(list.blockCount, 2);
}

TEST(CFreeItemListTest, ItemNumbersMapToBlocks)
{
    CPyramidalBuffer<Item> store;
    int count = 0;
    for (int k = 0; k < 4; ++k)
        store.grow(count);
    EXPECT_EQ(count, 8);
    // Block k starts at number 2^k: 3 is blocks[1]+1 and 15 is blocks[3]+7, while 0 and 16 lie
    // outside the four blocks.
    EXPECT_EQ(store.getItem(1), store.blocks[0]);
    EXPECT_EQ(store.getItem(2), store.blocks[1]);
    EXPECT_EQ(store.getItem(3), store.blocks[1] + 1);
    EXPECT_EQ(store.getItem(8), store.blocks[3]);
    EXPECT_EQ(store.getItem(15), store.blocks[3] + 7);
    EXPECT_EQ(store.getItem(0), nullptr);
    EXPECT_EQ(store.getItem(16), nullptr);
}
