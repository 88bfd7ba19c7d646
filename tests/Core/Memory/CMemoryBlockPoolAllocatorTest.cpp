/*
 * Checks CMemoryBlockPoolAllocator and its per-class CMemoryBlockPool. A request of up to 4080
 * bytes goes to one of 255 classes in 16-byte steps and is served from chunks carved into blocks,
 * with the class number in the byte just below each block. A larger request gets a large block
 * marked 255, whose header holds the size and the distance back to the system allocation. Freed
 * blocks return to their class's list last in first out, reallocmem copies across classes and
 * block kinds, and allocKept reuses blocks of fixed steps for a middle range of sizes.
 */
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>
#include "Core/Basics/ZiqSanitizers.h"

using ziq::CMemoryBlockPool;
using ziq::CMemoryBlockPoolAllocator;
using Alloc = ziq::CMemoryBlockPoolAllocator;

namespace {

#ifdef ZIQ_POOLS_USE_SYSTEM_HEAP
// GTEST_SKIP returns from the test, so tests that read class bytes or depend on reuse order stop
// here when the pools map onto the system heap.
#define SKIP_IF_SYSTEM_HEAP() GTEST_SKIP() << "pool layout is not used with the system heap"
#else
#define SKIP_IF_SYSTEM_HEAP() (void)0
#endif

uint8_t poolClassByte(void const* p)
{
    return static_cast<uint8_t const*>(p)[-1];
}

bool aligned16(void const* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}

void fillPattern(void* p, size_t n, uint8_t seed)
{
    // Multiplying by 7 makes neighbouring bytes differ, so an overlapping block or a copy from the
    // wrong offset shows up as a mismatch.
    for (size_t i = 0; i < n; ++i)
        static_cast<uint8_t*>(p)[i] = uint8_t(seed + i * 7);
}

bool hasPattern(void const* p, size_t n, uint8_t seed)
{
    for (size_t i = 0; i < n; ++i)
        if (static_cast<uint8_t const*>(p)[i] != uint8_t(seed + i * 7))
            return false;
    return true;
}

} // namespace

TEST(CMemoryBlockPoolAllocator, SizeClassOfRequests)
{
    // Class c covers sizes 16c + 1 to 16(c + 1), that is (size - 1) / 16, and size 0 joins class
    // 0: 100 gives 99 / 16 = 6, 4080 gives 254, the last class, and 4081 or more gives -1 for a
    // large block.
    const std::pair<unsigned long, int> cases[] = {
        {0, 0},    {1, 0},      {16, 0},     {17, 1},     {50, 3},    {100, 6},
        {200, 12}, {2032, 126}, {4079, 254}, {4080, 254}, {4081, -1}, {~0ul, -1},
    };
    for (auto [size, cls] : cases)
        EXPECT_EQ(Alloc::sizeClass(size), cls) << size;
}

// Every class at both ends of its range, all blocks held at once: each is
// aligned, at least as large as asked, and overlaps no other.
TEST(CMemoryBlockPoolAllocator, EveryClassHandsOutDistinctAlignedBlocks)
{
    std::vector<std::pair<uint8_t*, size_t>> blocks;
    // Class c at its smallest (16c + 1) and largest (16c + 16) size, 510 blocks in all, held to
    // the end so that none can be reused.
    for (unsigned long c = 0; c < 255; ++c)
        for (unsigned long size : {16 * c + 1, 16 * (c + 1)})
            blocks.emplace_back(static_cast<uint8_t*>(Alloc::allocmem(size)), size);
    for (size_t i = 0; i < blocks.size(); ++i) {
        auto [p, size] = blocks[i];
        ASSERT_TRUE(aligned16(p)) << size;
        ASSERT_GE(Alloc::blockCapacity(p), size);
        fillPattern(p, size, uint8_t(i));
    }
    auto sorted = blocks;
    // Sorted by address, each block must end at or before the next one starts; the patterns were
    // written only after every block existed, and are checked again to catch writes into a
    // neighbour.
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i)
        ASSERT_LE(sorted[i - 1].first + sorted[i - 1].second, sorted[i].first);
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(hasPattern(blocks[i].first, blocks[i].second, uint8_t(i)));
        Alloc::freemem(blocks[i].first);
    }
    Alloc::freemem(nullptr);
}

