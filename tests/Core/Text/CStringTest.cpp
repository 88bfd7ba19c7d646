/*
 * Pins down CString behaviour with fixed examples. It covers where characters live (an inline area
 * or a heap block of exact capacity), when a string switches between 8-bit and 32-bit units, and
 * how copies, moves and appends size their blocks. It also checks comparison by unsigned code
 * across widths, searches that stop at the first 0 unit, substrings, trimming and ASCII-only
 * lower-casing. The helper make builds the same text in either width, so most tables run once per
 * width and expect identical answers. Capacities are asserted as exact numbers, so any change to
 * the growth or reserve rules fails here.
 */
#include "Core/Text/CString.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>
#include <vector>
#include "Core/StringTestSupport.h"

using ziq::CString;
using ziqtest::codes;
using ziqtest::narrow;
using ziqtest::wideOf;

namespace {

CString make(char const* text, bool wide)
{
    return wide ? wideOf(text) : CString(text);
}

// Only the sign of compare is checked, so the result is folded to -1, 0 or 1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

// ---------------------------------------------------------------- storage

TEST(CStringStorage, DefaultAndEmptyStringAreInlineNarrowAndEmpty)
{
    CString s;
    EXPECT_TRUE(s.isInline());
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(s.getLength(), 0);
    EXPECT_EQ(s.getData8()[0], 0);
    EXPECT_TRUE(CString::EmptyString.isInline());
    EXPECT_FALSE(CString::EmptyString.isWide());
    EXPECT_EQ(CString::EmptyString.getLength(), 0);
    EXPECT_STREQ(CString::EmptyString.c_str(), "");
}

TEST(CStringStorage, TwentyNineNarrowCharsInlineThirtiethMovesToHeapOf39)
{
    std::string text(29, 'x');
    CString s(text.c_str());
    EXPECT_TRUE(s.isInline());
    EXPECT_EQ(s.getLength(), 29);
    s += 'y';
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.getCapacity(), 39);
    EXPECT_EQ(s.getLength(), 30);
    EXPECT_EQ(std::string(s.c_str()), text + "y");
}

TEST(CStringStorage, SixWideCharsInlineSeventhMovesToHeapOf64)
{
    CString s = wideOf("abcde");
    s += 0x263A;
    EXPECT_TRUE(s.isInline());
    EXPECT_EQ(s.getLength(), 6);
    s += 'g';
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.getCapacity(), 4 * 8 + 32);
    EXPECT_EQ(ziqtest::codes(s), (std::vector<uint32_t>{'a', 'b', 'c', 'd', 'e', 0x263A, 'g'}));
}

// Small texts keep the fixed reserve; long runs of appends must not copy the
// whole text every few characters.
TEST(CStringStorage, LongAppendRunsGrowGeometricallyPastThePooledSizes)
{
    for (bool wide : {false, true}) {
        ziq::CString s;
        if (wide)
            s += 0x263A;
        int grows = 0;
        int last = s.getCapacity();
        // Records the step size of the last growth that lands between 64 and 4080 bytes: 9 bytes
        // narrow, 36 bytes wide.
        int lastSmallStep = 0;
        for (int i = 0; i < 1000000; ++i) {
            s += 'x';
            if (s.getCapacity() != last) {
                ++grows;
                if (last > 64 && s.getCapacity() <= 4080)
                    lastSmallStep = s.getCapacity() - last;
                last = s.getCapacity();
            }
        }
        EXPECT_EQ(s.getLength(), 1000000 + (wide ? 1 : 0));
        EXPECT_EQ(lastSmallStep, wide ? 36 : 9) << "wide " << wide;
        // Fixed steps of 9 would need more than 100,000 growths for a million appends, so fewer
        // than 1000 shows that growth stops being fixed-step.
        EXPECT_LT(grows, 1000) << "wide " << wide;
    }
}

TEST(CStringStorage, CodeAbove255WidensAndKeepsEarlierCodes)
{
    CString s("abc");
    s += 0x263A;
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(ziqtest::codes(s), (std::vector<uint32_t>{97, 98, 99, 0x263A}));
    EXPECT_EQ(s.getData32()[4], 0u);

    CString n("a");
    n += -1; // low 8 bits kept in an 8-bit string
    n += char(0xE9);
    EXPECT_FALSE(n.isWide());
    EXPECT_EQ(ziqtest::codes(n), (std::vector<uint32_t>{'a', 0xFF, 0xE9}));
}

