/*
 * Checks CString text conversions, each in both narrow and wide strings. These cover parsing
 * integers, reals and bools, and formatting numbers regardless of the host locale. They also cover
 * decoding and encoding UTF-8, and splitting, joining, replacing, argument substitution and
 * wildcard matching. Fixed tables pin the edge cases. Random tests with fixed seeds compare
 * against the C library's strtod_l or against plain reference transcriptions given here. Inputs
 * sit in heap blocks of exactly their size, so AddressSanitizer reports any read past them.
 */
#include "Core/Text/CString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <random>
#include <string>
#include <vector>
#include <xmmintrin.h>
#include "CommaLocaleTestSupport.h"
#include "Core/StringTestSupport.h"

using ziq::CString;
using ziqtest::codes;
using ziqtest::narrow;
using ziqtest::wideOf;

namespace {

// The size includes the terminating 0, so an empty string encodes to the single byte 0.
std::vector<unsigned char> bytesOf(CString::UTF8Buffer const& b)
{
    return std::vector<unsigned char>(b.data, b.data + b.size);
}

// Input bytes in a heap block of exactly their size, so that ASan sees any
// read past them.
struct ExactBytes {
    std::vector<unsigned char> bytes;
    // The vector is moved in, so its block is exactly as large as the bytes.
    explicit ExactBytes(std::vector<unsigned char> b) : bytes(std::move(b)) {}
    unsigned char const* get() const { return bytes.data(); }
    int size() const { return int(bytes.size()); }
};

} // namespace

// ---------------------------------------------------------------- integers

