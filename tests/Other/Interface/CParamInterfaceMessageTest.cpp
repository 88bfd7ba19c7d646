/*
 * Checks the byte layout of interface messages and two small helpers around them. A message writes
 * its name, then each field in order with no counts or separators; moveToBuffer hands the bytes
 * over and empties the message, and a reader takes the fields back in the same order.
 */
#include <gtest/gtest.h>

#include "ParamInterfaceTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

TEST(ParamInterfaceMessage, FieldsFollowTheNameLittleEndianWithoutFraming)
{
    // An editor's "remove-undo-data" for step 65537, byte for byte.
    Bytes const expected = {0x10, 0,   0,   0,   'r', 'e', 'm', 'o', 'v',  'e',  '-',  'u',
                            'n',  'd', 'o', '-', 'd', 'a', 't', 'a', 0x01, 0x00, 0x01, 0x00};
    EXPECT_EQ(Msg("remove-undo-data").i32(65537).bytes(), expected);

    CParamInterfaceMessage message("mixed");
    message.writeInt(-2);
    message.writeFlag(true);
    message.writeFlag(false);
    message.writeDouble(0.25);
    message.writeString(CString("plugin.a"));
    // Each string costs a 4-byte length plus its characters: "mixed" is 4 + 5 = 9 and "plugin.a"
    // is 4 + 8 = 12. Each flag is a 4-byte int, which is why it is read back with readInt32.
    EXPECT_EQ(message.getWriteCount(), 9 + 4 + 4 + 4 + 8 + 12);
    CParamMessageBuffer buffer;
    message.moveToBuffer(buffer);
    EXPECT_EQ(message.getWriteCount(), 0);

    CMemoryReader reader(buffer);
    CString name, text;
    int i = 0, yes = 0, no = 1;
    double d = 0;
    ASSERT_EQ(readMessageName(reader, name), 0);
    ASSERT_EQ(reader.readInt32(i), 0);
    ASSERT_EQ(reader.readInt32(yes), 0);
    ASSERT_EQ(reader.readInt32(no), 0);
    ASSERT_EQ(reader.readDouble(d), 0);
    ASSERT_EQ(reader.readString(text), 0);
    EXPECT_EQ(narrow(name), "mixed");
    EXPECT_EQ(i, -2);
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 0);
    EXPECT_EQ(d, 0.25);
    EXPECT_EQ(narrow(text), "plugin.a");
    // The message ends where the buffer ends.
    auto lines = takeLines(reader.readInt32(i));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Premature end"), std::string::npos);
}

TEST(ParamInterfaceMessage, ListenerIdsNameTheirClientInTheUpperBits)
{
    struct Case {
        int id, client;
    } const cases[] = {{1, 0}, {65535, 0}, {65537, 1}, {3 * 65536 + 9, 3}, {-1, -1}};
    for (auto const& c : cases)
        EXPECT_EQ(clientIdOf(c.id), c.client) << c.id;
}

TEST(ParamInterfaceMessage, SendingWithoutAConnectorDropsTheMessage)
{
    CParamInterfaceMessage message("note");
    // Even unsent, the written bytes are discarded.
    message.send(nullptr, -1);
    EXPECT_EQ(message.getWriteCount(), 0);
}

} // namespace
