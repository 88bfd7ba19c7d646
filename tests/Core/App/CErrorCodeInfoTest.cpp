/*
 * Tests the error records behind the long codes that createErrorCode returns. A call with code 0
 * starts a record whose first line is the message and whose second is the source line. Each later
 * call with that code appends its own line, preceded by a note if it gives a message. linesOf
 * reads a record through CErrorCodeInfo::fromCode. The CSystem report functions are checked to
 * print, return or echo a record once and set the caller's variable to 0.
 */
#include "Core/App/CErrorCodeInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/App/CSystem.h"
#include "Core/LogCapture.h"
#include "Core/StringTestSupport.h"

using namespace ziq;
using ziqtest::narrow;

namespace {

// Copies the record's lines as narrow strings, so whole records compare as vectors.
std::vector<std::string> linesOf(long code)
{
    std::vector<std::string> out;
    auto const& lines = CErrorCodeInfo::fromCode(code)->lines;
    for (int i = 0; i < lines.getItemCount(); ++i)
        out.push_back(narrow(lines[i]));
    return out;
}

// Builds a CString code by code; any code above 255 makes it wide.
CString wideText(std::u32string const& codes)
{
    CString s;
    for (char32_t c : codes)
        s += static_cast<int>(c);
    return s;
}

} // namespace

TEST(CErrorCodeInfo, NewCodeThenEachLevelAddsItsChainLine)
{
    // The leading '@' word is an identifier and is dropped from the message line. The chain line
    // is the source path with the line number in "( 38 )", and nothing follows it because
    // getFullName() adds no name here.
    long code = createErrorCode(0, "Sources/Core/Threads/CThread", 38, getFullName(),
                                "@ziqstr_CThread_runThread_AlreadyRunning Thread is already running.");
    ASSERT_NE(code, 0);
    EXPECT_EQ(linesOf(code),
              (std::vector<std::string>{"Thread is already running.", "Sources/Core/Threads/CThread( 38 )"}));

    // Passing the existing code returns that same code and appends one line. An object name
    // follows ' // ', and a negative line number is printed as given.
    EXPECT_EQ(createErrorCode(code, "Sources/Core/Objects/CObject", 120, "root.panel.knob"), code);
    EXPECT_EQ(createErrorCode(code, "Sources/Core/App/CApplication", -7, getFullName()), code);
    EXPECT_EQ(linesOf(code),
              (std::vector<std::string>{"Thread is already running.", "Sources/Core/Threads/CThread( 38 )",
                                        "Sources/Core/Objects/CObject( 120 ) // root.panel.knob",
                                        "Sources/Core/App/CApplication( -7 )"}));
    EXPECT_TRUE(isError(code));
}

TEST(CErrorCodeInfo, MessageLineCutsIdentifierAndFillsPlaceholders)
{
    struct Case {
        char const* message;
        std::vector<char const*> args;
        char const* line0;
    };
    // '%1' to '%5' take the five arguments. A placeholder with no argument, '%6', '%9' and '%x'
    // give nothing, and '%%' gives one '%'. After the identifier only one blank is removed, and
    // text without a leading '@' is kept whole.
    Case const cases[] = {
        {"@ziqstr_CFile_open_ReadError Unable to open file '%1' for reading (error %2).",
         {"x.bin", "5"},
         "Unable to open file 'x.bin' for reading (error 5)."},
        {"@ziqstr_CProfilerList_open", {}, "@ziqstr_CProfilerList_open"}, // identifier alone stays whole
        {"Plain text, not cut: %1", {"a b"}, "Plain text, not cut: a b"},
        {"@id %1%2%3%4%5|%6%9|100%%|%x", {"a", "b", "c", "d", "e"}, "abcde||100%|"},
        {"@id %3 missing", {"a"}, " missing"},
        {"@id  two blanks", {}, " two blanks"},
        {"@id %1", {"%2"}, "%2"}, // an argument is not scanned again
    };
    for (Case const& c : cases) {
        CString args[5];
        for (size_t i = 0; i < c.args.size(); ++i)
            args[i] = c.args[i];
        // Unused slots stay empty CStrings, which fill unmatched placeholders with nothing.
        long code = createErrorCode(0, "Sources/Core/CTest", 1, getFullName(), c.message, args[0], args[1], args[2],
                                    args[3], args[4]);
        EXPECT_EQ(linesOf(code)[0], c.line0) << c.message;
        EXPECT_TRUE(isError(code));
    }
}

