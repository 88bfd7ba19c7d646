// Titles of values: the list mapping, thousands, "-0", and formats from a
// document that must never read or write past the one number they get.
#include "UI/Params/CValueConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "Core/Text/CommaLocaleTestSupport.h"
#include "UI/Params/CValueList.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The range defaults to 0..1 with no list, and the result is narrowed so it can be compared as
// std::string.
std::string valueConverterTitle(double value, double thousands, char const* format, CValueList* list = nullptr,
                                double minValue = 0.0, double maxValue = 1.0)
{
    return narrow(CValueConverter::convertValueToTitle(value, thousands, CString(format), list, minValue, maxValue));
}

class ValueConverterTest : public TreeFixture {
protected:
    // Registers the list class if needed, builds a list named "titles" under a fresh root and
    // fills it with the given entries, expecting setValues to return 0.
    CValueList* list(std::vector<char const*> const& values)
    {
        ensureClass(CValueList::Tag, &CValueList::create, &CValueList::registerHandlers);
        auto* made = static_cast<CValueList*>(build(makeRoot(), "titles", CValueList::Tag));
        CStructArray<CString, 32> entries;
        for (char const* v : values)
            entries.add(CString(v));
        EXPECT_EQ(made->setValues(entries), 0);
        return made;
    }
};

} // namespace

TEST(ValueConverterTitles, NumbersThousandsAndNegativeZero)
{
    struct Case {
        double value;
        double thousands;
        char const* format;
        char const* want;
    } const cases[] = {
        {2000, 1, "%.0f", "2k"},    {1500, 1, "%.0f", "2k"},        {1000, 1, "%.0f", "1k"},
        {999.9, 1, "%.0f", "1000"}, {2000, 0, "%.0f", "2000"},      {-0.3, 0, "%.0f", "0"},
        {-0.03, 0, "%.1f", "-0.0"}, {0.5, 0, "%.0f", "0"},          {1.5, 0, "%.0f Hz", "2 Hz"},
        {1.5, 0, "%5.1f", "  1.5"}, {1.5, 0, "%+.2e", "+1.50e+00"}, {12.5, 0, "%#-6gdB", "12.5000dB"},
        {50, 0, "%.0f%%", "50%"},
    };
    // With thousands set to 1, 1000 and above print divided by 1000 with a "k", and %.0f rounds
    // 1500 up to 2k. 999.9 stays without "k" even though it rounds to 1000. -0.3 under %.0f prints
    // "0" with no sign, while -0.03 under %.1f keeps "-0.0".
    for (Case const& c : cases)
        EXPECT_EQ(valueConverterTitle(c.value, c.thousands, c.format), c.want) << c.value << " " << c.format;
}

TEST_F(ValueConverterTest, AListGivesTheEntryNearestTheValuesPlace)
{
    CValueList* three = list({"low", "mid", "high"});
    struct Case {
        double value, minValue, maxValue;
        char const* want;
    } const cases[] = {
        {0.24, 0, 1, "low"}, {0.25, 0, 1, "mid"}, {5, 0, 1, "high"},  {-3, 0, 1, "low"},
        {7, 4, 4, "low"},    {15, 20, 10, "mid"}, {NAN, 0, 1, "low"},
    };
    // The value's place in min..max picks the nearest of the three entries: 0.24 × 2 = 0.48 gives
    // low, and 0.25 × 2 = 0.5 gives mid. Values outside the range take the end entry. An empty
    // range (4..4) and NaN give low, and the reversed range 20..10 puts 15 at mid.
    for (Case const& c : cases)
        EXPECT_EQ(valueConverterTitle(c.value, 1, "%s", three, c.minValue, c.maxValue), c.want) << c.value;
    // An empty list gives an empty title, not the number printed with the format.
    EXPECT_EQ(valueConverterTitle(0.9, 0, "%.0f", list({})), "");
}

