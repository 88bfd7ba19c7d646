// Searches and replace-all against a plain step-by-step model: the text ends
// at its first 0 unit, every start position is tried in turn. Random texts of
// both widths, built in the ways that can leave 0 units inside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Core/StringTestSupport.h"
#include "Core/Text/CString.h"

using ziq::CString;
using ziqtest::codes;

namespace {

using Units = std::vector<uint32_t>;

// Returns the index of the first 0 unit, or the full size when there is none. Every model search
// treats this index as the end of the text, so {a,0,b} ends at 1.
int modelEnd(Units const& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == 0)
            return int(i);
    return int(s.size());
}

// Gives the part of a needle that a search really uses: {b,0,x} becomes {b}. This matches a
// CString search, which stops at the needle's own first 0 unit.
Units upToZero(Units const& s)
{
    return Units(s.begin(), s.begin() + modelEnd(s));
}

// The callers keep pos + t.size() within s, so no bounds check is done here.
bool modelMatches(Units const& s, int pos, Units const& t)
{
    for (size_t k = 0; k < t.size(); ++k)
        if (s[size_t(pos) + k] != t[k])
            return false;
    return true;
}

// A negative from is clamped to 0. A from at or past the end gives -1 because the loop never runs.
int modelFindChar(Units const& s, unsigned char c, int from)
{
    int const end = modelEnd(s);
    if (from < 0)
        from = 0;
    for (int i = from; i < end; ++i)
        if (s[size_t(i)] == c)
            return i;
    return -1;
}

// -1, or any from at or past the end, starts the search at the last unit before the end; for
// example, end 5 with from 7 starts at 4. Any other negative from gives -1 at once.
int modelRFindChar(Units const& s, unsigned char c, int from)
{
    int const end = modelEnd(s);
    if (end == 0)
        return -1;
    if (from == -1 || from >= end)
        from = end - 1;
    else if (from < 0)
        return -1;
    for (int i = from; i >= 0; --i)
        if (s[size_t(i)] == c)
            return i;
    return -1;
}

// An empty needle finds nothing. The last start tried is end - t.size(), so a needle longer than
// the text gives -1 without reading past the end.
int modelFind(Units const& s, Units const& t, int from)
{
    if (t.empty())
        return -1;
    if (from < 0)
        from = 0;
    int const end = modelEnd(s);
    for (int i = from; i <= end - int(t.size()); ++i)
        if (modelMatches(s, i, t))
            return i;
    return -1;
}

// The start falls back to the last fit, end - n, when from is -1 or when the window from..from+n
// reaches past the end. The long long cast keeps from + n from overflowing at INT_MAX. Any other
// negative from, or a needle longer than the text, leaves start below 0 and gives -1.
int modelRFind(Units const& s, Units const& t, int from)
{
    int const n = int(t.size());
    if (n == 0)
        return -1;
    int const end = modelEnd(s);
    int start = from;
    if (from == -1 || (long long)from + n > end)
        start = end - n;
    for (int i = start; i >= 0; --i)
        if (modelMatches(s, i, t))
            return i;
    return -1;
}

// Every occurrence of `from` before the first 0 unit becomes `to`; the units
// behind that 0 unit are kept as they are.
Units modelReplace(Units const& s, Units const& from, Units const& to)
{
    int const end = modelEnd(s);
    // A text that begins with a 0 unit has nothing to search, so it is returned unchanged, just
    // like one with no match.
    if (from.empty() || end == 0)
        return s;
    Units out;
    int copied = 0;
    int found = modelFind(s, from, 0);
    if (found < 0)
        return s;
    // Each search restarts right after the previous match, so matches never overlap: replacing
    // "aa" in "aaa" gives one replacement.
    while (found >= 0) {
        out.insert(out.end(), s.begin() + copied, s.begin() + found);
        out.insert(out.end(), to.begin(), to.end());
        copied = found + int(from.size());
        found = modelFind(s, from, copied);
    }
    // The tail from the last match onwards is copied up to s.end(), not up to the first 0 unit.
    // The 0 unit and anything behind it survive.
    out.insert(out.end(), s.begin() + copied, s.end());
    return out;
}

