// Frequency texts in every form, typed frequencies with the "k" suffix, and
// the kilohertz texts of frequencies past 32-bit numbers.
#include <random>

#include "Audio/ConverterTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// One frequency converter labelled Hz and a band from 2000 to 21000, shared by every test of the
// fixture.
class FreqTest : public ConverterFixture {
protected:
    void SetUp() override
    {
        ConverterFixture::SetUp();
        freq = make<CAudioParamConverterFreq>("audio:cvt-freq",
                                              {{"label", "Hz"}, {"scale-power", "1.0"}, {"scale-threshold", "-1.0"}});
        setLimits(band, {{2000, 21000}});
    }

    CAudioParamConverterFreq* freq = nullptr;
    CAudioParamInfo band;
};

TEST_F(FreqTest, TextsInEveryForm)
{
    // Form 0 shows one decimal below 99.95 Hz and whole hertz below 999.5 Hz, then kilohertz with
    // two decimals below 9995 Hz and with one decimal from there; the form 2 and form 7 cases
    // match form 0. Form 1 shows whole hertz below 999.95 Hz, kilohertz with one decimal below
    // 9999.95 Hz and whole kilohertz above. Form 3 shows hertz with two decimals. Small negatives
    // round to an unsigned zero.
    struct Case {
        double f;
        int form;
        char const* text;
    } const cases[] = {
        // normal (and the host's read-out)
        {0, 0, "0.0"},
        {5, 0, "5.0"},
        {99.94, 0, "99.9"},
        {99.95, 0, "100"},
        {440, 0, "440"},
        {999.4, 0, "999"},
        {999.5, 0, "1.00k"},
        {1000, 0, "1.00k"},
        {7000, 0, "7.00k"},
        {9994, 0, "9.99k"},
        {9995, 0, "10.0k"},
        {20000, 0, "20.0k"},
        {21000, 0, "21.0k"},
        {-5, 0, "-5.0"},
        {-0.04, 0, "0.0"},
        {7000, 2, "7.00k"},
        {99.95, 2, "100"},
        {9995, 7, "10.0k"},
        // compact
        {5, 1, "5"},
        {440, 1, "440"},
        {999.94, 1, "1000"},
        {999.95, 1, "1.0k"},
        {1000, 1, "1.0k"},
        {7000, 1, "7.0k"},
        {9994, 1, "10.0k"},
        {9999.95, 1, "10k"},
        {20000, 1, "20k"},
        {-0.4, 1, "0"},
        // fine
        {440, 3, "440.00"},
        {999.5, 3, "999.50"},
        {21000, 3, "21000.00"},
        {-0.004, 3, "0.00"},
    };
    for (auto const& k : cases) {
        EXPECT_EQ(text(freq, band, k.f, k.form), k.text) << k.f << " form " << k.form;
        // The static form needs neither converter nor description and must give the same text.
        EXPECT_EQ(narrow(CAudioParamConverterFreq::convertRealToStringS(k.f, k.form)), k.text);
    }
}

// Beyond 32-bit scaled values the kilohertz forms go on growing.
TEST_F(FreqTest, HugeFrequenciesKeepTheKilohertzForm)
{
    // Rounding 0.1 * 3e9 passes 32 bits, yet the text stays in kilohertz; a negative value of any
    // size stays in hertz with one decimal, because it falls below every threshold.
    EXPECT_EQ(text(freq, band, 3e9, 0), "3000000.0k");
    EXPECT_EQ(text(freq, band, -3e9, 0), "-3000000000.0");
    EXPECT_EQ(text(freq, band, 3e9, 1), "3000000k");
    EXPECT_EQ(text(freq, band, 3e9, 3), "3000000000.00");
    EXPECT_EQ(text(freq, band, 1e300, 3).substr(0, 4), "1000");
    // Infinity prints as "inf" rather than as a kilohertz text.
    EXPECT_EQ(text(freq, band, std::numeric_limits<double>::infinity(), 0), "inf");
}

