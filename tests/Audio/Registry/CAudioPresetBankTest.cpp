#include "Audio/Registry/CAudioPresetBank.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

#include "Audio/AllocationCounter.h"
#include "Audio/PresetTestSupport.h"
#include "Core/FileTestSupport.h"
#include "Core/Streams/CFileReader.h"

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
    for (int i = 2; i < 9; ++i) // past the inline pointer store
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
    Record some;
    some.str("some").i32(3).str("only").i32(0);
    for (const Bytes* bytes : {&r.bytes, &some.bytes}) {
        CAudioPresetBank bank = numbered("kept", 2);
        const Bytes before = exported(bank);
        long err;
        unsigned long largest;
        {
            ziqtest::AllocationCounter counter;
            err = imported(bank, *bytes);
            largest = counter.largestRequest();
        }
        EXPECT_EQ(takeMessage(err).rfind("Invalid preset count ", 0), 0u);
        EXPECT_LT(largest, 1ul << 20);
        EXPECT_EQ(exported(bank), before);
    }
}

std::string dataPath(const char* name)
{
    const char* folder = std::getenv("ZIQ_TEST_DATA");
    return std::string(folder ? folder : "tests/data") + "/records/" + name;
}

Bytes emptyPresets(Record r, int count)
{
    for (int i = 0; i < count; ++i)
        r.str("").i32(0);
    return r.bytes;
}

// A bank is a host's program list: the preset count has a ceiling, and a
// bank or a list together holds a bounded number of presets and items, so
// that reading one never needs much more memory than its bytes.
TEST(CAudioPresetBank, BanksAndListsBeyondTheCeilingsAreRefused)
{
    CAudioPresetBank atLimit;
    ASSERT_EQ(takeMessage(imported(atLimit, emptyPresets(Record().str("b").i32(1024), 1024))), "");
    EXPECT_EQ(atLimit.presets.getItemCount(), CAudioPresetBank::MaxPresets);

    CAudioPresetBank bank = numbered("kept", 2);
    const Bytes before = exported(bank);
    EXPECT_EQ(takeMessage(imported(bank, emptyPresets(Record().str("b").i32(1025), 1025))),
              "Bank 'b' has 1025 presets, more than the 1024 allowed.");
    EXPECT_EQ(exported(bank), before);

    // 64 presets of 1024 items each fill the item budget of a bank.
    Record full;
    full.str("full").i32(65);
    for (int i = 0; i < 65; ++i) {
        full.str("P").i32(1023);
        for (int k = 0; k < 1023; ++k)
            full.item("k" + std::to_string(k), "");
    }
    std::string message = takeMessage(imported(bank, full.bytes));
    EXPECT_EQ(message.rfind("Preset 'P' has 1023 items, more than the ", 0), 0u) << message;
    EXPECT_EQ(exported(bank), before);

    struct Case {
        const char* file;
        int id;
        const char* message;
    } cases[] = {
        {"bank-many-presets.cbf", BlockIdBank, "Bank 'many' has 100000 presets, more than the 1024 allowed."},
        {"list-many-banks.cbf", BlockIdList, "Bank 'B' has 1024 presets, more than the 0 allowed."},
        {"bank-latin1-name.cbf", BlockIdBank, "Invalid UTF-8 text at byte 8 of 9 in readString()."},
    };
    for (const Case& c : cases) {
        CFileReader file;
        ByteBuffer raw;
        ASSERT_EQ(takeMessage(file.open(CString(dataPath(c.file).c_str()), false)), "") << c.file;
        ASSERT_EQ(takeMessage(file.readCompressedData(raw, c.id)), "") << c.file;
        CMemoryReader in(raw);
        CAudioPresetBank::CBankList banks;
        banks.add().name = "kept";
        long err;
        unsigned long total;
        {
            ziqtest::AllocationCounter counter;
            err = c.id == BlockIdList ? CAudioPresetBank::importList(in, banks) : banks[0].importData(in);
            total = counter.totalRequested();
        }
        EXPECT_EQ(takeMessage(err), c.message) << c.file;
        // An empty preset takes 8 bytes of record and a few hundred of
        // memory; the budget keeps the sum of every request below this.
        EXPECT_LT(total, 32ul * raw.getSize() + (1ul << 20)) << c.file;
        ASSERT_EQ(banks.getItemCount(), 1);
        EXPECT_EQ(banks[0].name, CString("kept"));
    }
}

TEST(CAudioPresetBank, ListsReadWholeOrNotAtAll)
{
    Record list;
    list.i32(2).raw(exported(numbered("one", 2))).raw(exported(numbered("two", 3)));
    CAudioPresetBank::CBankList banks;
    CMemoryReader in(list.bytes.data(), static_cast<int>(list.bytes.size()));
    ASSERT_EQ(takeMessage(CAudioPresetBank::importList(in, banks)), "");
    ASSERT_EQ(banks.getItemCount(), 2);
    EXPECT_EQ(exported(banks[1]), exported(numbered("two", 3)));

    for (int count : {-1, 257}) {
        Record bad;
        bad.i32(count).raw(exported(numbered("one", 2)));
        CMemoryReader badIn(bad.bytes.data(), static_cast<int>(bad.bytes.size()));
        std::string message = takeMessage(CAudioPresetBank::importList(badIn, banks));
        EXPECT_EQ(message, "Invalid bank count " + std::to_string(count) + " in a bank list (at most 256).");
        EXPECT_EQ(banks.getItemCount(), 2);
    }
    Record short3;
    short3.i32(3).raw(exported(numbered("one", 2)));
    CMemoryReader shortIn(short3.bytes.data(), static_cast<int>(short3.bytes.size()));
    EXPECT_EQ(takeMessage(CAudioPresetBank::importList(shortIn, banks)).rfind("Premature end", 0), 0u);
    EXPECT_EQ(banks.getItemCount(), 2);
}

