// State names of the enumeration converter: the "state-names" lists with
// their short forms, texts in every form with the placeholder, typed numbers
// and names, and the description's names past the converter's own.
#include "Audio/ConverterTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Builds discrete enumeration converters from a "state-names" text and flattens their name arrays
// into string vectors, so a whole list compares and prints in one EXPECT_EQ.
class EnumTest : public ConverterFixture {
protected:
    // The converter is marked discrete and given the names; make expects init, initAttrs and
    // initChilds each to return 0.
    CAudioParamConverterEnum* withNames(char const* names)
    {
        return make<CAudioParamConverterEnum>("audio:cvt-enum", {{"is-discrete", "true"}, {"state-names", names}});
    }

    // Copies items 0 to getItemCount()-1 through narrow, so an empty array gives an empty vector.
    static std::vector<std::string> list(CStructArray<CString, 32> const& names)
    {
        std::vector<std::string> out;
        for (int i = 0; i < names.getItemCount(); ++i)
            out.push_back(narrow(names[i]));
        return out;
    }

    using Names = std::vector<std::string>;
};

TEST_F(EnumTest, StateNamesAndTheirShortForms)
{
    // Each case gives the attribute and the lists it must produce: ';' separates states and empty
    // entries are dropped ("A;;B;", ";;"), a '|' inside an entry splits the full name from the
    // short name, short names keep at most 7 characters ("Ninechars" gives "Ninecha"), a '|' at
    // either end leaves the entry whole, "A||B|C" keeps "A" and "B", and spaces are kept.
    struct Case {
        char const* attribute;
        Names full, shortNames;
    } const cases[] = {
        {"Off;On", {"Off", "On"}, {"Off", "On"}},
        {"Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf;Lo-pass;Hi-pass",
         {"Off", "Peaking", "Lo-shelf", "Hi-shelf", "Lo-pass", "Hi-pass"},
         {"Off", "Peaking", "Lo-shlf", "Hi-shlf", "Lo-pass", "Hi-pass"}},
        {"Ninechars", {"Ninechars"}, {"Ninecha"}},
        {"Long|Shortened", {"Long"}, {"Shorten"}},
        {"A;;B;", {"A", "B"}, {"A", "B"}},
        {";;", {}, {}},
        {"|Alpha", {"|Alpha"}, {"|Alpha"}},
        {"X|", {"X|"}, {"X|"}},
        {"A||B|C", {"A"}, {"B"}},
        {" spaced | s ", {" spaced "}, {" s "}},
    };
    for (auto const& k : cases) {
        auto* c = withNames(k.attribute);
        EXPECT_EQ(list(c->getStateNames()), k.full) << k.attribute;
        EXPECT_EQ(list(c->getShortNames()), k.shortNames) << k.attribute;
    }
    // No attribute: no names. A later change replaces both lists.
    auto* c = make<CAudioParamConverterEnum>("audio:cvt-enum", {});
    EXPECT_TRUE(c->getStateNames().isEmpty());
    ASSERT_EQ(c->setAttribute("state-names", "One|1st;Two", true), 0);
    EXPECT_EQ(list(c->getStateNames()), (Names{"One", "Two"}));
    EXPECT_EQ(list(c->getShortNames()), (Names{"1st", "Two"}));
    // An empty text empties both lists instead of keeping the previous names.
    ASSERT_EQ(c->setAttribute("state-names", "", true), 0);
    EXPECT_TRUE(c->getStateNames().isEmpty());
    EXPECT_TRUE(c->getShortNames().isEmpty());
}