class Maker {
public:
    explicit Maker(uint32_t seed) : rng(seed) {}

    // n must be positive; the result lies in 0..n-1.
    int below(int n) { return int(rng() % uint32_t(n)); }

    // Mostly 'a' and 'b' so that matches are frequent; now and then a 0
    // unit, a byte above 127 or (for wide texts) a code above 255.
    uint32_t unit(bool allowWide, bool allowZero)
    {
        // With allowZero, r 0..2 gives 0 and r 3..5 gives 0xE9; without it, r 0..5 gives 0xE9.
        // With allowWide, r 6..8 gives 0x263A. The rest alternate between 'a' and 'b' by parity.
        int const r = below(100);
        if (allowZero && r < 3)
            return 0;
        if (r < 6)
            return 0xE9;
        if (allowWide && r < 9)
            return 0x263A;
        return r % 2 ? 'a' : 'b';
    }

    Units units(int n, bool allowWide, bool allowZero)
    {
        Units u;
        for (int i = 0; i < n; ++i)
            u.push_back(unit(allowWide, allowZero));
        return u;
    }

    // A string holding u, made one of several ways.
    CString make(Units const& u, bool wide)
    {
        CString s;
        bool narrowable = true;
        for (uint32_t c : u)
            narrowable = narrowable && c < 256;
        // A text holding a code above 255 can only be built by appending codes, so way 1 is
        // forced. Byte-sized texts pick one of five ways.
        int const way = narrowable ? below(5) : 1;
        switch (way) {
        case 0: {
            // assign takes an explicit length, so 0 bytes inside the text are kept.
            std::string bytes;
            for (uint32_t c : u)
                bytes += char(c);
            s.assign(bytes.data(), int(bytes.size()));
            break;
        }
        case 1:
            // int(c) passes codes above 255 whole, which makes the string wide.
            for (uint32_t c : u)
                s += int(c);
            break;
        case 2: {
            // Written through the raw area after a clean start.
            s = "ab";
            // The units are then poked into the raw bytes one by one, so the class never sees the
            // 0 units being written.
            s.setLength(int(u.size()), true);
            for (size_t i = 0; i < u.size(); ++i)
                s.getData8()[i] = static_cast<unsigned char>(u[i]);
            break;
        }
        case 3: {
            // Two halves joined, then a piece cut out of a longer text.
            size_t const half = u.size() / 2;
            CString a = make(Units(u.begin(), u.begin() + half), false);
            CString b = make(Units(u.begin() + half, u.end()), false);
            CString joined = "x" + (a + b);
            s = joined.substr(1, -1);
            break;
        }
        default: {
            // Clean text first, 0 units written in afterwards.
            for (uint32_t c : u)
                s += c == 0 ? 'a' : char(c);
            for (size_t i = 0; i < u.size(); ++i)
                if (u[i] == 0)
                    s.getData8()[i] = 0;
            break;
        }
        }
        // Widening last tests the same content in 32-bit form, whatever way built it.
        if (wide && !s.isWide())
            s.forceWideCharNoCheck();
        return s;
    }

    std::mt19937 rng;
};

} // namespace

