/*
 * Tests CPlatPageArena, which hands out aligned, zero-filled pieces and frees them all at once
 * with releaseAll. Every piece taken is recorded as start and size. pageArenaDisjoint sorts those
 * records to check that no two overlap. pageArenaTakeChecked also checks alignment and zero
 * contents, and that the whole piece can be written. getMappedBytes is compared with HugePageBytes
 * and SmallSpanBytes to bound how much the arena maps.
 */
#include "Platform/CPlatPageArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>

using ziq::CPlatPageArena;

namespace {

struct PageArenaPiece {
    uintptr_t start;
    size_t bytes;
};

// Sorted by address, no piece reaches into the next.
bool pageArenaDisjoint(std::vector<PageArenaPiece> pieces)
{
    std::sort(pieces.begin(), pieces.end(), [](auto const& a, auto const& b) { return a.start < b.start; });
    for (size_t i = 1; i < pieces.size(); ++i)
        if (pieces[i - 1].start + pieces[i - 1].bytes > pieces[i].start)
            return false;
    return true;
}

// Takes a piece of `bytes`, checks it is aligned and reads as zero, marks it
// written and notes it in `pieces`.
void pageArenaTakeChecked(CPlatPageArena& arena, size_t bytes, uint8_t mark, std::vector<PageArenaPiece>& pieces)
{
    auto* p = static_cast<uint8_t*>(arena.take(bytes));
    ASSERT_NE(p, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % CPlatPageArena::Alignment, 0u) << bytes;
    // Sampling every 997th byte, plus the last byte, keeps large pieces cheap to check.
    for (size_t i = 0; i < bytes; i += 997)
        ASSERT_EQ(p[i], 0) << bytes;
    if (bytes > 0) {
        EXPECT_EQ(p[bytes - 1], 0);
        std::memset(p, mark, bytes);
    }
    // A zero-byte piece counts as 1 byte, so two zero-size takes at one address show up as
    // overlapping.
    pieces.push_back({reinterpret_cast<uintptr_t>(p), std::max<size_t>(bytes, 1)});
}

} // namespace

TEST(CPlatPageArena, PiecesAreAlignedDisjointZeroAndWritable)
{
    CPlatPageArena arena;
    EXPECT_EQ(arena.getMappedBytes(), 0u);
    std::vector<PageArenaPiece> pieces;
    // Sizes sit around 64 and around a page, with a few large ones. Twenty rounds of them force
    // several spans.
    const size_t sizes[] = {0, 1, 63, 64, 65, 4096, 100000, 262168, 17489, 3};
    for (int round = 0; round < 20; ++round)
        for (size_t bytes : sizes)
            pageArenaTakeChecked(arena, bytes, 0xA5, pieces);
    EXPECT_TRUE(pageArenaDisjoint(pieces));
    // Whole huge pages, and not one span a piece.
    EXPECT_EQ(arena.getMappedBytes() % CPlatPageArena::HugePageBytes, 0u);
    // 20 rounds of these sizes must fit in fewer than 16 huge pages.
    EXPECT_LT(arena.getMappedBytes(), 16 * CPlatPageArena::HugePageBytes);
    arena.releaseAll();
    EXPECT_EQ(arena.getMappedBytes(), 0u);
    // Usable again after a release.
    EXPECT_NE(arena.take(100), nullptr);
    arena.releaseAll();
}

TEST(CPlatPageArena, APieceLongerThanAHugePageGetsASpanOfItsOwnSize)
{
    CPlatPageArena arena;
    ASSERT_NE(arena.take(64), nullptr);
    const size_t before = arena.getMappedBytes();
    // 3 huge pages plus 5 bytes, plus the span header, needs a 4-huge-page span.
    const size_t bytes = 3 * CPlatPageArena::HugePageBytes + 5;
    auto* p = static_cast<uint8_t*>(arena.take(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(arena.getMappedBytes() - before, 4 * CPlatPageArena::HugePageBytes);
    p[0] = 1;
    p[bytes - 1] = 2;
    // The span's header lies at its huge-page-aligned start, before the piece.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % CPlatPageArena::HugePageBytes, CPlatPageArena::Alignment);
    // A 2^62-byte request cannot be met and gives null.
    EXPECT_EQ(arena.take(size_t(1) << 62), nullptr);
    arena.releaseAll();
}

TEST(CPlatPageArena, ConcurrentTakesNeverOverlap)
{
    CPlatPageArena arena;
    constexpr int Threads = 4, Takes = 2000;
    std::vector<PageArenaPiece> seen[Threads];
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&arena, &seen, t] {
            std::mt19937 rng(unsigned(t + 1));
            std::uniform_int_distribution<size_t> size(1, 9000);
            for (int i = 0; i < Takes; ++i) {
                const size_t bytes = size(rng);
                auto* p = static_cast<uint8_t*>(arena.take(bytes));
                ASSERT_NE(p, nullptr);
                p[0] = uint8_t(t);
                p[bytes - 1] = uint8_t(t);
                seen[t].push_back({reinterpret_cast<uintptr_t>(p), bytes});
            }
        });
    for (auto& w : workers)
        w.join();
    std::vector<PageArenaPiece> all;
    for (auto const& s : seen) {
        for (auto const& piece : s) {
            auto* p = reinterpret_cast<uint8_t const*>(piece.start);
            EXPECT_EQ(p[0], p[piece.bytes - 1]);
        }
        all.insert(all.end(), s.begin(), s.end());
    }
    EXPECT_EQ(all.size(), size_t(Threads * Takes));
    EXPECT_TRUE(pageArenaDisjoint(all));
    arena.releaseAll();
}

TEST(CPlatPageArena, SmallSpansHoldPiecesAsHugeOnesDo)
{
    CPlatPageArena arena;
    // Switched to small spans before the first take.
    arena.useSmallSpans();
    std::vector<PageArenaPiece> pieces;
    const size_t sizes[] = {0, 1, 64, 4096, 65536, 70000, 3, 200000};
    for (size_t bytes : sizes)
        pageArenaTakeChecked(arena, bytes, 0x5A, pieces);
    EXPECT_TRUE(pageArenaDisjoint(pieces));
    // 64 KB steps: all of it less than the one huge page a span would be.
    EXPECT_EQ(arena.getMappedBytes() % CPlatPageArena::SmallSpanBytes, 0u);
    // Small spans grow in SmallSpanBytes steps. Together they stay below one huge page.
    EXPECT_LT(arena.getMappedBytes(), CPlatPageArena::HugePageBytes);
    arena.releaseAll();
    EXPECT_EQ(arena.getMappedBytes(), 0u);
}