TEST_F(EnumTest, TextsByStateAndForm)
{
    auto* onOff = withNames("Off;On");
    auto* eq = withNames("Off;Peaking;Lo-shelf|Lo-shlf");
    CAudioParamInfo unit;
    setLimits(unit, {{0, 1}});
    CAudioParamInfo fromOne;
    setLimits(fromOne, {{1, 3}});
    // The real value is rounded to the nearest state (0.4 gives Off, 0.5 gives On) and counted
    // from the rounded minimum, so with limits 1 to 3 the value 1 is "Off" and 0 falls before the
    // list. Values before or past the names, and NaN, give "Reserve", or "Rsv" in form 1. The
    // upper limit does not cut the list: eq names value 2 with limits 0 to 1. Form 1 takes the
    // first three characters of the short name, and form 2 takes the short name.
    struct Case {
        CAudioParamConverterEnum const* c;
        CAudioParamInfo const* info;
        double real;
        int form;
        char const* text;
    } const cases[] = {
        {onOff, &unit, 0, 0, "Off"},      {onOff, &unit, 1, 0, "On"},      {onOff, &unit, 0.4, 0, "Off"},
        {onOff, &unit, 0.5, 0, "On"},     {onOff, &unit, -0.4, 0, "Off"},  {onOff, &unit, 2, 0, "Reserve"},
        {onOff, &unit, -1, 0, "Reserve"}, {onOff, &unit, 2, 1, "Rsv"},     {onOff, &unit, -1, 2, "Reserve"},
        {onOff, &unit, 0, 1, "Off"},      {onOff, &unit, 1, 1, "On"},      {onOff, &unit, 1, 2, "On"},
        {eq, &unit, 2, 0, "Lo-shelf"},    {eq, &unit, 2, 2, "Lo-shlf"},    {eq, &unit, 2, 1, "Lo-"},
        {eq, &unit, 1, 1, "Pea"},         {eq, &unit, 1, 3, "Peaking"},    {eq, &fromOne, 1, 0, "Off"},
        {eq, &fromOne, 3, 0, "Lo-shelf"}, {eq, &fromOne, 0, 0, "Reserve"}, {eq, &unit, std::nan(""), 0, "Reserve"},
    };
    for (auto const& k : cases)
        EXPECT_EQ(text(k.c, *k.info, k.real, k.form), k.text) << k.real << " form " << k.form;
}

// With names in neither the converter nor the description, every form shows the value rounded half
// away from zero as a whole number: 3.6 gives "4", -2.5 gives "-3", -0.4 gives an unsigned "0".
// The 5e12 case shows the number is not limited to 32 bits.
TEST_F(EnumTest, WithoutNamesTheRoundedNumberIsShown)
{
    auto* c = make<CAudioParamConverterEnum>("audio:cvt-enum", {});
    CAudioParamInfo info;
    setLimits(info, {{-5, 5}});
    for (int form : {0, 1, 2, 3}) {
        EXPECT_EQ(text(c, info, 3.6, form), "4");
        EXPECT_EQ(text(c, info, -2.5, form), "-3");
        EXPECT_EQ(text(c, info, -0.4, form), "0");
    }
    EXPECT_EQ(text(c, info, 5e12, 0), "5000000000000");
}

// The converter's two names cover states 0 and 1, and the description's lists supply states 2 and
// 3 (form 2 of state 3 gives its short name "Thr"). State 4, past both, is "Reserve".
TEST_F(EnumTest, DescriptionNamesFillInPastTheConvertersOwn)
{
    auto* c = withNames("Off;On");
    CAudioParamInfo info;
    setLimits(info, {{0, 3}});
    addStates(info, {{"Zero", "Z"}, {"One", "O"}, {"Two", "Tw"}, {"Three", "Thr"}});
    EXPECT_EQ(text(c, info, 0, 0), "Off");
    EXPECT_EQ(text(c, info, 1, 0), "On");
    EXPECT_EQ(text(c, info, 2, 0), "Two");
    EXPECT_EQ(text(c, info, 3, 2), "Thr");
    EXPECT_EQ(text(c, info, 4, 0), "Reserve");
    // Typed names: the converter's list first, then the description's.
    EXPECT_EQ(readText(c, info, "off").value, 0);
    // Names match without regard to case, and a description's short name ("thr") is found as well
    // as its full name.
    EXPECT_EQ(readText(c, info, "zero").value, 0);
    EXPECT_EQ(readText(c, info, "three").value, 3);
    EXPECT_EQ(readText(c, info, "thr").value, 3);

    // Without converter names, the description's lists are used from state 0, and form 1 gives the
    // description's short name "O".
    auto* bare = make<CAudioParamConverterEnum>("audio:cvt-enum", {});
    EXPECT_EQ(text(bare, info, 1, 0), "One");
    EXPECT_EQ(text(bare, info, 1, 1), "O");
}

