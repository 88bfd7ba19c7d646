/*
 * Tests for CTextReader, which takes an opened CFileReader through readFile and then delivers
 * characters one at a time through readChar or readNextChar, each with a 1-based line and
 * position. The cases cover carriage returns, line feeds swallowed by default, leading blanks,
 * tabs, comments, escapes, backslash joins and encodings. They also cover parseId and parseStr,
 * which build on the character reader, and processSpecialBlock, a hook that a subclass can
 * override. Error results are checked by message text, which ends with the file, line and position
 * built by where.
 */
#include "Core/Text/CTextReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Core/Streams/CFileReader.h"
#include "Core/TextTestSupport.h"

using namespace ziq;
using namespace ziqtext;

namespace {

// One delivered character with the line and position the reader reported for it.
struct Ch {
    int c;
    int line;
    int pos;
};

class TextReaderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string name = dir.path("input.txt");
    // Shared by load; cases that run in a loop open their own CFileReader instead.
    CFileReader file;

    // Loads the bytes into the reader.
    void load(CTextReader& reader, std::string const& bytes, bool noComments = false, int encoding = 0)
    {
        writeFile(name, bytes);
        ASSERT_EQ(file.open(CString(name.c_str()), false), 0);
        ASSERT_EQ(reader.readFile(file, noComments, encoding), 0);
    }

    // Every character readChar delivers, with its line and position.
    static std::vector<Ch> readAll(CTextReader& reader)
    {
        std::vector<Ch> out;
        for (;;) {
            int c = -1;
            EXPECT_EQ(reader.readChar(c), 0);
            if (c <= 0)
                return out;
            out.push_back({c, reader.getLine(), reader.getPosition()});
        }
    }

    static std::u32string charsOf(std::vector<Ch> const& v)
    {
        std::u32string s;
        for (auto const& ch : v)
            s += static_cast<char32_t>(ch.c);
        return s;
    }

    std::string where(int line, int pos) const
    {
        return "(file '" + name + "', line " + std::to_string(line) + ", pos " + std::to_string(pos) + ").";
    }
};

TEST_F(TextReaderTest, CarriageReturnDroppedAndLineFeedSwallowedByDefault)
{
    CTextReader r;
    load(r, "a\r\nb");
    auto v = readAll(r);
    ASSERT_EQ(charsOf(v), U"ab");
    EXPECT_EQ(v[0].line, 1);
    EXPECT_EQ(v[0].pos, 1);
    EXPECT_EQ(v[1].line, 2);
    EXPECT_EQ(v[1].pos, 1);
    int c = -1;
    EXPECT_EQ(r.readChar(c), 0);
    EXPECT_EQ(c, 0); // the end stays the end
}

// readNextChar skips blanks at the start of a line but delivers them in mid-line. A tab in
// mid-line is itself delivered and reports the multiple of four that it reaches.
TEST_F(TextReaderTest, LeadingBlanksSkippedMidLineBlanksDeliveredTabsToMultiplesOfFour)
{
    CTextReader r;
    load(r, "  \ta b\n\t\tc\td\n\tx");
    std::vector<Ch> v;
    for (int c; (c = r.readNextChar()) != 0;)
        v.push_back({c, r.getLine(), r.getPosition()});
    ASSERT_EQ(charsOf(v), U"a bc\tdx");
    EXPECT_EQ(v[0].pos, 5); // two spaces, a tab to 4, then 'a'
    EXPECT_EQ(v[1].pos, 6);
    EXPECT_EQ(v[3].pos, 9);  // two leading tabs: 4, 8
    EXPECT_EQ(v[4].pos, 12); // a tab at 10 moves to 12
    EXPECT_EQ(v[5].pos, 13);
    EXPECT_EQ(v[6].line, 3);
    EXPECT_EQ(v[6].pos, 5); // a tab at position 1 makes the next character 5
}

// 'b' follows 'a' on the same line; 'c' is first on its line even after a leading blank.
TEST_F(TextReaderTest, FirstOnLineFlag)
{
    CTextReader r;
    load(r, "  ab\n c");
    std::vector<bool> first;
    for (int c; (c = r.readNextChar()) != 0;)
        first.push_back(r.isFirstOnLine());
    EXPECT_EQ(first, (std::vector<bool>{true, false, true}));
}

// A slash that opens no comment keeps its own place, so later characters are not shifted.
TEST_F(TextReaderTest, SlashWithoutCommentIsDeliveredWithItsPosition)
{
    CTextReader r;
    load(r, "a/b");
    auto v = readAll(r);
    ASSERT_EQ(charsOf(v), U"a/b");
    EXPECT_EQ(v[1].pos, 2);
    EXPECT_EQ(v[2].pos, 3);
}