// The text rules as written, with their 32-bit comparisons, for the sizes
// where those comparisons hold.
std::string plainFrequencyText(double f, int form)
{
    // Each branch mirrors one threshold with the converter's int casts. Exponents up to 7 keep 10
    // * f near 1e8, well inside int, so the casts hold for the random test below.
    if (form == 3)
        return decD(roundR(100 * f), 2);
    if (form == 1) {
        double const t = 10 * f;
        // Adding or subtracting 0.5 and then truncating rounds half away from zero, like roundR.
        int const n = int(t >= 0 ? t + 0.5 : t - 0.5);
        if (n < 10000)
            return wholeI(roundR(f));
        if (n < 100000)
            return decD(roundR(0.01 * f), 1) + "k";
        return wholeI(roundR(0.001 * f)) + "k";
    }
    if (int(roundR(10 * f)) < 1000)
        return decD(roundR(10 * f), 1);
    if (int(roundR(f)) < 1000)
        return wholeI(roundR(f));
    // At 9995 Hz, 0.1 * f rounds to 1000, so the text switches from two kilohertz decimals to one:
    // "10.0k".
    if (int(roundR(0.1 * f)) >= 1000)
        return decD(roundR(0.01 * f), 1) + "k";
    return decD(roundR(0.1 * f), 2) + "k";
}

TEST_F(FreqTest, TextsAgreeWithThePlainRules)
{
    // Seed 7 repeats the same 20000 frequencies, spread evenly in the logarithm from 0.001 Hz to
    // 10 MHz; ASSERT_EQ stops at the first mismatch.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-3, 7);
    for (int i = 0; i < 20000; ++i) {
        double f = std::pow(10.0, exponent(random));
        if (i % 3 == 0)
            f = std::round(f * 100) / 100; // near the rounding edges
        if (i % 7 == 0)
            f = -f;
        for (int form : {0, 1, 2, 3})
            ASSERT_EQ(text(freq, band, f, form), plainFrequencyText(f, form)) << f << " form " << form;
    }
}

TEST_F(FreqTest, ReadingTypedFrequencies)
{
    // Typed text accepts a "k" or "K" suffix for thousands, a comma as the decimal point, an
    // exponent and a '+' sign, and is clamped to the band (30k gives 21000, 100 gives 2000).
    // Spaces, units or any extra character fail and give the minimum 2000.
    expectReads(freq, band,
                {
                    {"7000", 7000, true},
                    {"7k", 7000, true},
                    {"7K", 7000, true},
                    {"2,5k", 2500, true},
                    {"1.5e4", 15000, true},
                    {"30k", 21000, true},
                    {"100", 2000, true},
                    {"+7.5k", 7500, true},
                    // unreadable: the minimum
                    {"7 k", 2000, false},
                    {"7kHz", 2000, false},
                    {"7000Hz", 2000, false},
                    {" 7000", 2000, false},
                    {"7000 ", 2000, false},
                    {"k", 2000, false},
                    {"abc", 2000, false},
                    {"", 2000, false},
                    {"abck", 2000, false},
                    {"7kk", 2000, false},
                    // typed text is read, never substituted
                    {"{damphi}", 2000, false},
                    {"*a", 2000, false},
                    {"{7000}k", 2000, false},
                });
    // A null flag pointer is accepted.
    EXPECT_EQ(freq->convertStringToReal(band, 0, "9k", nullptr), 9000);

    // A falling range still gives a value between its limits.
    CAudioParamInfo falling;
    setLimits(falling, {{21000, 2000}});
    // Clamping uses the smaller and the larger limit whichever comes first, while the fallback is
    // minValues itself, here 21000.
    EXPECT_EQ(readText(freq, falling, "30k").value, 21000);
    EXPECT_EQ(readText(freq, falling, "1k").value, 2000);
    EXPECT_EQ(readText(freq, falling, "x").value, 21000);
}

TEST_F(FreqTest, ReadingLimitTexts)
{
    // Limit texts are not clamped (5 and 1e6 pass), and a failed read gives 0, not the minimum.
    expectReads(freq, band,
                {
                    {"5.0", 5, true},
                    {"21000.0", 21000, true},
                    {"2k", 2000, true},
                    {"1e6", 1e6, true},
                    {"x", 0, false},
                    {"", 0, false},
                    {"5 Hz", 0, false},
                },
                true);
}

TEST_F(FreqTest, AutomationIsExponentialAndDisplayIsHertz)
{
    CAudioParamInfo damp;
    setLimits(damp, {{5, 1000}});
    // Halfway automation gives the geometric mean of 5 and 1000, sqrt(5000) or about 70.7, and the
    // inverse maps it back to 0.5.
    EXPECT_NEAR(freq->convertAutomationToReal(damp, 0, 0.5), std::sqrt(5000.0), 1e-9);
    EXPECT_NEAR(freq->convertRealToAutomation(damp, 0, std::sqrt(5000.0)), 0.5, 1e-12);
    EXPECT_EQ(freq->convertAutomationToDisplay(damp, 0, 0.3), freq->convertAutomationToReal(damp, 0, 0.3));
    EXPECT_EQ(freq->getLabel(), "Hz");
}

} // namespace
