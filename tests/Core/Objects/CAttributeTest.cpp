/*
 * Tests CAttribute, a value held as Undef, Int, Bool, Double, String or a pointer that converts on
 * demand between forms. Each successful conversion is cached, and getMarks shows the cached forms
 * as one bit per type, the bit index being the type. assignOptimal stores text in the narrowest
 * form whose text gives back the input exactly. Other tests cover text scanning, four-decimal
 * double text with rounding and clamping to int, non-finite values, cache marks across copies and
 * reassignment, wide text and the sorted attribute map.
 */
#include "Core/Objects/CAttribute.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Core/StringTestSupport.h"

using namespace ziq;
using ziqtest::narrow;

namespace {

// Stores text as outside text is stored, through assignOptimal, so the type seen is the one it
// chose.
CAttribute fromText(char const* text)
{
    CAttribute a;
    a.assignOptimal(text);
    return a;
}

} // namespace

TEST(CAttribute, NewValueIsUndefAndConvertsWithoutDefaults)
{
    CAttribute a;
    EXPECT_EQ(a.getType(), CAttribute::Undef);
    EXPECT_EQ(a.getMarks(), 0u);
    // An Undef value ignores the defaults and gives zero, false, 0.0 and empty text; only
    // getPointer returns its default.
    EXPECT_EQ(a.getInt(7), 0);
    EXPECT_FALSE(a.getBool(true));
    EXPECT_EQ(a.getDouble(2.5), 0.0);
    EXPECT_EQ(narrow(a.getString()), "");
    int marker = 0;
    EXPECT_EQ(a.getPointer(&marker), &marker);
}

TEST(CAttribute, AssignOptimalKeepsTheNarrowestFormThatGivesTheTextBack)
{
    struct Case {
        char const* text;
        CAttribute::Type type;
    };
    // "007", "-0" and "+5" parse as ints but write back as other text, so they stay strings;
    // "2147483648" overflows 32 bits; only lowercase "true" and "false" become Bool; empty text is
    // Undef.
    Case const cases[] = {
        {"12", CAttribute::Int},
        {"-17", CAttribute::Int},
        {"0", CAttribute::Int},
        {"2147483647", CAttribute::Int},
        {"-2147483648", CAttribute::Int},
        {"007", CAttribute::String},
        {"08", CAttribute::String},
        {"-0", CAttribute::String},
        {"+5", CAttribute::String},
        {"#10", CAttribute::String},
        {"0x10", CAttribute::String},
        {"1.0", CAttribute::String},
        {" 12", CAttribute::String},
        {"4294967295", CAttribute::String},
        {"TRUE", CAttribute::String},
        {"abc", CAttribute::String},
        {"true", CAttribute::Bool},
        {"false", CAttribute::Bool},
        {"", CAttribute::Undef},
        {"2147483648", CAttribute::String},
        {"-2147483649", CAttribute::String},
        {"10000000000", CAttribute::String},
        {"-", CAttribute::String},
        {"00", CAttribute::String},
        {"truex", CAttribute::String},
        {"f", CAttribute::String},
    };
    for (auto const& c : cases) {
        CAttribute a = fromText(c.text);
        EXPECT_EQ(a.getType(), c.type) << c.text;
        // Every outcome reads back as the text it came from.
        EXPECT_EQ(narrow(a.getString()), c.text) << c.text;
    }
}

