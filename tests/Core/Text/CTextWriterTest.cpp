/*
 * Tests the text writer against real files in a fresh temporary folder. Each test creates or
 * inherits a file, writes lines, closes it, then compares the raw bytes read back. Code points are
 * written as UTF-8 with the writer's line end after each line, and bytes stay buffered until
 * closeFile or destruction.
 */
#include "Core/Text/CTextWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Streams/CFileReader.h"
#include "Core/TextTestSupport.h"

using namespace ziq;
using namespace ziqtext;

namespace {

class TextWriterTest : public ::testing::Test {
protected:
    // Declared before name and cname because their initialisers use it, and members initialise in
    // declaration order.
    TempDir dir;
    std::string name = dir.path("out.txt");
    CString cname{name.c_str()};
};

TEST_F(TextWriterTest, LinesAreUtf8EachFollowedByTheLineEnd)
{
    CTextWriter w;
    ASSERT_EQ(w.createFile(cname), 0);
    ASSERT_EQ(w.writeLine(CString("a")), 0);
    CString e9;
    // 0xE9 is above 0x7F, so it takes the two-byte UTF-8 form; 0x263A, above 0x7FF, takes three
    // bytes.
    e9 += static_cast<int>(0xE9);
    ASSERT_EQ(w.writeLine(e9), 0);
    CString wide;
    wide += 0x263A;
    ASSERT_EQ(w.writeLine(wide), 0);
    ASSERT_EQ(w.closeFile(false), 0);
    EXPECT_EQ(readFile(name), "a\n\xC3\xA9\n\xE2\x98\xBA\n");
}

TEST_F(TextWriterTest, OtherLineEnd)
{
    CTextWriter w;
    w.lineEnd = "\r\n";
    ASSERT_EQ(w.createFile(cname), 0);
    ASSERT_EQ(w.writeLine(CString("x")), 0);
    // An empty line still gets the full line end, which is why the result holds two CR LF pairs.
    ASSERT_EQ(w.writeLine(CString("")), 0);
    ASSERT_EQ(w.closeFile(true), 0);
    EXPECT_EQ(readFile(name), "x\r\n\r\n");
}

TEST_F(TextWriterTest, CreateEmptiesAndWithoutLinesLeavesAnEmptyFile)
{
    // Creating must drop these 11 old bytes even when no line follows.
    writeFile(name, "old content");
    CTextWriter w;
    ASSERT_EQ(w.createFile(cname), 0);
    ASSERT_EQ(w.closeFile(true), 0);
    EXPECT_EQ(readFile(name), "");
}

TEST_F(TextWriterTest, InheritedFileIsWrittenFromTheStartAndCutWhenAsked)
{
    // Runs once with and once without truncation at close, on a fresh 300-byte file each time.
    for (bool truncateHere : {true, false}) {
        SCOPED_TRACE(truncateHere);
        std::string const old(300, 'o');
        writeFile(name, old);
        CFileReader reader;
        ASSERT_EQ(reader.open(cname, true), 0);
        char first[5];
        ASSERT_EQ(reader.read(first, 5), 0); // the writer starts at 0 anyway
        CTextWriter w;
        ASSERT_EQ(w.inheritFile(reader), 0);
        // Inheriting takes the reader's descriptor away and leaves the reader closed.
        EXPECT_FALSE(reader.isOpen());
        ASSERT_EQ(w.writeLine(CString("012345678")), 0); // 10 bytes with the line feed
        ASSERT_EQ(w.closeFile(truncateHere), 0);
        // Without truncation only the first 10 of the 300 bytes are overwritten, so the 290 'o'
        // bytes from offset 10 remain after the new line.
        std::string const expected = truncateHere ? "012345678\n" : "012345678\n" + old.substr(10);
        EXPECT_EQ(readFile(name), expected);
    }
}

// A replacing writer hands its replacement over with the descriptor:
// closeFile puts it in the target's place, the giver has nothing left to do.
TEST_F(TextWriterTest, InheritedReplacementIsPutInPlaceByCloseFile)
{
    writeFile(name, "old");
    {
        CFileWriter giver;
        ASSERT_EQ(giver.openReplace(cname), 0);
        CTextWriter w;
        ASSERT_EQ(w.inheritFile(giver), 0);
        EXPECT_FALSE(giver.isOpen());
        EXPECT_FALSE(giver.isReplacing());
        ASSERT_EQ(w.writeLine(CString("new")), 0);
        ASSERT_EQ(w.closeFile(true), 0);
        // After the hand-over, commit on the giver still returns 0, and the listing below shows
        // only the target file.
        EXPECT_EQ(giver.commit(), 0);
    }
    EXPECT_EQ(readFile(name), "new\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.txt"});