TEST(CMemoryBlockPoolAllocator, ClassByteAndFullClassCapacity)
{
    SKIP_IF_SYSTEM_HEAP();
    for (unsigned long size = 0; size <= 16; ++size) {
        void* p = Alloc::allocmem(size);
        EXPECT_EQ(poolClassByte(p), 0) << size;
        EXPECT_EQ(Alloc::blockCapacity(p), 16u);
        Alloc::freemem(p);
    }
    for (int c = 0; c < 255; ++c) {
        // 16c + 9 lies mid-class, and the reported capacity is the whole class size 16(c + 1): for
        // example, 25 bytes give class 1 and a capacity of 32.
        void* p = Alloc::allocmem(16ul * c + 9);
        EXPECT_EQ(poolClassByte(p), c);
        EXPECT_EQ(Alloc::blockCapacity(p), 16ul * (c + 1));
        fillPattern(p, Alloc::blockCapacity(p), 3); // the whole class size is usable
        Alloc::freemem(p);
    }
    void* top = Alloc::allocmem(4080);
    EXPECT_EQ(poolClassByte(top), 254);
    Alloc::freemem(top);
}

TEST(CMemoryBlockPoolAllocator, LargeBlockCarriesItsSize)
{
    for (unsigned long size : {4081ul, 5000ul, 100000ul}) {
        uint8_t* p = static_cast<uint8_t*>(Alloc::allocmem(size));
        EXPECT_TRUE(aligned16(p));
        EXPECT_EQ(poolClassByte(p), 255);
        uint64_t stored;
        // The large-block header has the mark at p[-1], the 8-byte size from p[-9] to p[-2], and
        // the offset byte at p[-10].
        memcpy(&stored, p - 9, 8);
        EXPECT_EQ(stored, size);
        EXPECT_EQ(Alloc::blockCapacity(p), size);
        fillPattern(p, size, 1);
        Alloc::freemem(p);
    }
}

// The header must lead back to the system block whatever its alignment.
TEST(CMemoryBlockPoolAllocator, LargeBlockHeaderForEverySystemAlignment)
{
    constexpr unsigned long Size = 5000;
    std::vector<uint8_t> buffer(Size + Alloc::LargeBlockOverhead + 32);
    // base is 16-aligned, and the loop shifts raw through all 16 offsets a system allocation could
    // have.
    uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buffer.data()) + 15) & ~uintptr_t(15));
    for (int offset = 0; offset < 16; ++offset) {
        uint8_t* raw = base + offset;
        uint8_t* p = static_cast<uint8_t*>(Alloc::formatLargeBlock(raw, Size));
        EXPECT_TRUE(aligned16(p));
        // The header needs 10 bytes below p, and p is then rounded up to 16. With raw at offset 3,
        // raw + 10 sits at offset 13, so p = raw + 13 and p[-10] holds the 3 padding bytes that
        // largeBlockStart subtracts along with the 10.
        EXPECT_GE(p - raw, 10);
        // LargeBlockOverhead therefore has to cover the worst case of 10 header bytes plus 15
        // padding bytes.
        EXPECT_LE(p + Size, raw + Size + Alloc::LargeBlockOverhead);
        EXPECT_EQ(p[-1], 255);
        EXPECT_EQ(p[-10], p - 10 - raw);
        EXPECT_EQ(Alloc::largeBlockStart(p), raw) << "offset " << offset;
        EXPECT_EQ(Alloc::blockCapacity(p), Size);
    }
}

