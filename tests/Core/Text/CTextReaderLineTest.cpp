/*
 * Tests for CTextReaderLine, which opens a file with an encoding code and a buffer size and then
 * hands back one line per readLine call, with terminator 10 when a line feed ended the line and 0
 * when the end of the data did. The fixture writes the bytes to a temporary file and drains the
 * reader until the terminator is no longer 10. Most cases run through tiny buffers such as 4 or 5
 * bytes, so that refills cut multi-byte forms and line ends apart. The last test compares random
 * data against modelLines, a byte-by-byte restatement of the reader's rules.
 */
#include "Core/Text/CTextReaderLine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Core/TextTestSupport.h"

using namespace ziq;
using namespace ziqtext;

namespace {

using Line = std::pair<std::u32string, int>;

class TextReaderLineTest : public ::testing::Test {
protected:
    // Owns the temporary directory; name is built from it, so dir must stay declared before name.
    TempDir dir;
    std::string name = dir.path("lines.txt");

    // Every line up to the one that ends with the end of the data.
    std::vector<Line> readLines(std::string const& bytes, int encoding, int bufferSize = 16384)
    {
        // Each call overwrites the same file, so one test can run many cases in turn.
        writeFile(name, bytes);
        CTextReaderLine reader;
        // A failed open is recorded, but the drain still runs so the rest of the case is reported.
        EXPECT_EQ(reader.openFile(CString(name.c_str()), encoding, bufferSize), 0);
        return drain(reader);
    }

    // Collects (code points, terminator) pairs until a terminator other than 10 appears; the last
    // pair is the line cut by the end of the data, even when it is empty.
    static std::vector<Line> drain(CTextReaderLine& reader)
    {
        std::vector<Line> out;
        // Bounds the loop so that a reader that never reports the end fails the test instead of
        // hanging it.
        for (int guard = 0; guard < 100000; ++guard) {
            CString line;
            int terminator = -1;
            EXPECT_EQ(reader.readLine(line, terminator), 0);
            out.emplace_back(ziqtext::textCodes(line), terminator);
            if (terminator != 10)
                break;
        }
        return out;
    }
};

TEST_F(TextReaderLineTest, LineEnds)
{
    // Carriage returns vanish wherever they stand, so "a\rb\n" reads as "ab". A final line feed
    // still leaves an empty last line with terminator 0, and an empty file is that single empty
    // line.
    struct Case {
        std::string bytes;
        std::vector<Line> lines;
    } const cases[] = {
        {"a\r\nb", {{U"a", 10}, {U"b", 0}}},
        {"a\rb\n", {{U"ab", 10}, {U"", 0}}},
        {"a\n", {{U"a", 10}, {U"", 0}}},
        {"", {{U"", 0}}},
        {"\n\n", {{U"", 10}, {U"", 10}, {U"", 0}}},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.bytes);
        // Buffers of 4 and 5 bytes force refills in the middle of the data; 16384 reads each case
        // in one go.
        for (int bufferSize : {4, 5, 16384})
            EXPECT_EQ(readLines(k.bytes, 0, bufferSize), k.lines) << bufferSize;
    }
}

// After the end has been reported, further reads keep succeeding with an empty line and terminator
// 0 rather than failing.
TEST_F(TextReaderLineTest, EndStaysTheEnd)
{
    writeFile(name, "x");
    CTextReaderLine reader;
    ASSERT_EQ(reader.openFile(CString(name.c_str()), 0, 64), 0);
    CString line;
    int terminator = -1;
    ASSERT_EQ(reader.readLine(line, terminator), 0);
    EXPECT_EQ(narrow(line), "x");
    EXPECT_EQ(terminator, 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(reader.readLine(line, terminator), 0);
        EXPECT_TRUE(line.isEmpty());
        EXPECT_EQ(terminator, 0);
    }
}