    // Without closeFile the old file stays and no temporary file is left.
    {
        CFileWriter giver;
        ASSERT_EQ(giver.openReplace(cname), 0);
        CTextWriter w;
        ASSERT_EQ(w.inheritFile(giver), 0);
        ASSERT_EQ(w.writeLine(CString("abandoned")), 0);
    }
    EXPECT_EQ(readFile(name), "new\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.txt"});
}

TEST_F(TextWriterTest, InheritFromAFileNotOpenFails)
{
    CFileReader closed;
    CTextWriter w;
    // Inheriting from a closed reader must fail, with the message first and at least three lines
    // in all.
    auto lines = errorLines(w.inheritFile(closed));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Unable to inherit file - file not open.");
}

TEST_F(TextWriterTest, FailedCreateReportsAndALaterCreateWorks)
{
    std::string const bad = dir.path("missing/folder/out.txt");
    CTextWriter w;
    auto lines = errorLines(w.createFile(CString(bad.c_str())));
    ASSERT_GE(lines.size(), 3u); // message, the file writer, the text writer
    // rfind from position 0 can only match at index 0, so this is a prefix test; the text after
    // the opening parenthesis is not checked.
    EXPECT_EQ(lines[0].rfind("Unable to open file '" + bad + "' for rewriting (", 0), 0u) << lines[0];
    EXPECT_NE(lines.back().find("CTextWriter"), std::string::npos) << lines.back();
    // The failed create leaves the writer usable for a new file.
    ASSERT_EQ(w.createFile(cname), 0);
    ASSERT_EQ(w.writeLine(CString("ok")), 0);
    ASSERT_EQ(w.closeFile(true), 0);
    EXPECT_EQ(readFile(name), "ok\n");
}

TEST_F(TextWriterTest, WriterCanStartAgainAfterClose)
{
    std::string const second = dir.path("second.txt");
    CTextWriter w;
    ASSERT_EQ(w.createFile(cname), 0);
    ASSERT_EQ(w.writeLine(CString("one")), 0);
    ASSERT_EQ(w.closeFile(true), 0);
    ASSERT_EQ(w.createFile(CString(second.c_str())), 0);
    ASSERT_EQ(w.writeLine(CString("two")), 0);
    ASSERT_EQ(w.closeFile(true), 0);
    EXPECT_EQ(readFile(name), "one\n");
    EXPECT_EQ(readFile(second), "two\n");
}

TEST_F(TextWriterTest, DestructionWritesWaitingBytes)
{
    {
        CTextWriter w;
        ASSERT_EQ(w.createFile(cname), 0);
        ASSERT_EQ(w.writeLine(CString("pending")), 0);
        EXPECT_EQ(readFile(name), ""); // still in the buffer
    }
    // Leaving the scope without closeFile still writes the buffered line out.
    EXPECT_EQ(readFile(name), "pending\n");
}

TEST_F(TextWriterTest, LinesLongerThanTheBufferArriveWhole)
{
    std::string const big(40000, 'x');
    CTextWriter w;
    ASSERT_EQ(w.createFile(cname), 0);
    ASSERT_EQ(w.writeLine(CString(big.c_str())), 0);
    ASSERT_EQ(w.writeLine(CString("y")), 0);
    ASSERT_EQ(w.closeFile(true), 0);
    // The 40000-character line and the short one after it must come out whole and in order.
    EXPECT_EQ(readFile(name), big + "\ny\n");
}

} // namespace