TEST(CMemoryBlockPoolAllocator, ReallocKeepsContentAcrossLargeAndPooled)
{
    uint8_t* p = static_cast<uint8_t*>(Alloc::allocmem(5000));
    fillPattern(p, 5000, 9);
    // A large block reports its exact requested size as capacity, both after growing and after
    // shrinking.
    p = static_cast<uint8_t*>(Alloc::reallocmem(p, 12000)); // large -> larger
    EXPECT_EQ(Alloc::blockCapacity(p), 12000u);
    EXPECT_TRUE(hasPattern(p, 5000, 9));
    p = static_cast<uint8_t*>(Alloc::reallocmem(p, 4500)); // large -> smaller large
    EXPECT_EQ(Alloc::blockCapacity(p), 4500u);
    EXPECT_TRUE(hasPattern(p, 4500, 9));
    p = static_cast<uint8_t*>(Alloc::reallocmem(p, 300)); // large -> pooled
    EXPECT_TRUE(hasPattern(p, 300, 9));
    p = static_cast<uint8_t*>(Alloc::reallocmem(p, 6000)); // pooled -> large
    EXPECT_EQ(poolClassByte(p), 255);
    EXPECT_TRUE(hasPattern(p, 300, 9));
    Alloc::freemem(p);

    // With a null pointer, reallocmem acts as a fresh allocation.
    void* fresh = Alloc::reallocmem(nullptr, 40);
    EXPECT_GE(Alloc::blockCapacity(fresh), 40u);
    Alloc::freemem(fresh);
}

TEST(CMemoryBlockPoolAllocator, ReallocCopiesWithinTheOldClassCapacity)
{
    SKIP_IF_SYSTEM_HEAP();
    // 100 bytes is class 6 with a capacity of 112, and all 112 bytes are patterned.
    void* p = Alloc::allocmem(100);
    ASSERT_EQ(poolClassByte(p), 6);
    fillPattern(p, 112, 5);

    void* shrunk = Alloc::reallocmem(p, 50);
    EXPECT_EQ(poolClassByte(shrunk), 3);
    EXPECT_TRUE(hasPattern(shrunk, 50, 5));
    EXPECT_EQ(Alloc::allocmem(100), p); // the old block went back to its list

    fillPattern(p, 112, 5);
    // p is live again through the allocmem above; growing it to 200 bytes (class 12) copies all
    // 112 bytes of the old class, as the pattern check shows.
    void* grown = Alloc::reallocmem(p, 200);
    EXPECT_EQ(poolClassByte(grown), 12);
    EXPECT_TRUE(hasPattern(grown, 112, 5)); // the full old capacity, not just 100

    // A zero size still gets a class-0 block rather than null, and the class-12 block goes back to
    // be reused by the next 200-byte request.
    void* zero = Alloc::reallocmem(grown, 0);
    EXPECT_EQ(poolClassByte(zero), 0);
    EXPECT_EQ(Alloc::allocmem(200), grown);
    Alloc::freemem(grown);
    Alloc::freemem(zero);
    Alloc::freemem(shrunk);
}

TEST(CMemoryBlockPoolAllocator, FreedBlocksAreReusedLastInFirstOut)
{
    SKIP_IF_SYSTEM_HEAP();
    // 700 and 690 bytes both fall in class 43 (699 / 16 and 689 / 16), so they share one free
    // list.
    void* a = Alloc::allocmem(700);
    void* b = Alloc::allocmem(700);
    Alloc::freemem(a);
    EXPECT_EQ(Alloc::allocmem(700), a);
    Alloc::freemem(b);
    Alloc::freemem(a);
    // After b and then a are freed, a is at the head and comes out first, then b.
    EXPECT_EQ(Alloc::allocmem(700), a);
    EXPECT_EQ(Alloc::allocmem(690), b);
    Alloc::freemem(a);
    Alloc::freemem(b);
}