TEST(CStringParse, IntegerGrammar)
{
    struct Case {
        char const* text;
        bool valid;
        int value;
    };
    Case const cases[] = {
        {"0", true, 0},          {"-0", true, 0},          {"7", true, 7},
        {"012", true, 12},       {"-123", true, -123},     {"2147483647", true, 2147483647},
        {"4294967297", true, 1}, {"4294967295", true, -1}, // 32-bit wrap-around
        {"$ff", true, 255},      {"#FF", true, 255},       {"0xFf", true, 255},
        {"0X10", true, 16},      {"-0x10", true, -16},     {"-#a", true, -10},
        {"0x0", true, 0},        {"", false, 0},           {"-", false, 0},
        {"0x", false, 0},        {"#", false, 0},          {"$", false, 0},
        {"+5", false, 0},        {" 5", false, 0},         {"5 ", false, 0},
        {"1.5", false, 0},       {"12a", false, 0},        {"0x1g", false, 0},
        {"--1", false, 0},       {"0b1", false, 0},        {"1-", false, 0},
        {"\xE9", false, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        for (bool wide : {false, true}) {
            CString s = wide ? wideOf(c.text) : CString(c.text);
            // ok starts as the opposite of the expected result, so the check proves the parser
            // wrote it.
            bool ok = !c.valid;
            // An invalid text returns the caller's default, here -77.
            EXPECT_EQ(s.getInt(-77, &ok), c.valid ? c.value : -77);
            EXPECT_EQ(ok, c.valid);
        }
        bool ok = !c.valid;
        // The static parser returns 0 for an invalid text instead of a default.
        EXPECT_EQ(CString::stoiInner(c.text, &ok), c.valid ? c.value : 0);
        EXPECT_EQ(ok, c.valid);
    }
    EXPECT_EQ(CString("42").getInt(), 42); // ok may be null
    EXPECT_EQ(CString::stoiInner("x", nullptr), 0);
}

TEST(CStringParse, WideDigitLookalikesAreNotDigits)
{
    CString s("1");
    // The code is 0x132, whose low byte is '2'. Both parsers must look at the whole code, or this
    // would read as 12.
    s += 0x100 + '2'; // low byte is '2', but the code is not a digit
    bool ok = true;
    EXPECT_EQ(s.getInt(-1, &ok), -1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.getDouble(-1.0, &ok), -1.0);
    EXPECT_FALSE(ok);
}

// ---------------------------------------------------------------- reals

TEST(CStringParse, RealGrammar)
{
    struct Case {
        char const* text;
        bool valid;
        double value; // also the value stofInner reports for invalid texts
    };
    Case const cases[] = {
        {"1.5", true, 1.5},      {"1,5", true, 1.5},       {".5", true, 0.5},     {",25", true, 0.25},
        {"-2e-3", true, -0.002}, {"+4E+2", true, 400.0},   {"7", true, 7.0},      {"3,25", true, 3.25},
        {"1e3", true, 1000.0},   {"-.5", true, -0.5},      {"0", true, 0.0},      {"1.5e1", true, 15.0},
        {"0e999", true, 0.0},    {"12.375", true, 12.375}, {"1e-2", true, 0.01},  {"", false, 0.0},
        {"-", false, 0.0},       {"5.", false, 5.0},       {"1e", false, 1.0},    {"1.e5", false, 1.0},
        {"1.2.3", false, 1.2},   {"e5", false, 0.0},       {"1 ", false, 1.0},    {" 1", false, 0.0},
        {"+-1", false, 0.0},     {"1e5e5", false, 1e5},    {"1e+5-", false, 1e5}, {"1e5.", false, 1e5},
        {"1x", false, 1.0},      {".", false, 0.0},        {"1e-", false, 1.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        for (bool wide : {false, true}) {
            CString s = wide ? wideOf(c.text) : CString(c.text);
            bool ok = !c.valid;
            double const v = s.getDouble(-9.5, &ok);
            EXPECT_EQ(ok, c.valid);
            if (c.valid)
                EXPECT_DOUBLE_EQ(v, c.value);
            else
                EXPECT_EQ(v, -9.5);
            ok = !c.valid;
            // A wide string goes in as its 32-bit data.
            double const inner = wide ? CString::stofInner(s.getData32(), &ok) : CString::stofInner(s.c_str(), &ok);
            EXPECT_EQ(ok, c.valid);
            EXPECT_DOUBLE_EQ(inner, c.value);
        }
    }
}

TEST(CStringParse, RealExtremesStayFinite)
{
    std::string longFraction = "0." + std::string(400, '3');
    bool ok = false;
    // Only the first digits of a 400-digit fraction matter.
    EXPECT_NEAR(CString(longFraction.c_str()).getDouble(0, &ok), 1.0 / 3.0, 1e-15);
    EXPECT_TRUE(ok);
    std::string tiny = "0." + std::string(30, '0') + "1";
    EXPECT_DOUBLE_EQ(CString(tiny.c_str()).getDouble(), 1e-31);
    // An exponent far beyond the double range gives infinity, not the default.
    EXPECT_TRUE(std::isinf(CString("1e99999999999").getDouble()));
    // A vanishing value is a valid 0, since the default -1 is not returned.
    EXPECT_EQ(CString("5e-99999999999").getDouble(-1), 0.0);
}

// Long digit runs and exponents that only cancel out together: the value
// is the true one, rounded once.
TEST(CStringParse, RealLongNumbersComeOutClose)
{
    struct Case {
        std::string text;
        double value;
    };
    Case const cases[] = {
        {std::string(400, '1') + "e-390", 1111111111.1111112},
        {"0." + std::string(330, '0') + "1e330", 0.1},
        {std::string(310, '9') + "e-300", 1e10},
        {"-" + std::string(309, '9') + ",5e-309", -1.0},
        {"1" + std::string(5000, '0') + "e-5000", 1.0},
        {"0,1e+1", 1.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"2.2250738585072014e-308", 2.2250738585072014e-308},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"-0", -0.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        for (bool wide : {false, true}) {
            CString const s = wide ? wideOf(c.text.c_str()) : CString(c.text.c_str());
            bool ok = false;
            double const v = s.getDouble(-9.5, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(v, c.value);
            // EXPECT_EQ cannot tell -0.0 from 0.0; signbit can.
            EXPECT_EQ(std::signbit(v), std::signbit(c.value));
        }
    }
}

// Random numbers of the grammar against the C library's reading of the same
// digits; both must round to the same double.
TEST(CStringParse, RealAgreesWithTheCLibrary)
{
    // A "C" numeric locale makes strtod_l read '.' whatever the host locale is.
    locale_t const cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    ASSERT_NE(cLocale, locale_t(0));
    std::mt19937 random(1103);
    auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += char('0' + random() % 10);
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        // Lengths of 25, 60 and 400 digits exceed what a double holds exactly.
        int const lengths[] = {0, 1, 3, 17, 25, 60, 400};
        std::string integer = digits(lengths[random() % 7]);
        std::string fraction = digits(lengths[random() % 7]);
        if (integer.empty() && fraction.empty())
            integer = "0";
        std::string text = random() % 4 == 0 ? "-" : "";
        text += integer;
        // The reference copies the text but always uses '.' as the decimal point, since strtod_l
        // does not read ','.
        std::string reference = text;
        if (!fraction.empty() || random() % 2) {
            // "5." is invalid in this grammar, so a chosen point always gets at least one fraction
            // digit.
            if (fraction.empty())
                fraction = digits(1);
            text += random() % 2 ? "." : ",";
            text += fraction;
            reference += "." + fraction;
        }
        if (random() % 2) {
            std::string exponent = random() % 3 ? "-" : "";
            // Exponents run from 0 to 699 and are negative two times in three, which reaches both
            // overflow and underflow.
            exponent += std::to_string(random() % 700);
            text += "e" + exponent;
            reference += "e" + exponent;
        }
        SCOPED_TRACE(text);
        bool ok = false;
        double const v = CString(text.c_str()).getDouble(-9.5, &ok);
        ASSERT_TRUE(ok);
        ASSERT_FALSE(std::isnan(v));
        // The values must be equal exactly, not merely close.
        ASSERT_EQ(v, strtod_l(reference.c_str(), nullptr, cLocale));
    }
    freelocale(cLocale);
}

// Numbers as documents write them (few digits, small exponents, zeros
// around the point) read to the very double the C library makes of them,
// sign of zero included, narrow or wide.
TEST(CStringParse, ShortRealsAreTheCLibrarysDoubleBitForBit)
{
    locale_t const cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    ASSERT_NE(cLocale, locale_t(0));
    std::mt19937 random(7919);
    auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += char('0' + (random() % 3 == 0 ? 0 : random() % 10));
        return text;
    };
    for (int round = 0; round < 60000; ++round) {
        std::string integer = digits(int(random() % 12));
        std::string fraction = digits(int(random() % 12));
        if (integer.empty() && fraction.empty())
            integer = digits(1);
        // A leading '+' appears now and then; the C library accepts it too.
        std::string text = random() % 4 == 0 ? "-" : (random() % 8 == 0 ? "+" : "");
        text += integer;
        std::string reference = text;
        if (!fraction.empty()) {
            text += random() % 4 ? "." : ",";
            text += fraction;
            reference += "." + fraction;
        }
        if (random() % 3 == 0) {
            std::string exponent = random() % 2 ? "-" : "";
            exponent += std::to_string(random() % 40);
            text += "e" + exponent;
            reference += "e" + exponent;
        }
        SCOPED_TRACE(text);
        double const expected = strtod_l(reference.c_str(), nullptr, cLocale);
        for (bool wide : {false, true}) {
            bool ok = false;
            double const v = (wide ? wideOf(text.c_str()) : CString(text.c_str())).getDouble(-9.5, &ok);
            ASSERT_TRUE(ok);
            // memcmp compares the bits, so the sign of zero must also agree.
            ASSERT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << v << " against " << expected;
        }
    }
    freelocale(cLocale);
}

// A host may leave the SSE unit rounding otherwise than the x87 one, which
// the C library's reader follows: the reading stays the C library's.
TEST(CStringParse, RealsFollowTheCLibraryWhenTheUnitsRoundApart)
{
    unsigned const saved = _mm_getcsr();
    // Bits 13 and 14 of MXCSR hold the SSE rounding mode, and the value 10 there selects rounding
    // upward. This leaves the x87 unit unchanged.
    _mm_setcsr((saved & ~0x6000u) | 0x4000u); // SSE rounds upward, x87 to nearest
    // The reference is read under the changed mode, so both readings see the same host state.
    double const expected = std::strtod("0.3", nullptr);
    double const v = CString("0.3").getDouble(-9.5);
    // The mode is restored before any assertion, so a failure cannot leave it changed for later
    // tests.
    _mm_setcsr(saved);
    EXPECT_EQ(std::memcmp(&v, &expected, sizeof v), 0);
    // The result also equals the literal 0.3, which is rounded to nearest.
    EXPECT_EQ(v, 0.3);
}

TEST(CStringParse, BoolIsExactAndCaseSensitive)
{
    struct Case {
        char const* text;
        bool valid;
        bool value;
    };
    Case const cases[] = {
        {"1", true, true},      {"true", true, true},      {"0", true, false}, {"false", true, false},
        {"TRUE", false, false}, {"yes", false, false},     {"", false, false}, {" 1", false, false},
        {"01", false, false},   {"trueish", false, false},
    };
    for (Case const& c : cases)
        for (bool def : {false, true}) {
            SCOPED_TRACE(c.text);
            bool ok = !c.valid;
            EXPECT_EQ(wideOf(c.text).getBool(def, &ok), c.valid ? c.value : def);
            EXPECT_EQ(ok, c.valid);
            EXPECT_EQ(CString(c.text).getBool(def), c.valid ? c.value : def);
        }
}

// ---------------------------------------------------------------- formatting

TEST(CStringFormat, Itos)
{
    struct Case {
        long long value;
        int minDigits;
        int radix;
        char const* expected;
    };
    Case const cases[] = {
        {255, 4, 16, "00FF"},
        {-5, 3, 10, "-05"},
        {0, 0, 10, "0"},
        {-2147483648LL, 0, 10, "-2147483648"},
        {123, 0, 10, "123"},
        {123, 2, 10, "123"},
        {-1, 0, 10, "-1"},
        {-1, 1, 10, "-1"},
        {-1, 2, 10, "-1"},
        {35, 0, 36, "Z"},
        {5, 0, 2, "101"},
        {0, 3, 10, "000"},
        {7, 100, 10, nullptr}, // padded to 64
        {-9223372036854775807LL - 1, 0, 10, "-9223372036854775808"},
        {9223372036854775807LL, 0, 16, "7FFFFFFFFFFFFFFF"},
        {42, 0, 1, "42"}, // radix out of range: decimal
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " " + std::to_string(c.minDigits) + " " + std::to_string(c.radix));
        CString const r = CString::itos(c.value, c.minDigits, c.radix);
        // Formatting always yields a narrow string.
        EXPECT_FALSE(r.isWide());
        if (c.expected)
            EXPECT_STREQ(r.c_str(), c.expected);
        else
            EXPECT_EQ(std::string(r.c_str()), std::string(63, '0') + "7");
    }
    EXPECT_STREQ(CString::itos(int(-2147483647 - 1)).c_str(), "-2147483648");
    std::string padded(64, '0');
    padded[0] = '-';
    padded[63] = '7';
    // For a negative value the minus sign takes the first of the 64 places: '-', 62 zeros, 7.
    EXPECT_EQ(std::string(CString::itos(-7, 100).c_str()), padded);
    // An unsigned 4294967295 is not sign-extended into -1.
    EXPECT_STREQ(CString::itos(4294967295u, 0, 16).c_str(), "FFFFFFFF");
}