TEST(CErrorCodeInfo, WideMessagesAndArgumentsKeepTheirWidth)
{
    // The argument holds code 0x263A, so the filled message line has to be wide to keep it.
    CString arg = wideText(U"f\u263A.txt");
    long code = createErrorCode(0, "Sources/Core/CTest", 2, getFullName(), "@id Cannot read '%1'.", arg);
    CString const& line0 = CErrorCodeInfo::fromCode(code)->lines[0];
    EXPECT_TRUE(line0.isWide());
    EXPECT_EQ(line0, wideText(U"Cannot read 'f\u263A.txt'."));
    // getLines joins all lines, ending each with '\n'.
    CString all = CErrorCodeInfo::fromCode(code)->getLines();
    EXPECT_TRUE(all.isWide());
    EXPECT_EQ(all, wideText(U"Cannot read 'f\u263A.txt'.\nSources/Core/CTest( 2 )\n"));
    EXPECT_TRUE(isError(code));
}

TEST(CErrorCodeInfo, EmptyMessageGivesEmptyFirstLineOnlyOnce)
{
    // Without a message the record still starts with an empty line, so the chain line stays
    // second.
    long code = createErrorCode(0, "Sources/Core/CTest", 5, "root.box");
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{"", "Sources/Core/CTest( 5 ) // root.box"}));

    // A level that passes the code on with a note of its own: note, then its chain line.
    EXPECT_EQ(createErrorCode(code, "Sources/Core/COuter", 9, getFullName(), "@id While loading '%1'.", "a.xml"), code);
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{"", "Sources/Core/CTest( 5 ) // root.box",
                                                       "While loading 'a.xml'.", "Sources/Core/COuter( 9 )"}));
    EXPECT_TRUE(isError(code));
}

TEST(CErrorCodeInfo, TextFormTakesFirstOrAllLinesAndReleases)
{
    CString text("left over");
    // Code 0 means no error, and the text form also empties the output string.
    EXPECT_FALSE(isError(0, text, true));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(isError(0));

    long code = createErrorCode(0, "Sources/Core/CTest", 3, getFullName(), "@id Failed.");
    // With false the text is only the message line plus '\n'; with true it is every line.
    EXPECT_TRUE(isError(code, text, false));
    EXPECT_EQ(narrow(text), "Failed.\n");

    code = createErrorCode(0, "Sources/Core/CTest", 3, getFullName(), "@id Failed.");
    createErrorCode(code, "Sources/Core/CUp", 4, "obj");
    EXPECT_TRUE(isError(code, text, true));
    EXPECT_EQ(narrow(text), "Failed.\nSources/Core/CTest( 3 )\nSources/Core/CUp( 4 ) // obj\n");
}

