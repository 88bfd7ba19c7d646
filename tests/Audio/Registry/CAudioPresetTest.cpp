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
    r.str("audio.modMain.modQuendralux.damphi").i32(1).i32(1).i32(0).i32(1).i32(1);
    double v = 7000.0;
    r.raw(std::string(reinterpret_cast<const char*>(&v), 8));
    return std::string(r.bytes.begin(), r.bytes.end());
}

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
    ASSERT_EQ(damphiBytes().size(), 66u);
    Record expected;
    expected.str("25r3:Warm Hall").i32(3);
    expected.item("instance-name", "name");
    expected.item("modQuendralux.damphi", damphiBytes());
    expected.item("modQuendralux.damplo", "");
    Bytes written = exported(warmHall());
    EXPECT_EQ(written, expected.bytes);

    // Read back and written again, byte for byte; the read ends with the record.
    CAudioPreset back;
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
    for (int count : {0, -1, INT_MIN}) {
        Record r;
        r.str("kept name").i32(count).item("ignored", "tail");
        CAudioPreset p = warmHall();
        long long consumed = 0;
        ASSERT_EQ(takeMessage(imported(p, r.bytes, &consumed)), "") << count;
        EXPECT_EQ(consumed, 4 + 9 + 4) << count;
        EXPECT_EQ(p.name, CString("kept name"));
        EXPECT_EQ(p.items.getItemCount(), 0);
        EXPECT_EQ(exported(p), Record().str("kept name").i32(0).bytes);
    }
}

TEST(CAudioPreset, ItemsOfFortyEightAndFortyNineBytesRoundTrip)
{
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
    EXPECT_EQ(textOf(copy.items["instance-name"].bytes), "name");  // deep copy

    copy.clear();
    EXPECT_EQ(copy.items.getItemCount(), 0);
    EXPECT_EQ(copy.name, CString("25r3:Warm Hall"));
}

TEST(CAudioPreset, NegativeItemSizeIsRefused)
{
    Record r;
    r.str("new").i32(2).item("a", "ok").str("b").i32(-5);
    CAudioPreset p = warmHall();
    const Bytes before = exported(p);
    EXPECT_EQ(takeMessage(imported(p, r.bytes)), "Invalid size -5 of the preset item 'b'.");
    EXPECT_EQ(exported(p), before);
}

// A byte count or item count that the stream cannot hold fails at its end
// and takes no memory in proportion to the claim.
TEST(CAudioPreset, ClaimsBeyondTheStreamFailWithoutTakingTheMemory)
{
    Record hugeItem;
    hugeItem.str("p").i32(1).str("k").i32(INT_MAX).raw("only a few bytes");
    Record manyItems;
    manyItems.str("p").i32(INT_MAX).item("a", "1").item("b", "2");
    for (const Bytes* bytes : {&hugeItem.bytes, &manyItems.bytes}) {
        CAudioPreset p = warmHall();
        const Bytes before = exported(p);
        long err;
        unsigned long largest;
        {
            ziqtest::AllocationCounter counter;
            err = imported(p, *bytes);
            largest = counter.largestRequest();
        }
        EXPECT_EQ(takeMessage(err).rfind("Premature end of memory resource", 0), 0u);
        EXPECT_LT(largest, 16ul << 20);
        EXPECT_EQ(exported(p), before);
    }
}

TEST(CAudioPreset, FailedWriteIsPassedUp)
{
    for (int failAt = 0; failAt < 5; ++failAt) {
        VectorOutput out;
        out.failAt = failAt;
        EXPECT_EQ(takeMessage(warmHall().exportData(out)), "Target refused the bytes.") << failAt;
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
    EXPECT_GT(refusedDamagedRecords(exported(warmHall()), target, 1234), 100);
}

TEST(CAudioPreset, LoadReadsAPresetBlockAndRefusesOthers)
{
    ziqtest::TempDir dir;
    const Bytes good = exported(warmHall());
    writeBlockFile(dir.path("warm.cpf"), good, BlockIdPreset);
    writeBlockFile(dir.path("bank.cbf"), good, BlockIdBank);
    writeBlockFile(dir.path("cut.cpf"), Bytes(good.begin(), good.end() - 3), BlockIdPreset);

    CAudioPreset p;
    ASSERT_EQ(takeMessage(p.load(CString(dir.path("warm.cpf").c_str()))), "");
    EXPECT_EQ(exported(p), good);

    for (const char* name : {"bank.cbf", "cut.cpf", "missing.cpf"}) {
        CAudioPreset q;
        q.name = "untouched";
        auto lines = takeLines(q.load(CString(dir.path(name).c_str())));
        ASSERT_GE(lines.size(), 2u) << name;
        EXPECT_NE(lines.back().find("Sources/Audio/Registry/CAudioPreset"), std::string::npos) << name;
        EXPECT_EQ(q.name, CString("untouched")) << name;
        EXPECT_EQ(q.items.getItemCount(), 0) << name;
    }
}

} // namespace
} // namespace ziq::test
