/*
 * Checks CRange parsing of range texts such as "[low;high;step]" or "(low;high]", with '*' for an
 * open side and a default step of 0.01. Bounds are stored as whole step counts, so containsValue
 * compares a value's rounded step count against them. Refused texts, whether malformed, reversed,
 * using a step of zero or less, or with counts outside int32, must leave the range unchanged. The
 * number reader is compared on random texts with a plain character-by-character reference.
 */
#include "Core/Text/CRange.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace ziqtest {
namespace {

using ziq::CRange;

// "[low;high]" with "*" for open sides, then the step: "[0;500] 0.01".
std::string describe(CRange const& r)
{
    // Low and high are printed as stored, in steps rather than values: "[0;5]" with step 0.01
    // prints as "[0;500] 0.01".
    std::string s = r.isLowInclusive ? "[" : "(";
    s += r.isLowOpen ? "*" : std::to_string(r.low);
    s += ";";
    s += r.isHighOpen ? "*" : std::to_string(r.high);
    s += r.isHighInclusive ? "]" : ")";
    char step[32];
    // %g prints 0.01 and 0.5 without trailing zeros.
    std::snprintf(step, sizeof step, " %g", r.step);
    return s + step;
}

TEST(CRange, ParsesBoundsInStepsOrRefuses)
{
    struct Case {
        char const* text;
        // Blanks are allowed around numbers: "( 1 ;\t2\r\n; 0.5 )" gives 1 / 0.5 = 2 and 2 / 0.5 =
        // 4. An empty part as in "[1;;2]" is skipped. 21474836 / 0.01 = 2147483600 still fits in
        // int32.
        char const* parsed; // null: invalid
    } const cases[] = {
        {"[0;5]", "[0;500] 0.01"},
        {"(0;5]", "(0;500] 0.01"},
        {"[*;3)", "[*;300) 0.01"},
        {"[1;10;1]", "[1;10] 1"},
        {"[*;*]", "[*;*] 0.01"},
        {"[2;2]", "[200;200] 0.01"},
        {"[2;*]", "[200;*] 0.01"},
        {"[*;-2]", "[*;-200] 0.01"},
        {"[1;;2]", "[100;200] 0.01"},
        {"( 1 ;\t2\r\n; 0.5 )", "(2;4) 0.5"},
        {"[1,5;1.5]", "[150;150] 0.01"},
        {"[-2;+2]", "[-200;200] 0.01"},
        {"[1e2;1E-2;1E-2]", nullptr}, // high below low
        {"[1E-2;1e2;1E-2]", "[1;10000] 0.01"},
        {"[.5;2;0,25]", "[2;8] 0.25"},
        {"[2;1]", nullptr},
        {"[1;2;3;4]", nullptr},
        {"[1]", nullptr},
        {"[1;]", nullptr},
        {"1;2", nullptr},
        {"(1;2;3", nullptr},
        {"{1;2]", nullptr},
        {"[1;2}", nullptr},
        {"[1.e2;3]", nullptr},
        {"[5.;6]", nullptr},
        {"[e2;3]", nullptr},
        {"[1-2;3]", nullptr},
        {"[1x;3]", nullptr},
        {"[1 2;3]", nullptr},
        {"[;;]", nullptr},
        // Steps of 0 or below count nothing; counts beyond int32 do not fit.
        {"[0;5;0]", nullptr},
        {"[0;5;-1]", nullptr},
        {"[0;5;-0]", nullptr},
        {"[0;1e300]", nullptr},
        {"[0;5;1e-300]", nullptr},
        {"[0;5;1e999]", nullptr},
        {"[-21474836;21474836]", "[-2147483600;2147483600] 0.01"},
    };
    for (auto const& c : cases) {
        CRange r;
        bool ok = r.parseRangeStr(c.text);
        EXPECT_EQ(ok, c.parsed != nullptr) << c.text;
        // isSet follows the parse result only when the range starts out unset, as it does here.
        EXPECT_EQ(r.isSet, ok) << c.text;
        if (ok && c.parsed) {
            EXPECT_EQ(describe(r), c.parsed) << c.text;
        }
    }
}

TEST(CRange, RefusedTextLeavesTheRangeAsItWas)
{
    CRange r;
    ASSERT_TRUE(r.parseRangeStr("(1;10;1]"));
    // Both the reversed range and the zero step are refused, and the earlier "(1;10] 1" stays in
    // place.
    EXPECT_FALSE(r.parseRangeStr("[5;2]"));
    EXPECT_FALSE(r.parseRangeStr("[0;5;0]"));
    EXPECT_TRUE(r.isSet);
    EXPECT_EQ(describe(r), "(1;10] 1");
}

TEST(CRange, ValuesAreTestedByTheirStepCount)
{
    struct Case {
        char const* range;
        double value;
        bool inside;
    } const cases[] = {
        {"[0;5]", 5.004, true},  // 500 steps
        {"[0;5]", 5.006, false}, // 501 steps
        {"[0;5]", -0.004, true},  {"[0;5]", -0.005, false},
        {"(0;5]", 0.005, true},  // 1 step
        {"(0;5]", 0.004, false}, // 0 steps
        {"[1;10;1]", 10.4, true}, {"[1;10;1]", 10.5, false},
        {"[1;10;1]", 0.5, true},  {"[1;10;1]", 0.49, false},
        {"[*;3)", 2.994, true},   {"[*;3)", 2.995, false},
        {"[*;3)", -1e12, true},   {"[*;*]", std::numeric_limits<double>::quiet_NaN(), true},
        {"[*;*]", 1e300, true},   {"[2;2]", 2.0, true},
        {"[2;2]", 2.01, false},   {"[2;*]", 1e300, true},
        {"[2;*]", 1.99, false},
    };
    for (auto const& c : cases) {
        CRange r;
        ASSERT_TRUE(r.parseRangeStr(c.range)) << c.range;
        EXPECT_EQ(r.containsValue(c.value), c.inside) << c.range << " " << c.value;
    }
}

TEST(CRange, RoundsHalvesAwayFromZeroWithinInt32)
{
    struct Case {
        double x;
        int32_t n;
    } const cases[] = {
        {0.0, 0},
        {0.4, 0},
        {0.5, 1},
        {-0.5, -1},
        {1.4, 1},
        {1.6, 2},
        {2.5, 3},
        {-2.5, -3},
        {-2.4, -2},
        {-99999.0, -99999},
        {1e20, INT32_MAX},
        {-1e20, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), INT32_MAX},
    };
    for (auto const& c : cases)
        EXPECT_EQ(CRange::roundHalfAway(c.x), c.n) << c.x;
}