// Comments are removed but blanks around them stay: "a // note\nb" gives "a b", and a comment-only
// line gives nothing at all. With noComments set, slashes and stars come through unchanged.
TEST_F(TextReaderTest, CommentsTable)
{
    struct Case {
        char const* text;
        bool noComments;
        std::u32string chars;
    } const cases[] = {
        {"a/*x*/b", false, U"ab"},       {"a/* x\n y **/b", false, U"ab"}, {"a /* / * */b", false, U"a b"},
        {"a // note\nb", false, U"a b"}, {"a //", false, U"a "},           {"//\nb", false, U"b"},
        {"a//b\n//c\nd", false, U"ad"},  {"a/\nb", false, U"a/b"},         {"//", true, U"//"},
        {"/*x*/", true, U"/*x*/"},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.text);
        CTextReader r;
        CFileReader f;
        writeFile(name, k.text);
        ASSERT_EQ(f.open(CString(name.c_str()), false), 0);
        ASSERT_EQ(r.readFile(f, k.noComments, 0), 0);
        EXPECT_EQ(charsOf(readAll(r)), k.chars);
    }
}

TEST_F(TextReaderTest, UnfinishedBlockCommentNamesTheSlash)
{
    CTextReader r;
    load(r, "ab\n  /* x");
    int c;
    ASSERT_EQ(r.readChar(c), 0);
    ASSERT_EQ(r.readChar(c), 0);
    auto lines = errorLines(r.readChar(c));
    ASSERT_GE(lines.size(), 3u); // message, the comment reader, readChar
    EXPECT_EQ(lines[0], "Unfinished comment " + where(2, 3));
}

TEST_F(TextReaderTest, EscapesTable)
{
    struct Case {
        char const* text;
        std::u32string chars;
    } const cases[] = {
        {"\\x41z", U"Az"},
        {"\\u00e9", U"\u00e9"},
        {"\\U0001F600!", U"\U0001F600!"},
        {"\\x263a", U"\u263a"},
        {"\\b\\n\\r\\t", U"\b\n\r\t"},
        {"\\\"\\\\\\/\\q", U"\"\\/q"},
        {"a\\/*b", U"a/*b"},
        {"\\uFFFFFFFF", std::u32string(1, 0xFFFF) + U"FFFF"}, // four digits, then text
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.text);
        CTextReader r;
        CFileReader f;
        writeFile(name, k.text);
        ASSERT_EQ(f.open(CString(name.c_str()), false), 0);
        ASSERT_EQ(r.readFile(f, false, 0), 0);
        EXPECT_EQ(charsOf(readAll(r)), k.chars);
    }
}

// The text is an escaped quote followed by a plain one; the flag tells them apart.
TEST_F(TextReaderTest, EscapeFlagMarksEscapedCharacters)
{
    CTextReader r;
    load(r, "\\\"\"");
    int c;
    ASSERT_EQ(r.readChar(c), 0);
    EXPECT_EQ(c, '"');
    EXPECT_TRUE(r.isEscaped());
    ASSERT_EQ(r.readChar(c), 0);
    EXPECT_EQ(c, '"');
    EXPECT_FALSE(r.isEscaped());
}

// Three reads take 'a', 'b' and the blank, so each error is reported at the backslash, position 4.
TEST_F(TextReaderTest, EscapeErrorsNameTheBackslash)
{
    struct Case {
        char const* text;
        char const* message;
    } const cases[] = {
        {"ab \\u00g", "Invalid hexadecimal value "},
        {"ab \\u00", "Invalid hexadecimal value "},
        {"ab \\xz", "Empty hexadecimal value "},
        {"ab \\", "Premature end of file "},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.text);
        CTextReader r;
        CFileReader f;
        writeFile(name, k.text);
        ASSERT_EQ(f.open(CString(name.c_str()), false), 0);
        ASSERT_EQ(r.readFile(f, false, 0), 0);
        int c;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(r.readChar(c), 0);
        EXPECT_EQ(errorMessage(r.readChar(c)), std::string(k.message) + where(1, 4));
    }
}

TEST_F(TextReaderTest, BackslashBeforeLineFeedJoinsTheLinesOnly)
{
    CTextReader r;
    load(r, "a\\\n   b\nc\n");
    r.setLineFeedsSwallowed(false);
    auto v = readAll(r);
    // The next line joins without its leading blanks; its own line feed stays.
    ASSERT_EQ(charsOf(v), U"ab\nc\n");
    EXPECT_EQ(v[1].line, 2);
    EXPECT_EQ(v[1].pos, 4);
}

