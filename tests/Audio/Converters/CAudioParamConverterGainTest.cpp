// Decibel texts of gain factors in every form and with each count of
// decimals, typed decibels, the "decimals" attribute, the decibel display,
// and the texts of factors that have no decibel value.
#include <limits>
#include <random>

#include "Audio/ConverterTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The gain helper builds decibel converters with a chosen "decimals" text; range holds the factors
// of -18 dB and +18 dB.
class GainTest : public ConverterFixture {
protected:
    CAudioParamConverterGain* gain(char const* decimals)
    {
        return make<CAudioParamConverterGain>(
            "audio:cvt-gain",
            {{"label", "dB"}, {"scale-power", "1.0"}, {"scale-threshold", "-1.0"}, {"decimals", decimals}});
    }

    void SetUp() override
    {
        ConverterFixture::SetUp();
        setLimits(range, {{dbToFactor(-18), dbToFactor(18)}});
    }

    CAudioParamInfo range;
};

TEST_F(GainTest, TextsInEveryForm)
{
    auto* one = gain("1");
    auto* none = gain("0");
    auto* two = gain("2");
    // Factors become 20 * log10(factor) dB, so 0.5 is -6.02 and 4 is 12.04. Forms 0, 2 and 9 use
    // the converter's decimals. Form 1 shows one decimal below 9.95 dB in magnitude and whole
    // decibels from there (-9.95 gives "-10"), whatever the decimals. Form 3 always shows two
    // decimals. Values just below zero print without a sign.
    struct Case {
        CAudioParamConverterGain const* c;
        double factor;
        int form;
        char const* text;
    } const cases[] = {
        // normal, 1 decimal, and the host's read-out
        {one, 0.5, 0, "-6.0"},
        {one, 2, 0, "6.0"},
        {one, 1, 0, "0.0"},
        {one, 0.1, 0, "-20.0"},
        {one, 4, 0, "12.0"},
        {one, dbToFactor(-0.04), 0, "0.0"},
        {one, dbToFactor(0.06), 0, "0.1"},
        {one, 0.5, 2, "-6.0"},
        {one, dbToFactor(-0.04), 2, "0.0"},
        {one, 4, 9, "12.0"},
        // normal, 0 and 2 decimals
        {none, 0.5, 0, "-6"},
        {none, dbToFactor(3.6), 0, "4"},
        {none, dbToFactor(-0.4), 0, "0"},
        {two, 0.5, 0, "-6.02"},
        {two, dbToFactor(-0.004), 0, "0.00"},
        // compact
        {one, 0.5, 1, "-6.0"},
        {one, 0.1, 1, "-20"},
        {one, 4, 1, "12"},
        {one, dbToFactor(-9.9), 1, "-9.9"},
        {one, dbToFactor(-10), 1, "-10"},
        {one, dbToFactor(-9.95), 1, "-10"},
        {one, dbToFactor(3.5), 1, "3.5"},
        {one, dbToFactor(-0.04), 1, "0.0"},
        {none, 0.5, 1, "-6.0"},
        // fine
        {one, 0.5, 3, "-6.02"},
        {one, 4, 3, "12.04"},
        {one, 1, 3, "0.00"},
        {one, 0.1, 3, "-20.00"},
        {none, 0.5, 3, "-6.02"},
    };
    for (auto const& k : cases)
        EXPECT_EQ(text(k.c, range, k.factor, k.form), k.text) << k.factor << " form " << k.form;
}

// No decibel value for silence or a negative gain: the text says "-inf".
TEST_F(GainTest, FactorsWithoutDecibelsReadMinusInfinity)
{
    auto* c = gain("1");
    for (int form : {0, 1, 2, 3}) {
        EXPECT_EQ(text(c, range, 0, form), "-inf") << form;
        EXPECT_EQ(text(c, range, -0.5, form), "-inf") << form;
    }
    EXPECT_EQ(text(c, range, std::numeric_limits<double>::infinity(), 0), "inf");
    // The text does not read back: there is no text for silence.
    EXPECT_FALSE(readText(c, range, "-inf").ok);

    // Limits that include 0 fall back to the straight line, whose bottom is silence.
    CAudioParamInfo fromZero;
    setLimits(fromZero, {{0, 1}});
    // The straight line maps automation 0 to factor 0, whose display is minus infinity; 0.5 gives
    // factor 0.5, about -6.02 dB.
    EXPECT_EQ(c->convertAutomationToDisplay(fromZero, 0, 0), -std::numeric_limits<double>::infinity());
    EXPECT_NEAR(c->convertAutomationToDisplay(fromZero, 0, 0.5), -6.0206, 1e-4);
}

std::string plainGainText(double factor, int form, int decimals)
{
    // 8.685889638065037 equals 20 / ln 10, so db is 20 * log10(factor); form 3 multiplies by a
    // hundred times that constant to get hundredths directly.
    double const db = std::log(factor) * 8.685889638065037;
    if (form == 3)
        return decD(roundR(std::log(factor) * 868.5889638065037), 2);
    if (form == 1) {
        // n is the magnitude in tenths, rounded; from 100, which is 9.95 dB, the text is whole
        // decibels.
        int const n = int(std::fabs(db) * 10 + 0.5);
        return n >= 100 ? wholeI(roundR(db)) : decD(roundR(db * 10), 1);
    }
    return decimals == 0 ? wholeI(roundR(db)) : decD(roundR(db * std::pow(10.0, decimals)), decimals);
}

