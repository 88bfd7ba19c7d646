/*
 * Checks CResourceReader, which opens a name from a registered table of embedded resources or, if
 * the name is not registered, from a file on disk. The fixture registers the generated
 * ResourceTable once per suite and runs each test inside a scratch folder. There, relative names
 * that miss the table fall through to files the test has written. Registered names are served by
 * an inner memory reader over the embedded bytes, and errors from the file or memory reader come
 * back with one added CResourceReader line. The registration tests feed hand-made tables to show
 * where a table ends, which stored counts are skipped and where a row's size comes from.
 */
#include "Core/Streams/CResourceReader.h"

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Core/FileTestSupport.h"

using namespace ziq;
using namespace ziqtest;

// Generated from tests/data/resources by ziq_embed_resources (tests/CMakeLists.txt).
namespace ziqtest {
// Each row points at data that starts with a 4-byte little-endian count followed by the content,
// and carries a name and a size. A row with null data ends the table.
extern const CResourceReader::CResourceRow ResourceTable[];
}

namespace {

class ResourceReaderTest : public ::testing::Test {
protected:
    // MemoryResList is a static member, so registrations made by later tests add to the same list
    // this suite fills.
    static void SetUpTestSuite() { CResourceReader::registerResources(ziqtest::ResourceTable); }

    // Runs with the scratch folder as the current folder, where relative
    // names are looked for on disk.
    void SetUp() override
    {
        // The current folder is saved so TearDown can return to it. getcwd returns null if the
        // path does not fit the 4096-byte buffer.
        ASSERT_NE(getcwd(savedFolder, sizeof savedFolder), nullptr);
        ASSERT_EQ(chdir(dir.root().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(savedFolder), 0); }

    // Seeks to 0 first, so it returns the whole content wherever the reader stands, or "<error>"
    // if any step fails.
    static std::string readAll(CResourceReader& reader)
    {
        long long size = 0;
        if (reader.getSize(size) || reader.setPosition(0))
            return "<error>";
        std::string text(static_cast<size_t>(size), '\0');
        return reader.read(text.data(), static_cast<int>(size)) ? "<error>" : text;
    }

    TempDir dir;
    char savedFolder[4096];
};

// The content of the second "SharedData.xml" row in the generated table.
const std::string SharedContent = "<?xml version=\"1.0\"?><shared/>\n";

TEST_F(ResourceReaderTest, GeneratedTableIsRegisteredLaterRowWinning)
{
    // "SharedData.xml" appears twice in the table; the second row counts.
    auto* node = CResourceReader::MemoryResList.findNode("SharedData.xml");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value.size, static_cast<int>(SharedContent.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(node->value.data), node->value.size), SharedContent);
    // The registered name includes its leading "../../../", and lookups must match the whole name.
    auto* knob = CResourceReader::MemoryResList.findNode("../../../Gfx/Imagesets/knob.is");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->value.size, 7);
}

TEST_F(ResourceReaderTest, ExactNameIsFoundBeforeTheFileSystem)
{
    // The first file has the registered name, so its content must be ignored; the second differs
    // only in letter case.
    writeFile(dir.path("SharedData.xml"), "file on disk");
    writeFile(dir.path("shareddata.xml"), "lower-case file");

    CResourceReader reader;
    ASSERT_EQ(reader.open("SharedData.xml"), 0);
    auto* node = CResourceReader::MemoryResList.findNode("SharedData.xml");
    // A registered resource is read in the table's own memory, so the data pointer is the node's
    // data.
    EXPECT_EQ(reader.getDataPtr(), node->value.data); // read in place
    long long size = 0;
    ASSERT_EQ(reader.getSize(size), 0);
    EXPECT_EQ(size, static_cast<long long>(SharedContent.size()));
    char first[4];
    ASSERT_EQ(reader.read(first, 4), 0); // the content's own bytes, not the stored count
    EXPECT_EQ(std::string(first, 4), "<?xm");
    // readAll seeks back to 0, so the 4 bytes just read do not shorten the result.
    EXPECT_EQ(readAll(reader), SharedContent);

    // Another letter case is another name: it comes from the disk.
    ASSERT_EQ(reader.open("shareddata.xml"), 0);
    // A file opened from disk gives no data pointer.
    EXPECT_EQ(reader.getDataPtr(), nullptr);
    EXPECT_EQ(readAll(reader), "lower-case file");
}