// A random bank: preset counts on both sides of the inline slot store,
// keys shared between presets, items of any size including none.
CAudioPresetBank presetBankRandom(std::mt19937& rng)
{
    CAudioPresetBank bank;
    bank.name = CString("B") + CString::itos(static_cast<int>(rng() % 100));
    const int count = static_cast<int>(rng() % 24);
    for (int i = 0; i < count; ++i) {
        CAudioPreset& p = bank.presets[bank.addItem(CString("id:P") + CString::itos(static_cast<int>(rng() % 50)))];
        const int items = static_cast<int>(rng() % 12);
        for (int k = 0; k < items; ++k) {
            std::string bytes(rng() % 70, '\0');
            for (char& b : bytes)
                b = static_cast<char>(rng());
            p.items[CString("k") + CString::itos(static_cast<int>(rng() % 30))].bytes = bytesOf(bytes);
        }
    }
    return bank;
}

// A bank read into an empty one takes the read presets whole; one read over
// existing presets moves them item by item. Both give the same bank, alone
// and in a list.
TEST(CAudioPresetBank, RandomBanksReadTheSameIntoEmptyAndFilledTargets)
{
    std::mt19937 rng(20261216);
    for (int round = 0; round < 200; ++round) {
        const CAudioPresetBank source = presetBankRandom(rng);
        const Bytes written = exported(source);
        const int had = static_cast<int>(rng() % 30);

        CAudioPresetBank empty;
        CAudioPresetBank filled = numbered("old", had, "old");
        ASSERT_EQ(takeMessage(imported(empty, written)), "");
        ASSERT_EQ(takeMessage(imported(filled, written)), "");
        EXPECT_EQ(exported(empty), written);
        EXPECT_EQ(exported(filled), written);
        EXPECT_EQ(empty.presets.getItemCount(), source.presets.getItemCount());

        Record list;
        list.i32(2).raw(written).raw(written);
        CAudioPresetBank::CBankList fresh, reused;
        reused.add() = numbered("old", had, "old");
        for (CAudioPresetBank::CBankList* banks : {&fresh, &reused}) {
            CMemoryReader in(list.bytes.data(), static_cast<int>(list.bytes.size()));
            ASSERT_EQ(takeMessage(CAudioPresetBank::importList(in, *banks)), "");
            ASSERT_EQ(banks->getItemCount(), 2);
            EXPECT_EQ(exported((*banks)[0]), written);
            EXPECT_EQ(exported((*banks)[1]), written);
        }

        // A record cut short leaves an empty target empty.
        if (written.size() > 8) {
            CAudioPresetBank untouched;
            const Bytes cut(written.begin(), written.end() - 1 - static_cast<long>(rng() % 8));
            EXPECT_NE(takeMessage(imported(untouched, cut)), "");
            EXPECT_EQ(exported(untouched), exported(CAudioPresetBank()));
        }
    }
}

// The bytes of a memory reader, without the pointer to them: keys are then
// decoded one by one, never copied from a preset read before.
class CAudioPresetBankPlainStream : public CInputStream {
public:
    explicit CAudioPresetBankPlainStream(const Bytes& bytes) : reader(bytes.data(), static_cast<int>(bytes.size())) {}
    long read(void* buffer, int count) override { return reader.read(buffer, count); }
    long long getBytesLeft() override { return reader.getBytesLeft(); }

private:
    CMemoryReader reader;
};

// A hand-made bank record whose presets draw their keys from one small
// pool: repeated, out of order, empty, not ASCII, met twice in a preset.
Bytes presetBankSharedKeysRecord(std::mt19937& rng)
{
    static const char* const pool[] = {"Mix", "Decay", "Pre Delay", "", "\xC3\xA9t\xC3\xA9", "Mixer", "Mi", "Size"};
    Record r;
    const int count = static_cast<int>(rng() % 12);
    r.str("Bank").i32(count);
    for (int i = 0; i < count; ++i) {
        const int items = static_cast<int>(rng() % 10);
        r.str("id:P" + std::to_string(i)).i32(items);
        for (int k = 0; k < items; ++k)
            r.item(pool[rng() % 8], std::string(rng() % 6, static_cast<char>('a' + rng() % 26)));
    }
    return r.bytes;
}

// Keys copied from the preset before give the same bank, and the same
// errors for damaged records, as keys all decoded anew.
TEST(CAudioPresetBank, RandomRecordsReadTheSameWithAndWithoutTheirBytesInMemory)
{
    std::mt19937 rng(1216);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes record = presetBankSharedKeysRecord(rng);
        if (round % 2 && !record.empty()) {
            for (int flips = 1 + static_cast<int>(rng() % 3); flips > 0; --flips)
                record[rng() % record.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
        }
        CAudioPresetBank inMemory, plain;
        CMemoryReader memoryIn(record.data(), static_cast<int>(record.size()));
        CAudioPresetBankPlainStream plainIn(record);
        const std::vector<std::string> memoryLines = takeLines(inMemory.importData(memoryIn));
        const std::vector<std::string> plainLines = takeLines(plain.importData(plainIn));
        ASSERT_EQ(memoryLines, plainLines) << round;
        ASSERT_EQ(exported(inMemory), exported(plain)) << round;
        refused += !memoryLines.empty();
    }
    EXPECT_GT(refused, 100);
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
