// The data tool's preset and bank commands: building banks from a table,
// dumping them, and refusing damaged tables and files.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "Tools/ToolRunSupport.h"

namespace {

using ziq::test::Result;
using ziq::test::slurp;
using ziq::test::spit;

// Four bytes, least significant first. Going through unsigned keeps negatives in two's complement,
// so i32(-2) gives FE FF FF FF and i32(1025) gives 01 04 00 00.
std::string i32(int v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(static_cast<unsigned>(v) >> (8 * i));
    return s;
}

// A length-prefixed string: the i32 of its byte count, then the bytes, so str("") is four zero
// bytes and str("B") is five bytes.
std::string str(const std::string& s)
{
    return i32(static_cast<int>(s.size())) + s;
}

// The double's eight bytes, in host byte order.
std::string f64(double v)
{
    return std::string(reinterpret_cast<const char*>(&v), 8);
}

class PresetCommandsTest : public ziq::test::ToolTest {
protected:
    // Writes the table to table.txt and builds bank.cbf from it; both paths are fixed, so each
    // call overwrites the previous table and bank.
    Result build(const std::string& table)
    {
        spit(path("table.txt"), table);
        return run({"bank-build", path("table.txt"), path("bank.cbf")});
    }

    // The raw data of a block file.
    std::string unpacked(const std::string& file)
    {
        Result r = run({"unpack", file, path("raw.bin")});
        EXPECT_EQ(r.status, 0) << r.err;
        return slurp(path("raw.bin"));
    }

    // A block file of the given raw data.
    std::string packed(const std::string& raw, const std::string& tag, const std::string& name)
    {
        // unpacked and packed share raw.bin, so a packed call overwrites the bytes the last
        // unpacked call read; the string that call returned is unaffected.
        spit(path("raw.bin"), raw);
        // The tag sets the file kind. These tests use "abnk", "alst" and "aprs", and a dump
        // command refuses a file whose tag does not suit it.
        Result r = run({"pack", tag, path("raw.bin"), path(name)});
        EXPECT_EQ(r.status, 0) << r.err;
        return path(name);
    }
};

// An item line takes a key, a path, a type, for real an element size, and then values whose groups
// are split by ";". With element size 2, "1 2 0.5 -3" makes two elements, and the trailing ";"
// after the blob values leaves an empty group 1.
const char* const SampleTable = R"(# two presets
bank Bank
preset "25r3:Default"
item modQuendralux.damphi audio.modMain.modQuendralux.damphi real 1 7000
item instance-name audio.modMain.instance-name string "My \"Verb\""
item pair audio.x.pair real 2 1 2 0.5 -3 ; 4 5   # two groups
preset "25r3:Warm Hall"
item blob audio.x.blob raw 00ff10 "" ;
)";

// Items come out sorted by key, not in table order: instance-name comes before
// modQuendralux.damphi. Each byte count is the item record's; for damphi, 4 + 34 path bytes, four
// i32 header fields (16), one element count (4) and one double (8) make 66.
const char* const SampleDump = R"(bank "Bank", 2 presets
preset 0 "25r3:Default", 3 items
  item "instance-name", 80 bytes
    path "audio.modMain.instance-name"
    storage version 1, element size 1, data type 1 (string), 1 group
    group 0, 1 element: "My \"Verb\""
  item "modQuendralux.damphi", 66 bytes
    path "audio.modMain.modQuendralux.damphi"
    storage version 1, element size 1, data type 0 (real), 1 group
    group 0, 1 element: 7000
  item "pair", 88 bytes
    path "audio.x.pair"
    storage version 1, element size 2, data type 0 (real), 2 groups
    group 0, 2 elements: 1 2, 0.5 -3
    group 1, 1 element: 4 5
preset 1 "25r3:Warm Hall", 1 item
  item "blob", 79 bytes
    path "audio.x.blob"
    storage version 1, element size 1, data type 2 (raw), 2 groups
    group 0, 2 elements: raw 3 bytes [00 FF 10], raw 0 bytes
    group 1, 0 elements
)";