TEST(CStringStorage, WideningTakesExactlyTheBytesNeeded)
{
    // Widening sizes the block exactly: "abcdefg" needs 8 units × 4 = 32 bytes, and 30 characters
    // need 31 × 4 = 124.
    CString small("abcdef"); // 28 bytes wide: stays inline
    small.forceWideCharNoCheck();
    EXPECT_TRUE(small.isInline());
    EXPECT_EQ(narrow(small), "abcdef");

    CString seven("abcdefg"); // 32 bytes wide: heap block of exactly 32
    seven.forceWideCharNoCheck();
    EXPECT_FALSE(seven.isInline());
    EXPECT_EQ(seven.getCapacity(), 32);
    EXPECT_EQ(narrow(seven), "abcdefg");
    EXPECT_EQ(seven.getData32()[7], 0u);

    std::string text(30, 'q');
    CString heap(text.c_str()); // heap block of 39, reallocated to exactly 124
    heap.forceWideCharNoCheck();
    EXPECT_EQ(heap.getCapacity(), 124);
    EXPECT_EQ(narrow(heap), text);
}

TEST(CStringStorage, WidthIsStickyUntilContentIsReplacedByNarrowText)
{
    // Narrow appends to a wide string stay wide, as do setLength and clear. Only assign from
    // narrow text, or assignment from a narrow string, makes it narrow again.
    CString s = wideOf("ab");
    s.append("cd");
    s += 'e';
    s.append(CString("f"));
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(narrow(s), "abcdef");
    s.setLength(2, true);
    EXPECT_TRUE(s.isWide());
    s.clear();
    EXPECT_TRUE(s.isWide());

    s.assign("abc", 3);
    EXPECT_FALSE(s.isWide());
    EXPECT_STREQ(s.c_str(), "abc");

    CString w = wideOf("xyz");
    CString n("n");
    n = w; // takes the source's width
    EXPECT_TRUE(n.isWide());
    EXPECT_EQ(narrow(n), "xyz");
    n = CString("plain");
    EXPECT_FALSE(n.isWide());
    EXPECT_STREQ(n.c_str(), "plain");
}

TEST(CStringStorage, HeapStorageNeverShrinksAndIsReusedWhenLargeEnough)
{
    std::string text(50, 'z');
    CString s(text.c_str());
    EXPECT_EQ(s.getCapacity(), 59);
    unsigned char* block = s.getData8();
    s = "short";
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.getData8(), block);
    EXPECT_EQ(s.getCapacity(), 59);
    EXPECT_STREQ(s.c_str(), "short");

    // A block too small for the new content is replaced by bytes needed +
    // reserve, whatever the size of the source's block.
    std::string longer(70, 'w');
    CString source(longer.c_str());
    source.setLength(200, true);
    source.setLength(70, true);
    // 200 + 1 + 8 = 209; the block keeps this size after shrinking back to 70.
    ASSERT_EQ(source.getCapacity(), 209);
    s = source;
    // Assignment sizes the new block from the content, 70 + 1 + 8, not from the source's 209-byte
    // block.
    EXPECT_EQ(s.getCapacity(), 71 + 8);
    EXPECT_EQ(std::string(s.c_str()), longer);
    EXPECT_EQ(source.getCapacity(), 209);
    EXPECT_EQ(std::string(source.c_str()), longer);
}

