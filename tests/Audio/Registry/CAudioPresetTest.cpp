/*
 * Tests of CAudioPreset's record: a name string, an i32 item count, then each item as a key string
 * and its sized bytes, written in ascending key order. Reads accept any key order with the last
 * duplicate kept, treat a count below one as an empty preset, and refuse negative sizes, claims
 * the stream cannot hold and records past the item and byte ceilings, in each case before
 * allocating much and leaving the target as it was. Writes stop at the first refused write, and
 * load takes only a whole preset block. Record, exported, imported and takeMessage come from the
 * shared preset test support.
 */
#include "Audio/Registry/CAudioPreset.h"

#include <climits>
#include <gtest/gtest.h>

#include "Audio/AllocationCounter.h"
#include "Audio/PresetTestSupport.h"
#include "Core/FileTestSupport.h"

namespace ziq::test {
namespace {

// The exported bytes of the factory presets' damphi parameter: its
// definition's name, then a real storage record holding 7000.
std::string damphiBytes()
{
    Record r;
    // The parameter record nested as one item's bytes: a definition name, five i32 fields, then
    // the raw stored value.
    r.str("audio.modMain.modQuendralux.damphi").i32(1).i32(1).i32(0).i32(1).i32(1);
    double v = 7000.0;
    // The double's in-memory bytes are appended as they are, so the record follows the host's byte
    // order.
    r.raw(std::string(reinterpret_cast<const char*>(&v), 8));
    return std::string(r.bytes.begin(), r.bytes.end());
}

// Fixture used by most tests: three items, one empty and one holding the 66-byte nested record.
CAudioPreset warmHall()
{
    CAudioPreset p;
    p.name = "25r3:Warm Hall";
    // Inserted out of order on purpose.
    p.items["modQuendralux.damphi"].bytes = bytesOf(damphiBytes());
    p.items["instance-name"].bytes = bytesOf("name");
    p.items["modQuendralux.damplo"].bytes = bytesOf("");
    return p;
}

TEST(CAudioPreset, RecordHasTheKnownBytesWithKeysAscending)
{
    // A 4-byte length and 34 name bytes, five i32 fields (20) and the 8-byte double give 66.
    ASSERT_EQ(damphiBytes().size(), 66u);
    Record expected;
    // The expected items are listed in ascending key order, unlike the insertion order in
    // warmHall.
    expected.str("25r3:Warm Hall").i32(3);
    expected.item("instance-name", "name");
    expected.item("modQuendralux.damphi", damphiBytes());
    expected.item("modQuendralux.damplo", "");
    Bytes written = exported(warmHall());
    EXPECT_EQ(written, expected.bytes);

    // Read back and written again, byte for byte; the read ends with the record.
    CAudioPreset back;
    // Starting at -1 shows whether imported wrote the consumed count at all.
    long long consumed = -1;
    ASSERT_EQ(takeMessage(imported(back, written, &consumed)), "");
    EXPECT_EQ(consumed, static_cast<long long>(written.size()));
    EXPECT_EQ(back.name, CString("25r3:Warm Hall"));
    EXPECT_EQ(back.items.getItemCount(), 3);
    EXPECT_EQ(textOf(back.items["modQuendralux.damphi"].bytes), damphiBytes());
    EXPECT_EQ(exported(back), written);
}

TEST(CAudioPreset, ReaderAcceptsAnyKeyOrderAndTheLastDuplicateWins)
{
    Record r;
    // Four items are read, but the second "b" replaces the first, so three remain and the count
    // written back is 3.
    r.str("p").i32(4).item("b", "first").item("a", "x").item("b", "second").item("c", "");
    CAudioPreset p;
    ASSERT_EQ(takeMessage(imported(p, r.bytes)), "");
    ASSERT_EQ(p.items.getItemCount(), 3);
    EXPECT_EQ(textOf(p.items["b"].bytes), "second");
    Record sorted;
    sorted.str("p").i32(3).item("a", "x").item("b", "second").item("c", "");
    EXPECT_EQ(exported(p), sorted.bytes);
}

TEST(CAudioPreset, CountBelowOneReadsAsAnEmptyPreset)
{
    // Zero, negative and the most negative count all give an empty preset without an error.
    for (int count : {0, -1, INT_MIN}) {
        Record r;
        r.str("kept name").i32(count).item("ignored", "tail");
        CAudioPreset p = warmHall();
        long long consumed = 0;
        ASSERT_EQ(takeMessage(imported(p, r.bytes, &consumed)), "") << count;
        // 4 length bytes, the 9 bytes of "kept name" and the 4-byte count: the trailing item is
        // left unread.
        EXPECT_EQ(consumed, 4 + 9 + 4) << count;
        // The name from the record still replaces warmHall's, while its items are all dropped.
        EXPECT_EQ(p.name, CString("kept name"));
        EXPECT_EQ(p.items.getItemCount(), 0);
        EXPECT_EQ(exported(p), Record().str("kept name").i32(0).bytes);
    }
}

TEST(CAudioPreset, ItemsOfFortyEightAndFortyNineBytesRoundTrip)
{
    // Sizes 48 and 49 sit on either side of the inline limit; 70000 goes past any small buffer.
    for (int size : {0, 1, 48, 49, 70000}) {
        std::string bytes;
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>(i * 7 + size);
        Record r;
        r.str("").i32(1).item("k", bytes);
        CAudioPreset p;
        ASSERT_EQ(takeMessage(imported(p, r.bytes)), "") << size;
        const auto& stored = p.items["k"].bytes;
        EXPECT_EQ(textOf(stored), bytes) << size;
        // Up to 48 bytes stay inline; anything longer lives in a pool block.
        EXPECT_EQ(stored.isPoolBlock(), size > 48) << size;
        EXPECT_EQ(exported(p), r.bytes) << size;
    }
}

TEST(CAudioPreset, CopyAndAssignReplaceEverything)
{
    CAudioPreset source = warmHall();
    CAudioPreset target;
    target.name = "old";
    target.items["zzz"].bytes = bytesOf("gone");
    target = source;
    EXPECT_EQ(exported(target), exported(source));
    CAudioPreset copy(source);
    EXPECT_EQ(exported(copy), exported(source));
    source.items["instance-name"].bytes = bytesOf("changed");
    // Changing the source after the copy leaves the copy's item as it was.
    EXPECT_EQ(textOf(copy.items["instance-name"].bytes), "name"); // deep copy

    // clear empties the items but keeps the name.
    copy.clear();
    EXPECT_EQ(copy.items.getItemCount(), 0);
    EXPECT_EQ(copy.name, CString("25r3:Warm Hall"));
}

TEST(CAudioPreset, NegativeItemSizeIsRefused)
{
    Record r;
    // The first item "a" reads, then "b" claims -5 bytes; the target must not keep "a" either.
    r.str("new").i32(2).item("a", "ok").str("b").i32(-5);
    CAudioPreset p = warmHall();
    const Bytes before = exported(p);
    EXPECT_EQ(takeMessage(imported(p, r.bytes)), "Invalid size -5 of the preset item 'b'.");
    EXPECT_EQ(exported(p), before);
}

// A byte count or item count that the record cannot hold is refused before
// anything is taken for it; a stream of unknown size fails at its end.
TEST(CAudioPreset, ClaimsBeyondTheStreamFailWithoutTakingTheMemory)
{
    Record hugeItem;
    // The item claims INT_MAX bytes while only 16 follow.
    hugeItem.str("p").i32(1).str("k").i32(INT_MAX).raw("only a few bytes");
    Record manyItems;
    // The count claims 100 items but only two are present.
    manyItems.str("p").i32(100).item("a", "1").item("b", "2");
    struct Case {
        const Bytes* bytes;
        const char* message;
        const char* unsized; // from a stream that does not know its size
    } cases[] = {
        {&hugeItem.bytes, "Invalid size 2147483647 of the preset item 'k'.",
         "The items of preset 'p' take more than 16777216 bytes."},
        {&manyItems.bytes, "Invalid item count 100 in preset 'p': more than the record holds.", "Short source."},
    };
    for (const Case& c : cases) {
        for (bool sized : {true, false}) {
            CAudioPreset p = warmHall();
            const Bytes before = exported(p);
            long err;
            unsigned long largest;
            {
                ziqtest::AllocationCounter counter;
                // A sized reader lets the claim be checked against the bytes left; VectorInput
                // cannot, so the read runs into the 16 MiB ceiling or the end of the data instead.
                if (sized) {
                    err = imported(p, *c.bytes);
                } else {
                    VectorInput in(*c.bytes);
                    err = p.importData(in);
                }
                largest = counter.largestRequest();
            }
            EXPECT_EQ(takeMessage(err), sized ? c.message : c.unsized);
            // No single allocation reaches 1 MiB, so the claimed size was never reserved.
            EXPECT_LT(largest, 1ul << 20);
            EXPECT_EQ(exported(p), before);
        }
    }
}

// A preset holds an item per parameter: a record beyond the ceilings is
// refused whole with a message, one at them reads.
TEST(CAudioPreset, RecordsBeyondTheCeilingsAreRefused)
{
    auto manyItems = [](int count) {
        Record r;
        r.str("p").i32(count);
        for (int i = 0; i < count; ++i)
            r.item("k" + std::to_string(i), "");
        return r.bytes;
    };
    CAudioPreset atLimit;
    // Exactly MaxItems items still read.
    ASSERT_EQ(takeMessage(imported(atLimit, manyItems(CAudioPreset::MaxItems))), "");
    EXPECT_EQ(atLimit.items.getItemCount(), CAudioPreset::MaxItems);

    CAudioPreset p = warmHall();
    const Bytes before = exported(p);
    EXPECT_EQ(takeMessage(imported(p, manyItems(CAudioPreset::MaxItems + 1))),
              "Preset 'p' has 4097 items, more than the 4096 allowed.");
    EXPECT_EQ(exported(p), before);

    // Two items of half of MaxRecordBytes plus one more byte push the items' total past the
    // 16777216-byte ceiling.
    const std::string half(CAudioPreset::MaxRecordBytes / 2, 'x');
    Record big;
    big.str("big").i32(3).item("a", half).item("b", half).item("c", "1");
    EXPECT_EQ(takeMessage(imported(p, big.bytes)), "The items of preset 'big' take more than 16777216 bytes.");
    EXPECT_EQ(exported(p), before);
}

TEST(CAudioPreset, FailedWriteIsPassedUp)
{
    // warmHall's export makes at least five writes, so each of the first five is made to fail in
    // turn.
    for (int failAt = 0; failAt < 5; ++failAt) {
        VectorOutput out;
        out.failAt = failAt;
        EXPECT_EQ(takeMessage(warmHall().exportData(out)), "Target refused the bytes.") << failAt;
        // One more write than failAt means the export stops at the first refused write.
        EXPECT_EQ(static_cast<int>(out.writes.size()), failAt + 1);
    }
}

// Every truncation and many random corruptions of a valid record: no crash,
// and a read that fails leaves the preset exactly as it was.
TEST(CAudioPreset, DamagedRecordsNeverLeaveAHalfLoadedPreset)
{
    CAudioPreset target;
    target.name = "untouched";
    target.items["x"].bytes = bytesOf("keep me");
    // Seed 1234 drives the random corruptions; more than 100 refusals shows the damage was
    // actually exercised.
    EXPECT_GT(refusedDamagedRecords(exported(warmHall()), target, 1234), 100);
}

TEST(CAudioPreset, LoadReadsAPresetBlockAndRefusesOthers)
{
    ziqtest::TempDir dir;
    const Bytes good = exported(warmHall());
    writeBlockFile(dir.path("warm.cpf"), good, BlockIdPreset);
    // Correct preset bytes under a bank block id must still be refused.
    writeBlockFile(dir.path("bank.cbf"), good, BlockIdBank);
    // Three bytes cut from the end of the record.
    writeBlockFile(dir.path("cut.cpf"), Bytes(good.begin(), good.end() - 3), BlockIdPreset);

    CAudioPreset p;
    ASSERT_EQ(takeMessage(p.load(CString(dir.path("warm.cpf").c_str()))), "");
    EXPECT_EQ(exported(p), good);

    for (const char* name : {"bank.cbf", "cut.cpf", "missing.cpf"}) {
        CAudioPreset q;
        q.name = "untouched";
        auto lines = takeLines(q.load(CString(dir.path(name).c_str())));
        // The error carries at least two lines, the last one naming the CAudioPreset source.
        ASSERT_GE(lines.size(), 2u) << name;
        EXPECT_NE(lines.back().find("Sources/Audio/Registry/CAudioPreset"), std::string::npos) << name;
        EXPECT_EQ(q.name, CString("untouched")) << name;
        EXPECT_EQ(q.items.getItemCount(), 0) << name;
    }
}

} // namespace
} // namespace ziq::test
