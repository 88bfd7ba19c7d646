/*
 * Tests CConsole's two sinks, the console object in CConsole::Console and the file named by
 * LogFileName, together with the NeedsClearLog flag that makes the first line written truncate
 * that file. LogFileTest makes a fresh folder under /tmp for each test. Afterwards it clears the
 * file name, sets the flag again and removes the folder. logLine formatting and CBenchmarkSlot's
 * report on destruction are checked through a RecordingConsole.
 */
#include "Core/App/CConsole.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "Core/App/CBenchmarkSlot.h"
#include "Core/FileTestSupport.h"
#include "Core/LogCapture.h"

using ziqtest::readFile;
using ziqtest::writeFile;

using namespace ziq;

namespace {

// Points the log at files of a fresh folder and restores "no log file" after.
class LogFileTest : public testing::Test {
protected:
    std::string folder;

    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place, so pattern then holds the path of the folder it
        // created.
        char pattern[] = "/tmp/ziq-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        CConsole::NeedsClearLog = true;
    }

    void TearDown() override
    {
        CConsole::LogFileName = "";
        CConsole::NeedsClearLog = true;
        std::filesystem::remove_all(folder);
    }
};

} // namespace

TEST(CConsole, WithoutSinksALineHasNoEffect)
{
    // With no console registered and no file name, the flag is the only thing writeToLog could
    // change.
    ASSERT_EQ(CConsole::Console, nullptr);
    CConsole::LogFileName = "";
    CConsole::NeedsClearLog = true;
    CConsole::writeToLog("nobody hears this");
    // The flag stays set because no line reached a file.
    EXPECT_TRUE(CConsole::NeedsClearLog);
}

TEST_F(LogFileTest, FirstLineTruncatesThenLinesAppend)
{
    std::string path = folder + "/app.log";
    writeFile(path, "from an earlier run\n");
    CConsole::LogFileName = path.c_str();

    test::RecordingConsole console;
    CConsole::writeToLog("first");
    // The first line clears NeedsClearLog, so later lines append, and so does any file named
    // later.
    EXPECT_FALSE(CConsole::NeedsClearLog);
    CConsole::writeToLog("");
    CConsole::writeToLog("third");
    EXPECT_EQ(readFile(path), "first\n\nthird\n");
    EXPECT_EQ(console.lines, (std::vector<std::string>{"first", "", "third"}));

    // Another name later in the same run appends to what that file holds.
    std::string other = folder + "/other.log";
    writeFile(other, "kept\n");
    CConsole::LogFileName = other.c_str();
    CConsole::writeToLog("fourth");
    EXPECT_EQ(readFile(other), "kept\nfourth\n");
    EXPECT_EQ(readFile(path), "first\n\nthird\n");
}

TEST_F(LogFileTest, HostStandardErrorIsNeverRedirected)
{
    struct stat before {
    }, after{};
    // Comparing device and inode of descriptor 2 before and after the write shows that standard
    // error still refers to the same file.
    ASSERT_EQ(fstat(STDERR_FILENO, &before), 0);
    std::string path = folder + "/app.log";
    CConsole::LogFileName = path.c_str();
    CConsole::writeToLog("line");
    ASSERT_EQ(fstat(STDERR_FILENO, &after), 0);
    EXPECT_EQ(before.st_dev, after.st_dev);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(readFile(path), "line\n");
}

TEST_F(LogFileTest, UnopenableFileLosesTheLineOnly)
{
    // The folder 'missing' does not exist, so the file cannot be opened.
    std::string path = folder + "/missing/app.log";
    CConsole::LogFileName = path.c_str();
    test::RecordingConsole console;
    CConsole::writeToLog("lost");
    CConsole::writeToLog("still logged");
    EXPECT_EQ(console.lines, (std::vector<std::string>{"lost", "still logged"}));
    // The flag is cleared even though no file was ever opened.
    EXPECT_FALSE(CConsole::NeedsClearLog);
}

TEST(CConsole, LogLineNamesTheObjectAndCutsAt1023Bytes)
{
    test::RecordingConsole console;
    CConsole::logLine("root.panel.knob", "Unknown tag '%s' (%d)", "slider", 3);
    CConsole::logLine(CString::EmptyString, "Starting %s", "up");
    CConsole::logLine("", "no object");
    std::string longText(2000, 'y');
    CConsole::logLine(CString::EmptyString, "%s", longText.c_str());
    CConsole::logLine("obj", "%s", longText.c_str());
    CConsole::logLine(CString::EmptyString, "%s", "100% literal");

    // A named object adds ' // ' and its name; an empty name adds nothing. Text is cut to 1023
    // bytes, and then the name no longer fits. A '%' inside an argument is not read as a format.
    ASSERT_EQ(console.lines.size(), 6u);
    EXPECT_EQ(console.lines[0], "Unknown tag 'slider' (3) // root.panel.knob");
    EXPECT_EQ(console.lines[1], "Starting up");
    EXPECT_EQ(console.lines[2], "no object");
    EXPECT_EQ(console.lines[3], std::string(1023, 'y'));
    EXPECT_EQ(console.lines[4], std::string(1023, 'y')); // the name falls off a full line
    EXPECT_EQ(console.lines[5], "100% literal");
}

TEST(CBenchmarkSlot, ReportsItsTotalsUnderItsNumber)
{
    test::RecordingConsole console;
    {
        // A slot that counted no calls reports nothing when it is destroyed.
        CBenchmarkSlot unused;
    }
    EXPECT_TRUE(console.lines.empty());

    // Stand in for the unload of slot 3.
    BenchmarkSlots[3].calls = 4;
    // Per call: 2530000000 / 4 = 632500000 ticks, and 1000.0 msec / 4 = 250 ms.
    BenchmarkSlots[3].ticks = 2530000000ull;
    // Destroying the slot in place produces the report. Placement new then rebuilds it, so the
    // array's own destruction later finds a live object.
    BenchmarkSlots[3].~CBenchmarkSlot();
    new (&BenchmarkSlots[3]) CBenchmarkSlot();
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0], "BENCH 3: 1000.0 msec,       4 calls, 250.00000000 ms/call, 632500000 tk/call");
}