// The number rules of range texts, character by character.
bool plainNumber(std::string const& t, double& value)
{
    // part records which digit run the next digit belongs to, and digits keeps one string per run.
    enum { Integer, Fraction, Exponent } part = Integer;
    bool negative = false, expNegative = false, expSign = false;
    std::string digits[3];
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '+' || c == '-') {
            // A sign may stand first, or once right after 'e' before any exponent digit.
            if (i == 0)
                negative = c == '-';
            else if (part == Exponent && digits[Exponent].empty() && !expSign) {
                expNegative = c == '-';
                expSign = true;
            } else
                return false;
        } else if (c == '.' || c == ',') {
            // Only one decimal point is allowed, '.' or ',', and only in the integer part.
            if (part != Integer)
                return false;
            part = Fraction;
        } else if (c == 'e' || c == 'E') {
            // 'e' must follow a digit, so "e2", ".e5" and "1.e2" fail.
            if (part == Exponent || i == 0 || !std::isdigit(static_cast<unsigned char>(t[i - 1])))
                return false;
            part = Exponent;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            digits[part] += c;
        } else {
            return false;
        }
    }
    // The run entered last must have digits, so "5.", "1e" and "-" fail.
    if (digits[part].empty())
        return false;
    double integer = digits[Integer].empty() ? 0.0 : std::stod(digits[Integer]);
    double fraction = digits[Fraction].empty() ? 0.0 : std::stod(digits[Fraction]);
    double exponent = digits[Exponent].empty() ? 0.0 : std::stod(digits[Exponent]);
    // Worked example: "1,5e1" gives (1 + 5 × 10^-1) × 10^1 = 15.
    value = (integer + fraction * std::pow(10.0, -double(digits[Fraction].size()))) *
            std::pow(10.0, expNegative ? -exponent : exponent);
    if (negative)
        value = -value;
    return true;
}

TEST(CRange, NumberTextsAgreeWithThePlainRules)
{
    std::mt19937 rng(1412);
    // 'x' and ' ' always fail, so refusals are tested too.
    char const alphabet[] = "0123456789.,eE+-x ";
    // The - 2 leaves out the terminating 0 of the alphabet string.
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2);
    std::uniform_int_distribution<int> length(0, 7);
    int valid = 0;
    for (int round = 0; round < 50000; ++round) {
        std::string text;
        for (int n = length(rng); n > 0; --n)
            text += alphabet[pick(rng)];
        double plain = 0.0, ours = 0.0;
        bool plainOk = plainNumber(text, plain);
        ASSERT_EQ(CRange::parseNumber(text.c_str(), ours), plainOk) << "'" << text << "'";
        // Values are compared only where the reference is finite and not huge. The tolerance is
        // relative because the reference builds its value through pow.
        if (plainOk && std::isfinite(plain) && std::fabs(plain) < 1e300) {
            ++valid;
            EXPECT_NEAR(ours, plain, std::fabs(plain) * 1e-12) << "'" << text << "'";
        }
    }
    // This guards against random texts that are almost never valid.
    EXPECT_GT(valid, 1000);
}

} // namespace
} // namespace ziqtest