// Random short texts of digits, signs and look-alikes: a text is stored as
// an int exactly when it reads as one and that int writes back as the text.
TEST(CAttribute, AssignOptimalTakesAnIntExactlyWhenItsTextComesBack)
{
    // Repeating 0, 9 and the minus sign makes leading zeros, long runs of nines and doubled signs
    // more common; sizeof minus one leaves out the terminating null.
    char const alphabet[] = "0123456789000999--+#xa ";
    // A fixed seed gives the same 40000 texts on every run.
    std::mt19937 random(5003);
    for (int round = 0; round < 40000; ++round) {
        std::string text;
        int const size = int(random() % 13);
        for (int i = 0; i < size; ++i)
            text += alphabet[random() % (sizeof alphabet - 1)];
        // A fifth of the rounds use a shifted int32, which always fits, and a fifth an int32 times
        // 3, which may overflow; the rest are alphabet strings.
        if (round % 5 == 0)
            text = std::to_string(int32_t(random()) >> (random() % 32));
        else if (round % 5 == 1)
            text = std::to_string(int64_t(int32_t(random())) * 3);
        SCOPED_TRACE(text);
        CString const value(text.c_str());
        int number = 0;
        // The expected type comes straight from the rule: the text parses as an int and that int
        // written in base 10 is the same text.
        bool const expectInt = CAttribute::parseInt(value, number) && CString::itos(number, 0, 10) == value;
        // Narrow and wide copies of the same text must get the same type.
        for (bool wide : {false, true}) {
            CAttribute a;
            a.assignOptimal(wide ? ziqtest::wideOf(text.c_str()) : value);
            ASSERT_EQ(a.getType() == CAttribute::Int, expectInt);
            if (expectInt) {
                ASSERT_EQ(a.getInt(0), number);
            }
            ASSERT_EQ(narrow(a.getString()), text);
        }
    }
}

TEST(CAttribute, TextReadsAsNumbersAndBooleans)
{
    struct Case {
        char const* text;
        int asInt;       // with default 9
        double asDouble; // with default -1
        int asBool;      // 0, 1, or 2 for the default (true)
    };
    // Texts are read, never typed as Bool, so every row takes getBool's default. "#FF" and "$ff"
    // read as hex ints but not as doubles; "1,000" is 1.0 because the comma is a decimal point;
    // "4294967295" and "2147483648" wrap to -1 and INT_MIN in 32 bits.
    Case const cases[] = {
        {"007", 7, 7.0, 2},
        {"#FF", 255, -1.0, 2},
        {"$ff", 255, -1.0, 2},
        {"-0", 0, 0.0, 2},
        {"1.5", 9, 1.5, 2},
        {"1,000", 9, 1.0, 2},
        {"1.", 9, -1.0, 2},
        {"4294967295", -1, 4294967295.0, 2},
        {"2147483648", INT_MIN, 2147483648.0, 2},
        {"#FFFFFFFF", -1, -1.0, 2},
        {"0x1f", 31, -1.0, 2},
        {"0x", 9, -1.0, 2},
        {"#", 9, -1.0, 2},
        {"-", 9, -1.0, 2},
        {"08", 8, 8.0, 2},
        {"abc", 9, -1.0, 2},
        {"TRUE", 9, -1.0, 2},
    };
    for (auto const& c : cases) {
        CAttribute a = fromText(c.text);
        EXPECT_EQ(a.getInt(9), c.asInt) << c.text;
        EXPECT_EQ(a.getDouble(-1.0), c.asDouble) << c.text;
        bool b = a.getBool(true);
        EXPECT_EQ(b, c.asBool != 0) << c.text;
    }
    // "TRUE" stays text and gives the default; "1" is stored as Int, and non-zero reads true.
    EXPECT_FALSE(fromText("TRUE").getBool(false));
    EXPECT_TRUE(fromText("1").getBool(false)); // stored as Int 1
}

