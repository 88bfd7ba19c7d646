#include "Audio/DSP/CDSPBlockManager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>
#include <vector>

using namespace ziq;

namespace {

int listLength(const CDSPBlockManager& m, int list)
{
    int n = 0;
    for (double* p = m.heads[list]; p; p = dspblk(p).getLink())
        ++n;
    return n;
}

} // namespace

TEST(CDSPBlockManager, SizeClassesAndCapacities)
{
    struct Case {
        int samples;
        int sizeClass;
        int capacity;
    };
    const Case cases[] = {
        {1, 0, 512},    {64, 0, 512},      {65, 1, 1024},     {512, 7, 4096},
        {513, 8, 4608}, {4096, 63, 32768}, {4097, 64, 32776}, {0, 0, 512},
    };
    CDSPBlockManager m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        EXPECT_EQ(CDSPBlockManager::sizeClassOf(c.samples), c.sizeClass);
        dspblk b = m.allocateBlock(c.samples);
        EXPECT_EQ(b.getSizeClass(), c.sizeClass);
        EXPECT_EQ(b.getCapacity(), c.capacity);
        EXPECT_EQ(b.getRefCount(), 1);
        EXPECT_EQ(b.getManager(), &m);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.getData()) % 16, 0u);
        EXPECT_EQ(static_cast<char*>(b.header()->rawAllocation) + dspblk::HeaderBytes,
                  reinterpret_cast<char*>(b.getData()));
        // The whole capacity is usable.
        for (int i = 0; i < b.getSampleCapacity(); ++i)
            b.getData()[i] = i;
        b.release();
    }
}

TEST(CDSPBlockManager, ReleasedBlocksComeBackLastInFirstOut)
{
    CDSPBlockManager m;
    dspblk a = m.allocateBlock(100);
    dspblk b = m.allocateBlock(128);
    a.release();
    b.release();
    EXPECT_EQ(listLength(m, 1), 2);
    EXPECT_EQ(b.getRefCount(), 1); // listed blocks keep one reference
    EXPECT_EQ(m.allocateBlock(70), b);
    EXPECT_EQ(m.allocateBlock(65), a);
    dspblk c = m.allocateBlock(128); // list empty: a new block
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(c.getRefCount(), 1);
    // Other classes have lists of their own.
    c.release();
    dspblk other = m.allocateBlock(64);
    EXPECT_NE(other, c);
    other.release();
    EXPECT_EQ(listLength(m, 1), 1);
    a.release();
    b.release();
}

TEST(CDSPBlockManager, SharedBlockReturnsWithItsLastReference)
{
    CDSPBlockManager m;
    dspblk b = m.allocateBlock(10);
    b.addRef();
    b.addRef();
    EXPECT_EQ(b.getRefCount(), 3);
    b.release();
    EXPECT_EQ(b.getRefCount(), 2);
    EXPECT_EQ(m.heads[0], nullptr);
    b.release();
    b.release();
    EXPECT_EQ(m.heads[0], b.getData());
    EXPECT_EQ(b.getRefCount(), 1);
    dspblk again = m.allocateBlock(1);
    EXPECT_EQ(again, b);
    EXPECT_EQ(again.getRefCount(), 1);
    again.release();
}

TEST(CDSPBlockManager, OverflowBlocksAreReusedWhileLargeEnough)
{
    CDSPBlockManager m;
    dspblk big = m.allocateBlock(5000); // 40000 bytes
    EXPECT_EQ(big.getCapacity(), 40000);
    big.release();
    dspblk reused = m.allocateBlock(4500); // 36000 bytes fit
    EXPECT_EQ(reused, big);
    EXPECT_EQ(reused.getCapacity(), 40000);
    reused.release();
    dspblk larger = m.allocateBlock(6250); // 50000 bytes: the listed one is freed
    EXPECT_EQ(larger.getCapacity(), 50000);
    EXPECT_EQ(larger.getSizeClass(), CDSPBlockManager::OverflowList);
    EXPECT_EQ(m.heads[CDSPBlockManager::OverflowList], nullptr);
    larger.release();
    EXPECT_EQ(listLength(m, CDSPBlockManager::OverflowList), 1);
}

TEST(CDSPBlockManager, TakeFreeBlockOnlyPopsAndNeverMakesOne)
{
    CDSPBlockManager m;
    EXPECT_FALSE(m.takeFreeBlock(64)); // empty list: nothing, nothing made
    EXPECT_EQ(m.getMadeBlockCount(), 0);

    dspblk a = m.allocateBlock(100);
    dspblk big = m.allocateBlock(5000); // 40000 bytes
    EXPECT_EQ(m.getMadeBlockCount(), 2);
    a.release();
    big.release();
    dspblk again = m.takeFreeBlock(65); // the same class as 100 samples
    EXPECT_EQ(again, a);
    EXPECT_EQ(again.getRefCount(), 1);
    EXPECT_FALSE(m.takeFreeBlock(100));
    EXPECT_FALSE(m.takeFreeBlock(600)); // another class
    // A listed overflow block serves only requests it is large enough for,
    // and stays listed otherwise.
    EXPECT_FALSE(m.takeFreeBlock(6250));
    EXPECT_EQ(listLength(m, CDSPBlockManager::OverflowList), 1);
    EXPECT_EQ(m.takeFreeBlock(4500), big);
    EXPECT_EQ(m.getMadeBlockCount(), 2);
    again.release();
    big.release();

    m.stockBlocks(64, 3);
    EXPECT_EQ(m.getMadeBlockCount(), 5);
}