// The backslash and the blank after it are not delivered, nor is the line feed that ends that
// line, so 'c' follows 'b' directly and only the later line feed remains.
TEST_F(TextReaderTest, BackslashBeforeBlankContinuesOnTheNextLine)
{
    CTextReader r;
    load(r, "a\\ b\n  c\nd");
    r.setLineFeedsSwallowed(false);
    EXPECT_EQ(charsOf(readAll(r)), U"abc\nd");
}

// The pushed character comes back with the line, position and first-on-line flag given to
// pushBackChar; reading then resumes after 'x' with 'y' at position 2.
TEST_F(TextReaderTest, PushedBackCharacterIsReadFirstWithItsPlace)
{
    CTextReader r;
    load(r, "xy");
    EXPECT_EQ(r.readNextChar(), 'x');
    r.pushBackChar('x', 1, 1, true);
    EXPECT_EQ(r.readNextChar(), 'x');
    EXPECT_EQ(r.getLine(), 1);
    EXPECT_EQ(r.getPosition(), 1);
    EXPECT_TRUE(r.isFirstOnLine());
    EXPECT_EQ(r.readNextChar(), 'y');
    EXPECT_EQ(r.getLine(), 1);
    EXPECT_EQ(r.getPosition(), 2);
}

// The encoding codes differ from the line reader's: here 1 reads 16-bit and 2 reads 32-bit
// little-endian units, and 3 reads one byte per character. A NUL ends the text, and getUnreadSize
// counts the bytes after it: "a\0\0\0b\0" in 16-bit units stops at the second unit, leaving 2
// bytes.
TEST_F(TextReaderTest, Encodings)
{
    struct Case {
        std::string bytes;
        int encoding;
        std::u32string chars;
        int unread = 0; // bytes behind a NUL that ended the text
    } const cases[] = {
        {"a\xC3\xA9\xE2\x98\xBA\xF0\x9F\x98\x80", 0, U"a\u00e9\u263a\U0001F600"},
        {"a\x80\xFF"
         "b",
         0, U"ab"},             // bytes that start nothing are skipped
        {"a\xE2\x98", 0, U"a"}, // cut by the end
        {"a\xE2,b\xF0\x9F"
         "x",
         0, U"a\uFFFD,b\uFFFDx"}, // a byte that does not continue the form is read as itself
        {"a\xED\xA0\x80\xC0\x80"
         "b",
         0, U"a\uFFFD\uFFFDb"},                                         // a surrogate, an overlong NUL
        {"a\xF7\xBF\xBF\xBF", 0, U"a\uFFFD"},                           // beyond Unicode
        {"a\xE9", 3, U"a\u00e9"},                                       // 8-bit units
        {std::string("a\0\xE9\0\x3A\x26\xFF", 7), 1, U"a\u00e9\u263a"}, // 16-bit, odd byte dropped
        {std::string("a\0\0\0\x00\xF6\x01\0\0\0\x11\0", 12), 2, U"a\U0001F600\uFFFD"},
        {std::string("a\0b", 3), 0, U"a", 1}, // a NUL ends the text
        {std::string("a\0\0\0b\0", 6), 1, U"a", 2},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.encoding);
        CTextReader r;
        CFileReader f;
        writeFile(name, k.bytes);
        ASSERT_EQ(f.open(CString(name.c_str()), false), 0);
        ASSERT_EQ(r.readFile(f, false, k.encoding), 0);
        std::u32string got;
        for (int c; (c = r.readNextChar()) != 0;)
            got += static_cast<char32_t>(c);
        EXPECT_EQ(got, k.chars);
        // Reading past the end keeps returning 0.
        EXPECT_EQ(r.readNextChar(), 0);
        EXPECT_EQ(r.getUnreadSize(), k.unread);
    }
}

// Valid UTF-8 reads as the plain decoding of the first reader gives it.
TEST_F(TextReaderTest, ValidUTF8ReadsAsThePlainDecoding)
{
    std::mt19937 rng(1137);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::u32string codes;
        // Each round draws a new length from 1 to 400 codes.
        std::string const bytes = randomValidUTF8(rng, 1 + int(rng() % 400), codes, false);
        CTextReader r;
        CFileReader f;
        writeFile(name, bytes);
        ASSERT_EQ(f.open(CString(name.c_str()), false), 0);
        ASSERT_EQ(r.readFile(f, false, 0), 0);
        std::u32string got;
        for (int c; (c = r.readNextChar()) != 0;)
            got += static_cast<char32_t>(c);
        EXPECT_EQ(got, plainUTF8Decode(bytes));
        EXPECT_EQ(got, codes);
    }
}

