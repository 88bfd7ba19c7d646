/*
 * Checks CMemoryReader, a reader over a fixed byte range. Each test builds a reader over a small
 * vector or buffer, then drives read, skip, readStreamed and setPosition against it. It checks the
 * returned code, the error text taken with takeMessage or takeLines, and the position read back
 * through positionOf. The tests pin down four things: refused skips, seeks and counts leave the
 * position where it was; getDataPtr points at the next unread byte and turns null at the end;
 * readStreamed shortens its count instead of failing; and a null data pointer gives an empty
 * range.
 */
#include "Core/Streams/CMemoryReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "Core/StreamTestSupport.h"

using namespace ziq;
using namespace ziq::test;

namespace {

// Reads the position through getPosition and records a test failure if the call does not return 0.
// The start value of -1 is an impossible position, so a call that leaves the value unwritten shows
// up in the caller's comparison.
long long positionOf(CMemoryReader& reader)
{
    long long position = -1;
    EXPECT_EQ(reader.getPosition(position), 0);
    return position;
}

} // namespace

TEST(CMemoryReader, ReadsToTheEndAndNoFurther)
{
    Bytes data{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ByteBuffer buffer = toBuffer(data);
    CMemoryReader reader(buffer);
    EXPECT_EQ(reader.getDataPtr(), buffer.getData());

    unsigned char out[10] = {};
    // A read of exactly the 10 remaining bytes succeeds and puts the position at the size, where
    // there is no next byte, so getDataPtr returns null.
    EXPECT_EQ(reader.read(out, 10), 0);
    EXPECT_EQ(Bytes(out, out + 10), data);
    EXPECT_EQ(positionOf(reader), 10);
    EXPECT_EQ(reader.getDataPtr(), nullptr);

    // One byte past the end fails with two lines: the message with the position, count and size,
    // then a line naming the source of CMemoryReader.
    auto lines = takeLines(reader.read(out, 1));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Premature end of memory resource while reading (pos 10, count 1, size 10).");
    EXPECT_NE(lines[1].find("Sources/Core/Streams/CMemoryReader"), std::string::npos);
    int count = 4;
    // Unlike read, readStreamed at the end is not an error: it returns 0 and writes back the
    // number of bytes delivered, here 0.
    EXPECT_EQ(reader.readStreamed(out, count), 0);
    EXPECT_EQ(count, 0);

    // getSize still reports all 10 bytes after the reader has run out.
    long long size = 0;
    EXPECT_EQ(reader.getSize(size), 0);
    EXPECT_EQ(size, 10);
}

TEST(CMemoryReader, SkipAndReadStreamedStopAtTheEnd)
{
    Bytes data{10, 11, 12, 13, 14, 15};
    CMemoryReader reader(data.data(), 6);
    EXPECT_EQ(reader.skip(2), 0);
    EXPECT_EQ(*reader.getDataPtr(), 12);
    unsigned char out[8] = {};
    int count = 8;
    // Asking for 8 bytes at position 2 of 6 delivers only the 4 left and returns 0 with count cut
    // to 4; out[3] is data[5], which is 15.
    EXPECT_EQ(reader.readStreamed(out, count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(out[3], 15);
    EXPECT_EQ(reader.setPosition(1), 0);
    // From position 1 a skip of 6 would need 7 bytes of the 6, so it fails and the position stays
    // at 1.
    EXPECT_EQ(takeMessage(reader.skip(6)), "Premature end of memory resource while skipping (pos 1, count 6, size 6).");
    EXPECT_EQ(positionOf(reader), 1);
}

TEST(CMemoryReader, SetPositionComparesTheFull64BitRequest)
{
    Bytes data(10, 0);
    CMemoryReader reader(data.data(), 10);
    // Seeking to exactly the size is allowed; the next line shows that one past it is not.
    EXPECT_EQ(reader.setPosition(10), 0);
    EXPECT_EQ(positionOf(reader), 10);
    EXPECT_EQ(takeMessage(reader.setPosition(11)), "Positioning beyond memory resource end (newpos 11, size 10).");
    // 2^32 + 5 is refused and the message carries its full value, so the request is not cut to 32
    // bits, where it would read as 5 and fall inside the range.
    EXPECT_EQ(takeMessage(reader.setPosition((1LL << 32) + 5)),
              "Positioning beyond memory resource end (newpos 4294967301, size 10).");
    // A negative position gets the same message; after all three refusals the position is still
    // 10.
    EXPECT_EQ(takeMessage(reader.setPosition(-1)), "Positioning beyond memory resource end (newpos -1, size 10).");
    EXPECT_EQ(positionOf(reader), 10);
}

TEST(CMemoryReader, RefusesNegativeAndOverflowingCounts)
{
    Bytes data(16, 0xAB);
    CMemoryReader reader(data.data(), 16);
    ASSERT_EQ(reader.setPosition(5), 0);
    unsigned char out[4];
    // Pairs a name, printed with any failure, with a call that returns the stream's error code.
    struct Case {
        char const* name;
        std::function<long()> op;
    };
    // Set by the readStreamed case; the check after the loop reads it to see what the refused call
    // wrote back.
    int streamed = -1;
    std::vector<Case> cases = {
        {"read negative", [&] { return reader.read(out, -1); }},
        {"read INT_MAX", [&] { return reader.read(out, INT_MAX); }},
        {"skip negative", [&] { return reader.skip(-3); }},
        {"skip INT_MIN", [&] { return reader.skip(INT_MIN); }},
        {"skip INT_MAX", [&] { return reader.skip(INT_MAX); }},
        {"readStreamed negative",
         [&] {
             // Reset before every call so the value checked after the loop comes from this call
             // alone.
             streamed = -1;
             return reader.readStreamed(out, streamed);
         }},
    };
    // Each call must fail with a message and leave the position at 5. The cases cover negative
    // counts, INT_MIN, and INT_MAX, which is more than the 11 bytes left and whose sum with
    // position 5 passes the int range.
    for (auto const& c : cases) {
        EXPECT_NE(takeMessage(c.op()), "") << c.name;
        EXPECT_EQ(positionOf(reader), 5) << c.name;
    }
    // A refused readStreamed still writes back 0 as the count delivered.
    EXPECT_EQ(streamed, 0);

    // A blob whose count is negative must not move the reader backwards.
    Bytes blob{0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    // skipData reads the 4-byte count, refuses it, and leaves the position at 4: the count bytes
    // are consumed, but no skip happens.
    CMemoryReader blobs(blob.data(), 7);
    EXPECT_NE(takeMessage(blobs.skipData()), "");
    EXPECT_EQ(positionOf(blobs), 4);
}

TEST(CMemoryReader, OverNoDataReadsNothing)
{
    // A null pointer with a nonzero length gives a reader of size 0 with no data pointer. A
    // one-byte read from it fails, while a zero-byte read succeeds.
    CMemoryReader empty(nullptr, 25);
    long long size = -1;
    EXPECT_EQ(empty.getSize(size), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(empty.getDataPtr(), nullptr);
    unsigned char out[1];
    EXPECT_NE(takeMessage(empty.read(out, 1)), "");
    EXPECT_EQ(empty.read(out, 0), 0);
}

TEST(CMemoryReader, Int32PositionAndSize)
{
    Bytes data(12, 0);
    CMemoryReader reader(data.data(), 12);
    // When the values fit in an int, the Int32 forms return the same position and size as the
    // 64-bit getters.
    ASSERT_EQ(reader.skip(7), 0);
    int position = 0, size = 0;
    EXPECT_EQ(reader.getPositionInt32(position), 0);
    EXPECT_EQ(reader.getSizeInt32(size), 0);
    EXPECT_EQ(position, 7);
    EXPECT_EQ(size, 12);
}
