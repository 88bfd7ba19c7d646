// The converter base: the common attributes, the linear, rounded and
// logarithmic mappings with their worked values, the logarithmic
// attributes' errors and the choices made where the mappings have no value.
#include <cmath>
#include <limits>

#include "Audio/ConverterTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Checks the mappings the converters share between automation positions, which run from 0 to 1
// over the travel, and real values between a parameter's limits. These are the linear line, the
// rounded line, and the logarithmic curve of the frequency converter, shaped by its scale power
// and threshold. Each test builds converters from attributes through the fixture, sets limits per
// component and compares both directions of a mapping, often outside the travel, where the tested
// mappings do not clamp. Eps is the step from 1 to the next double and marks how close a power
// must be to count as 1.
constexpr double Eps = 2.220446049250313e-16;

class ConverterBaseTest : public ConverterFixture {
protected:
    // Power and threshold are passed as attribute text, so tests can also give texts that fall
    // back to defaults or fail.
    CAudioParamConverterFreq* logConverter(char const* power, char const* threshold)
    {
        return make<CAudioParamConverterFreq>("audio:cvt-freq",
                                              {{"scale-power", power}, {"scale-threshold", threshold}});
    }
};

TEST_F(ConverterBaseTest, CommonAttributesAreReadAfterTheChildren)
{
    // The label defaults to empty and is-discrete to false; 'true' turns it on, while 'yes' leaves
    // it false.
    auto* plain = make<CAudioParamConverterReal>("audio:cvt-real", {});
    EXPECT_EQ(plain->getLabel(), "");
    EXPECT_FALSE(plain->isDiscrete());

    auto* labelled = make<CAudioParamConverterPercent>("audio:cvt-percent", {{"label", "%"}, {"is-discrete", "true"}});
    EXPECT_EQ(labelled->getLabel(), "%");
    EXPECT_TRUE(labelled->isDiscrete());

    auto* odd = make<CAudioParamConverterBW>("audio:cvt-bw", {{"is-discrete", "yes"}});
    EXPECT_FALSE(odd->isDiscrete());
}

