#include "Audio/Registry/CAudioPresetBank.h"

#include <climits>
#include <gtest/gtest.h>

#include "Audio/AllocationCounter.h"
#include "Audio/PresetTestSupport.h"
#include "Core/FileTestSupport.h"

namespace ziq::test {
namespace {

// A bank of `count` presets "P0", "P1" ... each with `i` items.
CAudioPresetBank numbered(const char* name, int count, const char* tag = "")
{
    CAudioPresetBank bank;
    bank.name = name;
    for (int i = 0; i < count; ++i) {
        CAudioPreset& p = bank.presets[bank.addItem(CString("P") + CString::itos(i))];
        for (int k = 0; k < i; ++k)
            p.items[CString("key") + CString::itos(k)].bytes = bytesOf(std::string(tag) + std::to_string(i * 10 + k));
    }
    return bank;
}

TEST(CAudioPresetBank, RecordHasTheKnownBytesAndRoundTrips)
{
    CAudioPresetBank bank;
    bank.name = "Bank";
    bank.addItem("25r3:Default");
    CAudioPreset& second = bank.presets[bank.addItem("25r3:Plate Reverb")];
    second.items["b"].bytes = bytesOf("22");
    second.items["a"].bytes = bytesOf("1");

    Record expected;
    expected.str("Bank").i32(2);
    expected.str("25r3:Default").i32(0);
    expected.str("25r3:Plate Reverb").i32(2).item("a", "1").item("b", "22");
    const Bytes written = exported(bank);
    EXPECT_EQ(written, expected.bytes);

    CAudioPresetBank back;
    long long consumed = -1;
    ASSERT_EQ(takeMessage(imported(back, written, &consumed)), "");
    EXPECT_EQ(consumed, static_cast<long long>(written.size()));
    EXPECT_EQ(back.name, CString("Bank"));
    EXPECT_EQ(exported(back), written);
}

TEST(CAudioPresetBank, AddItemAppendsEmptyNamedPresets)
{
    CAudioPresetBank bank;
    EXPECT_EQ(bank.addItem("first"), 0);
    EXPECT_EQ(bank.addItem("second"), 1);
    for (int i = 2; i < 9; ++i)  // past the inline pointer store
        EXPECT_EQ(bank.addItem("more"), i);
    ASSERT_EQ(bank.presets.getItemCount(), 9);
    EXPECT_EQ(bank.presets[1].name, CString("second"));
    EXPECT_EQ(bank.presets[1].items.getItemCount(), 0);
}

// Reading resizes the bank to the record's count and reuses the presets it
// already had; assignment does the same.
TEST(CAudioPresetBank, ReadingAndAssigningResizeTheBank)
{
    struct Case {
        int had, gets;
    } cases[] = {{5, 3}, {1, 3}, {0, 0}, {3, 0}, {2, 7}};
    for (const Case& c : cases) {
        const CAudioPresetBank source = numbered("src", c.gets, "new");
        for (bool byAssignment : {false, true}) {
            CAudioPresetBank target = numbered("old", c.had, "old");
            const CAudioPreset* firstBefore = c.had ? &target.presets[0] : nullptr;
            if (byAssignment) {
                target = source;
            } else {
                ASSERT_EQ(takeMessage(imported(target, exported(source))), "");
            }
            ASSERT_EQ(target.presets.getItemCount(), c.gets) << c.had << " " << c.gets;
            EXPECT_EQ(exported(target), exported(source)) << c.had << " " << c.gets;
            if (firstBefore && c.gets) {
                EXPECT_EQ(&target.presets[0], firstBefore);
            }
        }
    }
    CAudioPresetBank copy(numbered("c", 3));
    EXPECT_EQ(exported(copy), exported(numbered("c", 3)));
}

TEST(CAudioPresetBank, NegativePresetCountIsRefused)
{
    Record r;
    r.str("bad").i32(-1);
    CAudioPresetBank bank = numbered("kept", 2);
    const Bytes before = exported(bank);
    EXPECT_EQ(takeMessage(imported(bank, r.bytes)), "Invalid preset count -1 in bank 'bad'.");
    EXPECT_EQ(exported(bank), before);
}

TEST(CAudioPresetBank, CountBeyondTheStreamFailsWithoutTakingTheMemory)
{
    Record r;
    r.str("huge").i32(INT_MAX).str("only").i32(0);
    CAudioPresetBank bank = numbered("kept", 2);
    const Bytes before = exported(bank);
    long err;
    unsigned long largest;
    {
        ziqtest::AllocationCounter counter;
        err = imported(bank, r.bytes);
        largest = counter.largestRequest();
    }
    EXPECT_EQ(takeMessage(err).rfind("Premature end of memory resource", 0), 0u);
    EXPECT_LT(largest, 16ul << 20);
    EXPECT_EQ(exported(bank), before);
}

TEST(CAudioPresetBank, FailedWriteIsPassedUp)
{
    const CAudioPresetBank bank = numbered("b", 3);
    const int writes = static_cast<int>([&] {
        VectorOutput all;
        bank.exportData(all);
        return all.writes.size();
    }());
    for (int failAt = 0; failAt < writes; ++failAt) {
        VectorOutput out;
        out.failAt = failAt;
        EXPECT_EQ(takeMessage(bank.exportData(out)), "Target refused the bytes.") << failAt;
    }
}

// Every truncation and many random corruptions of a valid record: no crash,
// and a read that fails leaves the bank exactly as it was.
TEST(CAudioPresetBank, DamagedRecordsNeverLeaveAHalfLoadedBank)
{
    EXPECT_GT(refusedDamagedRecords(exported(numbered("Bank", 4, "v")), numbered("untouched", 2, "mine"), 99), 100);
}

TEST(CAudioPresetBank, LoadReadsABankBlockAndRefusesOthers)
{
    ziqtest::TempDir dir;
    const Bytes good = exported(numbered("Bank", 3));
    writeBlockFile(dir.path("bank.cbf"), good, BlockIdBank);
    writeBlockFile(dir.path("preset.cpf"), good, BlockIdPreset);

    CAudioPresetBank bank = numbered("old", 1);
    ASSERT_EQ(takeMessage(bank.load(CString(dir.path("bank.cbf").c_str()))), "");
    EXPECT_EQ(exported(bank), good);

    CAudioPresetBank other = numbered("old", 1);
    auto lines = takeLines(other.load(CString(dir.path("preset.cpf").c_str())));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Sources/Audio/Registry/CAudioPresetBank"), std::string::npos);
    EXPECT_EQ(exported(other), exported(numbered("old", 1)));
}

} // namespace
} // namespace ziq::test