TEST(CStringStorage, CopiesTakeBytesNeededPlusReserve)
{
    std::string text(40, 'c');
    CString big(text.c_str());
    big.setLength(100, true);
    big.setLength(40, true);
    EXPECT_EQ(big.getCapacity(), 109);

    CString copy(big);
    EXPECT_EQ(copy.getCapacity(), 49);
    EXPECT_EQ(copy, big);

    CString small("abc");
    CString smallCopy(small);
    EXPECT_TRUE(smallCopy.isInline());

    // 40 characters + 1 + 8 reserve. The wide sum below has 7 codes, so 8 units × 4 = 32 bytes
    // plus a 32-byte reserve.
    CString sum = CString(std::string(20, 'a').c_str()) + CString(std::string(20, 'b').c_str());
    EXPECT_EQ(sum.getCapacity(), 41 + 8);
    EXPECT_EQ(sum.getLength(), 40);

    CString wideSum = CString("ab") + wideOf("cdefg"); // 7 wide chars
    EXPECT_TRUE(wideSum.isWide());
    EXPECT_EQ(wideSum.getCapacity(), 32 + 32);
    EXPECT_EQ(narrow(wideSum), "abcdefg");

    CString front = "12" + CString("34");
    EXPECT_STREQ(front.c_str(), "1234");
    EXPECT_STREQ((CString("ab") + "cd").c_str(), "abcd");
}

TEST(CStringStorage, SetLengthInitASCIIAndFindZeroAndShrink)
{
    CString a;
    // The returned pointer is written directly. Index 29 takes the terminator, which still fits
    // the inline area.
    char* p = a.setLengthInitASCII(29);
    std::memset(p, 'k', 29);
    p[29] = 0;
    EXPECT_TRUE(a.isInline());
    EXPECT_EQ(a.getLength(), 29);

    CString b;
    b.setLengthInitASCII(30);
    EXPECT_EQ(b.getCapacity(), 39);

    CString c;
    c.setLength(10, false);
    std::memcpy(c.getData8(), "hi\0", 3);
    c.findZeroAndShrink();
    EXPECT_EQ(c.getLength(), 2);
    EXPECT_STREQ(c.c_str(), "hi");

    CString w = wideOf("abcd");
    w.getData32()[1] = 0;
    w.findZeroAndShrink();
    EXPECT_EQ(w.getLength(), 1);

    CString k("keep");
    // Growing with true keeps the old bytes and puts a terminator at the new length.
    k.setLength(40, true);
    EXPECT_EQ(std::memcmp(k.getData8(), "keep", 4), 0);
    EXPECT_EQ(k.getData8()[40], 0);
}

TEST(CStringStorage, MoveHandsOverTheHeapBlockAndLeavesAnEmptySource)
{
    std::string text(45, 'm');
    CString src(text.c_str());
    unsigned char* block = src.getData8();
    // A moved heap string hands over its block and leaves the source empty, inline and narrow.
    CString dst(std::move(src));
    EXPECT_EQ(dst.getData8(), block);
    EXPECT_EQ(std::string(dst.c_str()), text);
    EXPECT_TRUE(src.isInline());
    EXPECT_EQ(src.getLength(), 0);
    EXPECT_FALSE(src.isWide());

    CString inl = wideOf("abc");
    // An inline source is copied, and its wide flag comes with it.
    CString moved(std::move(inl));
    EXPECT_TRUE(moved.isInline());
    EXPECT_TRUE(moved.isWide());
    EXPECT_EQ(narrow(moved), "abc");

    CString target(std::string(20, 't').c_str());
    target = std::move(dst); // an inline target takes the source's block
    EXPECT_EQ(target.getData8(), block);
    EXPECT_EQ(std::string(target.c_str()), text);
    EXPECT_TRUE(dst.isInline());
    EXPECT_EQ(dst.getLength(), 0);
    target = CString("tiny"); // inline source copied into the kept block
    EXPECT_EQ(target.getData8(), block);
    EXPECT_STREQ(target.c_str(), "tiny");
    CString& self = target;
    // Self move-assignment must leave the content intact.
    target = std::move(self);
    EXPECT_STREQ(target.c_str(), "tiny");
}