// Each case checks the decoded code points and isWide, which is true exactly when some code is
// above 255. Encoding 0 is UTF-8, 1 one byte per character, 2 little-endian 16-bit units and 3
// little-endian 32-bit units. The case with code 7 reads its 8 bytes as two 32-bit units, and the
// second one, 0x110000, comes out as U+FFFD.
TEST_F(TextReaderLineTest, EncodingsAndWidth)
{
    struct Case {
        std::string bytes;
        int encoding;
        std::u32string line;
        bool wide;
    } const cases[] = {
        {"\xEF\xBB\xBF"
         "ab",
         0,
         U"\uFEFF"
         U"ab",
         true},                              // a byte-order mark is a character
        {"a\xC3\xA9", 0, U"a\u00e9", false}, // 128..255 stay 8-bit
        {"a\x80\xBF\xF8"
         "b\xC3",
         0, U"ab", false}, // undecodable bytes vanish
        {"a\xF0\x9F\x98\x80", 0, U"a\U0001F600", true},
        {"a\xE9", 1, U"a\u00e9", false},
        {std::string("\xFF\xFE"
                     "a\0",
                     4),
         2,
         U"\uFEFF"
         U"a",
         true},
        {std::string("\xFE\xFF\0a", 4), 2, U"\uFFFE\u6100", true}, // big-endian reads swapped
        {std::string("\x00\x80"
                     "b\0\x01",
                     5),
         2,
         U"\u8000"
         U"b",
         true}, // odd byte dropped
        {std::string("a\0\0\0\x00\xF6\x01\0\xAA", 9), 3, U"a\U0001F600", true},
        {std::string("a\0\0\0\0\0\x11\0", 8), 7, U"a\uFFFD", true}, // beyond Unicode
        {std::string("a\0b", 3), 0, U"ab", false},                  // NUL characters are dropped
        {std::string("a\0\0\0b\0", 6), 2, U"ab", false},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.encoding);
        writeFile(name, k.bytes);
        CTextReaderLine reader;
        // A 16-byte buffer holds all of the data, so only decoding is tested here, not refills.
        ASSERT_EQ(reader.openFile(CString(name.c_str()), k.encoding, 16), 0);
        CString line;
        int terminator = -1;
        ASSERT_EQ(reader.readLine(line, terminator), 0);
        EXPECT_EQ(ziqtext::textCodes(line), k.line);
        EXPECT_EQ(line.isWide(), k.wide);
        EXPECT_EQ(terminator, 0);
    }
}

// Each group holds 11 bytes: one ASCII byte, 2-, 3- and 4-byte forms and a stray 0x80. The stray
// byte is dropped, so the group decodes to four codes.
TEST_F(TextReaderLineTest, SequencesSplitByRefillsAreDecodedWhole)
{
    std::string text;
    std::u32string expected;
    for (int i = 0; i < 50; ++i) {
        text += "x\xC3\xA9\xE2\x98\xBA\xF0\x9F\x98\x80\x80";
        expected += U"x\u00e9\u263a\U0001F600";
    }
    // Since 11 is not a multiple of any of these sizes, refill cuts fall at a different offset
    // inside the forms from one group to the next.
    for (int bufferSize : {1, 4, 5, 6, 7, 13}) {
        auto lines = readLines(text + "\n" + text, 0, bufferSize);
        ASSERT_EQ(lines.size(), 2u) << bufferSize;
        EXPECT_EQ(lines[0].first, expected) << bufferSize;
        EXPECT_EQ(lines[1].first, expected) << bufferSize;
    }
    std::string units;
    std::u32string expected16;
    // Each 4-byte step is the units 'A' and U+263A. A 5-byte buffer splits every other unit across
    // a refill.
    for (int i = 0; i < 40; ++i) {
        units += std::string("A\0\x3A\x26", 4);
        expected16 += U"A\u263a";
    }
    EXPECT_EQ(readLines(units, 2, 5), (std::vector<Line>{{expected16, 0}}));
}