// extra1 and extra2 admit two more characters into an identifier. Leading blanks are skipped, and
// the character that stops the identifier is left to be read next, as is whatever follows a
// comment after it.
TEST_F(TextReaderTest, ParseIdTable)
{
    struct Case {
        char const* text;
        int extra1;
        int extra2;
        char const* id;
        int next; // character read after the identifier
    } const cases[] = {
        {"  ui-knob.x2 rest", '-', '.', "ui-knob.x2", ' '},
        {"abc_1;", 0, 0, "abc_1", ';'},
        {"a-b", 0, 0, "a", '-'},
        {"ab/*c*/ d", 0, 0, "ab", ' '},
        {"ab\ncd", 0, 0, "ab", 'c'}, // line feeds swallowed by default: consumed
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.text);
        CTextReader r;
        CFileReader f;
        writeFile(name, k.text);
        ASSERT_EQ(f.open(CString(name.c_str()), false), 0);
        ASSERT_EQ(r.readFile(f, false, 0), 0);
        CString id;
        CTextAnchor anchor;
        ASSERT_EQ(r.parseId(id, &anchor, k.extra1, k.extra2), 0);
        EXPECT_EQ(narrow(id), k.id);
        // The anchor points at the reader's own file name, not at a copy.
        EXPECT_EQ(anchor.fileName, &r.getFileName());
        int c;
        ASSERT_EQ(r.readChar(c), 0);
        EXPECT_EQ(c, k.next);
    }
}

TEST_F(TextReaderTest, ParseIdAnchorAndWideCharacters)
{
    CTextReader r;
    load(r, "x\n  \xE2\x98\xBA"
            "ab");
    CString id;
    ASSERT_EQ(r.parseId(id, nullptr, 0, 0), 0);
    CTextAnchor anchor;
    ASSERT_EQ(r.parseId(id, &anchor, 0x263A, 0), 0);
    EXPECT_EQ(textCodes(id), U"\u263a"
                             U"ab");
    EXPECT_TRUE(id.isWide());
    EXPECT_EQ(anchor.line, 2);
    EXPECT_EQ(anchor.position, 3);
}

// With line feeds delivered, the line feed that ends the identifier is pushed back for the next
// read, and the swallow setting is left as it was.
TEST_F(TextReaderTest, ParseIdLineFeedPushedBackWhenLineFeedsAreDelivered)
{
    CTextReader r;
    load(r, "ab\ncd");
    r.setLineFeedsSwallowed(false);
    CString id;
    ASSERT_EQ(r.parseId(id, nullptr, 0, 0), 0);
    int c;
    ASSERT_EQ(r.readChar(c), 0);
    EXPECT_EQ(c, '\n');
    EXPECT_FALSE(r.getLineFeedsSwallowed());
}

// A digit cannot start an identifier even when it is given as an extra character; 50 is the
// decimal code of '2', at position 3 after two blanks.
TEST_F(TextReaderTest, ParseIdErrors)
{
    for (int extra : {0, int('2')}) {
        CTextReader r;
        CFileReader f;
        writeFile(name, "  2x");
        ASSERT_EQ(f.open(CString(name.c_str()), false), 0);
        ASSERT_EQ(r.readFile(f, false, 0), 0);
        CString id;
        EXPECT_EQ(errorMessage(r.parseId(id, nullptr, extra, 0)), "Invalid character '50' encountered " + where(1, 3));
    }
    {
        CTextReader r;
        CFileReader f;
        writeFile(name, " ;");
        ASSERT_EQ(f.open(CString(name.c_str()), false), 0);
        ASSERT_EQ(r.readFile(f, false, 0), 0);
        CString id;
        EXPECT_EQ(errorMessage(r.parseId(id, nullptr, 0, 0)), "Premature end of file " + where(1, 2));
    }
}