TEST(CStringStorage, MoveAssignmentNeverShrinksTheTarget)
{
    struct Case {
        int targetChars;
        int sourceChars;
        bool sourceWide;
        bool takesSourceBlock;
        int capacity;
    };
    // A 60-character target has a 69-byte block. A wide source of 10 codes needs 11 × 4 = 44
    // bytes, which fits. A wide source of 20 codes needs 21 × 4 = 84 bytes, more than the target's
    // 49, so the source's block is taken.
    Case const cases[] = {
        {60, 45, false, false, 69},                              // large enough: copied into the target's block
        {60, 60, false, false, 69},   {60, 10, true, false, 69}, // 44 wide bytes fit 69
        {30, 60, false, true, 69},                               // too small: the source's larger block is taken
        {40, 20, true, true, 4 * 21},                            // widened: a block of exactly the bytes needed
        {60, 5, false, false, 69},                               // inline source
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.targetChars) + " <- " + std::to_string(c.sourceChars) +
                     (c.sourceWide ? " wide" : ""));
        CString target(std::string(c.targetChars, 't').c_str());
        unsigned char* const targetBlock = target.getData8();
        std::string const text(c.sourceChars, 's');
        CString source = c.sourceWide ? wideOf(text.c_str()) : CString(text.c_str());
        unsigned char* const sourceBlock = source.getData8();
        bool const sourceOnHeap = !source.isInline();

        target = std::move(source);
        EXPECT_EQ(target.getCapacity(), c.capacity);
        EXPECT_EQ(target.getData8(), c.takesSourceBlock ? sourceBlock : targetBlock);
        EXPECT_EQ(target.isWide(), c.sourceWide);
        EXPECT_EQ(narrow(target), text);
        EXPECT_EQ(source.getLength(), 0);
        EXPECT_FALSE(source.isWide());
        // When its heap block was not taken, the moved-from source keeps that block, even though
        // its length drops to 0.
        if (sourceOnHeap && !c.takesSourceBlock) {
            EXPECT_EQ(source.getData8(), sourceBlock); // kept, like any other string's block
        } else {
            EXPECT_TRUE(source.isInline());
        }
        source = CString("again"); // the emptied source is still usable
        EXPECT_EQ(narrow(source), "again");
    }
}

TEST(CStringStorage, AppendAndAssignFromOwnStorage)
{
    CString s(std::string(20, 'a').c_str());
    // Appending a string to itself, or a pointer into its own storage, must still read correctly
    // after the block grows. s.c_str() + 30 is the last 10 'a's.
    s.append(s);
    EXPECT_EQ(std::string(s.c_str()), std::string(40, 'a'));
    s.append(s.c_str() + 30);
    EXPECT_EQ(std::string(s.c_str()), std::string(50, 'a'));

    CString t("hello world");
    t.assign(t.c_str() + 6, 5);
    EXPECT_STREQ(t.c_str(), "world");
    const CString& same = t;
    t = same;
    EXPECT_STREQ(t.c_str(), "world");

    CString w = wideOf("xy");
    w.append(w);
    EXPECT_EQ(narrow(w), "xyxy");
}

TEST(CStringStorage, AppendMixedWidths)
{
    CString n("ab");
    n.append(wideOf("cd"));
    EXPECT_TRUE(n.isWide());
    EXPECT_EQ(narrow(n), "abcd");

    CString w = wideOf("ab");
    w.append(CString("\xE9"));
    EXPECT_EQ(ziqtest::codes(w), (std::vector<uint32_t>{'a', 'b', 0xE9}));

    CString many("0123456789012345678901234");
    many.append(wideOf("abcdefghij"));
    // 25 narrow + 10 wide characters give 35 codes, so the block is 36 units × 4 plus the 32-byte
    // reserve.
    EXPECT_EQ(many.getLength(), 35);
    EXPECT_EQ(narrow(many), "0123456789012345678901234abcdefghij");
    EXPECT_EQ(many.getCapacity(), 4 * 36 + 32);
}

// ---------------------------------------------------------------- comparison