// A record of its own, so the refill sequence is not disturbed by blocks
// other tests left in the shared table. It runs with the system heap as
// well, where the sanitizer checks that the last block fits its chunk.
TEST(CMemoryBlockPool, ChunksGrowGeometricallyToTheClassMaximum)
{
    const struct {
        uint8_t cls;
        std::vector<int> sizes;
    } cases[] = {
        {0, {1, 2, 4, 8, 16, 32, 64, 128, 128}},
        {125, {1, 2, 4, 8, 16, 32, 64, 128, 128}},
        {126, {1, 2, 4, 8, 16, 32, 64, 64, 64}},
        {254, {1, 2, 4, 8, 16, 32, 64, 64}},
    };
    // The blocks per chunk double from 1 up to a cap, 128 for classes 0 and 125 and 64 for classes
    // 126 and 254, and then stay at the cap.
    for (auto const& c : cases) {
        CMemoryBlockPool pool(c.cls);
        // Each block takes its class size plus 16 bytes, so class 0 strides 32 and class 254
        // strides 4096; the extra 16 bytes leave room for the header byte below each block.
        const int stride = (c.cls + 2) * 16;
        EXPECT_EQ(pool.stride, stride);
        for (int expected : c.sizes) {
            // allocateBlocks carves a new chunk, returns its lowest block, queues the rest and
            // puts the chunk at the head of chunkList; the chunk starts at least 10 bytes before
            // its first block.
            uint8_t* first = static_cast<uint8_t*>(pool.allocateBlocks());
            uint8_t* chunk = static_cast<uint8_t*>(pool.chunkList);
            ASSERT_NE(chunk, nullptr);
            EXPECT_TRUE(aligned16(first));
            EXPECT_GE(first - chunk, 10);
            EXPECT_EQ(poolClassByte(first), c.cls);
            // The rest come off the list highest first, at stride spacing.
            int count = 1;
            while (void* next = pool.freeList.pop()) {
                EXPECT_EQ(static_cast<uint8_t*>(next), first + (expected - count) * stride);
                EXPECT_EQ(poolClassByte(next), c.cls);
                ++count;
            }
            EXPECT_EQ(count, expected) << "class " << int(c.cls);
            // The last block ends inside the chunk.
            fillPattern(first + (expected - 1) * stride, (c.cls + 1) * 16, 0);
        }
        int chunks = 0;
        // Each chunk's first word links to the next chunk, so the walk counts one chunk per
        // allocateBlocks call.
        for (void* ch = pool.chunkList; ch; ch = *static_cast<void**>(ch))
            ++chunks;
        EXPECT_EQ(chunks, int(c.sizes.size()));
        pool.releaseChunks();
        EXPECT_EQ(pool.chunkList, nullptr);
        EXPECT_TRUE(pool.freeList.isEmpty());
        // Releasing the chunks returns the pool to its starting state, with the next chunk back to
        // a single block.
        EXPECT_EQ(pool.blocksInNextChunk, 1);
    }
}

// A block freed while the chunk is being carved stays below its blocks.
TEST(CMemoryBlockPool, NewChunkQueuesAboveBlocksAlreadyFree)
{
    CMemoryBlockPool pool(5);
    const int stride = pool.stride;
    // A block taken from a local array, offset by 16 so that the bytes below it lie inside the
    // array.
    alignas(16) uint8_t freed[256];
    pool.allocateBlocks(); // a chunk of one: nothing queued
    EXPECT_TRUE(pool.freeList.isEmpty());
    // This forces a four-block chunk; the block pushed now must come out only after the chunk's
    // three queued blocks, which come highest first.
    pool.blocksInNextChunk = 4;
    pool.freeList.push(freed + 16);
    uint8_t* first = static_cast<uint8_t*>(pool.allocateBlocks());
    for (int i = 3; i >= 1; --i)
        EXPECT_EQ(pool.freeList.pop(), first + i * stride);
    EXPECT_EQ(pool.freeList.pop(), freed + 16);
    EXPECT_EQ(pool.freeList.pop(), nullptr);
    pool.releaseChunks();
}

