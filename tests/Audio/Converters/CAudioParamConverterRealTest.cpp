// The four small converters: real numbers with a fixed count of decimals,
// percentages, bandwidths with their square-law travel, and the string
// items of text parameters.
#include "Audio/Params/CAudioParamData.h"
#include "Audio/ConverterTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Checks four converters. Each one is built from an element name and attributes, then run through
// the fixture's text, read and init helpers against parameter descriptions whose limits each test
// sets. The real converter is checked for rounding to its decimal count, for its shorter form 1
// text and for which typed numbers it accepts. The percent converter is checked for scaling by a
// hundred, the bandwidth converter for its square-law travel, and the text converter for showing a
// stored string item. A last test gives limits in falling order and checks that typed values stay
// between them.
class SmallConvertersTest : public ConverterFixture {
protected:
    // The decimals are passed as attribute text, the same way a description gives them, so tests
    // can also try counts the converter refuses.
    CAudioParamConverterReal* real(char const* decimals)
    {
        return make<CAudioParamConverterReal>("audio:cvt-real", {{"decimals", decimals}});
    }
};

TEST_F(SmallConvertersTest, RealTexts)
{
    auto* two = real("2");
    // With no decimals attribute the converter writes whole numbers, the same as decimals 0 on the
    // next line, as the 2.5 cases show.
    auto* none = make<CAudioParamConverterReal>("audio:cvt-real", {});
    auto* zero = real("0");
    CAudioParamInfo info;
    // Texts are not clamped to these limits: 1e20 and -1e19 lie outside them and are still written
    // in full.
    setLimits(info, {{-100, 100}});
    // Form 0 keeps the decimal count, and forms 2 and 3 read like it. Form 1 gives one decimal
    // when the rounded value is below 10 and a whole number otherwise, so 9.94 gives 9.9 but 9.96
    // rounds to 10 and is shown as 10. A result that rounds to zero drops its minus sign, while
    // -0.006 rounds to -0.01 and keeps it. Halves round away from zero: 2.5 gives 3 and -2.5 gives
    // -3.
    struct Case {
        CAudioParamConverterReal const* c;
        double value;
        int form;
        char const* text;
    } const cases[] = {
        {two, 2.25, 0, "2.25"},
        {two, 1.1, 0, "1.10"},
        {two, 5, 0, "5.00"},
        {two, 0, 0, "0.00"},
        {two, -0.004, 0, "0.00"},
        {two, -0.006, 0, "-0.01"},
        {two, 0.05, 2, "0.05"},
        {two, 1.5, 3, "1.50"},
        {two, 2.25, 1, "2.3"},
        {two, 9.94, 1, "9.9"},
        {two, 12, 1, "12"},
        {two, 99.5, 1, "100"},
        {two, 9.96, 1, "10"},
        {two, -9.94, 1, "-9.9"},
        {two, -0.04, 1, "0.0"},
        {none, 2.5, 0, "3"},
        {none, -2.5, 0, "-3"},
        {zero, 2.5, 0, "3"},
        {zero, -0.4, 0, "0"},
        // past 64-bit numbers the digits are still written out
        {two, 1e20, 0, "100000000000000000000.00"},
        {two, -1e19, 1, "-10000000000000000000"},
    };
    for (auto const& k : cases)
        EXPECT_EQ(text(k.c, info, k.value, k.form), k.text) << k.value << " form " << k.form;
}

TEST_F(SmallConvertersTest, RealDecimalsAttribute)
{
    // Decimals 10 is accepted, and 0 is used above, while 11 and -1 fail init with the count
    // echoed in the message.
    EXPECT_EQ(real("10")->getDecimals(), 10);
    EXPECT_EQ(initError<CAudioParamConverterReal>("audio:cvt-real", {{"decimals", "11"}}),
              "Invalid decimals 11 specified.");
    EXPECT_EQ(initError<CAudioParamConverterReal>("audio:cvt-real", {{"decimals", "-1"}}),
              "Invalid decimals -1 specified.");
}

