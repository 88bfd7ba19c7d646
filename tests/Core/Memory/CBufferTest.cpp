/*
 * Checks how CBuffer keeps up to InlineCount elements in an inline store and moves larger sizes to
 * a block from its allocator. SetUp zeroes CountingAllocator and TearDown expects no live blocks,
 * so a block that clear, copy, takeOver, reset or destruction fails to free fails the test. The
 * helpers write and compare a seed-plus-index pattern, so copies and moves are checked by content.
 * After updateCapacity or increaseCapacity, size holds the capacity that was reached.
 */
#include "Core/Memory/CBuffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "Core/CountingAllocator.h"

using ziq::CBuffer;

namespace {

using CountedBytes = CBuffer<unsigned char, 48, CountingAllocator>;

// Rec24 has a size that does not divide 32 and Rec48 is larger than 32, so together they exercise
// rounding up and the one-element minimum.
struct Rec24 {
    char b[24];
};
struct Rec48 {
    char b[48];
};

class CBufferTest : public ::testing::Test {
protected:
    void SetUp() override { CountingAllocator::reset(); }
    void TearDown() override { EXPECT_EQ(CountingAllocator::live(), 0); }
};

// Writes b.size bytes, covering whatever size the last reset or capacity call left; the unsigned
// char arithmetic wraps past 255.
void fill(CountedBytes& b, unsigned char seed)
{
    for (int i = 0; i < b.size; ++i)
        b.data[i] = static_cast<unsigned char>(seed + i);
}

bool holds(const CountedBytes& b, unsigned char seed, int n)
{
    for (int i = 0; i < n; ++i)
        if (b.data[i] != static_cast<unsigned char>(seed + i))
            return false;
    return true;
}

} // namespace

TEST_F(CBufferTest, InlineStoreIsNBytesRoundedUpToWholeElements)
{
    // The count is N / sizeof(T) rounded up, with a minimum of one: 32 bytes of 24-byte Rec24
    // round up to 2, a 48-byte Rec48 still gets 1, and N = 0 gets 1.
    EXPECT_EQ((CBuffer<unsigned char, 48>::InlineCount), 48);
    EXPECT_EQ((CBuffer<void*, 32>::InlineCount), 4);
    EXPECT_EQ((CBuffer<unsigned short, 24>::InlineCount), 12);
    EXPECT_EQ((CBuffer<Rec24, 32>::InlineCount), 2);
    EXPECT_EQ((CBuffer<Rec48, 32>::InlineCount), 1);
    EXPECT_EQ((CBuffer<double, 64>::InlineCount), 8);
    EXPECT_EQ((CBuffer<int, 0>::InlineCount), 1);
}

TEST_F(CBufferTest, ByteBufferUpTo48BytesTakesNoPoolMemory)
{
    CountedBytes b;
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0);

    // 48 equals InlineCount for one-byte elements, so it is the largest size that stays inline; 49
    // takes a pool block of exactly 49.
    b.reset(48);
    EXPECT_TRUE(b.isInline());
    EXPECT_EQ(CountingAllocator::allocs, 0);

    b.reset(49);
    EXPECT_TRUE(b.isPoolBlock());
    EXPECT_EQ(b.size, 49);
    EXPECT_EQ(CountingAllocator::live(), 1);
}

TEST_F(CBufferTest, CopyOfSmallBufferFreesOldBlockAndUsesInlineStore)
{
    CountedBytes big, small;
    big.reset(100);
    small.reset(10);
    fill(small, 7);

    // Copying a 10-byte source into a buffer that holds a 100-byte block drops the block and lands
    // in the inline store, as the live count of zero shows.
    big.copy(small);
    EXPECT_TRUE(big.isInline());
    EXPECT_EQ(big.size, 10);
    EXPECT_TRUE(holds(big, 7, 10));
    EXPECT_EQ(CountingAllocator::live(), 0);

    CountedBytes other;
    other.reset(200);
    fill(other, 3);
    big.copy(other);
    EXPECT_TRUE(big.isPoolBlock());
    // A pool-sized copy gets a block of its own and does not share the source's pointer.
    EXPECT_NE(big.data, other.data);
    EXPECT_TRUE(holds(big, 3, 200));

    CountedBytes copied(big); // the copy constructor copies too
    EXPECT_TRUE(holds(copied, 3, 200));
    EXPECT_NE(copied.data, big.data);
}

