/*
 * Checks CDataSet storing and loading through a memory buffer, a file and a name that may match an
 * embedded resource. It uses TestSet, whose stream holds a version word 1, a count and that many
 * 32-bit values. Every successful store is read back with loadSet and compared. Every failure,
 * whether from the writer, the file system or damaged input, must leave the earlier buffer, file
 * or values as they were, and must yield error lines whose last one starts with CDataSet's source
 * path.
 */
#include "Core/Streams/CDataSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"

using namespace ziq;
using namespace ziqtest;

namespace ziqtest {
// Registered in LoadByNamePrefersTheEmbeddedResource; that test expects its TestSet.bin entry to
// load as 10, -20, 30.
extern const CResourceReader::CResourceRow ResourceTable[];
}

namespace {

// A version, a count, then that many 32-bit values.
class TestSet : public CDataSet {
public:
    std::vector<int> values;
    // Compared with each index before that value is written; the default -1 never matches.
    int failAfter = -1; // the writer fails after this many values

    int getDataSetId() const override { return 't' | 'e' << 8 | 's' << 16 | 't' << 24; }

    long loadSetFromStream(CInputStream* stream) override
    {
        int version = 0, count = 0;
        // Each later step runs only while code is still zero, so the first read error skips the
        // rest and falls through to the wrapping below.
        long code = stream->readInt32(version);
        if (!code && version != 1)
            return fail("@ziqstr_TestSet_load_Version Unsupported test set version %1.", version);
        if (!code)
            code = stream->readInt32(count);
        // Capping at 1 << 20 refuses a count such as 0x7FFFFFFF before any vector is sized for it.
        if (!code && (count < 0 || count > (1 << 20)))
            return fail("@ziqstr_TestSet_load_Count Bad test set count %1.", count);
        // Values load into a local vector, sized 0 after an error, and replace values only once
        // all are read, so a refused set leaves the old values in place.
        std::vector<int> loaded(code ? 0 : count);
        for (int i = 0; !code && i < count; ++i)
            code = stream->readInt32(loaded[i]);
        // Wraps the stream's nonzero code with this location; the damaged-set test shows the
        // stream's own message stays the first line.
        if (code)
            return createErrorCode(code, "tests/Core/Streams/CDataSetTest", __LINE__, CString::EmptyString,
                                   CString::EmptyString, CString::EmptyString, CString::EmptyString,
                                   CString::EmptyString, CString::EmptyString, CString::EmptyString);
        values = loaded;
        return 0;
    }

    long storeSetToStream(COutputStream* stream) override
    {
        // Writes 8 header bytes and 4 per value, so three values make the 20-byte file checked
        // below.
        long code = stream->writeInt32(1);
        if (!code)
            code = stream->writeInt32(static_cast<int>(values.size()));
        for (size_t i = 0; !code && i < values.size(); ++i) {
            // Checked before the write, so with failAfter 2 the values at 0 and 1 are written and
            // the third is replaced by the error.
            if (static_cast<int>(i) == failAfter)
                return fail("@ziqstr_TestSet_store_Fail Test set writer failed.", 0);
            code = stream->writeInt32(values[i]);
        }
        return code;
    }

private:
    // A code of 0 starts a new error; the text after the leading identifier becomes the first
    // error line, with %1 filled by value in decimal.
    static long fail(const char* message, int value)
    {
        return createErrorCode(0, "tests/Core/Streams/CDataSetTest", __LINE__, CString::EmptyString, message,
                               CString::itos(value, 0, 10), CString::EmptyString, CString::EmptyString,
                               CString::EmptyString, CString::EmptyString);
    }
};

bool lineStartsWith(const std::string& line, const char* prefix)
{
    return line.rfind(prefix, 0) == 0;
}

TEST(DataSet, RoundTripThroughBuffer)
{
    TestSet set;
    for (int i = 0; i < 10000; ++i) // more than one 32768-byte block
        set.values.push_back(i * 7 - 3);
    CDataSet::ByteBuffer buffer;
    ASSERT_EQ(set.storeSet(buffer), 0);
    EXPECT_EQ(buffer.size, 8 + 4 * 10000);

    TestSet loaded;
    ASSERT_EQ(loaded.loadSet(buffer), 0);
    EXPECT_EQ(loaded.values, set.values);
}

TEST(DataSet, FailedStoreLeavesTheBufferAlone)
{
    TestSet set;
    set.values = {1, 2, 3};
    CDataSet::ByteBuffer buffer;
    ASSERT_EQ(set.storeSet(buffer), 0);
    // The buffer's data pointer, compared later to show the failed store did not swap in new
    // memory.
    const unsigned char* before = buffer.data;

    set.values = {4, 5, 6, 7};
    set.failAfter = 2;
    auto lines = errorLines(set.storeSet(buffer));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Test set writer failed.");
    EXPECT_TRUE(lineStartsWith(lines[2], "Sources/Core/Streams/CDataSet"));
    EXPECT_EQ(buffer.data, before);
    TestSet loaded;
    ASSERT_EQ(loaded.loadSet(buffer), 0);
    EXPECT_EQ(loaded.values, (std::vector<int>{1, 2, 3}));
}

TEST(DataSet, RoundTripThroughFileAndFailedStoreKeepsOldFile)
{
    TempDir dir;
    std::string path = dir.path("set.bin");
    TestSet set;
    set.values = {10, -20, 30};
    ASSERT_EQ(set.storeSet(CString(path.c_str())), 0);
    EXPECT_EQ(readFile(path).size(), 20u);

    TestSet loaded;
    ASSERT_EQ(loaded.loadSet(CString(path.c_str())), 0);
    EXPECT_EQ(loaded.values, set.values);

    std::string before = readFile(path);
    TestSet failing;
    // The failure at value 15000 comes after 8 + 60000 bytes were handed to the stream; even so
    // the old 20 bytes must survive and no temporary file may stay in the folder.
    failing.values.assign(20000, 5); // past the 32768-byte staging buffer
    failing.failAfter = 15000;
    auto lines = errorLines(failing.storeSet(CString(path.c_str())));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Test set writer failed.");
    EXPECT_TRUE(lineStartsWith(lines[2], "Sources/Core/Streams/CDataSet"));
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"set.bin"});

    // A folder that does not exist.
    std::string missing = dir.path("none/set.bin");
    lines = errorLines(set.storeSet(CString(missing.c_str())));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Unable to open file '" + missing + "' for rewriting (No such file or directory).");
}

