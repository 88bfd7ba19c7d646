// Numbers typed with a unit: the number and what follows it, the factor of
// each unit of a kind, and units of another kind refused.
#include "Audio/Converters/CUnitText.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/StringTestSupport.h"

using namespace ziq;
using ziqtest::narrow;

// Checks the two steps of reading a number with a unit. split reads a leading number and returns
// what follows, lower-cased with blanks dropped. factorOf gives the multiplier that suffix has for
// a parameter's unit, or 0 when it belongs to another kind. acceptedUnits names the suffixes a
// unit takes, for use in messages.
TEST(CUnitText, SplitsTheLeadingNumberFromItsUnit)
{
    struct Case {
        char const* text;
        bool comma; // a ',' may stand for the point
        bool read;  // a leading number was found
        double number;
        char const* unit; // what follows, blanks dropped, lower case
    } const cases[] = {
        {"2.5", false, true, 2.5, ""},         {" 2.5 s ", false, true, 2.5, "s"},
        {"750ms", false, true, 750.0, "ms"},   {"-4.5 dB", false, true, -4.5, "db"},
        {"+3 k Hz", false, true, 3.0, "khz"},  {"50%", false, true, 50.0, "%"},
        {"1e3 Hz", false, true, 1000.0, "hz"}, {"1e Hz", false, true, 1.0, "ehz"},
        {"1.", false, true, 1.0, ""},          {".5", false, true, 0.5, ""},
        {"2,5 S", true, true, 2.5, "s"},       {"2,5 S", false, true, 2.0, ",5s"},
        {"2,000", false, true, 2.0, ",000"},   {"", false, false, 0.0, ""},
        {"s", false, false, 0.0, ""},          {"-", false, false, 0.0, ""},
        {".", false, false, 0.0, ""},          {"x2", false, false, 0.0, ""},
        {"1e999", false, false, 0.0, ""},
    };
    // number and unit start as -1 and 'untouched', so a failed split is judged only by its return
    // value. 1e999 overflows and fails, '1e' leaves the e to the unit, and without the comma flag
    // '2,5' stops at the comma.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        double number = -1.0;
        CString unit("untouched");
        ASSERT_EQ(CUnitText::split(CString(c.text), c.comma, number, unit), c.read);
        if (!c.read)
            continue;
        EXPECT_DOUBLE_EQ(number, c.number);
        EXPECT_EQ(narrow(unit), c.unit);
    }
}

TEST(CUnitText, EachUnitOfAKindHasItsFactorAndOtherKindsNone)
{
    struct Case {
        char const* suffix;
        char const* unit;
        double factor;
    } const cases[] = {
        {"", "ms", 1.0},
        {"ms", "ms", 1.0},
        {"MS", "ms", 1.0},
        {"s", "ms", 1000.0},
        {"S", "ms", 1000.0},
        {"hz", "Hz", 1.0},
        {"k", "Hz", 1000.0},
        {"kHz", "Hz", 1000.0},
        {"db", "dB", 1.0},
        {"%", "%", 1.0},
        {"oct", "Oct", 1.0},
        {"", "", 1.0},
        // Units of another kind.
        {"db", "ms", 0.0},
        {"hz", "ms", 0.0},
        {"%", "dB", 0.0},
        {"s", "Hz", 0.0},
        {"ks", "ms", 0.0},
        {"mhz", "Hz", 0.0},
        {"ms", "", 0.0},
    };
    // Suffixes compare without case, and an empty suffix has factor 1. s is 1000 ms, and k or kHz
    // is 1000 Hz. ks, mhz and any suffix for an empty unit give 0.
    for (Case const& c : cases)
        EXPECT_EQ(CUnitText::factorOf(CString(c.suffix), CString(c.unit)), c.factor) << c.suffix << " " << c.unit;
    EXPECT_EQ(narrow(CUnitText::acceptedUnits(CString("ms"))), "ms or s");
    EXPECT_EQ(narrow(CUnitText::acceptedUnits(CString("Hz"))), "Hz or kHz");
    EXPECT_EQ(narrow(CUnitText::acceptedUnits(CString("dB"))), "dB");
}