TEST_F(CBufferTest, UpdateCapacityGrowsByHalfPlusOne)
{
    CountedBytes b;
    std::vector<int> rooms;
    for (int i = 0; i < 9; ++i) {
        // Each step asks for one more than the current capacity, which exposes the growth rule new
        // = old + old / 2 + 1, for example 7 + 3 + 1 = 11 and 40 + 20 + 1 = 61.
        b.updateCapacity(b.size + 1);
        rooms.push_back(b.size);
    }
    EXPECT_EQ(rooms, (std::vector<int>{1, 2, 4, 7, 11, 17, 26, 40, 61}));

    CountedBytes c;
    c.updateCapacity(10); // repeated steps land on 11
    EXPECT_EQ(c.size, 11);
    c.updateCapacity(5); // enough room already
    EXPECT_EQ(c.size, 11);
}

TEST_F(CBufferTest, IncreaseCapacityKeepsContentsAndNeverReturnsInline)
{
    CountedBytes b;
    b.increaseCapacity(20);
    EXPECT_TRUE(b.isInline());
    fill(b, 1);

    b.increaseCapacity(40); // still fits
    EXPECT_TRUE(b.isInline());
    EXPECT_TRUE(holds(b, 1, 20));

    b.increaseCapacity(100); // leaves the inline store, contents copied
    EXPECT_TRUE(b.isPoolBlock());
    EXPECT_EQ(b.size, 100);
    EXPECT_TRUE(holds(b, 1, 20));
    fill(b, 9);

    // Once the buffer is in a pool block, a size that would fit inline still gets a block of
    // exactly that size, and the first 10 bytes survive the move.
    b.increaseCapacity(10); // exact size, stays a pool block
    EXPECT_TRUE(b.isPoolBlock());
    EXPECT_EQ(b.size, 10);
    EXPECT_TRUE(holds(b, 9, 10));

    b.increaseCapacity(-5); // refused
    EXPECT_EQ(b.size, 10);
}

TEST_F(CBufferTest, NegativeResetLeavesEmptyBufferInsteadOfInlineStore)
{
    CountedBytes b;
    b.reset(100);
    // The most negative int is refused like any negative size: reset returns false, frees the
    // 100-byte block and leaves data null and size 0, while reset(0) succeeds and picks the inline
    // store.
    EXPECT_FALSE(b.reset(-2147483647 - 1));
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0);
    EXPECT_TRUE(b.reset(0));
    EXPECT_TRUE(b.isInline());
}

TEST_F(CBufferTest, ClearFreesTheBlock)
{
    CountedBytes b;
    b.reset(300);
    b.clear();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(CountingAllocator::live(), 0);
}

TEST_F(CBufferTest, TakeOverMovesBlockOrCopiesInlineAndEmptiesSource)
{
    CountedBytes src, dst;
    src.reset(500);
    fill(src, 4);
    unsigned char* block = src.data;
    dst.reset(60); // its own block goes

    // takeOver hands over the pool block itself and frees dst's own 60-byte block, so exactly one
    // block stays live.
    dst.takeOver(src);
    EXPECT_EQ(dst.data, block);
    EXPECT_EQ(dst.size, 500);
    EXPECT_EQ(src.data, nullptr);
    EXPECT_EQ(src.size, 0);
    EXPECT_EQ(CountingAllocator::live(), 1);

    CountedBytes small;
    small.reset(5);
    fill(small, 50);
    // An inline source cannot give up its storage, so its 5 bytes are copied into dst's inline
    // store; dst's 500-byte block is freed and small is still emptied.
    dst.takeOver(small);
    EXPECT_TRUE(dst.isInline());
    EXPECT_TRUE(holds(dst, 50, 5));
    EXPECT_EQ(small.data, nullptr);
    EXPECT_EQ(CountingAllocator::live(), 0);
}