TEST(CStringFormat, FtosRoundsHalvesAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        char const* expected;
    };
    Case const cases[] = {
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {-0.4, 0, "0"},
        {0.5, 0, "1"},
        {3.14159, 3, "3.142"},
        {0.05, 1, "0.1"},
        {-0.004, 2, "0.00"},
        {-0.005, 2, "-0.01"},
        {1.0, 2, "1.00"},
        {-1.25, 1, "-1.3"},
        {123.456, 0, "123"},
        {0.0, 3, "0.000"},
        {-0.0, 0, "0"},
        {1e-9, 20, "0.00000000100000000000"},
        {12345.678, 2, "12345.68"},
        {1e18, 1, "1000000000000000000.0"}, // beyond 64 bits once scaled
        {1e300, 0, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " / " + std::to_string(c.decimals));
        CString const r = CString::ftos(c.value, c.decimals);
        if (c.expected)
            EXPECT_STREQ(r.c_str(), c.expected);
        else
            EXPECT_EQ(r.getLength(), 301);
    }
    EXPECT_STREQ(CString::ftos(NAN, 2).c_str(), "nan");
    EXPECT_STREQ(CString::ftos(-INFINITY, 2).c_str(), "-inf");
}

TEST(CStringFormat, FtosIgnoresTheHostNumericLocale)
{
    ziqtest::CommaLocale locale;
    // CommaLocale switches the host to a locale whose decimal point is ','. active stays empty
    // when no such locale could be set up.
    if (locale.active.empty())
        GTEST_SKIP() << "no locale with a ',' decimal point: none of " << locale.installedTried
                     << " candidates is installed and localedef could not build de_DE";
    SCOPED_TRACE(locale.active);
    ASSERT_TRUE(ziqtest::decimalPointIsComma());
    EXPECT_STREQ(CString::ftos(1e19, 1).c_str(), "10000000000000000000.0");
    EXPECT_STREQ(CString::ftos(1.5, 25).c_str(), "1.5000000000000000000000000");
    EXPECT_STREQ(CString::ftos(-2.25, 3).c_str(), "-2.250");
    std::string const huge = CString::ftos(1e300, 1).c_str(); // beyond 64 bits: printed
    // 301 integer digits plus ".0" make 303 characters, with no ',' anywhere.
    EXPECT_EQ(huge.size(), 303u);
    EXPECT_EQ(huge.find(','), std::string::npos);
    EXPECT_EQ(huge.substr(300), "0.0");
    CString dec;
    dec.convertIntToStringDec(12345, 2);
    EXPECT_STREQ(dec.c_str(), "123.45");
    // Reading accepts both ',' and '.' under that locale too.
    EXPECT_EQ(CString("1,5").getDouble(), 1.5);
    EXPECT_EQ(CString("1.5").getDouble(), 1.5);
}