// A form ends at the first byte that does not continue it: U+FFFD, and that
// byte is read as itself, so no line feed or separator is swallowed.
TEST_F(TextReaderLineTest, BrokenUTF8EndsAtTheFirstByteThatDoesNotContinue)
{
    // In the first case 0xE0 opens a 3-byte form, but ',' is no continuation byte, so the form
    // becomes U+FFFD and the comma is still read.
    struct Case {
        std::string bytes;
        std::vector<Line> lines;
    } const cases[] = {
        {"1\xE0,\n2", {{U"1\uFFFD,", 10}, {U"2", 0}}},
        {"a\xC3\nb", {{U"a\uFFFD", 10}, {U"b", 0}}},
        {"a\xF0\x9F\x98\nb", {{U"a\uFFFD", 10}, {U"b", 0}}},
        {"a\xE2\n", {{U"a\uFFFD", 10}, {U"", 0}}},
        {"a\xE0\xE2\x98\xBA", {{U"a\uFFFD\u263a", 0}}}, // a lead where a continuation belongs
        {"a\xE2\x98", {{U"a", 0}}},                     // cut by the end of the data: dropped
        {"a\x80\xBF"
         "b\xF8",
         {{U"ab", 0}}},                                         // bytes that start nothing are skipped
        {"\xED\xA0\x80x\xED\xBF\xBF", {{U"\uFFFDx\uFFFD", 0}}}, // surrogates
        {"\xC0\xAF\xC0\x80\xE0\x80\xAF\xF0\x80\x80\xAF", {{U"\uFFFD\uFFFD\uFFFD\uFFFD", 0}}}, // overlong
        {"\xF4\x90\x80\x80\xF7\xBF\xBF\xBF", {{U"\uFFFD\uFFFD", 0}}},                         // past U+10FFFF
        {"\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
         {{U"\uD7FF\uE000\uFFFF\U0010FFFF", 0}}}, // the edges that are characters
    };
    // The byte string is printed escaped so that failures show the raw bytes.
    for (auto const& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.bytes));
        for (int bufferSize : {4, 5, 16384})
            EXPECT_EQ(readLines(k.bytes, 0, bufferSize), k.lines) << bufferSize;
    }
}

// Valid UTF-8 reads as the plain decoding of the first reader gives it,
// whatever the buffer cuts.
TEST_F(TextReaderLineTest, ValidUTF8ReadsAsThePlainDecoding)
{
    // A fixed seed makes every round repeat exactly from one run to the next.
    std::mt19937 rng(137);
    for (int round = 0; round < 40; ++round) {
        std::u32string codes;
        std::string const bytes = randomValidUTF8(rng, 1 + int(rng() % 400), codes, true);
        std::u32string const plain = plainUTF8Decode(bytes);
        // Guards the helpers themselves: the generated codes must equal the plain decoding, or the
        // expectation built below would be meaningless.
        ASSERT_EQ(plain, codes);
        // Starts with one open line. Each line feed closes it with terminator 10 and opens the
        // next, and the line left open at the end keeps terminator 0, which is the shape drain
        // produces.
        std::vector<Line> expected(1);
        for (char32_t c : plain) {
            if (c == U'\n') {
                expected.back().second = 10;
                expected.emplace_back();
            } else {
                expected.back().first += c;
            }
        }
        int const buffers[] = {4, 5, 7, 16, 16384};
        // One buffer size per round, so the 40 rounds spread over all five sizes.
        int const bufferSize = buffers[rng() % 5];
        SCOPED_TRACE(testing::Message() << "round " << round << " buffer " << bufferSize);
        EXPECT_EQ(readLines(bytes, 0, bufferSize), expected);
    }
}

TEST_F(TextReaderLineTest, LongLinesAreReadWhole)
{
    // With 64-byte buffers, the 100000-byte line must grow over many refills, and it ends with a
    // 3-byte form and no line feed.
    std::string const a(200, 'a');
    std::string const b(100000, 'b');
    auto lines = readLines(a + "\n" + b + "\xE2\x98\xBA", 0, 64);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, std::u32string(200, U'a'));
    EXPECT_EQ(lines[1].first, std::u32string(100000, U'b') + U"\u263a");
}