TEST_F(PresetCommandsTest, BuiltBankDumpsAsText)
{
    Result r = build(SampleTable);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(path("bank.cbf")).substr(0, 4), "abnk");
    r = run({"bank-dump", path("bank.cbf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, SampleDump);
}

TEST_F(PresetCommandsTest, BuiltBankHasTheKnownBytes)
{
    // A preset given an empty quoted name and no items still counts, so the bank has 2 presets.
    ASSERT_EQ(build("bank B\npreset p\nitem k a.b real 1 0.5\npreset \"\"\n").status, 0);
    // The item record in order: path, storage version 1, element size 1, data type 0 (real), 1
    // group, 1 element, then the value.
    const std::string item = str("a.b") + i32(1) + i32(1) + i32(0) + i32(1) + i32(1) + f64(0.5);
    // The bank record holds its name and preset count, then for each preset its name and item
    // count, and for each item its key and the length-prefixed item record; the empty preset ends
    // as str("") + i32(0).
    const std::string expected = str("B") + i32(2) + str("p") + i32(1) + str("k") + str(item) + str("") + i32(0);
    EXPECT_EQ(unpacked(path("bank.cbf")), expected);
}

TEST_F(PresetCommandsTest, ListOfBanksBuildsAndDumps)
{
    // "list" must be the first line for a table to hold several banks, and a bank may take an
    // empty quoted name.
    ASSERT_EQ(build("list\nbank \"\"\npreset A:Default\npreset A:Plus\nbank Second\n").status, 0);
    EXPECT_EQ(slurp(path("bank.cbf")).substr(0, 4), "alst");
    EXPECT_EQ(unpacked(path("bank.cbf")),
              i32(2) + str("") + i32(2) + str("A:Default") + i32(0) + str("A:Plus") + i32(0) + str("Second") + i32(0));
    Result r = run({"bank-dump", path("bank.cbf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "list, 2 banks\n"
                     "bank \"\", 2 presets\n"
                     "preset 0 \"A:Default\", 0 items\n"
                     "preset 1 \"A:Plus\", 0 items\n"
                     "bank \"Second\", 0 presets\n");
}

TEST_F(PresetCommandsTest, PresetFileDumps)
{
    ASSERT_EQ(build("bank B\npreset \"25r3:Mono Verb\"\nitem mode a.mode string Plate\n").status, 0);
    // The preset record is the bank record without its name and count.
    const std::string raw = unpacked(path("bank.cbf"));
    // Skips the bank's name (str("B"), 5 bytes) and its preset count (4 bytes), so the rest starts
    // at byte 9 with the only preset's record.
    const std::string file = packed(raw.substr(str("B").size() + 4), "aprs", "mono.cpf");
    Result r = run({"preset-dump", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "preset \"25r3:Mono Verb\", 1 item\n"
                     "  item \"mode\", 55 bytes\n"
                     "    path \"a.mode\"\n"
                     "    storage version 1, element size 1, data type 1 (string), 1 group\n"
                     "    group 0, 1 element: \"Plate\"\n");
    // A bank file is no preset file, and the other way round.
    r = run({"preset-dump", path("bank.cbf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Invalid ID encountered"), std::string::npos) << r.err;
    r = run({"bank-dump", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Invalid ID encountered"), std::string::npos) << r.err;
}

TEST_F(PresetCommandsTest, DamagedFilesAreRefusedWithAMessage)
{
    ASSERT_EQ(build("bank B\npreset p\nitem k a.b real 1 0.5\n").status, 0);
    const std::string good = unpacked(path("bank.cbf"));
    // An item record like the good one, but with storage version 2.
    const std::string badItem = str("a.b") + i32(2) + i32(1) + i32(0) + i32(1) + i32(0);
    // Each case packs raw bytes under a tag and names a fragment of the expected error. Dropping
    // the last byte cuts short item k, and in "Caf\xE9" the lone 0xE9 is byte 3 of 4.
    struct Case {
        const char* name;
        std::string raw;
        const char* tag;
        const char* expectedText;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 1), "abnk", "of the preset item 'k'."},
        {"trailing byte", good + "x", "abnk", "1 byte follows the bank record"},
        {"negative count", str("B") + i32(-2), "abnk", "Invalid preset count -2 in bank 'B'."},
        {"negative item size", str("B") + i32(1) + str("p") + i32(1) + str("k") + i32(-1), "abnk",
         "Invalid size -1 of the preset item 'k'."},
        {"huge preset count", str("B") + i32(0x7FFFFFFF) + str("p") + i32(0), "abnk",
         "Invalid preset count 2147483647 in bank 'B'."},
        {"negative list count", i32(-1), "alst", "Invalid bank count -1 in a bank list (at most 256)."},
        {"presets beyond a bank's ceiling",
         str("B") + i32(1025) +
             [] {
                 // 1025 empty presets, one over the 1024 ceiling; each is an empty name and a zero
                 // item count, 8 bytes.
                 std::string all;
                 for (int i = 0; i < 1025; ++i)
                     all += str("") + i32(0);
                 return all;
             }(),
         "abnk", "Bank 'B' has 1025 presets, more than the 1024 allowed."},
        {"name not UTF-8", str("B") + i32(1) + str("Caf\xE9") + i32(0), "abnk",
         "Invalid UTF-8 text at byte 3 of 4 in readString()."},
        {"item version", str("B") + i32(1) + str("p") + i32(1) + str("k") + str(badItem), "abnk",
         "preset \"p\", item \"k\": Unsupported data set version 2."},
        {"item cut short", str("B") + i32(1) + str("p") + i32(1) + str("k") + str(good.substr(good.size() - 20)),
         "abnk", "preset \"p\", item \"k\": "},
        {"item values beyond it",
         str("B") + i32(1) + str("p") + i32(1) + str("k") +
             str(str("a") + i32(1) + i32(1) + i32(0) + i32(1) + i32(1000)),
         "abnk", "item \"k\": Invalid element count 1000 in group 0."},
        {"item with too many groups",
         str("B") + i32(1) + str("p") + i32(1) + str("k") + str(str("a") + i32(1) + i32(1) + i32(0) + i32(40)), "abnk",
         "item \"k\": Invalid group count 40 (at most 32)."},
        {"item with trailing bytes",
         str("B") + i32(1) + str("p") + i32(1) + str("k") + str(str("a") + i32(1) + i32(1) + i32(0) + i32(0) + "zz"),
         "abnk", "item \"k\": 2 bytes follow the storage record"},
        {"item with unknown id",
         str("B") + i32(1) + str("p") + i32(1) + str("k") +
             str(str("a") + i32(1) + i32(1) + i32(1) + i32(1) + i32(0) + i32(1) + i32(3)),
         "abnk", "item \"k\": Unknown item id 3 in group 0."},
    };
    for (const auto& c : cases) {
        // All cases reuse bad.cbf, and raw.bin with it.
        const std::string file = packed(c.raw, c.tag, "bad.cbf");
        Result r = run({"bank-dump", file});
        EXPECT_TRUE(r.exited) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.expectedText), std::string::npos) << c.name << ": " << r.err;
    }

    // Small files whose records would need far more memory than their bytes.
    const char* folder = std::getenv("ZIQ_TEST_DATA");
    const std::string records = std::string(folder ? folder : "tests/data") + "/records/";
    struct FileCase {
        const char* file;
        const char* expectedText;
    } files[] = {
        {"bank-many-presets.cbf", "Bank 'many' has 100000 presets, more than the 1024 allowed."},
        {"list-many-banks.cbf", "Bank 'B' has 1024 presets, more than the 0 allowed."},
        {"bank-latin1-name.cbf", "Invalid UTF-8 text at byte 8 of 9 in readString()."},
    };
    for (const auto& c : files) {
        Result r = run({"bank-dump", records + c.file});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.err.find(c.expectedText), std::string::npos) << c.file << ": " << r.err;
    }

    // A file that does not exist also ends with status 1, with the open failure's message.
    Result r = run({"bank-dump", path("missing.cbf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unable to open file"), std::string::npos) << r.err;
}

TEST_F(PresetCommandsTest, BadTablesNameTheLineAndWriteNothing)
{
    // 32 separators split the values into 33 groups, numbered 0 to 32, so group 32 is the first
    // one past the limit.
    std::string thirtyThreeGroups;
    for (int i = 0; i < 32; ++i)
        thirtyThreeGroups += " ;";
    // Past what the readers take: more texts in a group than an item record
    // holds, more items in a preset than a preset holds.
    std::string manyTexts = "bank B\npreset p\nitem k a string";
    // 70000 texts in one group, past the 65536 that a stored group holds.
    for (int i = 0; i < 70000; ++i)
        manyTexts += " x";
    std::string manyItems = "bank B\npreset p\n";
    // The <= makes 4097 items. That check applies to the built bank as a whole, so its message
    // names the table but no line.
    for (int i = 0; i <= 4096; ++i)
        manyItems += "item k" + std::to_string(i) + " a real 1 1\n";
    struct Case {
        std::string table;
        const char* expectedText;
    } cases[] = {
        {"", "table.txt: the table names no bank"},
        {"# nothing\n\n", "the table names no bank"},
        {"preset p\n", "table.txt:1: a preset needs a bank before it"},
        {"bank B\nitem k a real 1 1\n", ":2: an item needs a preset before it"},
        {"bank B\nbank C\n", ":2: a second bank needs 'list' as the first line"},
        {"bank B\nlist\n", ":2: 'list' must come first"},
        {"bank B\npreset p\nitem k a real 1 x\n", ":3: 'x' is no number"},
        {"bank B\npreset p\nitem k a real 0 1\n", "'real' needs an element size from 1 to 64"},
        {"bank B\npreset p\nitem k a real 65 1\n", "'real' needs an element size from 1 to 64"},
        {"bank B\npreset p\nitem k a real 1" + thirtyThreeGroups + "\n",
         "group 32 is beyond what a parameter storage holds"},
        {"bank B\npreset p\nitem k a real 2 1 2 3\n", "group 0 holds 3 numbers, not a multiple of the element size"},
        {"bank B\npreset p\nitem k a raw 0g\n", "'0g' is no even run of hex digits"},
        {"bank B\npreset p\nitem k a raw abc\n", "'abc' is no even run of hex digits"},
        {"bank B\npreset p\nitem k a text x\n", "unknown item type 'text'"},
        {"bank B\npreset p\nitem k a\n", "'item' takes a key"},
        {"bank B\npreset p\nitem k a real 1 1\nitem k b real 1 2\n", ":4: the key 'k' is given twice"},
        {"bank \"B\n", ":1: a quoted field is not closed"},
        {"bank \"B\\q\"\n", "unknown escape"},
        {"bank \"B\"x\n", "must be followed by a blank"},
        {"bank B C\n", "'bank' takes one field"},
        {"frob\n", ":1: unknown keyword 'frob'"},
        // Escapes and bytes that make no text, and numbers that are no values.
        {"bank \"B\\xE9\"\n", ":1: field 2 is not valid UTF-8 text (byte 1)"},
        {"bank B\npreset \"a\\x00b\"\n", ":2: field 2 is not valid UTF-8 text (byte 1)"},
        {"bank B\npreset p\nitem k a string \"\\xC3\\x28\"\n", ":3: field 5 is not valid UTF-8 text (byte 0)"},
        {"bank B\npreset \xFFp\n", ":2: field 2 is not valid UTF-8 text (byte 0)"},
        {"bank B\npreset p\nitem k a real 1 nan\n", ":3: 'nan' is no finite number"},
        {"bank B\npreset p\nitem k a real 1 1 -inf\n", ":3: '-inf' is no finite number"},
        {"bank B\npreset p\nitem k a real 1 infinity\n", ":3: 'infinity' is no finite number"},
        {manyTexts + "\n", ":3: group 0 holds 70000 values; a stored group holds at most 65536 texts or byte runs"},
        {manyItems, "table.txt: a reader would refuse the bank: "},
    };
    for (const auto& c : cases) {
        // Failure output shows at most 200 characters of the table, since some cases run to tens
        // of kilobytes.
        Result r = build(c.table);
        EXPECT_EQ(r.status, 1) << c.table.substr(0, 200);
        EXPECT_NE(r.err.find(c.expectedText), std::string::npos) << c.table.substr(0, 200) << ": " << r.err;
        // A refused table must leave no bank file behind.
        EXPECT_FALSE(std::filesystem::exists(path("bank.cbf"))) << c.table.substr(0, 200);
    }
}

TEST_F(PresetCommandsTest, QuotedFieldsAndStringGroupsRoundTripThroughTheDump)
{
    ASSERT_EQ(build("bank \"My Bank\"\npreset \"a \\\\ b\"\n"
                    "item \"key with blanks\" p string \"\" \";\" \"t\\tab\\x01\" ; two\n")
                  .status,
              0);
    Result r = run({"bank-dump", path("bank.cbf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bank \"My Bank\", 1 preset\npreset 0 \"a \\\\ b\", 1 item\n  item \"key with blanks\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    group 0, 3 elements: \"\", \";\", \"t\\tab\\x01\"\n"
                         "    group 1, 1 element: \"two\"\n"),
              std::string::npos)
        << r.out;
}

TEST_F(PresetCommandsTest, UsageDescribesTheTable)
{
    // help exits with 0 and lists the commands as well as the table's item line.
    Result r = run({"help"});
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"bank-build TABLE OUT", "preset-dump FILE", "bank-dump FILE", "item KEY PATH real"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    EXPECT_EQ(run({"bank-build", path("missing.txt"), path("out.cbf")}).status, 1);
    // A missing argument exits with 2, unlike the 1 given for refused data or files.
    EXPECT_EQ(run({"bank-dump"}).status, 2);
}

} // namespace