TEST(CStringFormat, ConvertIntToStringDec)
{
    struct Case {
        long long value;
        int decimals;
        char const* expected;
    };
    Case const cases[] = {
        {12345, 2, "123.45"}, {5, 3, "0.005"},
        {-5, 1, "-0.5"},      {0, 2, "0.00"},
        {5, 2, "0.05"},       {-12345, 5, "-0.12345"},
        {100, 2, "1.00"},     {-7, 0, "-7"},
        {42, 0, "42"},        {-9223372036854775807LL - 1, 3, "-9223372036854775.808"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " / " + std::to_string(c.decimals));
        // The string starts wide, so the conversion must also reset its width.
        CString s = wideOf("previous wide content");
        s.convertIntToStringDec(c.value, c.decimals);
        EXPECT_FALSE(s.isWide());
        EXPECT_STREQ(s.c_str(), c.expected);
    }
}

// ---------------------------------------------------------------- UTF-8

TEST(CStringUTF8, DecodeCountedForm)
{
    struct Case {
        std::vector<unsigned char> bytes;
        bool wide;
        std::vector<uint32_t> expected;
    };
    Case const cases[] = {
        {{0x41, 0xE2, 0x98, 0xBA}, true, {65, 0x263A}},
        {{0x41, 0xC3, 0xA9}, false, {'A', 0xE9}},
        {{0x41, 0xE2, 0x98}, false, {'A'}},       // cut 3-byte form ends the text
        {{0x80, 0x41}, false, {'A'}},             // stray continuation skipped
        {{0xF8, 0xFF, 0x42}, false, {'B'}},       // invalid leads skipped
        {{0xC1, 0x81}, false, {'A'}},             // overlong form taken as decoded
        {{0x41, 0xC0, 0x80, 0x42}, false, {'A'}}, // overlong 0 ends the text
        {{0x41, 0x00, 0x42}, false, {'A'}},
        {{0xF0, 0x9F, 0x98, 0x80, 0x61}, true, {0x1F600, 'a'}},
        {{0xED, 0xA0, 0x80}, true, {0xD800}}, // surrogate taken as decoded
        {{0xC3}, false, {}},
        {{0xF0, 0x9F, 0x98}, false, {}},
        {{}, false, {}},
    };
    for (Case const& c : cases) {
        ExactBytes in(c.bytes);
        // The old content is wide and longer than thirty characters, so the assignment must
        // replace both its width and its length.
        CString s = wideOf("old content that is longer than thirty characters");
        s.assignUTF8(in.get(), in.size());
        EXPECT_EQ(s.isWide(), c.wide);
        EXPECT_EQ(ziqtest::codes(s), c.expected);
        // Same result from a copy with a terminator (no 0 byte inside these cases
        // except where it ends the text anyway).
        std::vector<unsigned char> z(c.bytes);
        z.push_back(0);
        ExactBytes zin(z);
        CString t("x");
        // Without a count the decoder stops at the 0 byte, which every copy here ends with.
        t.assignUTF8(zin.get());
        EXPECT_EQ(ziqtest::codes(t), c.expected);
    }
}

TEST(CStringUTF8, TerminatedFormNeverReadsPastTheTerminator)
{
    // Lead bytes whose continuation bytes would lie past the 0 byte.
    std::vector<std::vector<unsigned char>> inputs = {
        {0x41, 0xC3, 0x00}, {0x41, 0xE2, 0x98, 0x00}, {0x41, 0xF0, 0x00}, {0xF4, 0x8F, 0xBF, 0x00}, {0xE2, 0x00},
    };
    for (auto const& bytes : inputs) {
        ExactBytes in(bytes);
        CString s;
        s.assignUTF8(in.get());
        // Each lead asks for continuations beyond the terminator, so decoding stops at that lead.
        EXPECT_EQ(narrow(s), bytes[0] == 0x41 ? "A" : "");
    }
    CString none("keep");
    // A null pointer gives an empty string, with or without a count, and so does a negative count.
    none.assignUTF8(nullptr);
    EXPECT_EQ(none.getLength(), 0);
    none.assignUTF8(nullptr, 5);
    EXPECT_EQ(none.getLength(), 0);
    ExactBytes in({0x41, 0x42});
    none.assignUTF8(in.get(), -3);
    EXPECT_EQ(none.getLength(), 0);
}

TEST(CStringUTF8, DecodeLongTextWidensOnce)
{
    std::string text(100, 'a');
    text += "\xE2\x98\xBA";
    text += std::string(100, 'b');
    CString s;
    s.assignUTF8(reinterpret_cast<unsigned char const*>(text.c_str()));
    // 100 'a', one three-byte form and 100 'b' make 201 codes. The string widens at the smiley,
    // and the 100 narrow codes before it survive.
    ASSERT_EQ(s.getLength(), 201);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s[99], 'a');
    EXPECT_EQ(s[100], 0x263Au);
    EXPECT_EQ(s[200], 'b');
    // The wide data is 0-terminated just past the last code.
    EXPECT_EQ(s.getData32()[201], 0u);

    // Decoding out of the string's own storage.
    CString self("abc\xC3\xA9");
    // The source is the string's own buffer, the 4 bytes after 'a'. The decoder must read them
    // before it overwrites that buffer.
    self.assignUTF8(self.getData8() + 1, 4);
    EXPECT_EQ(ziqtest::codes(self), (std::vector<uint32_t>{'b', 'c', 0xE9}));
}

