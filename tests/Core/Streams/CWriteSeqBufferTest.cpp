/*
 * Checks CWriteSeqBuffer, which collects writes into a chain of blocks at least the size given to
 * its constructor. It can then export them to a stream, one write per block, or move them into a
 * single ByteBuffer. The tests read block boundaries from the write sizes a VectorOutput records.
 * They also check that moving empties the sequence, that clear keeps one block for reuse, that a
 * failed export leaves the data in place, and that bad counts are refused before anything is
 * stored.
 */
#include "Core/Streams/CWriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <climits>

#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/StreamTestSupport.h"

using namespace ziq;
using namespace ziq::test;

namespace {

// Multiplying by 31 makes neighbouring bytes differ, so bytes in the wrong order show in the
// comparisons.
Bytes writeSeqPattern(int count, int seed)
{
    Bytes bytes(count);
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(i * 31 + seed);
    return bytes;
}

} // namespace

TEST(CWriteSeqBuffer, GrowsByBlocksAndMovesIntoOneBuffer)
{
    CWriteSeqBuffer seq(2048);
    Bytes a = writeSeqPattern(2047, 1), b = writeSeqPattern(2, 2);
    ASSERT_EQ(seq.write(a.data(), 2047), 0);
    // 2047 + 2 = 2049 bytes: the first block fills at 2048, and the last byte starts a second
    // block.
    ASSERT_EQ(seq.write(b.data(), 2), 0);
    EXPECT_EQ(seq.getWriteCount(), 2049);

    // The second block is a full-size block holding one byte.
    VectorOutput out;
    ASSERT_EQ(seq.exportToStream(out), 0);
    EXPECT_EQ(out.writes, (std::vector<int>{2048, 1}));

    ByteBuffer moved;
    moved.reset(10);
    // moveToBuffer replaces the buffer's previous 10 bytes with all 2049 in order and empties the
    // sequence.
    seq.moveToBuffer(moved);
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(fromBuffer(moved), expected);
    EXPECT_EQ(seq.getWriteCount(), 0);
}

TEST(CWriteSeqBuffer, ASingleBlockIsHandedOverWithoutACopy)
{
    CWriteSeqBuffer seq(2048);
    Bytes big = writeSeqPattern(5000, 3);
    // A 5000-byte write into an empty sequence lands in one block larger than 2048, so the export
    // is a single 5000-byte write.
    ASSERT_EQ(seq.write(big.data(), 5000), 0);
    VectorOutput out;
    ASSERT_EQ(seq.exportToStream(out), 0);
    EXPECT_EQ(out.writes, (std::vector<int>{5000}));

    ByteBuffer moved;
    seq.moveToBuffer(moved);
    EXPECT_EQ(fromBuffer(moved), big);

    // 100 bytes in a 2048-byte block: the buffer takes the block itself, so its
    // storage is the block's 2048 bytes rather than a 100-byte copy.
    CWriteSeqBuffer small(2048);
    Bytes some = writeSeqPattern(100, 4);
    ASSERT_EQ(small.write(some.data(), 100), 0);
    ByteBuffer target;
    small.moveToBuffer(target);
    EXPECT_EQ(fromBuffer(target), some);
    ASSERT_TRUE(target.isPoolBlock());
    // blockCapacity reports at least 2048, showing the buffer took over the pool block rather than
    // a 100-byte copy.
    EXPECT_GE(CMemoryBlockPoolAllocator::blockCapacity(target.getData()), 2048u);
}

TEST(CWriteSeqBuffer, EmptySequenceMovesAndExportsNothing)
{
    CWriteSeqBuffer seq(2048);
    ByteBuffer moved;
    moved.reset(100);
    // With nothing written, moveToBuffer leaves the target empty with null data, dropping the 100
    // bytes it held.
    seq.moveToBuffer(moved);
    EXPECT_EQ(moved.getData(), nullptr);
    EXPECT_EQ(moved.getSize(), 0);
    VectorOutput out;
    EXPECT_EQ(seq.exportToStream(out), 0);
    EXPECT_TRUE(out.writes.empty());
    // A zero-byte write with a null pointer is accepted and adds nothing.
    EXPECT_EQ(seq.write(nullptr, 0), 0);
    EXPECT_EQ(seq.getWriteCount(), 0);
}

TEST(CWriteSeqBuffer, ClearKeepsTheLastBlockForReuse)
{
    CWriteSeqBuffer seq(16);
    Bytes data = writeSeqPattern(48, 5);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(seq.write(data.data() + i * 16, 16), 0);
    // Three full 16-byte blocks plus this byte make four blocks before the clear.
    ASSERT_EQ(seq.write(data.data(), 1), 0); // a fourth block
    seq.clear();
    EXPECT_EQ(seq.getWriteCount(), 0);

    // After the clear, 16 bytes fit in the one kept block and go out as one write.
    ASSERT_EQ(seq.write(data.data(), 16), 0);
    VectorOutput out;
    ASSERT_EQ(seq.exportToStream(out), 0);
    EXPECT_EQ(out.writes, (std::vector<int>{16})); // still a single block
    EXPECT_EQ(out.bytes, Bytes(data.begin(), data.begin() + 16));

    // Clearing an already cleared sequence changes nothing.
    seq.clear();
    seq.clear();
    EXPECT_EQ(seq.getWriteCount(), 0);
    ByteBuffer moved;
    seq.moveToBuffer(moved);
    EXPECT_EQ(moved.getSize(), 0);
}

TEST(CWriteSeqBuffer, ExportFailureIsPassedOnAndSequenceKept)
{
    CWriteSeqBuffer seq(8);
    Bytes data = writeSeqPattern(20, 6);
    // 25 bytes in 8-byte blocks span several blocks, so the export makes more than one write, and
    // the second one can be refused.
    ASSERT_EQ(seq.write(data.data(), 20), 0);
    ASSERT_EQ(seq.write(data.data(), 5), 0);
    VectorOutput failing;
    failing.failAt = 1;
    // The refused write comes back with a third line from CWriteSeqBuffer, and the sequence still
    // holds all 25 bytes.
    auto lines = takeLines(seq.exportToStream(failing));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("Sources/Core/Streams/CWriteSeqBuffer"), std::string::npos);
    EXPECT_EQ(seq.getWriteCount(), 25);
}

TEST(CWriteSeqBuffer, RefusesNegativeCountsAndTotalsAbove2GB)
{
    CWriteSeqBuffer seq(2048);
    unsigned char byte = 1;
    EXPECT_NE(takeMessage(seq.write(&byte, -1)), "");
    ASSERT_EQ(seq.write(&byte, 1), 0);
    // The count is checked before any byte is touched.
    EXPECT_NE(takeMessage(seq.write(&byte, INT_MAX)), "");
    EXPECT_EQ(seq.getWriteCount(), 1);
}