TEST(DataSet, LoadByNamePrefersTheEmbeddedResource)
{
    CResourceReader::registerResources(ziqtest::ResourceTable);
    TempDir dir;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    // In the temporary folder a disk file TestSet.bin holding 99 exists, so getting 10, -20, 30
    // proves the resource is tried first.
    ASSERT_EQ(chdir(dir.root().c_str()), 0);
    TestSet onDisk;
    onDisk.values = {99};
    ASSERT_EQ(onDisk.storeSet("TestSet.bin"), 0);

    TestSet loaded;
    long code = loaded.loadSet("TestSet.bin");
    long missing = loaded.loadSet("Missing.bin");
    // The old directory comes back before any ASSERT can return and leave the process inside the
    // temporary folder.
    ASSERT_EQ(chdir(saved), 0);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(loaded.values, (std::vector<int>{10, -20, 30}));

    auto lines = errorLines(missing);
    // A name found in neither place fails in the file reader, and the error passes back through
    // the resource reader and CDataSet, one line each.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Unable to open file 'Missing.bin' for reading (No such file or directory).");
    EXPECT_TRUE(lineStartsWith(lines[1], "Sources/Core/Streams/CFileReader"));
    EXPECT_TRUE(lineStartsWith(lines[2], "Sources/Core/Streams/CResourceReader"));
    EXPECT_TRUE(lineStartsWith(lines[3], "Sources/Core/Streams/CDataSet"));
    EXPECT_EQ(loaded.values, (std::vector<int>{10, -20, 30}));
}

TEST(DataSet, DamagedSetsAreRefused)
{
    struct Case {
        std::vector<int> words;
        const char* message;
    } cases[] = {
        {{2, 0}, "Unsupported test set version 2."},
        {{1, -1}, "Bad test set count -1."},
        {{1, 0x7FFFFFFF}, "Bad test set count 2147483647."},
        {{1, 3, 1}, "Premature end of memory resource while reading (pos 12, count 4, size 12)."},
    };
    for (const auto& c : cases) {
        CWriteSeqBuffer raw(64);
        // The words go in raw, in host byte order; {1, 3, 1} claims three values but holds one, so
        // the second read starts at pos 12 of 12 bytes.
        ASSERT_EQ(raw.write(c.words.data(), static_cast<int>(4 * c.words.size())), 0);
        CDataSet::ByteBuffer buffer;
        raw.moveToBuffer(buffer);
        TestSet set;
        // A sentinel that every refused load must leave unchanged.
        set.values = {42};
        auto lines = errorLines(set.loadSet(buffer));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.message);
        EXPECT_TRUE(lineStartsWith(lines.back(), "Sources/Core/Streams/CDataSet"));
        EXPECT_EQ(set.values, std::vector<int>{42});
    }
}

} // namespace