// Random bytes, mostly plain ASCII, decoded against a transcription of the
// byte-by-byte decoding: the same codes, and wide exactly when one is above 255.
TEST(CStringUTF8, DecodeAgreesWithTheByteByByteReading)
{
    // Each lead byte decides the length of its form: below 0x80 one byte, C0–DF two, E0–EF three,
    // F0–F7 four. Any other byte is skipped.
    auto reference = [](std::vector<unsigned char> const& bytes) {
        std::vector<uint32_t> out;
        size_t p = 0;
        size_t const end = bytes.size();
        while (p < end) {
            uint32_t code = bytes[p++];
            size_t extra;
            if (code < 0x80) {
                extra = 0;
            } else if (code >= 0xC0 && code <= 0xDF) {
                code &= 0x1F;
                extra = 1;
            } else if (code >= 0xE0 && code <= 0xEF) {
                code &= 0x0F;
                extra = 2;
            } else if (code >= 0xF0 && code <= 0xF7) {
                code &= 0x07;
                extra = 3;
            } else {
                continue;
            }
            // A form cut off by the end of the input ends the decoding.
            if (end - p < extra)
                break;
            // Continuation bytes are not checked; only their low six bits are used.
            for (size_t k = 0; k < extra; ++k)
                code = (code << 6) | (bytes[p + k] & 0x3Fu);
            p += extra;
            // A decoded 0, even an overlong one, ends the text.
            if (code == 0)
                break;
            out.push_back(code);
        }
        return out;
    };
    // These bytes sit on the edges of each lead class.
    unsigned char const odd[] = {0x00, 0x80, 0xBF, 0xC0, 0xC3, 0xDF, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF7, 0xF8, 0xFF};
    std::mt19937 random(2207);
    for (int round = 0; round < 20000; ++round) {
        int const size = int(random() % 48);
        // Between 0 and 9 percent of the bytes are odd ones; the rest are ASCII 1–127, so any 0
        // comes from the odd set.
        int const oddPercent = int(random() % 4) * 3;
        std::vector<unsigned char> bytes;
        for (int i = 0; i < size; ++i) {
            if (int(random() % 100) < oddPercent)
                bytes.push_back(odd[random() % sizeof odd]);
            else
                bytes.push_back(static_cast<unsigned char>(1 + random() % 127));
        }
        ExactBytes in(bytes);
        // The previous content alternates between a short and a long string.
        CString s(round % 2 ? "old" : "old content that is longer than thirty characters");
        s.assignUTF8(in.get(), in.size());
        std::vector<uint32_t> const expected = reference(bytes);
        bool const wide = std::any_of(expected.begin(), expected.end(), [](uint32_t c) { return c > 255; });
        ASSERT_EQ(ziqtest::codes(s), expected) << "round " << round;
        ASSERT_EQ(s.isWide(), wide) << "round " << round;
    }
}

// Random texts, narrow and wide, with backslashes, high codes, surrogates,
// codes past Unicode and zeros inside, encoded against a transcription of
// the code-by-code encoding, for plain and path use.
TEST(CStringUTF8, EncodeAgreesWithTheCodeByCodeWriting)
{
    auto reference = [](std::vector<uint32_t> const& units, bool path) {
        std::vector<unsigned char> out;
        // The loop runs one step past the end so that the terminating 0 is written.
        for (size_t i = 0; i <= units.size(); ++i) {
            uint32_t code = i < units.size() ? units[i] : 0;
            if (path && code == '\\')
                code = '/';
            if (code < 0x80) {
                out.push_back(static_cast<unsigned char>(code));
            } else if (code < 0x800) {
                out.push_back(static_cast<unsigned char>(0xC0 | (code >> 6)));
                out.push_back(static_cast<unsigned char>(0x80 | (code & 0x3F)));
            } else if (code < 0x10000) {
                // Surrogates are dropped, and so are codes above 0x10FFFF further down.
                if (code >= 0xD800 && code <= 0xDFFF)
                    continue;
                out.push_back(static_cast<unsigned char>(0xE0 | (code >> 12)));
                out.push_back(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
                out.push_back(static_cast<unsigned char>(0x80 | (code & 0x3F)));
            } else if (code <= 0x10FFFF) {
                out.push_back(static_cast<unsigned char>(0xF0 | (code >> 18)));
                out.push_back(static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F)));
                out.push_back(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
                out.push_back(static_cast<unsigned char>(0x80 | (code & 0x3F)));
            } else {
                continue;
            }
            // A 0 inside the text is written as the terminator and ends the output there.
            if (code == 0)
                break;
        }
        return out;
    };
    // These codes sit on the edges of each encoded length, plus a backslash, a zero, a surrogate
    // and a code past Unicode.
    uint32_t const odd[] = {0, '\\', 0x7F, 0x80, 0xE9, 0xFF, 0x263A, 0xD800, 0x1F600, 0x110000};
    std::mt19937 random(9127);
    for (int round = 0; round < 20000; ++round) {
        bool const wide = round % 3 == 0;
        int const size = int(random() % 60);
        int const oddPercent = int(random() % 4) * 4;
        std::vector<uint32_t> units;
        CString text;
        if (wide)
            text.forceWideCharNoCheck();
        for (int i = 0; i < size; ++i) {
            uint32_t code = 1 + random() % 127;
            if (int(random() % 100) < oddPercent) {
                code = odd[random() % (sizeof odd / sizeof odd[0])];
                if (!wide && code > 0xFF)
                    code = 0xE9;
            }
            units.push_back(code);
            text += int(code);
        }
        // Zero codes added with += still count toward the length.
        ASSERT_EQ(text.getLength(), size);
        ASSERT_EQ(text.isWide(), wide);
        for (bool path : {false, true}) {
            auto const b = path ? text.convertToUTF8Path() : text.convertToUTF8();
            ASSERT_EQ(bytesOf(b), reference(units, path)) << "round " << round << (path ? " path" : "");
        }
    }
}