TEST_F(EnumTest, ReadingTypedNumbersAndNames)
{
    auto* eq = withNames("Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf;Lo-pass;Hi-pass");
    CAudioParamInfo info;
    setLimits(info, {{0, 5}});
    CAudioParamInfo fromTwo;
    setLimits(fromTwo, {{2, 40}});
    CAudioParamInfo wide;
    setLimits(wide, {{-40, 40}});
    // A failed read gives false and the rounded minimum, here -40 for wide. Typed names ignore
    // case and surrounding spaces and count from the rounded minimum, so Lo-pass, state 4, gives 2
    // + 4 = 6 with fromTwo. Numbers are tried first and brought into the limits (9 becomes 5; 1
    // becomes 2 with fromTwo). "#", "0x" and "$" mark hexadecimal, a leading zero stays decimal,
    // and a number must fill the whole text.
    struct Case {
        CAudioParamInfo const* info;
        char const* text;
        double value;
        bool ok;
    } const cases[] = {
        {&info, " LO-SHELF ", 2, true},
        {&info, "lo-shlf", 2, true},
        {&info, "Peaking and more words", 1, true},
        {&info, "hi-pas", 0, false},   // a short name of 7 characters needs all 7
        {&info, "Hi-passes", 5, true}, // ... and the first 7 of a longer text are enough
        {&info, "offset", 0, false},   // a shorter short name is matched only whole
        {&info, "3", 3, true},         // a number is a real value
        {&info, "9", 5, true},
        {&fromTwo, "1", 2, true},   // brought into range
        {&fromTwo, "Off", 2, true}, // names count from the rounded minimum
        {&fromTwo, "Lo-pass", 6, true},
        {&fromTwo, "#1F", 31, true},
        {&fromTwo, "0x1f", 31, true},
        {&fromTwo, "$a", 10, true},
        {&wide, "-0x2", -2, true},
        {&wide, "012", 12, true},
        {&wide, "+1", -40, false}, // only '-' is a sign
        {&wide, "0x", -40, false},
        {&wide, "#", -40, false},
        {&wide, " 1", -40, false},
        {&wide, "1 ", -40, false},
        {&wide, "", -40, false},
        {&wide, "{Off}", -40, false}, // typed text is read, never substituted
        {&wide, "*Off", -40, false},
    };
    for (auto const& k : cases) {
        Read r = readText(eq, *k.info, k.text);
        EXPECT_EQ(r.value, k.value) << k.text;
        EXPECT_EQ(r.ok, k.ok) << k.text;
    }

    // A state named 10 cannot be typed: the text reads as the number first.
    auto* numbered = withNames("5;10");
    CAudioParamInfo big;
    setLimits(big, {{0, 20}});
    EXPECT_EQ(readText(numbered, big, "10").value, 10);
    EXPECT_EQ(readText(numbered, big, " 10").value, 1); // not a number: matched as a name

    // Minimum 1 with three states.
    auto* abc = withNames("A;B;C");
    CAudioParamInfo fromOne;
    setLimits(fromOne, {{1, 3}});
    EXPECT_EQ(text(abc, fromOne, 1, 0), "A");
    // B is state 1, and adding the minimum 1 gives 2; an unknown name falls back to the minimum 1.
    EXPECT_EQ(readText(abc, fromOne, "B").value, 2);
    EXPECT_EQ(readText(abc, fromOne, "nothing").value, 1);

    // The fallback is the rounded minimum, brought into range, whichever way round.
    CAudioParamInfo fraction;
    setLimits(fraction, {{0.6, 4}});
    // The minimum 0.6 rounds to 1, which lies inside 0.6 to 4.
    EXPECT_EQ(readText(abc, fraction, "nothing").value, 1);
    CAudioParamInfo falling;
    setLimits(falling, {{4.4, 0}});
    // minValues is 4.4 here and rounds to 4. A typed 9 or -9 is clamped to the larger limit 4.4 or
    // to the smaller limit 0, so the order of the limits does not matter.
    EXPECT_EQ(readText(abc, falling, "nothing").value, 4);
    EXPECT_EQ(readText(abc, falling, "9").value, 4.4);
    EXPECT_EQ(readText(abc, falling, "-9").value, 0);
}

