/*
 * Checks the byte record a parameter change writes and the record its loader reads back. A record
 * starts with eight ints: group, first element, element count, the set-count flag, element size,
 * data type and the layout's two flags. A real change then carries doubles, and a string change
 * carries ids followed by their items. The loader points the change it fills at its own value
 * buffer and item data, and a refused record leaves that change and the data as they were.
 */
#include "Audio/Params/CAudioParamChangeData.h"

#include <gtest/gtest.h>

#include "Audio/ParamStorageTestSupport.h"

namespace ziq::test {
namespace {

using Values = std::vector<double>;

// Stores the change into memory, fails the test on any error code, and returns the bytes.
Bytes recordOf(CAudioParamChangeData const& change)
{
    VectorOutput out;
    EXPECT_EQ(change.store(out), 0);
    return out.bytes;
}

TEST(CAudioParamChangeData, DefaultsRecordIsByteExactAndReadsBack)
{
    Values carried = {1.0, 0.5};
    auto change = changeOf(RealLayout, CAudioParamStorage::DefaultsGroup, 0, carried, true);
    change.source = &carried; // never written
    Bytes expected = ints({9999, 0, 2, 1, 1, 0, 0, 0});
    putDouble(expected, 1.0);
    putDouble(expected, 0.5);
    // Eight ints of 4 bytes plus two doubles of 8 bytes make 48.
    ASSERT_EQ(expected.size(), 48u);
    EXPECT_EQ(recordOf(change), expected);

    CAudioParamChangeData::CLoader loader;
    CAudioParamChangeData back;
    int tag = 0;
    VectorInput in(expected);
    // The loader sets the change's source to the pointer it is given, and points values and data
    // into its own buffers.
    ASSERT_EQ(loader.load(in, back, &tag), 0);
    EXPECT_EQ(in.pos, expected.size());
    EXPECT_EQ(back.group, 9999);
    EXPECT_EQ(back.firstElement, 0);
    EXPECT_EQ(back.elementCount, 2);
    EXPECT_TRUE(back.isSetCount);
    EXPECT_EQ(back.source, &tag);
    EXPECT_EQ(back.info, RealLayout);
    EXPECT_EQ(back.values, loader.values.getData());
    EXPECT_EQ(Values(back.values, back.values + 2), carried);
    EXPECT_EQ(back.data, &loader.data);

    // Flags travel as 0 or 1 and read back as any value but 0.
    Values pair = {4, 5};
    auto flagged = changeOf(layoutOf(2, 0, true, true), 3, 1, pair);
    Bytes flags = ints({3, 1, 1, 0, 2, 0, 1, 1});
    putDouble(flags, 4);
    putDouble(flags, 5);
    EXPECT_EQ(recordOf(flagged), flags);
    // Count 0, set-count 7 and flags 7: only the header is read back.
    Bytes sevens = ints({3, 1, 0, 7, 1, 0, 7, 7});
    VectorInput sin(sevens);
    ASSERT_EQ(loader.load(sin, back, nullptr), 0);
    EXPECT_TRUE(back.isSetCount);
    EXPECT_EQ(back.info, layoutOf(1, 0, true, true));
    // With a count of 0, values stays null.
    EXPECT_EQ(back.values, nullptr);
}

TEST(CAudioParamChangeData, StringRecordPutsIdsBeforeItems)
{
    CAudioParamData items;
    items.addString("skip");
    Values ids = {static_cast<double>(items.addString("abc")), static_cast<double>(items.addString("de"))};
    auto change = changeOf(StringLayout, 1, 2, ids, false, &items);
    // The header gives group 1, elements 2 and 3, element size 1 and data type 1; the ids come
    // next, then the items.
    Bytes expected = ints({1, 2, 2, 0, 1, 1, 0, 0}) + ints({1, 2}) + ints({2, 1, 1});
    putString(expected, "abc");
    expected = expected + ints({2, 1});
    putString(expected, "de");
    EXPECT_EQ(recordOf(change), expected);

    // The loader keeps the items of every change it read, under its own ids.
    CAudioParamChangeData::CLoader loader;
    loader.data.addString("earlier");
    CAudioParamChangeData back;
    VectorInput in(expected);
    ASSERT_EQ(loader.load(in, back, nullptr), 0);
    // The items take the next free ids after "earlier", 2 and 3, and the loaded values name those
    // ids.
    EXPECT_EQ(Values(back.values, back.values + 2), (Values{2, 3}));
    EXPECT_EQ(utf8Of(back.data->getString(2)), "abc");
    EXPECT_EQ(utf8Of(back.data->getString(3)), "de");

    CAudioParamStorage s;
    s.setInfo(StringLayout);
    s.setElements(back);
    // Since the texts are written from element 2, elements 0 and 1 stay empty.
    EXPECT_EQ(textsOf(s, 1), (std::vector<std::string>{"", "", "abc", "de"}));
}

TEST(CAudioParamChangeData, DamagedRecordsAreRefusedAndChangeNothing)
{
    Bytes item = ints({1, 1, 1});
    putString(item, "x");
    struct Case {
        char const* what;
        Bytes record;
        char const* message; // null: any failure
    } cases[] = {
        {"element size 0", ints({0, 0, 1, 0, 0, 0, 0, 0}), "Unsupported change format (esize=0, dtype=0)."},
        {"element size too large", ints({0, 0, 1, 0, 257, 0, 0, 0}), "Unsupported change format (esize=257, dtype=0)."},
        {"unknown data type", ints({0, 0, 1, 0, 1, 3, 0, 0}), "Unsupported change format (esize=1, dtype=3)."},
        {"string of element size 2", ints({0, 0, 1, 0, 2, 1, 0, 0}), "Unsupported change format (esize=2, dtype=1)."},
        {"negative group", ints({-1, 0, 1, 0, 1, 0, 0, 0}), "Invalid group -1 in a parameter change."},
        {"group 32", ints({32, 0, 1, 0, 1, 0, 0, 0}), "Invalid group 32 in a parameter change."},
        {"negative first element", ints({0, -1, 1, 0, 1, 0, 0, 0}), "Invalid element range (first=-1, count=1)."},
        {"negative count", ints({0, 0, -1, 0, 1, 0, 0, 0}), "Invalid element range (first=0, count=-1)."},
        {"run beyond the cap", ints({0, 1048576, 1, 0, 1, 0, 0, 0}), "Invalid element range (first=1048576, count=1)."},
        {"more numbers than the stream holds", ints({0, 0, 1000000, 0, 1, 0, 0, 0}), nullptr},
        {"id naming no item", ints({0, 0, 1, 0, 1, 1, 0, 0, 2}) + item, "Unknown item id 2 in a parameter change."},
        {"item list missing", ints({0, 0, 1, 0, 1, 1, 0, 0, 1}), nullptr},
        {"header cut short", ints({0, 0, 1}), nullptr},
    };

    CAudioParamChangeData::CLoader loader;
    CAudioParamChangeData kept;
    // A good string record holding item x is read first, so that each failure below can be checked
    // against what it left.
    Bytes good = ints({0, 0, 1, 0, 1, 1, 0, 0, 1}) + item;
    VectorInput gin(good);
    ASSERT_EQ(loader.load(gin, kept, nullptr), 0);
    CAudioParamChangeData const before = kept;
    // Group 32, element size 0 or 257, data type 3, element size 2 for strings and first element
    // 1048576 are each refused by the header checks alone.
    for (auto const& c : cases) {
        VectorInput in(c.record);
        // The loader itself is passed as the source; a failing load must not take it.
        long err = loader.load(in, kept, &loader);
        ASSERT_NE(err, 0) << c.what;
        std::string message = takeMessage(err);
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.what;
        }
        // Values, source and item data keep what the good record left.
        EXPECT_EQ(kept.values, before.values) << c.what;
        EXPECT_EQ(kept.source, nullptr) << c.what;
        EXPECT_EQ(loader.data.getItemCount(), 1) << c.what;
        EXPECT_EQ(kept.values[0], 1.0) << c.what;
    }
    EXPECT_EQ(utf8Of(loader.data.getString(1)), "x");
}

TEST(CAudioParamChangeData, ChangesOutOfBoundsAreNotWritten)
{
    auto noValues = changeOf(RealLayout, 0, 0, {1.0});
    noValues.values = nullptr;
    VectorOutput out;
    // Without values the change is refused with its group, first element and count, and nothing
    // reaches the output.
    EXPECT_EQ(takeMessage(noValues.store(out)), "Invalid parameter change (group=0, first=0, count=1).");
    EXPECT_TRUE(out.bytes.empty());

    // A write failure of the target is passed up.
    Values one = {1.0};
    auto change = changeOf(RealLayout, 0, 0, one);
    VectorOutput failing;
    // failAt makes the target refuse part-way, and store passes the target's error on as its own
    // result.
    failing.failAt = 3;
    EXPECT_EQ(takeMessage(change.store(failing)), "Target refused the bytes.");
}

} // namespace
} // namespace ziq::test
