// Time texts in milliseconds with their size-dependent decimals and the
// compact thousandfold form, the square-law, linear and exponential travels,
// typed times and the "scale" attribute.
#include <random>

#include "Audio/ConverterTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Checks the time converter, which time() builds from a base set of attributes with any extra ones
// appended after. The display is the real value divided by the scale 0.001, so 0.045 shows as 45.
// The travel is square law by default, linear with is-exact, and logarithmic with is-log when both
// limits are positive. Texts are checked against fixed cases and against plainTimeText, a plain
// statement of the text rules, over 20000 seeded random values. Typed and init reads and the scale
// attribute's errors complete the checks.
class TimeTest : public ConverterFixture {
protected:
    // Extra attributes go after the defaults, and the later value wins, as is-exact true over the
    // base false shows.
    CAudioParamConverterTime* time(ConverterAttrs extra = {})
    {
        ConverterAttrs attrs = {
            {"label", "ms"}, {"is-log", "false"}, {"scale", "0.001"}, {"is-exact", "false"}, {"is-precise", "false"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return make<CAudioParamConverterTime>("audio:cvt-time", attrs);
    }

    // Limits are filled after the base SetUp, so every test starts with 0.01..0.15 and 0.2..10.
    void SetUp() override
    {
        ConverterFixture::SetUp();
        setLimits(shortTimes, {{0.01, 0.15}});
        setLimits(decay, {{0.2, 10}});
    }

    CAudioParamInfo shortTimes;
    CAudioParamInfo decay;
};

TEST_F(TimeTest, SquareLawTravel)
{
    auto* c = time();
    // Square law: 0.01 + 0.14 * 0.5^2 = 0.045, displayed as 45.
    EXPECT_NEAR(c->convertAutomationToReal(shortTimes, 0, 0.5), 0.045, 1e-15);
    EXPECT_NEAR(c->convertRealToAutomation(shortTimes, 0, 0.045), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(c->convertAutomationToReal(shortTimes, 0, 0), 0.01);
    EXPECT_DOUBLE_EQ(c->convertAutomationToReal(shortTimes, 0, 1), 0.15);
    EXPECT_NEAR(c->convertAutomationToDisplay(shortTimes, 0, 0.5), 45, 1e-12);
    // Below the minimum the magnitude is taken.
    EXPECT_NEAR(c->convertRealToAutomation(shortTimes, 0, 0.01 - 0.14 * 0.25), 0.5, 1e-12);
}

TEST_F(TimeTest, LinearAndExponentialTravels)
{
    auto* exact = time({{"is-exact", "true"}});
    // is-exact makes the travel linear: 0.2 + 9.8 * 0.5 = 5.1.
    EXPECT_DOUBLE_EQ(exact->convertAutomationToReal(decay, 0, 0.5), 5.1);
    EXPECT_DOUBLE_EQ(exact->convertRealToAutomation(decay, 0, 5.1), 0.5);

    CAudioParamInfo wide;
    setLimits(wide, {{0.01, 10}});
    auto* log = time({{"is-log", "true"}});
    auto* both = time({{"is-log", "true"}, {"is-exact", "true"}});
    for (auto* c : {log, both}) {
        // is-log on 0.01..10 gives 0.01 * 1000^0.5 = sqrt(0.1) at 0.5, with or without is-exact;
        // automation 1 displays as 10000.
        EXPECT_NEAR(c->convertAutomationToReal(wide, 0, 0.5), std::sqrt(0.1), 1e-15);
        EXPECT_NEAR(c->convertRealToAutomation(wide, 0, std::sqrt(0.1)), 0.5, 1e-12);
        EXPECT_NEAR(c->convertAutomationToDisplay(wide, 0, 1), 10000, 1e-9);
    }

    // The exponential travel needs positive limits; from 0 the square law stays.
    CAudioParamInfo fromZero;
    setLimits(fromZero, {{0, 0.1}});
    // From 0, is-log alone keeps the square law, 0.1 * 0.25 = 0.025, while adding is-exact gives
    // the line, 0.05.
    EXPECT_DOUBLE_EQ(log->convertAutomationToReal(fromZero, 0, 0.5), 0.025);
    EXPECT_DOUBLE_EQ(log->convertRealToAutomation(fromZero, 0, 0.025), 0.5);
    EXPECT_DOUBLE_EQ(both->convertAutomationToReal(fromZero, 0, 0.5), 0.05);
    // A real 0 under is-log maps to automation 0 rather than failing on its logarithm.
    EXPECT_EQ(log->convertRealToAutomation(wide, 0, 0), 0);

    // Equal limits: every real value sits at automation 0.
    CAudioParamInfo equal;
    setLimits(equal, {{0.05, 0.05}});
    for (auto* c : {time(), exact, log}) {
        EXPECT_EQ(c->convertRealToAutomation(equal, 0, 0.07), 0);
        EXPECT_DOUBLE_EQ(c->convertAutomationToReal(equal, 0, 0.3), 0.05);
    }
}

TEST_F(TimeTest, Texts)
{
    auto* plain = time();
    auto* exact = time({{"is-exact", "true"}});
    auto* precise = time({{"is-precise", "true"}});
    auto* exactPrecise = time({{"is-exact", "true"}, {"is-precise", "true"}});
    struct Case {
        CAudioParamConverterTime const* c;
        double real;
        int form;
        char const* text;
    } const cases[] = {
        {plain, 0.045, 0, "45.0"},    {plain, 0.045, 1, "45"},     {plain, 0.0052, 0, "5.20"},
        {plain, 0.0052, 1, "5.2"},    {plain, 0.00996, 0, "10.0"}, {plain, 0.00996, 1, "10"},
        {plain, 3.0, 0, "3000"},      {plain, 3.0, 1, "3.0*"},     {plain, 1.234, 0, "1234"},
        {plain, 1.234, 1, "1.2*"},    {plain, 0.0995, 0, "100"},   {plain, 0.0995, 1, "0.1*"},
        {plain, 0.0005, 1, "0.5"},    {plain, 0, 0, "0.00"},       {plain, -0.000001, 0, "0.00"},
        {plain, -0.045, 0, "-45.0"},  {plain, 0.045, 2, "45.0"},   {plain, 0.045, 3, "45.0"},
        {exact, 3.0, 0, "3000.00"},   {exact, 0.045, 0, "45.00"},  {exact, 3.0, 1, "3.0*"},
        {precise, 0.045, 0, "45.00"}, {precise, 3.0, 0, "3000.0"}, {precise, 0.0052, 0, "5.200"},
        {precise, 0.045, 1, "45"},    {precise, 3.0, 1, "3.0*"},   {exactPrecise, 3.0, 0, "3000.000"},
    };
    for (auto const& k : cases)
        EXPECT_EQ(text(k.c, shortTimes, k.real, k.form), k.text) << k.real << " form " << k.form;
    // Sizes far beyond 32-bit numbers still get their texts.
    EXPECT_EQ(text(plain, shortTimes, 3e9, 0), "3000000000000");
    EXPECT_EQ(text(plain, shortTimes, 3e9, 1), "3000000000.0*");
}

std::string plainTimeText(double real, int form, double scale, bool exact, int precise)
{
    // d is the display value, and n is its magnitude rounded half up, which picks the rule. Form 1
    // uses one decimal below 10, a whole number below 100, and otherwise real * 0.001 / scale to
    // one decimal with a star. Other forms use k decimals: 2 when exact or below 10, 1 below 100,
    // else 0, plus precise. So 0.0052 with precise 1 gets k = 3 and shows 5.200. k never passes 3,
    // the last index of powers.
    double const d = real / scale;
    int const n = int(std::fabs(d) + 0.5);
    if (form == 1) {
        if (n < 10)
            return decD(roundR(10 * d), 1);
        if (n < 100)
            return wholeI(roundR(d));
        return decD(roundR(((real * 0.001) / scale) * 10), 1) + "*";
    }
    int const k = precise + (exact || n < 10 ? 2 : (n < 100 ? 1 : 0));
    double const powers[] = {1, 10, 100, 1000};
    return k == 0 ? wholeI(roundR(d)) : decD(roundR(d * powers[k]), k);
}

TEST_F(TimeTest, TextsAgreeWithThePlainRules)
{
    struct Setting {
        CAudioParamConverterTime* c;
        bool exact;
        int precise;
    } const settings[] = {
        {time(), false, 0},
        {time({{"is-exact", "true"}}), true, 0},
        {time({{"is-precise", "true"}}), false, 1},
        {time({{"is-exact", "true"}, {"is-precise", "true"}}), true, 1},
    };
    // The fixed seed keeps the values the same on every run; exponents -6 to 2 give magnitudes
    // from 1e-6 to 100.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> exponent(-6, 2);
    for (int i = 0; i < 20000; ++i) {
        double real = std::pow(10.0, exponent(random));
        if (i % 3 == 0)
            real = std::round(real * 1e5) / 1e5; // near the rounding edges
        // Every seventh value is made negative to cover the minus sign.
        if (i % 7 == 0)
            real = -real;
        for (auto const& s : settings)
            for (int form : {0, 1, 3})
                ASSERT_EQ(text(s.c, shortTimes, real, form), plainTimeText(real, form, 0.001, s.exact, s.precise))
                    << real << " form " << form;
    }
}

TEST_F(TimeTest, ReadingTypedTimes)
{
    auto* c = time();
    // Typed times are divided by the scale and clamped to 0.01..0.15, so 5 gives 0.01 and 900
    // gives 0.15. A trailing unit fails, and failures give the lower limit.
    expectReads(c, shortTimes,
                {
                    {"45", 0.045, true},
                    {"45,5", 0.0455, true},
                    {"4.5e1", 0.045, true},
                    {"5", 0.01, true},
                    {"1e2", 0.1, true},
                    {"900", 0.15, true},
                    {"45 ms", 0.01, false},
                    {"", 0.01, false},
                    {"abc", 0.01, false},
                    {"{time}", 0.01, false},
                    {"*a", 0.01, false},
                },
                false, 1e-15);
    CAudioParamInfo falling;
    setLimits(falling, {{0.15, 0.01}});
    // With the limits reversed, a failed read gives the first limit 0.15, and 1 clamps up to 0.01.
    EXPECT_NEAR(readText(c, falling, "x").value, 0.15, 1e-15);
    EXPECT_NEAR(readText(c, falling, "1").value, 0.01, 1e-15);

    // Init reads are not clamped, so 10000 gives 10; a failed init read gives 0.
    EXPECT_NEAR(readInit(c, shortTimes, "10.0").value, 0.01, 1e-15);
    EXPECT_NEAR(readInit(c, shortTimes, "150.0").value, 0.15, 1e-15);
    EXPECT_NEAR(readInit(c, shortTimes, "10000").value, 10, 1e-12);
    Read r = readInit(c, shortTimes, "x");
    EXPECT_EQ(r.value, 0);
    EXPECT_FALSE(r.ok);
}

TEST_F(TimeTest, Attributes)
{
    auto* c = time({{"is-log", "true"}, {"is-exact", "true"}, {"is-precise", "true"}});
    EXPECT_TRUE(c->isLog());
    EXPECT_TRUE(c->isExact());
    EXPECT_EQ(c->getPrecise(), 1);
    EXPECT_EQ(c->getScale(), 0.001);
    EXPECT_EQ(c->getLabel(), "ms");

    // The scale must be above 0. An absent or unparseable scale reads as 0 and fails, and the
    // message shows the scale with four decimals.
    EXPECT_EQ(initError<CAudioParamConverterTime>("audio:cvt-time", {}), "Invalid scale 0.0000 specified.");
    EXPECT_EQ(initError<CAudioParamConverterTime>("audio:cvt-time", {{"scale", "-1"}}),
              "Invalid scale -1.0000 specified.");
    EXPECT_EQ(initError<CAudioParamConverterTime>("audio:cvt-time", {{"scale", "abc"}}),
              "Invalid scale 0.0000 specified.");
    // The flags are set all the same.
    long err = 0;
    auto* failed = make<CAudioParamConverterTime>("audio:cvt-time", {{"is-exact", "true"}, {"scale", "0"}}, &err);
    EXPECT_NE(err, 0);
    takeLines(err);
    EXPECT_TRUE(failed->isExact());
}

} // namespace