TEST(CQDLAXBlockRef, ReleasesWhatItHolds)
{
    CDSPBlockManager m;
    dspblk b = m.allocateBlock(8);
    {
        CQDLAXBlockRef ref(b);
        b.addRef();
        CQDLAXBlockRef moved(std::move(ref));
        EXPECT_FALSE(ref);
        EXPECT_EQ(moved.get(), b);
        EXPECT_EQ(b.getRefCount(), 2);
        moved.reset(b); // adopts the added reference, releases the old one
        EXPECT_EQ(b.getRefCount(), 1);
        EXPECT_EQ(m.heads[0], nullptr);
    }
    EXPECT_EQ(m.heads[0], b.getData());
    CQDLAXBlockRef empty;
    empty.reset(); // a null handle is fine
}

// A manager that goes (an instance closed) leaves its blocks' memory, paged
// in already, to the next one that asks for blocks of those sizes.
TEST(CDSPBlockManager, BlocksOfAManagerGoneServeTheNextOne)
{
#ifdef ZIQ_POOLS_USE_SYSTEM_HEAP
    GTEST_SKIP() << "every block is on the system heap";
#else
    const int lengths[] = {2177, 4354, 512, 9000};
    std::vector<void*> before;
    {
        CDSPBlockManager first;
        std::vector<dspblk> held;
        for (int n : lengths) {
            held.push_back(first.allocateBlock(n));
            before.push_back(held.back().header()->rawAllocation);
        }
        for (dspblk b : held)
            b.release();
    }
    CDSPBlockManager second;
    std::vector<dspblk> held;
    for (int i = 3; i >= 0; --i) {
        held.push_back(second.allocateBlock(lengths[i]));
        EXPECT_EQ(held.back().header()->rawAllocation, before[size_t(i)]) << lengths[i];
        held.back().getData()[lengths[i] - 1] = 1.0;
    }
    for (dspblk b : held)
        b.release();
#endif
}

// Ring blocks made one after another for a size of whole pages (2433
// samples and the header: 20 KB) do not all start at the same place within
// a page, where loops over many rings at once would meet in one cache set.
TEST(CDSPBlockManager, BlocksOfWholePagesStartAtStaggeredPlaces)
{
#ifdef ZIQ_POOLS_USE_SYSTEM_HEAP
    GTEST_SKIP() << "every block is on the system heap";
#else
    for (int samples : {2433, 2177, 2000}) {
        SCOPED_TRACE(samples);
        CDSPBlockManager manager;
        std::vector<dspblk> held;
        std::set<uintptr_t> places;
        for (int i = 0; i < 16; ++i) {
            held.push_back(manager.makeBlockFor(samples));
            places.insert(reinterpret_cast<uintptr_t>(held.back().getData()) % 4096);
            EXPECT_GE(held.back().getSampleCapacity(), samples);
        }
        EXPECT_GE(places.size(), 2u);
        for (dspblk b : held)
            b.release();
    }
#endif
}

// A block whose memory comes new from the arena is marked zeroed and reads
// as zero; the mark is gone once the block lies on a list, whoever wrote it,
// and memory that went back to the kept lists never has it.
TEST(CDSPBlockManager, ZeroedMarkLastsUntilTheBlockIsListed)
{
#ifdef ZIQ_POOLS_USE_SYSTEM_HEAP
    GTEST_SKIP() << "every block is on the system heap";
#else
    const int samples = 5000;
    CDSPBlockManager manager;
    std::vector<dspblk> held;
    // Memory others gave back to the kept list comes first.
    do
        held.push_back(manager.makeBlockFor(samples));
    while (!held.back().isZeroed() && held.size() < 256);
    const dspblk fresh = held.back();
    held.pop_back();
    ASSERT_TRUE(fresh.isZeroed());
    const void* memory = fresh.header()->rawAllocation;
    for (int i = 0; i < samples; ++i)
        ASSERT_EQ(std::bit_cast<uint64_t>(fresh.getData()[i]), 0u) << i;

    fresh.getData()[17] = 1.0;
    fresh.release();
    dspblk again = manager.allocateBlock(samples);
    EXPECT_EQ(again, fresh);
    EXPECT_FALSE(again.isZeroed());
    again.release();
    manager.freeListedBlocks(samples);
    const dspblk kept = manager.makeBlockFor(samples);
    EXPECT_EQ(kept.header()->rawAllocation, memory);
    EXPECT_FALSE(kept.isZeroed());
    kept.release();

    manager.stockBlocks(samples, 1);
    again = manager.allocateBlock(samples);
    EXPECT_FALSE(again.isZeroed());
    again.release();
    // Pooled sizes are carved from chunks whose blocks carry links.
    const dspblk pooled = manager.makeBlockFor(64);
    EXPECT_FALSE(pooled.isZeroed());
    pooled.release();
    for (dspblk b : held)
        b.release();
#endif
}