TEST(CErrorCodeInfo, ReportsReleaseOnceAndClearTheCallersCode)
{
    long code = createErrorCode(0, "Sources/Core/CTest", 11, getFullName(), "@id Broken.");
    // getErrorCodeInfo returns all lines and sets code to 0, so the second call finds nothing.
    EXPECT_EQ(narrow(CSystem::getErrorCodeInfo(code)), "Broken.\nSources/Core/CTest( 11 )\n");
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(CSystem::getErrorCodeInfo(code).isEmpty());

    code = createErrorCode(0, "Sources/Core/CTest", 12, getFullName(), "@id Broken.");
    testing::internal::CaptureStdout();
    CSystem::printErrorCodeInfo(code);
    CSystem::printErrorCodeInfo(code);
    // The first print writes a blank line and then the record; the second sees code 0 and writes
    // nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nBroken.\nSources/Core/CTest( 12 )\n");
    EXPECT_EQ(code, 0);

    test::RecordingConsole console;
    code = createErrorCode(0, "Sources/Core/CTest", 13, getFullName(), "@id Broken.");
    CSystem::echoErrorCodeInfo(code);
    EXPECT_EQ(code, 0);
    CSystem::echoErrorCodeInfo(code); // a second report of the same variable is harmless
    // echo sends one console line per record line, with no '\n'.
    EXPECT_EQ(console.lines, (std::vector<std::string>{"Broken.", "Sources/Core/CTest( 13 )"}));
}

TEST(CErrorCodeInfo, PrintingWritesUtf8AndSkipsRecordsWithoutMessage)
{
    // A record with no message prints nothing at all, yet the caller's code is still set to 0.
    long code = createErrorCode(0, "Sources/Core/CTest", 20, getFullName());
    testing::internal::CaptureStdout();
    CSystem::printErrorCodeInfo(code);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(code, 0);

    CString message("@id Caf");
    // The expected output shows this 8-bit 0xE9 printed as C3 A9, and the wide object name printed
    // as UTF-8 too.
    message += static_cast<char>(0xE9); // 8-bit code 0xE9
    code = createErrorCode(0, "Sources/Core/CTest", 21, getFullName(), message, wideText(U"\u263A"));
    createErrorCode(code, "Sources/Core/CTest", 22, wideText(U"k\u00E9y\U0001F600"));
    testing::internal::CaptureStdout();
    CSystem::printErrorCodeInfo(code);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nCaf\xC3\xA9\nSources/Core/CTest( 21 )\nSources/Core/CTest( 22 ) // k\xC3\xA9y\xF0\x9F\x98\x80\n");
}

TEST(CErrorCodeInfo, EchoWritesEightBitLinesCutAt1023Bytes)
{
    test::RecordingConsole console;
    long zero = 0;
    CSystem::echoErrorCodeInfo(zero);
    EXPECT_TRUE(console.lines.empty());

    std::string longArg(1500, 'x');
    // A 1500-byte argument makes a message line that echo cuts to 1023 bytes.
    long code = createErrorCode(0, "Sources/Core/CTest", 30, getFullName(), "@id %1", longArg.c_str());
    createErrorCode(code, "Sources/Core/CTest", 31, wideText(U"a\u0142b")); // U+0142 keeps its low byte 0x42
    CSystem::echoErrorCodeInfo(code);
    ASSERT_EQ(console.lines.size(), 3u);
    EXPECT_EQ(console.lines[0], std::string(1023, 'x'));
    EXPECT_EQ(console.lines[1], "Sources/Core/CTest( 30 )");
    EXPECT_EQ(console.lines[2], "Sources/Core/CTest( 31 ) // aBb");
}

TEST(CErrorCodeInfo, SourcePathStartsAtTheSourceRoot)
{
    // The result starts at the last 'Sources/' that begins a path segment. In 'MySources' the word
    // is not a segment start, so the whole path comes back.
    EXPECT_STREQ(sourcePathOf("/home/u/repo/Sources/Core/Threads/CThread.cpp"), "Sources/Core/Threads/CThread.cpp");
    EXPECT_STREQ(sourcePathOf("/x/Sources/a/Sources/Core/CFile.h"), "Sources/Core/CFile.h");
    EXPECT_STREQ(sourcePathOf("/x/MySources/y.cpp"), "/x/MySources/y.cpp");
    EXPECT_STREQ(sourcePathOf("Sources/Core/Containers/CMap.h"), "Sources/Core/Containers/CMap.h");
    EXPECT_STREQ(ZIQ_SOURCE_PATH, __FILE__); // a test file is outside the source root
}