TEST_F(ConverterBaseTest, LinearAndRoundedMappingsDoNotClamp)
{
    auto* linear = make<CAudioParamConverterReal>("audio:cvt-real", {});
    auto* rounded = make<CAudioParamConverterEnum>("audio:cvt-enum", {});
    CAudioParamInfo up, down;
    setLimits(up, {{0, 3}});
    setLimits(down, {{-3, 0}});

    struct Case {
        CAudioParamConverter const* c;
        CAudioParamInfo const* info;
        double automation, real;
    } const toReal[] = {
        {linear, &up, 0.5, 1.5},   {linear, &up, 0, 0},       {linear, &up, 1, 3},     {linear, &up, 1.5, 4.5},
        {linear, &up, -0.5, -1.5}, {rounded, &up, 0.5, 2},    {rounded, &up, 0.4, 1},  {rounded, &up, 1.5, 5},
        {rounded, &down, 0.5, -2}, {rounded, &down, 0.4, -2}, {rounded, &down, 0, -3}, {rounded, &down, 1, 0},
    };
    for (auto const& k : toReal)
        EXPECT_DOUBLE_EQ(k.c->convertAutomationToReal(*k.info, 0, k.automation), k.real) << k.automation;

    // The inverse is (real - min) / (max - min), so 6 on 0..3 gives 2, past the travel.
    EXPECT_DOUBLE_EQ(linear->convertRealToAutomation(up, 0, 1.5), 0.5);
    EXPECT_DOUBLE_EQ(linear->convertRealToAutomation(up, 0, 6), 2);
    // The rounded inverse is the plain line.
    EXPECT_DOUBLE_EQ(rounded->convertRealToAutomation(up, 0, 2), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(rounded->convertRealToAutomation(up, 0, 2.5), 2.5 / 3.0);

    // A falling line works the same way.
    CAudioParamInfo falling;
    setLimits(falling, {{10, 0}});
    // With limits 10 then 0, automation 0.25 gives 10 + (0 - 10) * 0.25 = 7.5.
    EXPECT_DOUBLE_EQ(linear->convertAutomationToReal(falling, 0, 0.25), 7.5);
    EXPECT_DOUBLE_EQ(linear->convertRealToAutomation(falling, 0, 7.5), 0.25);

    // Whole magnitudes beyond 2^52 stay as they are.
    CAudioParamInfo huge;
    setLimits(huge, {{0, 9007199254740994.0}});
    EXPECT_EQ(rounded->convertAutomationToReal(huge, 0, 1), 9007199254740994.0);
}

TEST_F(ConverterBaseTest, LogarithmicMappingWorkedValues)
{
    auto* plain = logConverter("1.0", "-1.0");
    auto* curved = logConverter("2", "-1");
    auto* unity = logConverter("1", "0.5");

    CAudioParamInfo freq, gain, hundred, split;
    setLimits(freq, {{5, 1000}});
    setLimits(gain, {{dbToFactor(-18), dbToFactor(18)}});
    setLimits(hundred, {{1, 100}});
    setLimits(split, {{0.001, 4}});

    struct Case {
        CAudioParamConverter const* c;
        CAudioParamInfo const* info;
        double automation, real;
    } const cases[] = {
        {plain, &freq, 0.5, std::sqrt(5000.0)},
        {plain, &freq, 0, 5},
        {plain, &freq, 1, 1000},
        {plain, &freq, 2, 200000}, // beyond the travel: the same curve
        {plain, &gain, 0.5, 1},
        {plain, &gain, 0.25, dbToFactor(-9)},
        {curved, &hundred, 0.25, 10},
        {curved, &hundred, 1, 100},
        {curved, &hundred, 0, 1},
        {unity, &split, 0.5, 1},
        {unity, &split, 0.75, 2},
        {unity, &split, 0.25, std::sqrt(0.001)},
        {unity, &split, 1, 4},
        {unity, &split, 0, 0.001},
    };
    for (auto const& k : cases) {
        // Each row is checked both ways: the real value to a relative tolerance, the automation to
        // an absolute one.
        EXPECT_NEAR(k.c->convertAutomationToReal(*k.info, 0, k.automation), k.real, 1e-12 * k.real) << k.automation;
        EXPECT_NEAR(k.c->convertRealToAutomation(*k.info, 0, k.real), k.automation, 1e-12) << k.real;
    }
}

TEST_F(ConverterBaseTest, PowerWithinOneEpsilonOfOneIsNoCurve)
{
    CAudioParamInfo hundred;
    setLimits(hundred, {{1, 100}});
    // Power 1 + Eps is stored as typed but mapped as power 1, bit for bit. 1 + 2 Eps already bends
    // the curve.
    auto* nearOne = logConverter("1.0000000000000002", "-1");
    ASSERT_EQ(nearOne->getScalePower(), 1.0 + Eps);
    // Without the curve 0.25 gives 100^0.25; the curve would give 100^(0.25^(1/P)).
    EXPECT_EQ(nearOne->convertAutomationToReal(hundred, 0, 0.25), std::exp(std::log(1.0) + std::log(100.0) * 0.25));
    auto* beyond = logConverter("1.0000000000000004", "-1");
    EXPECT_NE(beyond->convertAutomationToReal(hundred, 0, 0.25), std::exp(std::log(100.0) * 0.25));
}

TEST_F(ConverterBaseTest, LogarithmicAttributes)
{
    struct Case {
        char const* power;
        char const* threshold;
        double p, t;
    } const accepted[] = {
        {"abc", "", 1, -1}, {"", "x", 1, -1}, {"2,5", "0.3", 2.5, 0.3}, {"1e-3", "1", 0.001, 1}, {"+4", "-.5", 4, -0.5},
    };
    for (auto const& k : accepted) {
        auto* c = logConverter(k.power, k.threshold);
        EXPECT_EQ(c->getScalePower(), k.p) << k.power;
        EXPECT_EQ(c->getScaleThreshold(), k.t) << k.threshold;
    }
    auto* absent = make<CAudioParamConverterFreq>("audio:cvt-freq", {});
    EXPECT_EQ(absent->getScalePower(), 1);
    EXPECT_EQ(absent->getScaleThreshold(), -1);

    // A power of 0 or -2 and a threshold of 1.5 each fail init, with the text echoed in the
    // message.
    EXPECT_EQ(initError<CAudioParamConverterFreq>("audio:cvt-freq", {{"scale-power", "0"}}),
              "Invalid 'scale-power' attribute value 0 specified.");
    EXPECT_EQ(initError<CAudioParamConverterFreq>("audio:cvt-freq", {{"scale-power", "-2"}}),
              "Invalid 'scale-power' attribute value -2 specified.");
    EXPECT_EQ(initError<CAudioParamConverterFreq>("audio:cvt-freq", {{"scale-threshold", "1.5"}}),
              "Invalid 'scale-threshold' attribute value 1.5 specified.");
    // The threshold is not read once the power has failed.
    long err = 0;
    auto* failed =
        make<CAudioParamConverterGain>("audio:cvt-gain", {{"scale-power", "-1"}, {"scale-threshold", "3"}}, &err);
    EXPECT_EQ(firstLine(err), "Invalid 'scale-power' attribute value -1 specified.");
    // After the power fails, the threshold reads 0, neither the given 3 nor the default -1.
    EXPECT_EQ(failed->getScaleThreshold(), 0);
}

TEST_F(ConverterBaseTest, DisplayFollowsTheClassMapping)
{
    auto* linear = make<CAudioParamConverterReal>("audio:cvt-real", {});
    auto* square = make<CAudioParamConverterBW>("audio:cvt-bw", {});
    auto* log = logConverter("2", "-1");
    CAudioParamInfo info;
    setLimits(info, {{0.5, 4}});
    for (CAudioParamConverter const* c :
         {static_cast<CAudioParamConverter const*>(linear), static_cast<CAudioParamConverter const*>(square),
          static_cast<CAudioParamConverter const*>(log)})
        for (double a : {-0.5, 0.0, 0.3, 0.5, 1.0, 1.7})
            EXPECT_EQ(c->convertAutomationToDisplay(info, 0, a), c->convertAutomationToReal(info, 0, a)) << a;
    // On 0.5..4 the square law gives 0.5 + 3.5 * 0.5^2 at automation 0.5.
    EXPECT_DOUBLE_EQ(square->convertAutomationToDisplay(info, 0, 0.5), 0.5 + 3.5 * 0.25);
}

TEST_F(ConverterBaseTest, ComponentsReadTheirOwnLimits)
{
    auto* linear = make<CAudioParamConverterReal>("audio:cvt-real", {});
    CAudioParamInfo info;
    setLimits(info, {{0, 1}, {10, 20}});
    // Component 1 uses its own limits 10..20, so 0.5 gives 15 and 12 gives 0.2. Typed 25 clamps to
    // each component's own upper limit.
    EXPECT_DOUBLE_EQ(linear->convertAutomationToReal(info, 1, 0.5), 15);
    EXPECT_DOUBLE_EQ(linear->convertRealToAutomation(info, 1, 12), 0.2);
    EXPECT_EQ(linear->convertStringToReal(info, 1, "25", nullptr), 20);
    EXPECT_EQ(linear->convertStringToReal(info, 0, "25", nullptr), 1);
    // A component the description lacks reads limits 0 and 0, without a fault.
    EXPECT_EQ(linear->convertAutomationToReal(info, 5, 0.5), 0);
    EXPECT_EQ(linear->convertRealToAutomation(info, -1, 3), 0);
}

// Inputs the mappings have no value for get a finite, defined result.
TEST_F(ConverterBaseTest, UndefinedCasesGetDefinedResults)
{
    auto* linear = make<CAudioParamConverterReal>("audio:cvt-real", {});
    auto* rounded = make<CAudioParamConverterEnum>("audio:cvt-enum", {});
    auto* log = logConverter("1", "-1");
    auto* curved = logConverter("2", "-1");
    auto* thresholdOne = logConverter("1", "1");
    auto* unity = logConverter("1", "0.5");

    // Equal limits: every real value maps to automation 0.
    CAudioParamInfo equal;
    setLimits(equal, {{2, 2}});
    for (CAudioParamConverter const* c :
         {static_cast<CAudioParamConverter const*>(linear), static_cast<CAudioParamConverter const*>(rounded),
          static_cast<CAudioParamConverter const*>(log)}) {
        // Even a real 5 outside the equal limits gives 0, and any automation gives the shared
        // limit 2.
        EXPECT_EQ(c->convertRealToAutomation(equal, 0, 2), 0);
        EXPECT_EQ(c->convertRealToAutomation(equal, 0, 5), 0);
        EXPECT_EQ(c->convertAutomationToReal(equal, 0, 0.7), 2);
    }

    // A threshold of 1 has no upper part: automation 1 (and above) is unity.
    CAudioParamInfo split;
    setLimits(split, {{0.001, 4}});
    // With threshold 1 the lower part takes the whole travel from 0.001 to 1, so 0.5 gives
    // sqrt(0.001), and real 4 above unity maps to 1.
    EXPECT_EQ(thresholdOne->convertAutomationToReal(split, 0, 1), 1);
    EXPECT_EQ(thresholdOne->convertAutomationToReal(split, 0, 1.5), 1);
    EXPECT_NEAR(thresholdOne->convertAutomationToReal(split, 0, 0.5), std::sqrt(0.001), 1e-15);
    EXPECT_EQ(thresholdOne->convertRealToAutomation(split, 0, 4), 1);
    EXPECT_EQ(thresholdOne->convertRealToAutomation(split, 0, 1), 1);

    // Limits of 0 or below: the straight line between them.
    CAudioParamInfo zeroBased;
    setLimits(zeroBased, {{0, 100}});
    // Limits 0 to 100 fall back to the line, so 0.25 and 25 map to each other.
    EXPECT_DOUBLE_EQ(log->convertAutomationToReal(zeroBased, 0, 0.25), 25);
    EXPECT_DOUBLE_EQ(log->convertRealToAutomation(zeroBased, 0, 25), 0.25);

    // A real value of 0 or below has no logarithm: it maps like the lower limit.
    CAudioParamInfo freq;
    setLimits(freq, {{5, 1000}});
    EXPECT_EQ(log->convertRealToAutomation(freq, 0, 0), 0);
    EXPECT_EQ(log->convertRealToAutomation(freq, 0, -3), 0);
    EXPECT_EQ(unity->convertRealToAutomation(split, 0, 0), 0);

    // A maximum of exactly 1 under a threshold: unity sits at the threshold.
    CAudioParamInfo topOne;
    setLimits(topOne, {{0.01, 1}});
    // Threshold 0.5 with a maximum of 1 puts unity at 0.5 even though the upper part has no width.
    EXPECT_EQ(unity->convertRealToAutomation(topOne, 0, 1), 0.5);

    // The power curve outside the travel keeps its sign instead of giving NaN.
    CAudioParamInfo hundred;
    setLimits(hundred, {{1, 100}});
    // Automation -0.25 with power 2 takes the root of its magnitude with the sign kept, -0.5,
    // giving 100^-0.5 = 0.1 on 1..100.
    double const below = curved->convertAutomationToReal(hundred, 0, -0.25);
    EXPECT_NEAR(below, 0.1, 1e-15);
    EXPECT_NEAR(curved->convertRealToAutomation(hundred, 0, 0.1), -0.25, 1e-15);
    for (double a : {-1.0, -0.1, 1.5})
        EXPECT_TRUE(std::isfinite(curved->convertAutomationToReal(hundred, 0, a))) << a;
}

} // namespace