TEST(CStringUTF8, Encode)
{
    struct Case {
        CString text;
        std::vector<unsigned char> expected;
    };
    CString wideMix = wideOf("a");
    // The codes 0x7FF, 0x800, 0xFFFF, 0x10000 and 0x10FFFF need 2, 3, 3, 4 and 4 bytes.
    wideMix += 0x7FF;
    wideMix += 0x800;
    wideMix += 0xFFFF;
    wideMix += 0x10000;
    wideMix += 0x10FFFF;
    CString dropped = wideOf("x");
    // Surrogates, 0x110000 and 0xFFFFFFFF are all dropped, so only x and y are written.
    dropped += 0xD800;
    dropped += 0xDFFF;
    dropped += 0x110000;
    dropped += int(0xFFFFFFFFu);
    dropped += 'y';
    CString onlySurrogate = wideOf("");
    onlySurrogate += 0xD800;
    Case const cases[] = {
        {CString("\xE9"), {0xC3, 0xA9, 0x00}},
        {CString(""), {0x00}},
        {CString("abc"), {'a', 'b', 'c', 0x00}},
        {onlySurrogate, {0x00}},
        {wideMix,
         {'a', 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF, 0}},
        {dropped, {'x', 'y', 0x00}},
    };
    for (Case const& c : cases) {
        CString::UTF8Buffer const b = c.text.convertToUTF8();
        EXPECT_EQ(bytesOf(b), c.expected);
        // Round trip back through the decoder.
        CString back;
        // Decoding all size bytes, the terminator included, and then encoding again must give the
        // same bytes.
        back.assignUTF8(b.data, b.size);
        CString again = back;
        EXPECT_EQ(bytesOf(again.convertToUTF8()), c.expected);
    }
}

TEST(CStringUTF8, EncodeGrowsPastTheInlineStoreAndMapsBackslashesForPaths)
{
    std::string text;
    // 60 é encode to 120 bytes plus the 0, more than the inline store holds, so the buffer comes
    // from the pool.
    for (int i = 0; i < 60; ++i)
        text += "\xE9";
    CString::UTF8Buffer const b = CString(text.c_str()).convertToUTF8();
    ASSERT_EQ(b.size, 121);
    EXPECT_TRUE(b.isPoolBlock());
    EXPECT_EQ(b.data[0], 0xC3);
    EXPECT_EQ(b.data[119], 0xA9);
    EXPECT_EQ(b.data[120], 0);

    CString::UTF8Buffer const p = CString("C:\\dir\\f").convertToUTF8Path();
    EXPECT_STREQ(reinterpret_cast<char const*>(p.data), "C:/dir/f");
    // The size counts the terminator: 8 characters plus 1.
    EXPECT_EQ(p.size, 9);
    CString::UTF8Buffer const q = CString("C:\\dir\\f").convertToUTF8();
    // The plain conversion keeps backslashes; only the path form maps them to '/'.
    EXPECT_STREQ(reinterpret_cast<char const*>(q.data), "C:\\dir\\f");
}

TEST(CStringUTF8, ConvertToASCIIKeepsLowBytes)
{
    CString w = wideOf("ab");
    w += 0x263A;
    w += 0xE9;
    CString const a = w.convertToASCII();
    EXPECT_FALSE(a.isWide());
    // Each code keeps only its low byte, so 0x263A becomes 0x3A.
    EXPECT_EQ(ziqtest::codes(a), (std::vector<uint32_t>{'a', 'b', 0x3A, 0xE9}));
    EXPECT_STREQ(CString("plain").convertToASCII().c_str(), "plain");
}

// ---------------------------------------------------------------- pieces

TEST(CStringPieces, Split)
{
    struct Case {
        char const* text;
        bool dropEmpty;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        {"a,,b,", false, {"a", "", "b", ""}},
        {"a,,b,", true, {"a", "b"}},
        {",a", false, {"", "a"}},
        {",a", true, {"a"}},
        {"", false, {}},
        {"", true, {}},
        {",", false, {"", ""}},
        {",,,", true, {}},
        {"abc", false, {"abc"}},
        {"a,b", true, {"a", "b"}},
    };
    for (Case const& c : cases)
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + (c.dropEmpty ? " drop" : " keep") + (wide ? " wide" : ""));
            ziq::CStructArray<CString, 32> out;
            // The stale entry shows that split replaces the array's contents.
            out.add() = CString("stale");
            (wide ? wideOf(c.text) : CString(c.text)).split(out, ',', c.dropEmpty);
            std::vector<std::string> got;
            for (int i = 0; i < out.getItemCount(); ++i) {
                got.push_back(narrow(out[i]));
                // Empty pieces are left out of the width check.
                if (!out[i].isEmpty()) {
                    EXPECT_EQ(out[i].isWide(), wide);
                }
            }
            EXPECT_EQ(got, c.expected);
        }

    CString w = wideOf("x");
    w += 0x263A;
    w += 'y';
    ziq::CStructArray<CString, 32> out;
    w.split(out, 0x263A, false);
    ASSERT_EQ(out.getItemCount(), 2);
    EXPECT_EQ(narrow(out[0]), "x");
    EXPECT_EQ(narrow(out[1]), "y");
    // The literal is split in two because "\xE9b" would read as the single hex escape E9B. A
    // separator given as a signed char still matches the byte 0xE9.
    CString("a\xE9"
            "b")
        .split(out, char(0xE9), false);
    ASSERT_EQ(out.getItemCount(), 2);
    EXPECT_EQ(narrow(out[1]), "b");
}