TEST(ValueConverterTitles, AFormatThatCouldReadPastItsNumberPrintsAsG)
{
    // The expected titles of this case and of manyPercents are 63 characters long, so longer
    // output is cut to 63.
    std::string const longLiteral = "%.1f" + std::string(1996, 'x');
    std::string const manyPercents(2000, '%');
    std::string const manyConversions = [] {
        std::string s;
        while (s.size() < 2000)
            s += "%f";
        return s;
    }();
    struct Case {
        std::string format;
        bool isAccepted;
        // Each rejected format falls back to "1.2e-05", which is the %g form of the number.
        std::string want; // the title of 1.2e-05
    } const cases[] = {
        // Literal text and one floating conversion print as they say.
        {"dB", true, "dB"},
        {"", true, ""},
        {"%%", true, "%"},
        {"%.6lf", true, "0.000012"},
        {"%lf", true, "0.000012"},
        {"%5.2f dB", true, " 0.00 dB"},
        {"%.0f Hz", true, "0 Hz"},
        {"%-+ #0e", true, "+1.200000e-05"},
        {manyPercents, true, std::string(63, '%')},
        {longLiteral, true, "0.0" + std::string(60, 'x')},
        // What could read another argument, or write, falls back.
        {"%s", false, "1.2e-05"},
        {"%n", false, "1.2e-05"},
        {"%d", false, "1.2e-05"},
        {"%f %f", false, "1.2e-05"},
        {"%", false, "1.2e-05"},
        {"dB %", false, "1.2e-05"},
        {"%*f", false, "1.2e-05"},
        {"%.*f", false, "1.2e-05"},
        {"%llf", false, "1.2e-05"},
        {"%Lf", false, "1.2e-05"},
        {"%hf", false, "1.2e-05"},
        {"%lld", false, "1.2e-05"},
        {"%.100f", false, "1.2e-05"},
        {"%100f", false, "1.2e-05"},
        {"%1$f", false, "1.2e-05"},
        {"%a", false, "1.2e-05"},
        {"%c", false, "1.2e-05"},
        {manyConversions, false, "1.2e-05"},
    };
    // The accepted formats hold at most one floating conversion, with flags, width, precision and
    // at most one l. The rest are rejected: other conversions, a second conversion, a dangling %,
    // * or positional arguments, other length modifiers, a width or precision of 100, and %a.
    for (Case const& c : cases) {
        CString const format(c.format.c_str());
        EXPECT_EQ(CValueConverter::isTitleFormat(format), c.isAccepted) << c.format.substr(0, 40);
        EXPECT_EQ(narrow(CValueConverter::convertValueToTitle(1.2e-05, 0, format, nullptr, 0, 1)), c.want)
            << c.format.substr(0, 40);
    }
    // Wide text keeps only the low 8 bits of each code.
    CString wide("%.1f ");
    // Only the low byte of each wide code is kept, so this adds a dangling '%' after the
    // conversion and the format is rejected.
    wide += 0x2125; // low byte '%'
    EXPECT_FALSE(CValueConverter::isTitleFormat(wide));
}

TEST(ValueConverterTitles, ADecimalCommaLocaleKeepsThePoint)
{
    CommaLocale locale;
    if (locale.active.empty())
        GTEST_SKIP() << "no locale with a ',' decimal point: none of " << locale.installedTried
                     << " candidates is installed and localedef could not build de_DE";
    SCOPED_TRACE(locale.active);
    ASSERT_TRUE(decimalPointIsComma());
    // Under the comma locale the titles still use a point, and the "k" and "%s" paths do too.
    EXPECT_EQ(valueConverterTitle(1.25, 0, "%.2f"), "1.25");
    EXPECT_EQ(valueConverterTitle(2500, 1, "%.1f"), "2.5k");
    EXPECT_EQ(valueConverterTitle(0.5, 0, "%s"), "0.5");
}

TEST(ValueConverterNotes, NearestNoteAndDetune)
{
    struct Case {
        double hz;
        char const* note;
        int detune;
    };
    // Detune is in cents from the nearest note, with A4 at 440 Hz. For example, 1000 Hz is about
    // 21.3 cents above B5 (987.77 Hz), so it gives B5 and 21.
    Case const cases[] = {
        {440.0, "A4", 0},
        {466.16, "A#4", 0},
        {1000.0, "B5", 21},
        {261.63, "C4", 0},
        {27.5, "A0", 0},
        {20.0, "D#0", 49},
        {1.0, "C-4", -38},
        {880.0, "A5", 0},
        // No note exists at 0 Hz and below, nor for what is not a number.
        {0.0, "", 0},
        {-5.0, "", 0},
        {std::nan(""), "", 0},
        {INFINITY, "", 0},
    };
    for (Case const& c : cases) {
        // The stale note and detune values show that the no-note cases reset them to "" and 0.
        CString note("stale");
        int detune = 99;
        CValueConverter::convertFreqToNote(c.hz, note, detune);
        EXPECT_EQ(narrow(note), c.note) << c.hz;
        EXPECT_EQ(detune, c.detune) << c.hz;
    }
}
