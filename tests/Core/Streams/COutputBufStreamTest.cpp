/*
 * Checks COutputBufStream, which gathers writes in a buffer whose size is given to open and hands
 * them on to a target stream. The target is a VectorOutput. Its writes list records the count of
 * each call it receives, and its bytes collect everything written, so each test sees exactly where
 * the buffered stream split the data or passed it through. The tests cover gathering and flushing,
 * reopening only after a flush, a target that refuses bytes, and calls that are refused outright.
 */
#include "Core/Streams/COutputBufStream.h"

#include <gtest/gtest.h>

#include "Core/StreamTestSupport.h"

using namespace ziq;
using namespace ziq::test;

namespace {

// Counts up from seed and wraps at 256, so lost, doubled or reordered bytes show in the
// comparisons.
Bytes pattern(int count, int seed)
{
    Bytes bytes(count);
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(i + seed);
    return bytes;
}

} // namespace

TEST(COutputBufStream, GathersSmallWritesAndPassesLargeOnes)
{
    Bytes data = pattern(60, 0);
    VectorOutput target;
    {
        COutputBufStream buffered;
        ASSERT_EQ(buffered.open(target, 16), 0);
        // 10 bytes fit in the 16-byte buffer, so nothing reaches the target yet.
        ASSERT_EQ(buffered.write(data.data(), 10), 0);
        EXPECT_TRUE(target.writes.empty());
        // The next 10 bring the total to 20: the buffer is filled to 16 and passed on, and 4 bytes
        // stay waiting.
        ASSERT_EQ(buffered.write(data.data() + 10, 10), 0);
        EXPECT_EQ(target.writes, (std::vector<int>{16}));
        ASSERT_EQ(buffered.flush(), 0);
        EXPECT_EQ(target.writes, (std::vector<int>{16, 4}));
        // A second flush with nothing waiting makes no empty write to the target.
        EXPECT_EQ(buffered.flush(), 0);

        // 40 bytes into an empty buffer: one full buffer, then the rest directly.
        ASSERT_EQ(buffered.write(data.data() + 20, 40), 0);
        EXPECT_EQ(target.writes, (std::vector<int>{16, 4, 16, 24}));
        ASSERT_EQ(buffered.write(data.data(), 3), 0);
    } // the destructor flushes the last 3 bytes
    // Five writes totalling 63 bytes: all 60 of data, then its first 3 again.
    EXPECT_EQ(target.writes, (std::vector<int>{16, 4, 16, 24, 3}));
    Bytes expected = data;
    expected.insert(expected.end(), data.begin(), data.begin() + 3);
    EXPECT_EQ(target.bytes, expected);
}

TEST(COutputBufStream, OpenWithWaitingBytesFailsAndKeepsTheTarget)
{
    Bytes data = pattern(4, 7);
    VectorOutput first, second;
    COutputBufStream buffered;
    ASSERT_EQ(buffered.open(first, 16), 0);
    ASSERT_EQ(buffered.write(data.data(), 4), 0);
    // Reopening while 4 bytes wait is refused, and the flush still sends those bytes to the first
    // target.
    EXPECT_EQ(takeMessage(buffered.open(second, 16)), "A previously opened stream was not flushed.");
    ASSERT_EQ(buffered.flush(), 0);
    EXPECT_EQ(first.bytes, data);

    // After the flush it may be opened again, with a smaller or larger buffer.
    ASSERT_EQ(buffered.open(second, 4), 0);
    ASSERT_EQ(buffered.write(data.data(), 4), 0);
    EXPECT_EQ(takeMessage(buffered.open(second, 4)), "A previously opened stream was not flushed.");
    ASSERT_EQ(buffered.flush(), 0);
    ASSERT_EQ(buffered.open(second, 100), 0);
    Bytes many = pattern(99, 1);
    ASSERT_EQ(buffered.write(many.data(), 99), 0);
    // The single 4-byte write came from the flush at the old 4-byte size. A write that exactly
    // filled that buffer left the bytes waiting, as the refused open before the flush shows. With
    // the 100-byte buffer, all 99 new bytes wait.
    EXPECT_EQ(second.writes, (std::vector<int>{4}));
    ASSERT_EQ(buffered.flush(), 0);
    EXPECT_EQ(second.writes, (std::vector<int>{4, 99}));
}

TEST(COutputBufStream, FailedTargetDropsTheBytesAndKeepsWorking)
{
    Bytes data = pattern(20, 3);
    VectorOutput target;
    COutputBufStream buffered;
    ASSERT_EQ(buffered.open(target, 8), 0);
    // From here the target refuses the write it is handed, until failAt is set back to -1 below.
    target.failAt = 0;
    // The 10 bytes fill the 8-byte buffer, which is passed on and refused. The error comes back as
    // three lines, the last naming COutputBufStream's source.
    auto lines = takeLines(buffered.write(data.data(), 10));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("Sources/Core/Streams/COutputBufStream"), std::string::npos);
    target.failAt = -1;
    // After the failure the stream takes writes again, starting from an empty buffer.
    ASSERT_EQ(buffered.write(data.data(), 4), 0);
    ASSERT_EQ(buffered.flush(), 0);
    // The 8 refused bytes are gone; the 2 after them were never kept.
    EXPECT_EQ(target.bytes, Bytes(data.begin(), data.begin() + 4));
}

TEST(COutputBufStream, RefusesBadCalls)
{
    unsigned char byte = 0;
    COutputBufStream unopened;
    // These calls are refused: writing before any open, opening with a buffer size of 0, and,
    // after a valid open, writing a negative count.
    EXPECT_NE(takeMessage(unopened.write(&byte, 1)), "");
    VectorOutput target;
    EXPECT_NE(takeMessage(unopened.open(target, 0)), "");
    ASSERT_EQ(unopened.open(target, 8), 0);
    EXPECT_NE(takeMessage(unopened.write(&byte, -1)), "");
}