TEST(CStringPieces, JoinKeepsWidthAndWidensForWideItems)
{
    ziq::CStructArray<CString, 32> items;
    CString s("old");
    // Joining no items leaves the string empty.
    s.join(items, ',');
    EXPECT_TRUE(s.isEmpty());
    items.add() = CString("a");
    items.add() = CString("");
    items.add() = CString("b");
    s.join(items, ',');
    EXPECT_STREQ(s.c_str(), "a,,b");
    EXPECT_FALSE(s.isWide());

    CString w = wideOf("zz");
    // A wide target stays wide when it receives narrow items.
    w.join(items, ';');
    EXPECT_TRUE(w.isWide());
    EXPECT_EQ(narrow(w), "a;;b");

    CString n;
    // A separator above 255 widens the result.
    n.join(items, 0x2022);
    EXPECT_EQ(ziqtest::codes(n), (std::vector<uint32_t>{'a', 0x2022, 0x2022, 'b'}));
}

// The separator goes in as += (int) puts a code; a char's byte stays a byte.
TEST(CStringPieces, JoinAppendsTheSeparatorAsACode)
{
    ziq::CStructArray<CString, 32> items;
    items.add() = CString("a");
    items.add() = CString("b");
    struct Case {
        int separator;
        bool wide;
        uint32_t expected;
        bool wideResult;
    };
    Case const cases[] = {
        {-200, false, 0x38, false},      // an 8-bit string keeps the low byte
        {-200, true, 0xFFFFFF38u, true}, // a wide one the code itself
        {-1, false, 0xFF, false},        {char(0xE9), false, 0xE9, false}, {char(0xE9), true, 0xE9, true},
        {255, false, 0xFF, false},       {256, false, 256, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.separator) + (c.wide ? " wide" : ""));
        CString s = c.wide ? wideOf("") : CString();
        s.join(items, c.separator);
        EXPECT_EQ(s.isWide(), c.wideResult);
        EXPECT_EQ(ziqtest::codes(s), (std::vector<uint32_t>{'a', c.expected, 'b'}));

        CString added = c.wide ? wideOf("a") : CString("a");
        // This applies join's rule by hand: values a signed char can hold below 0 are masked to
        // their byte, and everything else enters as the code.
        added += (c.separator >= -128 && c.separator < 0) ? (c.separator & 0xFF) : c.separator;
        added += 'b';
        EXPECT_EQ(ziqtest::codes(added), ziqtest::codes(s));
    }
}

TEST(CStringPieces, ReplaceEveryOccurrence)
{
    struct Case {
        char const* text;
        char const* from;
        char const* to;
        char const* expected;
    };
    Case const cases[] = {
        {"aXbXc", "X", "--", "a--b--c"},
        {"aaa", "a", "aa", "aaaaaa"}, // inserted text is not searched again
        {"aaaa", "aa", "b", "bb"},
        {"abc", "", "x", "abc"},
        {"", "a", "x", ""},
        {"abc", "abc", "", ""},
        {"abcabc", "bc", "", "aa"},
        {"hello", "xyz", "q", "hello"},
        {"path\\to\\file", "\\", "/", "path/to/file"},
        {"abab", "aba", "X", "Xb"},
    };
    for (Case const& c : cases)
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + " " + c.from + "->" + c.to + (wide ? " wide" : ""));
            CString s = wide ? wideOf(c.text) : CString(c.text);
            s.replace(c.from, c.to);
            EXPECT_EQ(narrow(s), c.expected);
            EXPECT_EQ(s.isWide(), wide);
            CString t = wide ? wideOf(c.text) : CString(c.text);
            // The pattern may be wide while the text is narrow.
            t.replace(wideOf(c.from), CString(c.to));
            EXPECT_EQ(narrow(t), c.expected);
        }

    CString s("a-b");
    CString smile = wideOf("");
    smile += 0x263A;
    // A wide replacement widens the string where it is inserted.
    s.replace(CString("-"), smile);
    EXPECT_EQ(ziqtest::codes(s), (std::vector<uint32_t>{'a', 0x263A, 'b'}));
    CString unchanged("abc");
    unchanged.replace(CString("x"), smile);
    // Without a match the narrow string stays narrow.
    EXPECT_FALSE(unchanged.isWide());
    CString self("abab");
    // The pattern may be the string itself; the whole text then matches once.
    self.replace(self, CString("x"));
    EXPECT_STREQ(self.c_str(), "x");
}

TEST(CStringPieces, ReplaceRange)
{
    struct Case {
        char const* text;
        int pos;
        int count;
        char const* with;
        char const* expected;
    };
    Case const cases[] = {
        {"hello", 1, 3, "ipp", "hippo"}, {"hello", 0, 0, ">", ">hello"}, {"hello", 5, 0, "!", "hello!"},
        {"hello", 9, 2, "!", "hello!"}, // past the end: appended
        {"hello", 2, -1, "y", "hey"},   // -1: up to the end
        {"hello", 2, 100, "", "he"},     {"hello", -4, 1, "J", "Jello"}, {"hello", 1, -5, "_", "h_ello"},
    };
    for (Case const& c : cases)
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.pos) + "," + std::to_string(c.count));
            CString s = wide ? wideOf(c.text) : CString(c.text);
            s.replace(c.pos, c.count, c.with);
            EXPECT_EQ(narrow(s), c.expected);
            CString t = wide ? wideOf(c.text) : CString(c.text);
            t.replace(c.pos, c.count, CString(c.with));
            EXPECT_EQ(narrow(t), c.expected);
        }
    CString s("abcdef");
    // The replacement is the string itself: "a" + "abcdef" + "def".
    s.replace(1, 2, s);
    EXPECT_STREQ(s.c_str(), "aabcdefdef");
    CString t("abcdef");
    // The replacement points into the string's own buffer, at "ef".
    t.replace(0, 1, t.c_str() + 4);
    EXPECT_STREQ(t.c_str(), "efbcdef");
}

// ---------------------------------------------------------------- arguments