TEST(CStringCompare, ByUnsignedCodeWhateverTheWidths)
{
    struct Case {
        char const* a;
        bool aWide;
        char const* b;
        bool bWide;
        int expected;
    };
    // 0xE9 orders after 'z' in both widths, because codes compare unsigned. Mixed widths compare
    // by code, as if both were wide.
    Case const cases[] = {
        {"ab", false, "abc", true, -1}, {"\xE9", false, "\xE9", true, 0}, {"b", false, "a", true, 1},
        {"abc", true, "ab", false, 1},  {"abc", true, "abc", false, 0},   {"", false, "", true, 0},
        {"\xE9", false, "z", false, 1}, // bytes are unsigned
        {"\xE9", true, "z", true, 1},   {"a", true, "b", true, -1},       {"same", false, "same", false, 0},
    };
    for (Case const& c : cases) {
        CString a = make(c.a, c.aWide);
        CString b = make(c.b, c.bWide);
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(a.compare(b)), c.expected);
        EXPECT_EQ(sign(b.compare(a)), -c.expected);
        EXPECT_EQ(a == b, c.expected == 0);
        EXPECT_EQ(a != b, c.expected != 0);
        EXPECT_EQ(a == c.b, c.expected == 0);
        EXPECT_EQ(a != c.b, c.expected != 0);
    }
}

TEST(CStringCompare, CodesAbove0x7FFFFFFFOrderAfterEveryByte)
{
    CString w = wideOf("a");
    // 0x80000000 must order after the byte 0xFF, so 32-bit codes also compare unsigned.
    w += int(0x80000000u);
    CString n("a\xFF");
    EXPECT_GT(w.compare(n), 0);
    EXPECT_LT(n.compare(w), 0);
    EXPECT_EQ(CString::istrcmp(w.getData32(), n.getData8()), 1);
    EXPECT_EQ(CString::istrcmp(wideOf("ab").getData32(), CString("abc").getData8()), -1);
    // 'A' (65) orders before 'a' (97), so istrcmp does not fold case. It returns exactly -1, 0 or
    // 1.
    EXPECT_EQ(CString::istrcmp(wideOf("Ab").getData32(), CString("ab").getData8()), -1);
    EXPECT_EQ(CString::istrcmp(wideOf("ab").getData32(), CString("ab").getData8()), 0);
}

// ---------------------------------------------------------------- search

TEST(CStringSearch, FindCharAndRFindChar)
{
    struct Case {
        char const* text;
        char c;
        int from;
        int find;
        int rfind;
    };
    // rfindChar with -1 searches the whole text, while -2 gives -1. findChar gets negative values
    // clamped to 0 by the test.
    Case const cases[] = {
        {"hello", 'l', 0, 2, -1},
        {"hello", 'l', -1, 2, 3},
        {"hello", 'l', 2, 2, 2},
        {"hello", 'l', 3, 3, 3},
        {"hello", 'l', 4, -1, 3},
        {"hello", 'l', 5, -1, 3}, // from past the end: rfind starts at the last
        {"hello", 'l', -2, 2, -1},
        {"hello", 'x', 0, -1, -1},
        {"hello", 'h', 0, 0, 0},
        {"", 'a', 0, -1, -1},
        {"", 'a', -1, -1, -1},
        {"a\xE9"
         "b",
         '\xE9', -1, 1, 1},
    };
    for (bool wide : {false, true})
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " '" + c.c + "' from " + std::to_string(c.from) + (wide ? " wide" : ""));
            CString s = make(c.text, wide);
            EXPECT_EQ(s.findChar(c.c, c.from < 0 ? 0 : c.from), c.find);
            EXPECT_EQ(s.rfindChar(c.c, c.from), c.rfind);
        }
}

TEST(CStringSearch, FindAndRFind)
{
    struct Case {
        char const* text;
        char const* what;
        int from;
        int find; // from clamped at 0
        int rfind;
    };
    // rfind "lo" from 4 in "hello": 4 + 2 passes the end at 5, so the search starts from the last
    // fit, 3. "abab" from -3 gives -1 for rfind.
    Case const cases[] = {
        {"hello", "lo", -1, 3, 3}, {"hello", "l", -1, 2, 3},       {"hello", "l", 2, 2, 2},
        {"hello", "l", 1, 2, -1},  {"hello", "lo", 4, -1, 3}, // start + length past the end: from the last fit
        {"hello", "", 0, -1, -1},  {"hello", "hello!", 0, -1, -1}, {"hello", "he", 0, 0, 0},
        {"hello", "x", 0, -1, -1}, {"", "a", 0, -1, -1},           {"abab", "ab", 1, 2, 0},
        {"abab", "ab", 5, -1, 2},  {"abab", "ab", -3, 0, -1},      {"a\xE9\xE9", "\xE9", -1, 1, 2},
    };
    for (bool wide : {false, true})
        for (bool wideWhat : {false, true})
            for (Case const& c : cases) {
                SCOPED_TRACE(std::string(c.text) + " / " + c.what + " from " + std::to_string(c.from) +
                             (wide ? " wide" : "") + (wideWhat ? " wide-what" : ""));
                CString s = make(c.text, wide);
                CString what = make(c.what, wideWhat);
                int const from = c.from < 0 ? 0 : c.from;
                EXPECT_EQ(s.find(c.what, from), c.find);
                EXPECT_EQ(s.find(what, from), c.find);
                EXPECT_EQ(s.rfind(what, c.from), c.rfind);
            }
}