TEST_F(ResourceReaderTest, NoPartialNameMatches)
{
    CResourceReader reader;
    // The names lack the prefix or the extension, have a trailing space, or are empty. Each falls
    // through to the disk and fails as a file open, with the file reader's line and then the
    // resource reader's.
    for (const char* name : {"Gfx/Imagesets/knob.is", "../../../Gfx/Imagesets/knob", "SharedData.xml ", ""}) {
        auto lines = errorLines(reader.open(name));
        ASSERT_EQ(lines.size(), 3u) << name;
        EXPECT_EQ(lines[0], std::string("Unable to open file '") + name + "' for reading (No such file or directory).");
        EXPECT_EQ(lines[1].rfind("Sources/Core/Streams/CFileReader", 0), 0u);
        EXPECT_EQ(lines[2].rfind("Sources/Core/Streams/CResourceReader", 0), 0u);
    }
    // The same reader opens a registered name after a failure.
    ASSERT_EQ(reader.open("../../../Gfx/Imagesets/knob.is"), 0);
    unsigned char bytes[7];
    ASSERT_EQ(reader.read(bytes, 7), 0);
    EXPECT_EQ(bytes[6], 6);
}

TEST_F(ResourceReaderTest, InnerStreamErrorsGetOneMoreLine)
{
    CResourceReader reader;
    ASSERT_EQ(reader.open("../../../Gfx/Imagesets/knob.is"), 0);
    // After 5 of the 7 bytes only 2 remain, so the 4-byte read below fails inside the memory
    // reader.
    ASSERT_EQ(reader.skip(5), 0);
    char buffer[4];
    auto lines = errorLines(reader.read(buffer, 4));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Premature end of memory resource while reading (pos 5, count 4, size 7).");
    EXPECT_EQ(lines[1].rfind("Sources/Core/Streams/CMemoryReader", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Sources/Core/Streams/CResourceReader", 0), 0u);

    int count = 4;
    // readStreamed takes what is left: count becomes 2, and the reader is left at the end.
    ASSERT_EQ(reader.readStreamed(buffer, count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(reader.getDataPtr(), nullptr); // at the end
}

TEST_F(ResourceReaderTest, UnopenedReaderFailsInsteadOfCrashing)
{
    CResourceReader reader;
    char c;
    long long value = 0;
    EXPECT_EQ(reader.getDataPtr(), nullptr);
    // Each call on a reader with nothing opened returns an error code.
    EXPECT_EQ(errorMessage(reader.read(&c, 1)), "No resource or file opened.");
    EXPECT_NE(errorMessage(reader.getSize(value)), "");
    EXPECT_NE(errorMessage(reader.setPosition(0)), "");
}

TEST(ResourceRegistration, TableEndsAtNullDataAndSkipsImpossibleCounts)
{
    // alignas(4) places the leading count on a 4-byte boundary.
    alignas(4) static const unsigned char small[] = {3, 0, 0, 0, 'a', 'b', 'c'};
    alignas(4) static const unsigned char huge[] = {0xFF, 0xFF, 0xFF, 0xFF};
    // The huge row has all count bits set and is not registered. Registration stops at the
    // null-data row, so the row after it is never seen.
    static const CResourceReader::CResourceRow rows[] = {
        {small, "regtest-small"},
        {huge, "regtest-huge"},
        {nullptr, ""},
        {small, "regtest-after-end"},
    };
    CResourceReader::registerResources(rows);
    auto* node = CResourceReader::MemoryResList.findNode("regtest-small");
    ASSERT_NE(node, nullptr);
    // The node's data starts just after the 4-byte count.
    EXPECT_EQ(node->value.data, small + 4);
    EXPECT_EQ(node->value.size, 3);
    EXPECT_EQ(CResourceReader::MemoryResList.findNode("regtest-huge"), nullptr);
    EXPECT_EQ(CResourceReader::MemoryResList.findNode("regtest-after-end"), nullptr);
}

TEST(ResourceRegistration, ASizeInTheRowIsTakenWithoutReadingTheStoredCount)
{
    // The stored count here is one no reader could hold: only the row's size
    // can have registered it.
    alignas(4) static const unsigned char bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 'x', 'y'};
    // The row gives size 2 itself, and the node takes that in place of the stored count.
    static const CResourceReader::CResourceRow rows[] = {{bytes, "regtest-sized", 2}, {nullptr, ""}};
    CResourceReader::registerResources(rows);
    auto* node = CResourceReader::MemoryResList.findNode("regtest-sized");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value.data, bytes + 4);
    EXPECT_EQ(node->value.size, 2);
}

TEST(ResourceRegistration, GeneratedRowsCarryTheStoredCounts)
{
    int rows = 0;
    // Walks the generated table up to its null-data row; at least one row must come before it.
    for (const auto* row = ziqtest::ResourceTable; row->data; ++row, ++rows) {
        const unsigned char* p = row->data;
        // p[3] is made unsigned before the shift by 24, so a high byte of 0x80 or more does not
        // shift into int's sign bit.
        EXPECT_EQ(row->size, static_cast<int>(p[0] | (p[1] << 8) | (p[2] << 16) | (unsigned(p[3]) << 24))) << row->name;
    }
    EXPECT_GT(rows, 0);
}

} // namespace