TEST_F(GainTest, TextsAgreeWithThePlainRules)
{
    CAudioParamConverterGain* converters[] = {gain("0"), gain("1"), gain("3")};
    // Seed 5 fixes 20000 decibel values from -120 to 60, each turned into text by converters with
    // 0, 1 and 3 decimals.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> decibels(-120, 60);
    for (int i = 0; i < 20000; ++i) {
        double db = decibels(random);
        if (i % 3 == 0)
            db = std::round(db * 100) / 100; // near the rounding edges
        double const factor = dbToFactor(db);
        for (auto* c : converters)
            for (int form : {0, 1, 3})
                ASSERT_EQ(text(c, range, factor, form), plainGainText(factor, form, c->getDecimals()))
                    << db << " dB form " << form;
    }
}

TEST_F(GainTest, ReadingTypedDecibels)
{
    auto* c = gain("1");
    // Typed decibels become factors clamped to ±18 dB (24 gives the +18 factor), and a comma, an
    // exponent and '+' are accepted. Units, "-inf" and names fail and give the minimum factor. The
    // 1e-12 tolerance absorbs the rounding of the power and logarithm round trip.
    expectReads(c, range,
                {
                    {"-6", dbToFactor(-6), true},
                    {"6,5", dbToFactor(6.5), true},
                    {"24", dbToFactor(18), true},
                    {"-30", dbToFactor(-18), true},
                    {"0", 1, true},
                    {"+3e0", dbToFactor(3), true},
                    {"-6 dB", dbToFactor(-18), false},
                    {"-6dB", dbToFactor(-18), false},
                    {"-inf", dbToFactor(-18), false},
                    {"off", dbToFactor(-18), false},
                    {"", dbToFactor(-18), false},
                    {"{gain}", dbToFactor(-18), false},
                    {"*x", dbToFactor(-18), false},
                },
                false, 1e-12);
    // The fallback is the minimum itself.
    EXPECT_EQ(readText(c, range, "x").value, range.minValues[0]);
}

TEST_F(GainTest, ReadingLimitTexts)
{
    auto* c = gain("1");
    // Limit texts become factors without clamping (48 dB passes), and an unreadable text gives
    // factor 1, that is 0 dB, with false.
    Read r = readInit(c, range, "-18");
    EXPECT_NEAR(r.value, dbToFactor(-18), 1e-15);
    EXPECT_TRUE(r.ok);
    EXPECT_NEAR(readInit(c, range, "12").value, dbToFactor(12), 1e-14);
    EXPECT_NEAR(readInit(c, range, "48").value, dbToFactor(48), 1e-10); // no range
    r = readInit(c, range, "x");
    EXPECT_EQ(r.value, 1);
    EXPECT_FALSE(r.ok);
}

TEST_F(GainTest, DisplayIsDecibels)
{
    auto* c = gain("1");
    // Display is linear in decibels across the automation range: 0.25 of the way from -18 to 18 is
    // -9 dB, so the factor itself grows exponentially.
    EXPECT_NEAR(c->convertAutomationToDisplay(range, 0, 0.25), -9, 1e-12);
    EXPECT_NEAR(c->convertAutomationToDisplay(range, 0, 0.5), 0, 1e-12);
    EXPECT_NEAR(c->convertAutomationToDisplay(range, 0, 1), 18, 1e-12);
    EXPECT_NEAR(c->convertAutomationToReal(range, 0, 0.25), dbToFactor(-9), 1e-15);
}

TEST_F(GainTest, DecimalsAttribute)
{
    // Accepted decimals run from 0 to 10. A non-numeric or missing value gives 0 without error,
    // while 11 and -1 make init fail with the quoted message.
    EXPECT_EQ(gain("10")->getDecimals(), 10);
    EXPECT_EQ(gain("abc")->getDecimals(), 0);
    EXPECT_EQ(make<CAudioParamConverterGain>("audio:cvt-gain", {})->getDecimals(), 0);
    // Ten decimals show -6.0206 dB at full length.
    EXPECT_EQ(text(gain("10"), range, 0.5, 0), "-6.0205999133");
    EXPECT_EQ(initError<CAudioParamConverterGain>("audio:cvt-gain", {{"decimals", "11"}}),
              "Invalid 'decimals' attribute value 11 specified.");
    EXPECT_EQ(initError<CAudioParamConverterGain>("audio:cvt-gain", {{"decimals", "-1"}}),
              "Invalid 'decimals' attribute value -1 specified.");
    // The logarithmic base's failure comes first.
    EXPECT_EQ(initError<CAudioParamConverterGain>("audio:cvt-gain", {{"scale-power", "0"}, {"decimals", "11"}}),
              "Invalid 'scale-power' attribute value 0 specified.");
}

} // namespace