TEST(CStringSearch, FindFromAtOrPastTheEndGivesMinusOne)
{
    // INT_MAX - 1 and INT_MAX check that from plus the needle length does not wrap around into a
    // valid position.
    int const froms[] = {3, 4, 1000, INT_MAX - 1, INT_MAX};
    for (bool wide : {false, true})
        for (bool wideWhat : {false, true})
            for (int from : froms) {
                SCOPED_TRACE(std::to_string(from) + (wide ? " wide" : "") + (wideWhat ? " wide-what" : ""));
                CString const s = make("abc", wide);
                EXPECT_EQ(s.find("b", from), -1);
                EXPECT_EQ(s.find("c", from), -1);
                EXPECT_EQ(s.find(make("b", wideWhat), from), -1);
                EXPECT_EQ(s.find(make("c", wideWhat), from), -1);
                EXPECT_EQ(s.findChar('c', from), -1);
            }
    // The last valid start, 2, must still match.
    EXPECT_EQ(make("abc", true).find("c", 2), 2);
    EXPECT_EQ(make("abc", true).find(CString("c"), 2), 2);
}

// Text after an embedded 0 unit is not part of what a search sees.
TEST(CStringSearch, SearchesStopAtTheFirstZeroUnit)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        CString s;
        // "a\0b,c" keeps all 5 units, but searches, split and replace see only "a".
        s.assign("a\0b,c", 5);
        if (wide)
            s.forceWideCharNoCheck();
        ASSERT_EQ(s.getLength(), 5);

        EXPECT_EQ(s.findChar('a'), 0);
        EXPECT_EQ(s.findChar(','), -1);
        EXPECT_EQ(s.findChar('b', 2), -1);
        EXPECT_EQ(s.findChar('\0'), -1);
        EXPECT_EQ(s.rfindChar(','), -1);
        EXPECT_EQ(s.rfindChar('c', 4), -1);
        EXPECT_EQ(s.rfindChar('a'), 0);
        EXPECT_EQ(s.find(","), -1);
        EXPECT_EQ(s.find("b", 2), -1);
        EXPECT_EQ(s.find(CString(",")), -1);
        EXPECT_EQ(s.find(CString("b"), 2), -1);
        EXPECT_EQ(s.find(CString("a")), 0);
        EXPECT_EQ(s.rfind(CString(",")), -1);
        EXPECT_EQ(s.rfind(CString("c"), 4), -1);
        EXPECT_EQ(s.rfind(CString("a")), 0);

        // What is found in the text is the text before the 0 unit.
        CString needle;
        needle.assign("b\0x", 3);
        // The needle counts only up to its own 0 unit, so "b\0x" behaves as "b".
        EXPECT_EQ(make("abc", wide).find(needle), 1);
        EXPECT_EQ(make("abcb", wide).rfind(needle), 3);

        ziq::CStructArray<CString, 32> pieces;
        s.split(pieces, ',', false);
        ASSERT_EQ(pieces.getItemCount(), 1);
        EXPECT_EQ(narrow(pieces[0]), "a");

        CString r(s);
        r.replace(",", ";");
        // A ',' behind the 0 unit is never replaced. Only the 'a' before the 0 changes.
        EXPECT_EQ(ziqtest::codes(r), (std::vector<uint32_t>{'a', 0, 'b', ',', 'c'}));
        r.replace(CString(","), CString(";"));
        EXPECT_EQ(ziqtest::codes(r), (std::vector<uint32_t>{'a', 0, 'b', ',', 'c'}));
        r.replace(CString("a"), CString("x"));
        EXPECT_EQ(ziqtest::codes(r), (std::vector<uint32_t>{'x', 0, 'b', ',', 'c'}));
    }
}