TEST_F(SmallConvertersTest, ReadingDecimalText)
{
    auto* c = real("2");
    CAudioParamInfo info;
    setLimits(info, {{-1000, 1000}});
    // A typed number must be the whole text. A sign, a missing leading digit and an exponent are
    // read, and ',' stands for the point. A trailing point, any blank, a dangling exponent or
    // sign, a unit or a second point makes the read fail, and a failed read gives the lower limit
    // -1000. Reads are clamped, so 2e3 gives 1000.
    expectReads(c, info,
                {
                    {"1e-3", 0.001, true}, {"1E+3", 1000, true},  {"-.5", -0.5, true},    {".5", 0.5, true},
                    {"+5", 5, true},       {"1,5", 1.5, true},    {"1.5e2", 150, true},   {"2e3", 1000, true},
                    {"5.", -1000, false},  {"5 ", -1000, false},  {" 5", -1000, false},   {"1e", -1000, false},
                    {"-", -1000, false},   {"", -1000, false},    {"5 dB", -1000, false}, {"1.2.3", -1000, false},
                    {"e3", -1000, false},  {"{x}", -1000, false}, {"*a", -1000, false},
                });
    // Init reads are not clamped, so 5000 comes back whole; a failed init read gives 0 rather than
    // the lower limit.
    Read r = readInit(c, info, "5000");
    EXPECT_EQ(r.value, 5000); // no range
    r = readInit(c, info, "5.");
    EXPECT_EQ(r.value, 0);
    EXPECT_FALSE(r.ok);
}

TEST_F(SmallConvertersTest, Percent)
{
    auto* c = make<CAudioParamConverterPercent>("audio:cvt-percent", {{"label", "%"}});
    CAudioParamInfo unit;
    setLimits(unit, {{0, 1}});
    struct TextCase {
        double value;
        int form;
        char const* text;
    } const texts[] = {
        {0.75, 0, "75.0"}, {0.75, 1, "75"},   {0.125, 0, "12.5"},  {0.125, 1, "13"}, {1, 0, "100.0"},
        {0, 0, "0.0"},     {0.75, 2, "75.0"}, {-0.0004, 0, "0.0"}, {-0.004, 1, "0"},
    };
    for (auto const& k : texts)
        EXPECT_EQ(text(c, unit, k.value, k.form), k.text) << k.value << " form " << k.form;

    // Typed percentages are divided by a hundred and clamped, so 150 gives 1 and -3 gives 0. A
    // trailing unit such as ' %' fails, and a failed read gives the lower limit.
    expectReads(c, unit,
                {
                    {"50", 0.5, true},
                    {"150", 1, true},
                    {"12,5", 0.125, true},
                    {"-3", 0, true},
                    {"abc", 0, false},
                    {"50 %", 0, false},
                },
                false, 1e-15);
    CAudioParamInfo upper;
    setLimits(upper, {{0.3, 1}});
    // The expected value is built as 0.3 * 100 * 0.01, so the exact comparison matches the lower
    // limit taken to a percentage and back.
    EXPECT_EQ(readText(c, upper, "x").value, 0.3 * 100 * 0.01);

    // Init text is the stored percentage, read back to the fraction; a failed init read gives 0
    // with ok false.
    EXPECT_EQ(readInit(c, unit, "100.0").value, 1);
    EXPECT_EQ(readInit(c, unit, "0.0").value, 0);
    Read r = readInit(c, unit, "x");
    EXPECT_EQ(r.value, 0);
    EXPECT_FALSE(r.ok);

    // Display values are percentages, while real and automation values stay the same fraction on
    // the 0 to 1 limits.
    EXPECT_DOUBLE_EQ(c->convertAutomationToDisplay(unit, 0, 0.25), 25);
    EXPECT_DOUBLE_EQ(c->convertAutomationToReal(unit, 0, 0.25), 0.25);
}

TEST_F(SmallConvertersTest, Bandwidth)
{
    auto* c = make<CAudioParamConverterBW>("audio:cvt-bw", {{"label", "Oct"}});
    CAudioParamInfo four, octaves;
    setLimits(four, {{0, 4}});
    setLimits(octaves, {{0.01, 7}});
    // Automation a gives min + (max - min) * a^2, so on 0..4 automation 0.5 gives 1, real 1 gives
    // back 0.5, and on 0.01..7 the ends meet the limits.
    EXPECT_DOUBLE_EQ(c->convertAutomationToReal(four, 0, 0.5), 1);
    EXPECT_DOUBLE_EQ(c->convertRealToAutomation(four, 0, 1), 0.5);
    EXPECT_DOUBLE_EQ(c->convertRealToAutomation(four, 0, 4), 1);
    EXPECT_DOUBLE_EQ(c->convertAutomationToReal(octaves, 0, 0), 0.01);
    EXPECT_DOUBLE_EQ(c->convertAutomationToReal(octaves, 0, 1), 7);
    // Automation -0.5 squares to 0.25 just as 0.5 does, so it also gives 1.
    EXPECT_DOUBLE_EQ(c->convertAutomationToReal(four, 0, -0.5), 1); // no clamping
    // Below the minimum the magnitude is taken.
    EXPECT_DOUBLE_EQ(c->convertRealToAutomation(four, 0, -1), 0.5);
    // Equal limits leave no travel to divide by, and any real value gives automation 0.
    CAudioParamInfo equal;
    setLimits(equal, {{1, 1}});
    EXPECT_EQ(c->convertRealToAutomation(equal, 0, 3), 0);

    // Texts keep two decimals in forms 0 and 1 and show three in form 3; 0.125 rounds up to 0.13.
    EXPECT_EQ(text(c, four, 1, 0), "1.00");
    EXPECT_EQ(text(c, four, 1, 3), "1.000");
    EXPECT_EQ(text(c, four, 1, 1), "1.00");
    EXPECT_EQ(text(c, four, 0.125, 0), "0.13");

    // A typed 0 is clamped up to the lower limit 0.01 with ok true, a comma stands for the point,
    // and a trailing unit fails and gives the lower limit.
    Read r = readText(c, octaves, "0");
    EXPECT_EQ(r.value, 0.01);
    EXPECT_TRUE(r.ok);
    r = readText(c, octaves, "2,5");
    EXPECT_EQ(r.value, 2.5);
    r = readText(c, octaves, "2 Oct");
    EXPECT_EQ(r.value, 0.01);
    EXPECT_FALSE(r.ok);
    // An empty init text fails and gives 0.001, which is neither the lower limit 0.01 nor 0; an
    // init value of 12 comes back beyond the upper limit 7.
    r = readInit(c, octaves, "");
    EXPECT_EQ(r.value, 0.001);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(readInit(c, octaves, "12").value, 12);
}