TEST_F(EnumTest, ReadingLimitTexts)
{
    auto* bare = make<CAudioParamConverterEnum>("audio:cvt-enum", {});
    CAudioParamInfo info;
    addStates(info, {{"Off", "Off"},
                     {"Peaking", "Peaking"},
                     {"Lo-shelf", "Lo-shlf"},
                     {"Hi-shelf", "Hi-shlf"},
                     {"Lo-pass", "Lo-pass"},
                     {"Hi-pass", "Hi-pass"}});
    // Limit texts are read without limits, since this description has state names only. A name
    // gives its position from 0 (Hi-pass is 5), an unknown name gives 0 and false, and a number
    // such as -7 is taken as it is.
    Read r = readInit(bare, info, "Hi-pass");
    EXPECT_EQ(r.value, 5);
    EXPECT_TRUE(r.ok);
    r = readInit(bare, info, "Band-pass");
    EXPECT_EQ(r.value, 0);
    EXPECT_FALSE(r.ok);
    r = readInit(bare, info, "-7");
    EXPECT_EQ(r.value, -7);
    EXPECT_TRUE(r.ok);
}

// Only ASCII letters are folded; other bytes and wide characters pass
// unchanged, so they match only themselves and never fault.
TEST_F(EnumTest, NamesBeyondAsciiMatchThemselves)
{
    // Two states are built from a byte string holding non-ASCII bytes, and the second state has
    // its own short name.
    CString latin("Gr\xC4n;\xE9t\xE9|\xC9T\xC9");
    auto* c = make<CAudioParamConverterEnum>("audio:cvt-enum", {});
    ASSERT_EQ(c->setAttribute("state-names", latin, true), 0);
    CAudioParamInfo info;
    setLimits(info, {{0, 1}});
    EXPECT_EQ(readText(c, info, "GR\xC4N").value, 0);
    EXPECT_TRUE(readText(c, info, "gr\xC4n").ok);
    // Changing only the non-ASCII byte makes the match fail.
    EXPECT_FALSE(readText(c, info, "gr\xE4n").ok);
    EXPECT_EQ(readText(c, info, "\xE9T\xE9").value, 1);
    EXPECT_EQ(readText(c, info, "\xC9t\xC9").value, 1); // the short name
    // A fourth character after a three-character name prevents the match.
    EXPECT_FALSE(readText(c, info, "\xC9T\xC9x").ok);
    // index starts at -1 so the test can see that a failed match leaves it unchanged.
    int index = -1;
    // An extra trailing character makes the name unknown to the direct name-to-index call as well.
    EXPECT_FALSE(c->convertStateNameToIndex(wideOf("gr\xC4n\xFF"), info, 0, index));
    EXPECT_EQ(index, -1);
    CString wideName = wideOf("gr");
    // Appending code unit 0x0100, which does not fit in one byte, must still compare without fault
    // and match nothing.
    wideName += int(0x0100);
    EXPECT_FALSE(c->convertStateNameToIndex(wideName, info, 0, index));
    // The match at position 0 is offset by the third argument, so index becomes 7.
    EXPECT_TRUE(c->convertStateNameToIndex(wideOf("GR\xC4N"), info, 7, index));
    EXPECT_EQ(index, 7);
}

} // namespace