// ---------------------------------------------------------------- substrings

TEST(CStringSubstr, CountsStartsAndWidths)
{
    struct Case {
        int start;
        int count;
        char const* expected;
    };
    // A count of -1 means "to the end", a count past the end is clipped, a start past the end
    // gives "", and a count of -7 gives "". An empty result is narrow even from a wide string.
    Case const cases[] = {
        {2, -1, "llo"}, {4, 10, "o"}, {5, 1, ""},       {0, 0, ""},  {0, 5, "hello"},
        {1, 3, "ell"},  {6, 2, ""},   {0, -1, "hello"}, {3, -7, ""},
    };
    for (bool wide : {false, true})
        for (Case const& c : cases) {
            SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.count) + (wide ? " wide" : ""));
            CString r = make("hello", wide).substr(c.start, c.count);
            EXPECT_EQ(narrow(r), c.expected);
            EXPECT_EQ(r.isWide(), wide && *c.expected != 0);
        }
    CString longer(std::string(40, 'v').c_str());
    CString part = longer.substr(1, 35);
    // 35 characters + 1 + 8 reserve bytes.
    EXPECT_EQ(part.getCapacity(), 36 + 8);
}

TEST(CStringSubstr, TrimRemovesOnlySpaceTabLineFeedAndReturn)
{
    struct Case {
        char const* text;
        char const* expected;
    };
    // Vertical tab (0x0B) and form feed (0x0C) are not trimmed.
    Case const cases[] = {
        {" \ta b\r\n", "a b"},
        {"\x0b"
         "a\x0c",
         "\x0b"
         "a\x0c"},
        {"   ", ""},
        {"", ""},
        {"x", "x"},
        {"\n\nx y\t", "x y"},
    };
    for (bool wide : {false, true})
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (wide ? " wide" : ""));
            CString r = make(c.text, wide).trim();
            EXPECT_EQ(narrow(r), c.expected);
            EXPECT_EQ(r.isWide(), wide && *c.expected != 0);
        }
}

TEST(CStringCase, ToLowerMapsOnlyAsciiLettersWhateverTheLocale)
{
    char const* locales[] = {
        "C",          "C.UTF-8", "en_US.ISO-8859-1", "de_DE.ISO-8859-1", "fr_FR.ISO-8859-1", "en_US.UTF-8",
        "de_DE@euro", "de_DE"};
    // The locale is saved and restored afterwards. Locales that cannot be set are skipped, and "C"
    // keeps tried at least 1.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    int tried = 0;
    for (char const* name : locales) {
        if (!std::setlocale(LC_ALL, name))
            continue;
        ++tried;
        SCOPED_TRACE(name);
        CString all;
        for (int c = 1; c < 256; ++c)
            all += char(c);
        CString wideAll = all;
        wideAll.forceWideCharNoCheck();
        wideAll += 0x100; // 'Ā' stays: only A..Z are mapped
        // 0x10041 has 'A' in its low byte, yet stays unmapped: only codes 'A'..'Z' change. The two
        // extra codes sit at indices 255 and 256, after the 255 byte codes.
        wideAll += 0x41 + 0x10000;
        CString lower = all.tolower();
        CString wideLower = wideAll.tolower();
        EXPECT_FALSE(lower.isWide());
        EXPECT_TRUE(wideLower.isWide());
        for (int c = 1; c < 256; ++c) {
            uint32_t const expected = (c >= 'A' && c <= 'Z') ? uint32_t(c + 32) : uint32_t(c);
            EXPECT_EQ(lower[c - 1], expected) << "byte " << c;
            EXPECT_EQ(wideLower[c - 1], expected) << "code " << c;
        }
        EXPECT_EQ(wideLower[255], 0x100u);
        EXPECT_EQ(wideLower[256], 0x10041u);
    }
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_GE(tried, 1);
    EXPECT_STREQ(CString("ABC").tolower().c_str(), "abc");
}