// Quoted parts separated by blanks, comments or line feeds are joined into one string, but only
// while the quote kind stays the same. next is 0 when the string ran to the end of the file.
TEST_F(TextReaderTest, ParseStrTable)
{
    struct Case {
        char const* text;
        std::u32string result;
        int next; // character read after the string
    } const cases[] = {
        {"\"a\\\"b\"", U"a\"b", 0},
        {"  \"ab\" \"cd\";", U"abcd", ';'},
        {"\"ab\"\n  \"cd\"\nx", U"abcd", 'x'}, // successive lines
        {"'ab' \"cd\"", U"ab", '"'},           // other kind of quote ends it
        {"'a\"b' 'c'", U"a\"bc", 0},
        {"\"a // b /* c\"", U"a // b /* c", 0}, // no comments inside
        {"\"ab\\\n    cd\"", U"abcd", 0},       // joined without leading blanks
        {"\"a\\nb\\x263A\"", U"a\nb\u263a", 0}, // escaped line feed is text
        {"/* c */\"ab\" // d\n", U"ab", 0},
        {"\"\"", U"", 0},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.text);
        CTextReader r;
        CFileReader f;
        writeFile(name, k.text);
        ASSERT_EQ(f.open(CString(name.c_str()), false), 0);
        ASSERT_EQ(r.readFile(f, false, 0), 0);
        CString text;
        ASSERT_EQ(r.parseStr(text, nullptr), 0);
        EXPECT_EQ(textCodes(text), k.result);
        int c;
        ASSERT_EQ(r.readChar(c), 0);
        EXPECT_EQ(c, k.next);
        // parseStr leaves line feeds swallowed after it returns, as it found them.
        EXPECT_TRUE(r.getLineFeedsSwallowed());
    }
}

TEST_F(TextReaderTest, ParseStrAnchorIsTheFirstQuote)
{
    CTextReader r;
    load(r, "x\n  \"ab\" \"c\"");
    CString text;
    ASSERT_EQ(r.parseId(text, nullptr, 0, 0), 0);
    CTextAnchor anchor;
    ASSERT_EQ(r.parseStr(text, &anchor), 0);
    EXPECT_EQ(anchor.line, 2);
    EXPECT_EQ(anchor.position, 3);
}

// With line feeds delivered, the line feed ends the string, so "cd" on the next line is not
// joined.
TEST_F(TextReaderTest, ParseStrLineFeedsStayOnTheirLineWhenDelivered)
{
    CTextReader r;
    load(r, "\"ab\"\n\"cd\"");
    r.setLineFeedsSwallowed(false);
    CString text;
    ASSERT_EQ(r.parseStr(text, nullptr), 0);
    EXPECT_EQ(narrow(text), "ab");
    int c;
    ASSERT_EQ(r.readChar(c), 0);
    EXPECT_EQ(c, '\n');
}

TEST_F(TextReaderTest, ParseStrErrors)
{
    struct Case {
        char const* text;
        std::string message;
    } const cases[] = {
        {"  x\"a\"", "String's starting quote expected " + where(1, 3)},
        {"\"ab\ncd\"", "Unfinished line when reading string " + where(1, 4)},
        {"\"ab\\\ncd\nef\"", "Unfinished line when reading string " + where(2, 3)}, // a join is one line only
        {"\"abc", "Premature end of file when reading string " + where(1, 4)},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.text);
        CTextReader r;
        CFileReader f;
        writeFile(name, k.text);
        ASSERT_EQ(f.open(CString(name.c_str()), false), 0);
        ASSERT_EQ(r.readFile(f, false, 0), 0);
        CString text;
        EXPECT_EQ(errorMessage(r.parseStr(text, nullptr)), k.message);
    }
}

// processSpecialBlock is overridden to read the rest of the current line up to its line feed,
// recording what it sees.
class SpecialReader : public CTextReader {
public:
    std::u32string seen;
    long processSpecialBlock() override
    {
        EXPECT_TRUE(isInSpecialBlock());
        // Stops at a line feed or at the end of the text.
        for (int c; (c = readNextChar()) != 0 && c != '\n';)
            seen += static_cast<char32_t>(c);
        return 0;
    }
};

TEST_F(TextReaderTest, SpecialBlockSeesTheRestOfItsLine)
{
    SpecialReader r;
    load(r, "a //$cmd /*x*/\nb // plain\nc");
    EXPECT_EQ(charsOf(readAll(r)), U"a b c");
    EXPECT_EQ(r.seen, U"cmd /*x*/");
    EXPECT_FALSE(r.isInSpecialBlock());
}

// A CFileReader that was never opened makes readFile fail, and its error is passed up with more
// than one message line.
TEST_F(TextReaderTest, ReadFileFailureIsPassedOn)
{
    CTextReader r;
    CFileReader closed;
    auto lines = errorLines(r.readFile(closed, false, 0));
    EXPECT_GE(lines.size(), 2u);
}

// An empty file gives the end at once, and parseId then fails instead of returning an empty
// identifier.
TEST_F(TextReaderTest, EmptyFile)
{
    CTextReader r;
    load(r, "");
    int c = -1;
    EXPECT_EQ(r.readChar(c), 0);
    EXPECT_EQ(c, 0);
    CString id;
    EXPECT_NE(errorMessage(r.parseId(id, nullptr, 0, 0)), "");
}

} // namespace
