/*
 * Checks CFreeItemList, which hands out items from a growable store through a chain of free items
 * linked by their next field. take pops the head of the chain and adds one store block when the
 * chain is empty; giveBack pushes onto the head, so the item given back last is taken first. With
 * CPyramidalBuffer, block b holds 2^b items numbered from 2^b, so an item's number fixes both its
 * block and its offset. CFreeItemListOneByOne rebuilds the chain by giving back each new item
 * singly, and serves as the reference that batched growth must match.
 */
#include "Core/Memory/CFreeItemList.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Core/CountingAllocator.h"
#include "Core/Memory/CIncrementalBuffer.h"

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
    // A linear search through getItem, cheap enough for the short tests; the long random runs use
    // CFreeItemListNumber instead.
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
        // A fresh block's highest item is taken first and the rest follow downward: block 2 gives
        // 3 then 2, block 3 gives 7 down to 4, and block 4 opens with 15. The total and the block
        // count change only on a take that grows the store.
        std::vector<Step> want = {{1, 1, 1}, {3, 3, 2}, {2, 3, 2}, {7, 7, 3},
                                  {6, 7, 3}, {5, 7, 3}, {4, 7, 3}, {15, 15, 4}};
        for (size_t i = 0; i < want.size(); ++i) {
            Item* item = list.take();
            EXPECT_EQ(numberOf(list, item), want[i].number) << "take " << i;
            EXPECT_EQ(list.itemTotal, want[i].total) << "take " << i;
            EXPECT_EQ(list.blockCount, want[i].blocks) << "take " << i;
        }
        // Four blocks are held, one allocation each, and destroying the list frees them all.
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
    // grow reports in count the items of the block it just added, here the fourth block's 8, not
    // the running total of 15.
    EXPECT_EQ(count, 8);
    EXPECT_EQ(store.getItem(1), store.blocks[0]);
    EXPECT_EQ(store.getItem(2), store.blocks[1]);
    EXPECT_EQ(store.getItem(3), store.blocks[1] + 1);
    EXPECT_EQ(store.getItem(8), store.blocks[3]);
    // Item 15 is the last one in block 3, which spans numbers 8 to 15, at offset 15 - 8 = 7;
    // numbers 0 and 16 lie outside the four blocks.
    EXPECT_EQ(store.getItem(15), store.blocks[3] + 7);
    EXPECT_EQ(store.getItem(0), nullptr);
    EXPECT_EQ(store.getItem(16), nullptr);
}

namespace {

// Item number from the block layout, so that long runs stay cheap to check.
int CFreeItemListNumber(const List& list, const Item* item)
{
    if (!item)
        return 0;
    for (int b = 0; b < list.blockCount; ++b)
        if (item >= list.blocks[b] && item < list.blocks[b] + (1 << b))
            return (1 << b) + int(item - list.blocks[b]);
    return -1;
}

// The free chain as the list kept it before growing was batched: the
// store's next block given back one item at a time, lowest first.
struct CFreeItemListOneByOne : List {
    // Adds the store's next block and gives its items back lowest first, which leaves the highest
    // item at the head, to be taken first.
    int growFreeOneByOne()
    {
        int count = 0;
        Item* items = grow(count);
        for (int i = 0; i < count; ++i)
            giveBack(items + i);
        return count;
    }
    Item* takeOneByOne()
    {
        // The store grows only when the chain is empty; if the head is still null after growing,
        // the store is full and null is returned.
        if (!freeHead)
            growFreeOneByOne();
        Item* item = freeHead;
        if (item)
            freeHead = item->next;
        return item;
    }
};

} // namespace

// Random takes, give-backs (in any order) and explicit growth on both lists:
// the same item numbers must come out in the same order throughout.
TEST(CFreeItemListTest, BatchedGrowthHandsOutWhatOneByOneGrowthDid)
{
    std::mt19937 rng(20261216);
    for (int run = 0; run < 20; ++run) {
        List batched;
        CFreeItemListOneByOne reference;
        std::vector<Item*> heldBatched, heldReference;
        for (int step = 0; step < 600; ++step) {
            const unsigned op = rng() % 10;
            // Half the steps take, four in ten give back a random held item at the same index on
            // both lists (both vectors stay in step), and one in ten grows explicitly while there
            // are fewer than 11 blocks, which bounds the store.
            if (op < 5 || heldBatched.empty()) {
                Item* a = batched.take();
                Item* b = reference.takeOneByOne();
                ASSERT_EQ(CFreeItemListNumber(batched, a), CFreeItemListNumber(reference, b)) << "step " << step;
                heldBatched.push_back(a);
                heldReference.push_back(b);
            } else if (op < 9) {
                const size_t i = rng() % heldBatched.size();
                batched.giveBack(heldBatched[i]);
                reference.giveBack(heldReference[i]);
                heldBatched.erase(heldBatched.begin() + long(i));
                heldReference.erase(heldReference.begin() + long(i));
            } else if (batched.blockCount < 11) {
                ASSERT_EQ(batched.growFree(), reference.growFreeOneByOne());
            }
            ASSERT_EQ(batched.itemTotal, reference.itemTotal);
        }
        // What is left on the chains matches link for link.
        for (Item *a = batched.freeHead, *b = reference.freeHead; a || b; a = a->next, b = b->next) {
            // If one chain ends early, this assertion fails and returns before the null pointer is
            // followed.
            ASSERT_TRUE(a && b);
            ASSERT_EQ(CFreeItemListNumber(batched, a), CFreeItemListNumber(reference, b));
        }
    }
}

TEST(CFreeItemListTest, GrowFreeOnAFullStoreAddsNothing)
{
    CFreeItemList<Item, CIncrementalBuffer<Item, 1, 1>> list; // 2 items at most
    // Each call adds one item while there is room; the third call finds both items in place and
    // adds none.
    EXPECT_EQ(list.growFree(), 1);
    EXPECT_EQ(list.growFree(), 1);
    EXPECT_EQ(list.growFree(), 0);
    Item* second = list.getItem(1);
    // The item added last is taken first, then item 0; with both out and no room left, take
    // returns null.
    EXPECT_EQ(list.take(), second);
    EXPECT_EQ(list.take(), list.getItem(0));
    EXPECT_EQ(list.take(), nullptr);
}