TEST(CMemoryBlockPool, RefillThatLosesTheLockTakesAQueuedBlock)
{
    CMemoryBlockPool pool(3);
    alignas(16) uint8_t queued[64];
    // While refillLock is held, allocateBlocks takes a block that appears on the free list instead
    // of carving a chunk; the pusher thread supplies that block.
    pool.refillLock.lock(); // another thread is refilling
    std::thread pusher([&] { pool.freeList.push(queued + 16); });
    EXPECT_EQ(pool.allocateBlocks(), queued + 16);
    pusher.join();
    // No chunk was carved, because the refill that lost the lock only took the queued block.
    EXPECT_EQ(pool.chunkList, nullptr);
    pool.refillLock.unlock();
}

TEST(CMemoryBlockPoolAllocatorDeathTest, FailedSystemAllocationAbortsWithAMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Alloc::allocmem(~0ul - 3), "out of memory: cannot allocate");
#if !defined(ZIQ_UNDER_ASAN)
    // The reported figure is 2^60 + 25, which is 25 bytes above the request and matches the 10
    // header bytes plus up to 15 padding bytes that a large block needs.
    EXPECT_DEATH(Alloc::allocmem(1ul << 60), "out of memory: cannot allocate 1152921504606847001 bytes");
#endif
}

#if defined(ZIQ_UNDER_ASAN) && defined(ZIQ_POOLS_USE_SYSTEM_HEAP)
// With the system heap under AddressSanitizer, each block is its own heap allocation, so a write
// after freemem is reported as heap-use-after-free.
TEST(CMemoryBlockPoolAllocatorDeathTest, SanitizerSeesEachBlock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile uint8_t*>(Alloc::allocmem(64));
            Alloc::freemem(const_cast<uint8_t*>(p));
            p[0] = 1;
        },
        "heap-use-after-free");
}
#endif

// The chunks must outlive every static destructor of the module: an
// exit-time routine registered after start-up runs while they still exist.
TEST(CMemoryBlockPoolAllocatorDeathTest, ChunksAreReleasedAfterLaterExitRoutines)
{
    SKIP_IF_SYSTEM_HEAP();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 3000 bytes is class 2999 / 16 = 187. atexit routines run in reverse order of registration,
    // so this one runs before exit work registered earlier, and exit code 3 means class 187 still
    // has its chunk at that point.
    EXPECT_EXIT(
        {
            Alloc::freemem(Alloc::allocmem(3000));
            atexit([] { _Exit(Alloc::Pools[187].chunkList ? 3 : 4); });
            exit(0);
        },
        testing::ExitedWithCode(3), "");
}

// After the release the kept lists hand out no block of the unmapped
// arena, the lowest and the highest step alike; other steps were never used.
// A stale block faults, or, where the new span lands on the old one,
// overlaps a block the new arena hands out.
namespace {

void CMemoryBlockPoolAllocatorTestReleaseAndReuseKept()
{
    // The smallest and the largest kept sizes, which fall in the lowest and the highest step.
    const unsigned long small = Alloc::MaxPooledSize + 1, large = Alloc::MaxKeptSize;
    Alloc::freemem(Alloc::allocKept(small));
    Alloc::freemem(Alloc::allocKept(large));
    // releasePools unmaps the arena while both blocks sit on their kept lists.
    Alloc::releasePools();
    std::pair<uint8_t*, unsigned long> const blocks[] = {
        {static_cast<uint8_t*>(Alloc::allocKept(small)), small},
        {static_cast<uint8_t*>(Alloc::allocKept(large)), large},
        {static_cast<uint8_t*>(Alloc::allocKept(large)), large},
    };
    for (auto const& [p, size] : blocks)
        std::memset(p, 7, size);
    for (auto const& a : blocks)
        for (auto const& b : blocks)
            if (a.first != b.first && a.first < b.first + b.second && b.first < a.first + a.second)
                _Exit(6);
    _Exit(5);
}

} // namespace