TEST(CAttribute, DoubleTextScanner)
{
    struct Case {
        char const* text;
        bool ok;
        double value;
    };
    // A comma counts as a decimal point; a sign, a leading dot and a signed exponent are accepted.
    // A trailing dot, a dot right before the exponent, a bare exponent, blanks, hex and empty text
    // are refused.
    Case const cases[] = {
        {"1.5", true, 1.5},  {"1,5", true, 1.5},    {".5", true, 0.5},  {"-.5", true, -0.5},  {"+5", true, 5.0},
        {"5e-1", true, 0.5}, {"1.5e3", true, 1500}, {"3E2", true, 300}, {"1,000", true, 1.0}, {"-2.25", true, -2.25},
        {"1e+2", true, 100}, {"1.", false, 0},      {".", false, 0},    {"1e", false, 0},     {"1.e3", false, 0},
        {"e5", false, 0},    {"1.2.3", false, 0},   {"--5", false, 0},  {"0x10", false, 0},   {" 1", false, 0},
        {"1 ", false, 0},    {"", false, 0},        {"5-", false, 0},
    };
    for (auto const& c : cases) {
        double v = 12345.0;
        EXPECT_EQ(CAttribute::parseDouble(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST(CAttribute, DoubleReadsAsFourDecimalsAndRoundedInteger)
{
    struct Case {
        double value;
        char const* text;
        int asInt;
    };
    // Text has exactly four decimals, rounded, so 0.00005 gives "0.0001" and -0.00004 gives
    // "0.0000" with no sign. getInt rounds halves away from zero (2.5 to 3, -2.5 to -3) and clamps
    // out-of-range values, so 1e12 gives INT_MAX.
    Case const cases[] = {
        {1.5, "1.5000", 2},
        {100.0, "100.0000", 100},
        {-2.25, "-2.2500", -2},
        {0.00005, "0.0001", 0},
        {-0.00004, "0.0000", 0},
        {2.0 / 3.0, "0.6667", 1},
        {-2.5, "-2.5000", -3},
        {2.49, "2.4900", 2},
        {2.5, "2.5000", 3},
        {1e12, "1000000000000.0000", INT_MAX},
        {-1e12, "-1000000000000.0000", INT_MIN},
        {2147483647.4, "2147483647.4000", INT_MAX},
        {-2147483648.4, "-2147483648.4000", INT_MIN},
        {1e20, "100000000000000000000.0000", INT_MAX},
    };
    for (auto const& c : cases) {
        CAttribute a;
        a = c.value;
        EXPECT_EQ(narrow(a.getString()), c.text) << c.value;
        EXPECT_EQ(a.getInt(7), c.asInt) << c.value;
    }
}

TEST(CAttribute, NonFiniteDoublesHaveNoIntegerOrTextForm)
{
    // NaN has no int form, so getInt returns the default; both values give the shared EmptyString
    // itself, checked by address.
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        CAttribute a;
        a = v;
        if (std::isnan(v)) {
            EXPECT_EQ(a.getInt(7), 7);
        }
        EXPECT_EQ(&a.getString(), &CString::EmptyString);
    }
    CAttribute inf;
    inf = -std::numeric_limits<double>::infinity();
    // Negative infinity clamps to INT_MIN like any large negative value.
    EXPECT_EQ(inf.getInt(7), INT_MIN);
}

TEST(CAttribute, IntBoolAndPointerForms)
{
    CAttribute a;
    a = -3;
    EXPECT_TRUE(a.getBool(false));
    a = 0;
    EXPECT_FALSE(a.getBool(true));
    a = INT_MIN;
    EXPECT_EQ(narrow(a.getString()), "-2147483648");
    a = 12;
    EXPECT_EQ(a.getDouble(0), 12.0);

    // Bool true reads as 1, 1.0 and "true".
    CAttribute t = fromText("true");
    EXPECT_EQ(t.getInt(9), 1);
    EXPECT_EQ(narrow(t.getString()), "true");
    EXPECT_EQ(t.getDouble(5), 1.0);
    CAttribute d;
    d = 0.0;
    EXPECT_FALSE(d.getBool(true));

    int target = 0;
    CAttribute p;
    // A pointer has no text or int form; getStringConst then writes the given default into out.
    p = static_cast<void*>(&target);
    EXPECT_EQ(&p.getString(), &CString::EmptyString);
    EXPECT_EQ(p.getInt(5), 5);
    EXPECT_EQ(p.getPointer(nullptr), &target);
    CString out("x");
    p.getStringConst(out, "def");
    EXPECT_EQ(narrow(out), "def");
    EXPECT_EQ(fromText("12").getPointer(&target), &target);
}

TEST(CAttribute, ConvertedFormsAreCachedFailedOnesAreNot)
{
    // A failed conversion is not cached: the second default is returned and the marks still show
    // only String.
    CAttribute a = fromText("abc");
    EXPECT_EQ(a.getInt(1), 1);
    EXPECT_EQ(a.getInt(2), 2);
    EXPECT_EQ(a.getMarks(), 1u << CAttribute::String);

    CAttribute n = fromText("12");
    EXPECT_EQ(n.getMarks(), 1u << CAttribute::Int);
    n.getString();
    n.getDouble(0);
    // Each successful read adds its type's bit beside the stored Int.
    EXPECT_EQ(n.getMarks(), (1u << CAttribute::Int) | (1u << CAttribute::String) | (1u << CAttribute::Double));
    // A new assignment drops every cached form.
    n = 2.5;
    EXPECT_EQ(n.getMarks(), 1u << CAttribute::Double);
    EXPECT_EQ(narrow(n.getString()), "2.5000");

    // getStringConst caches nothing.
    CAttribute i = fromText("42");
    // getStringConst writes into the caller's string instead of the attribute's cache.
    CString out;
    i.getStringConst(out, "");
    EXPECT_EQ(narrow(out), "42");
    EXPECT_EQ(i.getMarks(), 1u << CAttribute::Int);
}

TEST(CAttribute, CopiesTakeTheValueAndValidFormsButOwnTheirText)
{
    CAttribute n = fromText("12");
    n.getString();
    CAttribute copy(n);
    EXPECT_EQ(copy.getMarks(), 1u << CAttribute::Int); // no text form copied
    EXPECT_EQ(narrow(copy.getString()), "12");

    CAttribute s = fromText("hello");
    CAttribute sc(s);
    // The copy owns its text, so changing the source leaves it as "hello".
    s.assignOptimal("changed");
    EXPECT_EQ(narrow(sc.getString()), "hello");

    CAttribute dest = fromText("old text");
    // assignValues replaces the type and marks, so the old text form is gone.
    dest.assignValues(fromText("17"));
    EXPECT_EQ(dest.getType(), CAttribute::Int);
    EXPECT_EQ(dest.getMarks(), 1u << CAttribute::Int);
    EXPECT_EQ(narrow(dest.getString()), "17");
    dest.assignValues(dest);
    EXPECT_EQ(dest.getInt(0), 17);

    // Assigning an own text to itself keeps it.
    CAttribute self = fromText("abc");
    self.assignOptimal(self.getString());
    EXPECT_EQ(narrow(self.getString()), "abc");
}

TEST(CAttribute, WideTextsKeepTheirWidth)
{
    CString wide = ziqtest::wideOf("x");
    // A character above one byte makes the text wide; assignOptimal keeps that width.
    wide += 0x263A;
    CAttribute a;
    a.assignOptimal(wide);
    EXPECT_EQ(a.getType(), CAttribute::String);
    EXPECT_TRUE(a.getString().isWide());
    EXPECT_EQ(a.getString(), wide);
    // Wide digits read like narrow ones.
    CAttribute w;
    w.assignOptimal(ziqtest::wideOf("12"));
    EXPECT_EQ(w.getType(), CAttribute::Int);
}

TEST(CAttribute, AttributeMapOrderAndFindOrInsert)
{
    CAttributeMap map;
    // Keys come out sorted, "Z" before "a" and "a" before "ab"; insertNode returns the existing
    // node for a known key instead of adding one.
    map.insertNode("ab")->value = 1;
    map.insertNode("a")->value = 2;
    map.insertNode("Z")->value = 3;
    auto* again = map.insertNode("a");
    EXPECT_EQ(again->value.getInt(0), 2);
    auto* fresh = map.insertNode("new");
    EXPECT_EQ(fresh->value.getType(), CAttribute::Undef);
    std::vector<std::string> order;
    for (auto it = map.begin(); it != map.end(); ++it)
        order.push_back(narrow(it->key));
    EXPECT_EQ(order, (std::vector<std::string>{"Z", "a", "ab", "new"}));

    // The copy is deep: the later change to "a" does not reach it.
    CAttributeMap copy(map);
    map.insertNode("a")->value = 99;
    EXPECT_EQ(copy.findNode("a")->value.getInt(0), 2);
}