TEST(CStringSearchCompare, AgreesWithTheStepByStepModel)
{
    // The fixed seed makes every run replay the same 3000 rounds.
    Maker m(20261214);
    for (int round = 0; round < 3000; ++round) {
        bool const wide = m.below(2) == 1;
        Units const text = m.units(m.below(40), wide, true);
        CString const s = m.make(text, wide);
        // Stops the round if the built string differs from its units, since every later check
        // would then be meaningless.
        ASSERT_EQ(ziqtest::codes(s), text) << "round " << round;

        bool const wideNeedle = m.below(3) == 0;
        // A needle has 1 to 3 units and contains a 0 unit in about one round in four.
        Units const needle = m.units(1 + m.below(3), wideNeedle, m.below(4) == 0);
        CString const what = m.make(needle, wideNeedle);
        // Only the part before the first 0 goes into the byte needle, because c_str stops there
        // anyway.
        std::string needleBytes;
        for (uint32_t c : upToZero(needle))
            needleBytes += char(c);
        unsigned char const c = m.below(4) == 0 ? 0xE9 : (m.below(2) ? 'a' : 'b');
        SCOPED_TRACE("round " + std::to_string(round));

        // from runs from -3 to size + 2, covering negatives and past-the-end values. find and
        // findChar get only non-negative values. rfind and rfindChar get all of them, including
        // the -1 "from the last" case.
        for (int from = -3; from <= int(text.size()) + 2; ++from) {
            if (from >= 0) {
                EXPECT_EQ(s.findChar(char(c), from), modelFindChar(text, c, from)) << "from " << from;
                EXPECT_EQ(s.find(what, from), modelFind(text, upToZero(needle), from)) << "from " << from;
                if (!wideNeedle) {
                    EXPECT_EQ(s.find(needleBytes.c_str(), from), modelFind(text, upToZero(needle), from))
                        << "from " << from;
                }
            }
            EXPECT_EQ(s.rfindChar(char(c), from), modelRFindChar(text, c, from)) << "from " << from;
            EXPECT_EQ(s.rfind(what, from), modelRFind(text, upToZero(needle), from)) << "from " << from;
        }
        // A 0 is never found, because the text ends at its first 0 unit.
        EXPECT_EQ(s.findChar(0, 0), -1);

        // The replacement may contain 0 units and wide codes. The model inserts all of it, so
        // replace must insert it whole too.
        Units const to = m.units(m.below(4), m.below(3) == 0, m.below(5) == 0);
        CString const toText = m.make(to, false);
        CString replaced(s);
        replaced.replace(what, toText);
        EXPECT_EQ(ziqtest::codes(replaced), modelReplace(text, upToZero(needle), to));
        // The byte overload can only be compared when the replacement has no 0 (c_str would cut
        // it) and no code above 255.
        bool toIsBytes = true;
        for (uint32_t u : to)
            toIsBytes = toIsBytes && u != 0 && u < 256;
        if (!wideNeedle && toIsBytes) {
            std::string toBytes;
            for (uint32_t u : to)
                toBytes += char(u);
            CString replacedBytes(s);
            replacedBytes.replace(needleBytes.c_str(), toBytes.c_str());
            EXPECT_EQ(ziqtest::codes(replacedBytes), modelReplace(text, upToZero(needle), to));
        }
    }
}

// Units written into a string the class thought free of 0 units still end
// what every search sees.
TEST(CStringSearchCompare, ZeroWrittenAfterACleanSearchEndsTheText)
{
    CString s("abcabc");
    // In "abcabc", 'c' sits at 2 and 5. Writing 0 at index 4 ends the text at 4, so the 'c' at 5
    // drops out of every search.
    EXPECT_EQ(s.findChar('c', 3), 5);
    s.getData8()[4] = 0;
    EXPECT_EQ(s.findChar('c', 3), -1);
    EXPECT_EQ(s.find("c", 0), 2);
    EXPECT_EQ(s.find("c", 3), -1);
    EXPECT_EQ(s.rfindChar('c'), 2);
    EXPECT_EQ(s.rfind(CString("bc")), 1);

    CString t;
    // "a\0b" with length 3 hides the 'b'. findZeroAndShrink then cuts the length to 1, and the
    // appended "bb" makes "abb", which is searchable again.
    t.setLength(3, false);
    std::memcpy(t.getData8(), "a\0b", 3);
    EXPECT_EQ(t.findChar('b'), -1);
    t.findZeroAndShrink();
    EXPECT_EQ(t.getLength(), 1);
    t += "bb";
    EXPECT_EQ(t.findChar('b', 1), 1);
    EXPECT_EQ(t.rfind(CString("b")), 2);
}