TEST(CMemoryBlockPoolAllocatorDeathTest, ReleasedKeptListsHandOutFreshBlocks)
{
    SKIP_IF_SYSTEM_HEAP();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CMemoryBlockPoolAllocatorTestReleaseAndReuseKept(), testing::ExitedWithCode(5), "");
}

// Several threads allocate, stamp, check and free blocks of mixed sizes,
// partly handing them to each other. A block handed out twice while held
// shows up as a foreign stamp.
TEST(CMemoryBlockPoolAllocator, ConcurrentAllocAndFreeNeverShareABlock)
{
    // Three rounds in four allocate while fewer than 48 blocks are held; the other rounds, and
    // every round once the limit is reached, free or hand off one block.
    constexpr int Threads = 8, Rounds = 20000, MaxHeld = 48;
    std::mutex handoffLock;
    std::vector<std::pair<uint64_t*, size_t>> handoff;
    std::atomic<long> bad{0}, misaligned{0};

    // Marks the first word, the last whole word and a middle word; even the smallest size, 24,
    // gives three distinct words: 0, 2 and 1.
    auto stamp = [](uint64_t* p, size_t size, uint64_t value) {
        p[0] = value;
        p[size / 8 - 1] = ~value;
        p[size / 16] = value ^ 0x5a5a5a5a5a5a5a5aull;
    };
    auto check = [](uint64_t const* p, size_t size, uint64_t value) {
        return p[0] == value && p[size / 8 - 1] == ~value && p[size / 16] == (value ^ 0x5a5a5a5a5a5a5a5aull);
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 rng(1234 + t);
            std::vector<std::pair<uint64_t*, size_t>> held;
            auto release = [&](std::pair<uint64_t*, size_t> b) {
                // Every stamp puts the thread number plus one at bit 40 and above, so a head with
                // nothing there was never stamped or was already zeroed by another release.
                // Zeroing the head here makes a block handed out twice show up as bad.
                if (!check(b.first, b.second, b.first[0]) || (b.first[0] >> 40) == 0)
                    ++bad;
                b.first[0] = 0;
                Alloc::freemem(b.first);
            };
            for (int i = 0; i < Rounds; ++i) {
                uint32_t r = rng();
                if (held.size() < MaxHeld && (r & 3) != 0) {
                    // Mostly small classes, some large ones, sizes rounded to 8.
                    size_t size = (r >> 8) % 64 == 0 ? 4096 + (r >> 14) % 6000 : 24 + ((r >> 14) % 1024) * 8 % 3000;
                    // Rounding down to 8 keeps the tail word whole; large sizes run from 4096 to
                    // 10095 before rounding, and small sizes from 24 to 3016.
                    size &= ~size_t(7);
                    auto* p = static_cast<uint64_t*>(Alloc::allocmem(size));
                    if (!aligned16(p))
                        ++misaligned;
                    uint64_t value = (uint64_t(t + 1) << 40) | uint64_t(i);
                    stamp(p, size, value);
                    held.emplace_back(p, size);
                } else if (!held.empty()) {
                    size_t k = (r >> 8) % held.size();
                    auto b = held[k];
                    held[k] = held.back();
                    held.pop_back();
                    // One release in eight goes to the shared handoff list, and a thread that
                    // drains the list frees the block later.
                    if ((r >> 4) % 8 == 0) {
                        if (!check(b.first, b.second, b.first[0]))
                            ++bad;
                        std::lock_guard<std::mutex> lock(handoffLock);
                        handoff.push_back(b);
                    } else if ((r >> 4) % 8 == 1) {
                        // Grow or shrink through reallocmem; the head must follow.
                        uint64_t value = b.first[0];
                        if (!check(b.first, b.second, value))
                            ++bad;
                        // Blocks under 2000 bytes grow by 512 and larger ones are halved and
                        // rounded down to 8, so reallocation moves blocks between classes and from
                        // large to pooled.
                        size_t size = b.second < 2000 ? b.second + 512 : b.second / 2 & ~size_t(7);
                        auto* q = static_cast<uint64_t*>(Alloc::reallocmem(b.first, size));
                        // Only the head word is compared after reallocmem, because a shrink keeps
                        // just the leading bytes; the block is then stamped again for its new
                        // size.
                        if (q[0] != value)
                            ++bad;
                        stamp(q, size, value);
                        held.emplace_back(q, size);
                    } else {
                        release(b);
                    }
                }
                // About one round in 256 per thread drains the whole handoff list, freeing blocks
                // that other threads allocated.
                if ((r & 0xff) == 0) {
                    std::vector<std::pair<uint64_t*, size_t>> taken;
                    {
                        std::lock_guard<std::mutex> lock(handoffLock);
                        taken.swap(handoff);
                    }
                    for (auto b : taken)
                        release(b);
                }
            }
            for (auto b : held)
                release(b);
        });
    for (auto& th : threads)
        th.join();
    // Blocks still on the handoff list after every thread has joined are checked and freed here.
    for (auto b : handoff) {
        EXPECT_TRUE(check(b.first, b.second, b.first[0]));
        Alloc::freemem(b.first);
    }
    EXPECT_EQ(misaligned.load(), 0);
    EXPECT_EQ(bad.load(), 0);
}

