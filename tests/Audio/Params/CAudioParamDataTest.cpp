/*
 * Tests CAudioParamData, a list of string and raw-byte items keyed by ids: how ids are given out
 * and kept after removal, how items are copied between lists, the byte layout that store writes
 * and load reads back, the damaged records load refuses, and how idOfValue turns a number into an
 * id. Expected records are built with the put helpers from ParamStorageTestSupport.
 */
#include "Audio/Params/CAudioParamData.h"

#include <gtest/gtest.h>

#include "Audio/ParamStorageTestSupport.h"
#include "Core/StreamTestSupport.h"

namespace ziq::test {
namespace {

// Text of the error record behind err; each expected text ends in a newline.
CString errorText(long err)
{
    CString text;
    isError(err, text, false);
    return text;
}

// Ids count up from 1; after removing 2 the next id is 4, and removing the unknown 77 changes
// nothing, leaving 1, 3 and 4.
TEST(CAudioParamData, IdsGrowAndAreNeverReused)
{
    CAudioParamData list;
    EXPECT_EQ(list.addString("a"), 1);
    EXPECT_EQ(list.addRawData(toBuffer({1, 2, 3})), 2);
    EXPECT_EQ(list.addEmptyRawData(), 3);
    list.removeItem(2);
    list.removeItem(77);
    EXPECT_EQ(list.addString("b"), 4);
    EXPECT_EQ(list.getItemCount(), 3);
    // Wrong kind or unknown id gives the shared empties.
    EXPECT_TRUE(list.getString(3).isEmpty());
    // A string id and id 0 both return a reference to the one shared empty, so the test can
    // compare addresses.
    EXPECT_EQ(&list.getRawData(1), &CAudioParamData::EmptyRawData);
    EXPECT_EQ(&list.getRawData(0), &CAudioParamData::EmptyRawData);
    EXPECT_EQ(list.getString(4), CString("b"));
}

TEST(CAudioParamData, CopyItemAndAssign)
{
    CAudioParamData a, b;
    a.addString("x");
    a.addString("wide \xE2\x82\xAC");
    b.addString("keep");
    // The copy takes the next id of b (b held id 1), which here happens to equal the source id 2.
    EXPECT_EQ(b.copyItem(2, &a), 2);
    EXPECT_EQ(b.getString(2), a.getString(2));
    // An unknown source id returns 0 and does not advance b's last id.
    EXPECT_EQ(b.copyItem(9, &a), 0); // unknown source id: nothing copied
    EXPECT_EQ(b.getLastId(), 2);

    CAudioParamData c;
    c.addString("dropped");
    c.addString("dropped");
    c.addString("dropped");
    // assign replaces both items and last id: c's last id goes from 3 to 2, so its next item gets
    // 3, and a keeps its two items.
    c.assign(a);
    EXPECT_EQ(c.getLastId(), 2);
    EXPECT_EQ(c.getString(1), CString("x"));
    EXPECT_EQ(c.addString("next"), 3);
    EXPECT_EQ(a.getItemCount(), 2);
}

TEST(CAudioParamData, RecordRoundTripsByteExact)
{
    CAudioParamData list;
    list.addString("ab");
    list.addEmptyRawData();
    list.addRawData(toBuffer({9, 8}));
    VectorOutput out;
    ASSERT_EQ(list.store(out), 0);
    Bytes expected;
    // Record layout: item count, then for each item its id, its type (1 string, 2 raw) and its
    // contents; raw contents are a size and the bytes, so the empty raw item is just size 0.
    put32(expected, 3);
    put32(expected, 1), put32(expected, 1), putString(expected, "ab");
    put32(expected, 2), put32(expected, 2), put32(expected, 0);
    put32(expected, 3), put32(expected, 2), put32(expected, 2), expected.push_back(9), expected.push_back(8);
    EXPECT_EQ(out.bytes, expected);

    VectorInput in(out.bytes);
    CAudioParamData back;
    // The old item must not survive the load.
    back.addString("old");
    ASSERT_EQ(back.load(in), 0);
    EXPECT_EQ(back.getLastId(), 3);
    EXPECT_EQ(back.getString(1), CString("ab"));
    EXPECT_EQ(back.getRawData(2).getSize(), 0);
    ASSERT_EQ(back.getRawData(3).getSize(), 2);
    EXPECT_EQ(back.getRawData(3)[1], 8);
}

TEST(CAudioParamData, LoadTakesIdsAsTheyStand)
{
    Bytes b;
    put32(b, 3);
    // Ids are kept as written and the repeated id 5 replaces its first item, so two items remain
    // and the next id is one past the largest, 10.
    put32(b, 5), put32(b, 1), putString(b, "five");
    put32(b, 9), put32(b, 1), putString(b, "nine");
    put32(b, 5), put32(b, 1), putString(b, "again");
    VectorInput in(b);
    CAudioParamData list;
    ASSERT_EQ(list.load(in), 0);
    EXPECT_EQ(list.getItemCount(), 2);
    EXPECT_EQ(list.getString(5), CString("again"));
    EXPECT_EQ(list.addString("n"), 10);

    Bytes empty;
    // A count of 0 empties the list and restarts ids at 1.
    put32(empty, 0);
    VectorInput in0(empty);
    ASSERT_EQ(list.load(in0), 0);
    EXPECT_EQ(list.addString("n"), 1);
}

TEST(CAudioParamData, DamagedRecordsAreRefused)
{
    Bytes unknownType;
    put32(unknownType, 2);
    put32(unknownType, 1), put32(unknownType, 1), putString(unknownType, "kept");
    // The second item has type 3; load fails, but the item read before it stays in the list.
    put32(unknownType, 2), put32(unknownType, 3);
    CAudioParamData list;
    VectorInput in(unknownType);
    long err = list.load(in);
    ASSERT_NE(err, 0);
    EXPECT_EQ(errorText(err), CString("Unknown data type 3 encountered\n"));
    EXPECT_EQ(list.getString(1), CString("kept"));

    struct Case {
        char const* what;
        int rawCount;
    };
    // A raw size that is negative, above MaxRawBytes or larger than the stream left is refused,
    // and no bytes land in item 1.
    for (Case c : {Case{"negative", -1}, Case{"beyond the cap", CAudioParamDataItemRaw::MaxRawBytes + 1},
                   Case{"more than the stream holds", 1 << 24}}) {
        Bytes raw;
        put32(raw, 1);
        put32(raw, 1), put32(raw, 2), put32(raw, c.rawCount);
        raw.push_back(1);
        VectorInput rin(raw);
        CAudioParamData l;
        EXPECT_TRUE(isError(l.load(rin))) << c.what;
        EXPECT_EQ(l.getRawData(1).getSize(), 0) << c.what;
    }

    // The record stops after the first id, before the type.
    Bytes truncated;
    put32(truncated, 1);
    put32(truncated, 1);
    VectorInput tin(truncated);
    EXPECT_TRUE(isError(list.load(tin)));

    Bytes negative;
    put32(negative, -1);
    VectorInput nin(negative);
    EXPECT_EQ(errorText(list.load(nin)), CString("Invalid item count -1.\n"));
}

TEST(CAudioParamData, IdOfValueRoundsHalfAwayFromZero)
{
    struct Case {
        double value;
        int id;
    } cases[] = {{2.5, 3}, {2.49, 2}, {-2.5, -3}, {0.0, 0}, {1e12, 0}, {-1e12, 0}};
    for (auto c : cases)
        EXPECT_EQ(CAudioParamData::idOfValue(c.value), c.id) << c.value;
}

} // namespace
} // namespace ziq::test