TEST_F(SmallConvertersTest, TextShowsTheStringItem)
{
    auto* c = make<CAudioParamConverterText>("audio:cvt-text", {{"is-discrete", "true"}});
    CAudioParamInfo info;
    setLimits(info, {{0, CAudioParamInfo::ItemIdMax}});
    CAudioParamData data;
    data.addString("first");
    data.addEmptyRawData();
    data.addString("Default");
    // Items are counted from 1 and the real value is rounded, so 3 and 2.5 both pick the third
    // item, 'Default', and 1 picks 'first'. The raw item, numbers past the items, negative or huge
    // numbers and a missing data pointer each give an empty text.
    EXPECT_EQ(text(c, info, 3, 0, &data), "Default");
    EXPECT_EQ(text(c, info, 2.5, 1, &data), "Default");
    EXPECT_EQ(text(c, info, 1, 3, &data), "first");
    EXPECT_EQ(text(c, info, 2, 0, &data), ""); // a raw item
    EXPECT_EQ(text(c, info, 9, 0, &data), "");
    EXPECT_EQ(text(c, info, -1, 0, &data), "");
    EXPECT_EQ(text(c, info, 1e20, 0, &data), "");
    EXPECT_EQ(text(c, info, 3, 0, nullptr), "");

    // Typing never selects an item: every text, even an item's own text or a number, reads as 0
    // with ok true, both as typed text and as init text.
    for (char const* typed : {"Unnamed instance", "", "{name}", "42"}) {
        Read r = readText(c, info, typed);
        EXPECT_EQ(r.value, 0) << typed;
        EXPECT_TRUE(r.ok) << typed;
        r = readInit(c, info, typed);
        EXPECT_EQ(r.value, 0) << typed;
        EXPECT_TRUE(r.ok) << typed;
    }
    EXPECT_TRUE(c->isDiscrete());
    // Automation runs linearly over 0 to ItemIdMax, so 0.5 lands at half of it.
    EXPECT_DOUBLE_EQ(c->convertAutomationToReal(info, 0, 0.5), CAudioParamInfo::ItemIdMax / 2);
}

// Limits the wrong way round still give values between the two.
TEST_F(SmallConvertersTest, FallingRangesStayBetweenTheLimits)
{
    auto* r = real("2");
    auto* p = make<CAudioParamConverterPercent>("audio:cvt-percent", {});
    auto* bw = make<CAudioParamConverterBW>("audio:cvt-bw", {});
    CAudioParamInfo falling;
    setLimits(falling, {{5, 1}});
    for (CAudioParamConverter const* c :
         {static_cast<CAudioParamConverter const*>(r), static_cast<CAudioParamConverter const*>(p),
          static_cast<CAudioParamConverter const*>(bw)})
        for (char const* typed : {"-1000", "3", "1000", "x"}) {
            double const v = c->convertStringToReal(falling, 0, typed, nullptr);
            EXPECT_GE(v, 1) << typed;
            EXPECT_LE(v, 5) << typed;
        }
    // The real converter's failed read gives the first limit, 5. Clamping follows numeric order
    // rather than the order given, so 9 gives 5 and 0 gives 1.
    EXPECT_EQ(readText(r, falling, "x").value, 5);
    EXPECT_EQ(readText(r, falling, "9").value, 5);
    EXPECT_EQ(readText(r, falling, "0").value, 1);
}

} // namespace