TEST(CStringPieces, SubstArgs)
{
    CString const file("x.bin");
    CString const err("5");
    ziq::CArray<CString const*, 32> args;
    args.add(&file);
    args.add(&err);
    struct Case {
        char const* templ;
        char const* expected;
    };
    Case const cases[] = {
        {"Unable to open file '%1' for reading (error %2).", "Unable to open file 'x.bin' for reading (error 5)."},
        {"%3 gone", " gone"},
        {"100%%", "100%"},
        {"%a", ""},
        {"ends with %", "ends with "},
        {"%2%1", "5x.bin"},
        {"%10", "x.bin0"},
        {"%0", ""},
        {"%%1", "%1"},
        {"", ""},
        {"no placeholders", "no placeholders"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.templ);
        EXPECT_STREQ(CString(c.templ).substArgs(args).c_str(), c.expected);
        CString const r = wideOf(c.templ).substArgs(args);
        EXPECT_EQ(narrow(r), c.expected);
        // A wide template with narrow arguments gives a narrow result.
        EXPECT_FALSE(r.isWide());
    }

    // Argument text is inserted as it is, not scanned again; wide arguments widen.
    CString const pct("%1%2");
    CString smile = wideOf("");
    smile += 0x263A;
    ziq::CArray<CString const*, 32> more;
    more.add(&pct);
    more.add(&smile);
    // A null argument gives nothing.
    more.add(nullptr);
    CString const r = CString("[%1|%2|%3]").substArgs(more);
    EXPECT_EQ(ziqtest::codes(r), (std::vector<uint32_t>{'[', '%', '1', '%', '2', '|', 0x263A, '|', ']'}));

    ziq::CArray<CString const*, 32> none;
    // With no arguments every placeholder disappears.
    EXPECT_STREQ(CString("a%1b").substArgs(none).c_str(), "ab");
}

// ---------------------------------------------------------------- patterns

TEST(CStringPattern, WildcardMatch)
{
    struct Case {
        char const* text;
        char const* pattern;
        bool match;
    };
    Case const cases[] = {
        {"abc", "*", true},
        {"abc", "a?c", true},
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "A*", false},
        {"abc", "ab", false},
        {"", "*", true},
        {"", "", true},
        {"", "?", false},
        {"a", "", false},
        {"abc", "***", true},
        {"abc", "a**c", true},
        {"abc", "*b*", true},
        {"abc", "*d*", false},
        {"abc", "abc?", false},
        {"abc", "?*", true},
        {"a%", "*%", true},
        {"%a", "*%", false},
        {"aXbXc", "a*X*c", true},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*ppx", false},
        {"IMG=12", "IMG=*", true},
        {"img=12", "IMG=*", false},
        {"file.txt", "*.txt", true},
        {"file.txt.bak", "*.txt", false},
    };
    for (Case const& c : cases)
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern + (wide ? " wide" : ""));
            CString const t = wide ? wideOf(c.text) : CString(c.text);
            EXPECT_EQ(t.doPatternMatch(CString(c.pattern), 0, 0), c.match);
            EXPECT_EQ(CString(c.text).doPatternMatch(wideOf(c.pattern)), c.match);
        }
    // The two numbers are start offsets into the text and the pattern: "abc" is matched against
    // "a*".
    EXPECT_TRUE(CString("xxabc").doPatternMatch(CString("--a*"), 2, 2));
    // From offset 1 the text is "xabc", which does not start with 'a'.
    EXPECT_FALSE(CString("xxabc").doPatternMatch(CString("a*"), 1, 0));

    // Many stars against a long near-miss finish promptly.
    std::string text(2000, 'a');
    std::string pattern;
    // Thirty stars against 2000 characters would take exponential time if every star backtracked.
    for (int i = 0; i < 30; ++i)
        pattern += "*a";
    pattern += "*b";
    EXPECT_FALSE(CString(text.c_str()).doPatternMatch(CString(pattern.c_str())));
}

namespace {

// The matcher's definition as plain recursion: the reference for the loop.
bool matchByRecursion(std::string const& text, size_t t, std::string const& pattern, size_t p)
{
    // An empty rest of the pattern matches only an empty rest of the text.
    if (p == pattern.size())
        return t == text.size();
    // Literals and '?' before the first star each consume one text character.
    while (pattern[p] != '*') {
        if (t == text.size())
            return false;
        if (pattern[p] != '?' && pattern[p] != text[t])
            return false;
        ++p;
        ++t;
        if (p == pattern.size())
            return t == text.size();
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    // Trailing stars match whatever text remains.
    if (p == pattern.size())
        return true;
    char const c = pattern[p];
    // Characters remain in the pattern after the stars, so an empty rest of the text cannot match.
    if (t == text.size())
        return false;
    // The stars are tried against every later text position where the next pattern character could
    // match.
    for (size_t from = t; from < text.size(); ++from)
        if ((text[from] == c || c == '?') && matchByRecursion(text, from, pattern, p))
            return true;
    return false;
}

} // namespace

TEST(CStringPattern, WildcardLoopAgreesWithTheRecursiveDefinition)
{
    std::mt19937 random(4711);
    // '*' and '?' also appear in the text, where they are ordinary characters that only '?' or the
    // same character matches.
    char const alphabet[] = {'a', 'b', '*', '?'};
    auto word = [&](size_t maxLength) {
        std::string w(random() % (maxLength + 1), 'a');
        for (char& c : w)
            c = alphabet[random() % 4];
        return w;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string const text = word(9);
        std::string const pattern = word(7);
        size_t const t = random() % (text.size() + 1);
        // Random start offsets, the very ends included, also test the offset arguments.
        size_t const p = random() % (pattern.size() + 1);
        bool const expected = matchByRecursion(text, t, pattern, p);
        SCOPED_TRACE("'" + text + "' from " + std::to_string(t) + " ~ '" + pattern + "' from " + std::to_string(p));
        ASSERT_EQ(CString(text.c_str()).doPatternMatch(CString(pattern.c_str()), int(t), int(p)), expected);
        // A wide text must give the same answers.
        ASSERT_EQ(wideOf(text.c_str()).doPatternMatch(CString(pattern.c_str()), int(t), int(p)), expected);
    }
}
