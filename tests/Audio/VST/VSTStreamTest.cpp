// The host's state stream behind the framework's streams: exact reads,
// writes at the host's position, failures for what the host withholds.
#include <gtest/gtest.h>

#include "Audio/VST/CInputStreamVST.h"
#include "Audio/VST/COutputStreamVST.h"
#include "Core/App/CErrorCodeInfo.h"
#include "HostObjects.h"

using namespace ziq;
using namespace vst3host;

TEST(VSTStreams, ReadsMustDeliverEveryByte)
{
    MemoryStream host;
    host.bytes = {1, 2, 3, 4, 5, 6, 7};
    struct Case {
        int32 maxChunk;
        bool lenient;
        int count;
        bool ok;
    } const cases[] = {
        {0, true, 7, true},   // all at once
        {2, true, 7, true},   // in pieces
        {0, true, 8, false},  // fewer bytes than asked, reported as success
        {0, false, 8, false}, // fewer bytes, reported as failure
        {3, false, 6, true},  // pieces reported as failures still count
    };
    for (auto const& c : cases) {
        host.pos = 0;
        host.maxChunk = c.maxChunk;
        host.lenient = c.lenient;
        CInputStreamVST in(&host);
        unsigned char buffer[8] = {};
        long const code = in.read(buffer, c.count);
        EXPECT_EQ(isError(code), !c.ok) << c.maxChunk << " " << c.count;
        if (c.ok) {
            EXPECT_EQ(buffer[c.count - 1], c.count);
        }
    }
    CInputStreamVST none(nullptr);
    unsigned char b;
    EXPECT_TRUE(isError(none.read(&b, 1)));
    EXPECT_TRUE(isError(none.read(&b, -1)));
    EXPECT_FALSE(isError(none.read(&b, 0)));
}

TEST(VSTStreams, StreamedReadsReportWhatCame)
{
    MemoryStream host;
    host.bytes = {9, 8, 7};
    host.maxChunk = 2;
    CInputStreamVST in(&host);
    unsigned char buffer[4];
    int count = 4;
    EXPECT_EQ(in.readStreamed(buffer, count), 0);
    EXPECT_EQ(count, 2);
    count = 4;
    EXPECT_EQ(in.readStreamed(buffer, count), 0);
    EXPECT_EQ(count, 1);
    count = 4;
    EXPECT_EQ(in.readStreamed(buffer, count), 0);
    EXPECT_EQ(count, 0);
}

TEST(VSTStreams, WritesGoWhereTheHostsStreamStands)
{
    MemoryStream host;
    host.bytes.assign(48, 0xEE); // the host's own header
    host.pos = 48;
    COutputStreamVST out(&host);
    EXPECT_EQ(out.writeInt32(0x01020304), 0);
    ASSERT_EQ(host.bytes.size(), 52u);
    EXPECT_EQ(host.bytes[47], 0xEE);
    EXPECT_EQ(host.bytes[48], 0x04);
    host.refuseWrites = true;
    EXPECT_TRUE(isError(out.writeInt32(1)));
    EXPECT_EQ(out.write(nullptr, 0), 0);
    COutputStreamVST none(nullptr);
    EXPECT_TRUE(isError(none.writeInt32(1)));
}