// The text in the encoding's bytes (UTF-8 for 0, 8-bit for 1, 16-bit and
// 32-bit little-endian units for 2 and 3).
std::string encode(std::u32string const& text, int encoding)
{
    // Code points become bytes for encoding 1, 2 or 3, and UTF-8 otherwise. Only forms of up to
    // three bytes are built, so texts given to encode stay below U+10000.
    std::string out;
    for (char32_t c : text) {
        // Only the low byte is kept, so codes above 255 cannot be written in the 8-bit encoding.
        if (encoding == 1) {
            out += static_cast<char>(c);
        } else if (encoding == 2 || encoding == 3) {
            // The unit's bytes go out least significant first: U+263A in encoding 2 gives 0x3A
            // then 0x26.
            for (int k = 0; k < (encoding == 2 ? 2 : 4); ++k)
                out += static_cast<char>(c >> (8 * k) & 0xFF);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Each case writes one line of exactly limit characters, which must pass, and then one of limit+1,
// which must fail with the message.
TEST_F(TextReaderLineTest, LinesOverTheLimitAreRefused)
{
    struct Case {
        int limit;
        char32_t fill;
        int encoding;
    } const cases[] = {
        {10, U'a', 0},       {10, U'\u263a', 0}, {10, U'\u00e9', 1}, {10, U'\u263a', 2},
        {10, U'\u263a', 3},  {200, U'b', 0}, // past the first room, which grows up to the limit and no further
        {200, U'\u263a', 0}, {0, U'c', 1},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(testing::Message() << k.limit << " " << k.encoding << " " << static_cast<int>(k.fill));
        // With limit 0, the first line is empty and the second holds a single 'c', which already
        // fails.
        std::u32string const full(static_cast<size_t>(k.limit), k.fill);
        // Carriage returns are not part of a line and do not count.
        writeFile(name, encode(U"\r" + full + U"\r\n" + full + k.fill + U"\nnext", k.encoding));
        CTextReaderLine reader;
        reader.setMaxLineLength(k.limit);
        // A 7-byte buffer makes long lines and wide units straddle refills before the limit is
        // reached.
        ASSERT_EQ(reader.openFile(CString(name.c_str()), k.encoding, 7), 0);
        CString line;
        int terminator = -1;
        ASSERT_EQ(reader.readLine(line, terminator), 0);
        EXPECT_EQ(ziqtext::textCodes(line), full);
        EXPECT_EQ(terminator, 10);
        EXPECT_EQ(errorMessage(reader.readLine(line, terminator)),
                  "Line too long (more than " + std::to_string(k.limit) + " characters).");
        // After the refused read, the line comes back empty instead of holding the characters read
        // up to the limit.
        EXPECT_TRUE(line.isEmpty());
    }
    // The limit stays with the reader when another encoding replaces its line reader.
    CTextReaderLine reader;
    // The limit is set before any open, so it must be carried into each line reader that an open
    // creates.
    reader.setMaxLineLength(3);
    writeFile(name, "abcd");
    ASSERT_EQ(reader.openFile(CString(name.c_str()), 0, 64), 0);
    // Opening with encoding 1 after encoding 0 replaces the line reader; getMaxLineLength then
    // shows whether the limit moved with it.
    ASSERT_EQ(reader.openFile(CString(name.c_str()), 1, 64), 0);
    EXPECT_EQ(reader.getLineReader()->getMaxLineLength(), 3);
    CString line;
    int terminator = -1;
    // "abcd" holds four characters against a limit of 3, so the first read must fail.
    EXPECT_FALSE(errorMessage(reader.readLine(line, terminator)).empty());
}

TEST_F(TextReaderLineTest, ReopenWithAnotherEncodingAndBuffer)
{
    std::string const second = dir.path("second.txt");
    writeFile(name, "one\ntwo");
    writeFile(second, std::string("x\0y\0", 4));
    CTextReaderLine reader;
    // A 4-byte buffer means that "one" is read across a refill before the reopen.
    ASSERT_EQ(reader.openFile(CString(name.c_str()), 0, 4), 0);
    CString line;
    int terminator;
    ASSERT_EQ(reader.readLine(line, terminator), 0);
    EXPECT_EQ(narrow(line), "one");
    // The pointer is only compared, never dereferenced, after the reopen.
    auto const* utf8Reader = reader.getLineReader();
    // Same encoding: the reader stays and forgets the rest of the first file.
    ASSERT_EQ(reader.openFile(CString(name.c_str()), 0, 4), 0);
    EXPECT_EQ(reader.getLineReader(), utf8Reader);
    EXPECT_EQ(drain(reader), (std::vector<Line>{{U"one", 10}, {U"two", 0}}));
    // Another encoding replaces it.
    ASSERT_EQ(reader.openFile(CString(second.c_str()), 2, 64), 0);
    EXPECT_EQ(drain(reader), (std::vector<Line>{{U"xy", 0}}));
}

TEST_F(TextReaderLineTest, OpenFailuresAreReported)
{
    CTextReaderLine reader;
    CString line;
    int terminator = -1;
    // Reading before any file is opened must return an error, not an empty line.
    EXPECT_FALSE(errorLines(reader.readLine(line, terminator)).empty()); // nothing opened yet
    std::string const missing = dir.path("missing.txt");
    auto lines = errorLines(reader.openFile(CString(missing.c_str()), 0, 16384));
    ASSERT_GE(lines.size(), 3u);
    // rfind with start 0 only matches at offset 0, which makes this a prefix check on the first
    // message line.
    EXPECT_EQ(lines[0].rfind("Unable to open file '" + missing + "' for reading", 0), 0u) << lines[0];
    // A failed open leaves the reader unable to read.
    EXPECT_FALSE(errorLines(reader.readLine(line, terminator)).empty());
}

} // namespace

namespace {

// The reader's rules one byte at a time over the whole data: UTF-8 (a form
// broken by a byte that does not continue it, an overlong form or a
// surrogate as U+FFFD) or one byte per character, NUL dropped, carriage
// returns skipped, a line feed ends the line, a character past the limit
// fails the line.
std::vector<Line> modelLines(std::string const& bytes, int encoding, int limit)
{
    // Entries take the drain's shape, plus ("<error>", -1) for each read refused by the limit.
    std::vector<Line> out;
    std::u32string line;
    size_t i = 0;
    auto const* p = reinterpret_cast<unsigned char const*>(bytes.data());
    for (;;) {
        char32_t c = 0;
        bool atEnd = false;
        // Loops until one character is decoded or the data ends; skipped bytes and dropped NULs go
        // round again.
        for (;;) {
            if (i >= bytes.size()) {
                atEnd = true;
                break;
            }
            unsigned const b0 = p[i];
            size_t need = 1;
            if (encoding == 0) {
                // Lead patterns 110xxxxx, 1110xxxx and 11110xxx need 2, 3 and 4 bytes.
                // Continuation bytes and 0xF8 to 0xFF give 0 and are skipped.
                if (b0 >= 0x80)
                    need = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
                if (need == 0) {
                    ++i;
                    continue;
                }
                // A byte that does not continue the form ends it as U+FFFD
                // and is read again.
                size_t k = 1;
                // Counts continuation bytes after the lead, stopping at the first byte that is not
                // one or at the end of the data.
                while (k < need && i + k < bytes.size() && (p[i + k] & 0xC0) == 0x80)
                    ++k;
                // The form was broken before the end, so i moves past the lead and its
                // continuations only, and the breaking byte is decoded next.
                if (k < need && i + k < bytes.size()) {
                    i += k;
                    c = 0xFFFD;
                    break;
                }
                // A form cut by the end of the data is dropped without U+FFFD, as in "a\xE2\x98"
                // reading as "a".
                if (k < need) {
                    atEnd = true;
                    break;
                }
            }
            uint32_t v = b0;
            // The smallest value each length may carry. C0 80 decodes to 0, below 0x80, so it
            // becomes U+FFFD and is not taken as a NUL.
            uint32_t least = 0;
            if (need == 2) {
                v = (b0 & 0x1F) << 6 | (p[i + 1] & 0x3F);
                least = 0x80;
            } else if (need == 3) {
                v = (b0 & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
                least = 0x800;
            } else if (need == 4) {
                v = (b0 & 0x07) << 18 | (p[i + 1] & 0x3F) << 12 | (p[i + 2] & 0x3F) << 6 | (p[i + 3] & 0x3F);
                least = 0x10000;
            }
            i += need;
            // Only a one-byte NUL is dropped; need is 1 for every byte in encoding 1 too.
            if (v == 0 && need == 1)
                continue;
            // Overlong values, values past U+10FFFF and the surrogates D800 to DFFF all become
            // U+FFFD.
            bool const bad = v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF);
            c = bad ? 0xFFFD : v;
            break;
        }
        // The end of the data closes the current line with 0, even when it is empty, matching the
        // empty last line after a final line feed.
        if (atEnd || c == 10) {
            out.emplace_back(line, atEnd ? 0 : 10);
            if (atEnd)
                return out;
            line.clear();
            continue;
        }
        // Carriage returns are dropped before the limit check, so they never count toward it.
        if (c == 13)
            continue;
        // The character that reaches the limit is not kept. With limit 5, "abcdefg\n" gives an
        // error for 'f' and then the line "g" with 10.
        if (int(line.size()) >= limit) {
            // The failed read ends there; the rest of the line reads as a new one.
            out.emplace_back(U"<error>", -1);
            line.clear();
            continue;
        }
        line += c;
    }
}

} // namespace

// Random data of plain runs, multi-byte and broken sequences, NULs, carriage
// returns and line feeds reads the same, through any buffer size and limit,
// as the byte-by-byte model.
TEST_F(TextReaderLineTest, RandomDataAgreesWithTheByteByByteModel)
{
    // Empty entries would add nothing, so index 6 is swapped for a NUL byte below. The two "\n"
    // entries make line feeds twice as likely.
    char const* const pieces[] = {"abc",
                                  "hello world ",
                                  "x",
                                  "\n",
                                  "\n",
                                  "\r",
                                  "" /* a NUL */,
                                  "\xC3\xA9",
                                  "\xE2\x98\xBA",
                                  "\xF0\x9F\x98\x80",
                                  "\x80",
                                  "\xFF",
                                  "\xE2\x98",
                                  "\xED\xA0\x80" /* a surrogate */,
                                  "\xC0\x80" /* an overlong NUL */,
                                  ",",
                                  "0123456789abcdefghij"};
    std::mt19937 rng(99);
    // Draws in [0, n), which picks piece counts and options.
    auto next = [&rng](uint32_t n) { return uint32_t(rng() % n); };
    for (int round = 0; round < 60; ++round) {
        std::string bytes;
        int const count = int(next(60));
        for (int k = 0; k < count; ++k) {
            size_t const which = next(sizeof pieces / sizeof pieces[0]);
            bytes += which == 6 ? std::string(1, '\0') : std::string(pieces[which]);
        }
        // Only encodings 0 and 1 are drawn, the two that the model implements.
        int const encoding = int(next(2));
        // MaxLineLength in practice leaves lines unlimited here, since a round is at most 59
        // pieces; 5 and 12 cut many lines.
        int const limits[] = {CTextReaderLine::MaxLineLength, 5, 12};
        int const limit = limits[next(3)];
        int const buffers[] = {4, 5, 7, 16, 64, 16384};
        int const bufferSize = buffers[next(6)];
        SCOPED_TRACE(testing::Message() << "round " << round << " encoding " << encoding << " limit " << limit
                                        << " buffer " << bufferSize);
        writeFile(name, bytes);
        CTextReaderLine reader;
        reader.setMaxLineLength(limit);
        ASSERT_EQ(reader.openFile(CString(name.c_str()), encoding, bufferSize), 0);
        std::vector<Line> got;
        // Bounds the loop, since failed reads continue without ever reaching the end.
        for (int guard = 0; guard < 10000; ++guard) {
            CString line;
            int terminator = -1;
            long const err = reader.readLine(line, terminator);
            // A refused read is recorded as the model's error entry and reading goes on, because
            // the model expects the rest of the line to arrive as a new line.
            if (err) {
                errorMessage(err);
                got.emplace_back(U"<error>", -1);
                continue;
            }
            got.emplace_back(ziqtext::textCodes(line), terminator);
            // The width flag must follow the decoded codes, true only when one is above 255.
            bool wide = false;
            for (char32_t c : got.back().first)
                wide = wide || c > 255;
            EXPECT_EQ(line.isWide(), wide);
            if (terminator == 0)
                break;
        }
        EXPECT_EQ(got, modelLines(bytes, encoding, limit));
    }
}