// Kept blocks: pooled up to the classes' limit, then blocks of their own
// step that come back to whoever asks for that step next, never to the
// system, and plain large blocks beyond the kept range.
TEST(CMemoryBlockPoolAllocator, KeptBlocksComeBackToTheirStep)
{
    const struct {
        unsigned long size;
        bool pooled;
        bool kept;
    } cases[] = {
        {100, true, false},   {Alloc::MaxPooledSize, true, false}, {Alloc::MaxPooledSize + 1, false, true},
        {17464, false, true}, {Alloc::MaxKeptSize, false, true},   {Alloc::MaxKeptSize + 1, false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.size);
        // Each size is first allocated through allocKept, then grown by 100 bytes with reallocmem,
        // which must keep the pattern.
        auto* p = static_cast<uint8_t*>(Alloc::allocKept(c.size));
        EXPECT_TRUE(aligned16(p));
        EXPECT_GE(Alloc::blockCapacity(p), c.size);
        fillPattern(p, c.size, 3);
        auto* q = static_cast<uint8_t*>(Alloc::reallocmem(p, c.size + 100));
        EXPECT_TRUE(hasPattern(q, c.size, 3));
        Alloc::freemem(q);
#ifndef ZIQ_POOLS_USE_SYSTEM_HEAP
        p = static_cast<uint8_t*>(Alloc::allocKept(c.size));
        // Pooled sizes carry a class byte; past MaxPooledSize, allocKept returns a block with the
        // large mark whose capacity is exactly the request.
        EXPECT_EQ(poolClassByte(p) != Alloc::LargeBlockMark, c.pooled);
        if (!c.pooled) {
            EXPECT_EQ(Alloc::blockCapacity(p), c.size);
        }
        void* start = c.pooled ? nullptr : Alloc::largeBlockStart(p);
        Alloc::freemem(p);
        if (c.kept) {
            // A request of the same 512-byte step takes the same memory.
            const unsigned long other = c.size < Alloc::MaxKeptSize ? c.size + 1 : c.size - 1;
            auto* again = static_cast<uint8_t*>(Alloc::allocKept(other));
            // Freeing a kept block puts it on its step's list, so a neighbouring size in the same
            // step gets the same system block back, with a header that reports the new size.
            EXPECT_EQ(Alloc::largeBlockStart(again), start);
            EXPECT_EQ(Alloc::blockCapacity(again), other);
            Alloc::freemem(again);
        }
#endif
    }
}
