/*
 * Checks CPosStream, the position and size interface shared by positioned streams. A stub
 * reporting one stored value tests the 32-bit getters on both sides of the 2 GB limit. A class
 * deriving from both positioned input and output streams checks that the two bases share a single
 * CPosStream, so a position set through one side reads back through the other.
 */
#include "Core/Streams/CPosStream.h"

#include <gtest/gtest.h>

#include "Core/StreamTestSupport.h"

using namespace ziq;
using namespace ziq::test;

namespace {

// Reports whatever position and size it is given.
class FixedPosStream : public CPosStream {
public:
    // Returned as both the position and the size; setPosition stores into it.
    long long value = 0;
    long getPosition(long long& position) override
    {
        position = value;
        return 0;
    }
    long setPosition(long long position) override
    {
        value = position;
        return 0;
    }
    long getSize(long long& size) override
    {
        size = value;
        return 0;
    }
};

} // namespace

TEST(CPosStream, Int32FormsStopAt2GB)
{
    FixedPosStream stream;
    // 2^31 - 1 is the largest value the int forms can return.
    stream.value = (1LL << 31) - 1;
    int position = 0, size = 0;
    EXPECT_EQ(stream.getSizeInt32(size), 0);
    EXPECT_EQ(stream.getPositionInt32(position), 0);
    EXPECT_EQ(size, 2147483647);
    EXPECT_EQ(position, 2147483647);

    // At 2^31 both int forms fail with the same message and leave their outputs at the 5 they
    // held.
    stream.value = 1LL << 31;
    size = position = 5;
    EXPECT_EQ(takeMessage(stream.getSizeInt32(size)), "The size of the stream is above allowed 2 GB.");
    EXPECT_EQ(takeMessage(stream.getPositionInt32(position)), "The size of the stream is above allowed 2 GB.");
    EXPECT_EQ(size, 5);
    EXPECT_EQ(position, 5);
}

TEST(CPosStream, PositionedStreamsShareOnePositionInterface)
{
    // A class that is a positioned input and output stream at once holds a
    // single CPosStream.
    class Duplex : public CPosInputStream, public CPosOutputStream {
    public:
        long long where = 0;
        long read(void*, int) override { return 0; }
        long write(void const*, int) override { return 0; }
        long getPosition(long long& p) override
        {
            p = where;
            return 0;
        }
        long setPosition(long long p) override
        {
            where = p;
            return 0;
        }
        long getSize(long long& s) override
        {
            s = 0;
            return 0;
        }
    } duplex;
    // Both casts reach the same address, which shows that CPosStream is a virtual base: there is
    // one subobject, not one per side.
    CPosStream& viaInput = static_cast<CPosInputStream&>(duplex);
    CPosStream& viaOutput = static_cast<CPosOutputStream&>(duplex);
    EXPECT_EQ(&viaInput, &viaOutput);
    EXPECT_EQ(viaInput.setPosition(42), 0);
    int position = 0;
    // setPosition through the input side and getPositionInt32 through the output side meet in the
    // same where field.
    EXPECT_EQ(viaOutput.getPositionInt32(position), 0);
    EXPECT_EQ(position, 42);
}
