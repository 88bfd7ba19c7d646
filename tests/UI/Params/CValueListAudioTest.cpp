// The audio value list: entries from the interface client's counts and from
// parameters, scale labels and their formats, enumerated states, and the
// empty list while a UI parameter is inactive.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ValueListTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

// Adds to the shared fixture a check for a text anywhere in the application data's log lines.
class ValueListAudioTest : public ValueListFixture {
protected:
    // The application data's console is the one installed last.
    bool logged(std::string const& part) const
    {
        // A substring match, so a message is found with any text around it; an empty log gives
        // false.
        for (auto const& line : appData.log.lines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
};

} // namespace

// Every list is made before the counts are set, so each mode first gives nothing at zero counts
// and then, without being made again, gives the entries for the new counts.
TEST_F(ValueListAudioTest, CountModesFollowTheInterfaceClient)
{
    // The third input has an empty name, which the ins list shows as (?); the fourth, named S, is
    // expected as (S).
    valueBridge("in-channel-names-bridge", {0, 1, 2, 3}, "L;R;;S");
    // The second group name is empty, which the groups list shows as ?.
    valueBridge("group-names-bridge", {0, 1}, "Front;");
    CValueListAudio* outs = audioList({{"mode", "audio-outs"}}, "outs");
    CValueListAudio* ins = audioList({{"mode", "audio-ins"}}, "ins");
    CValueListAudio* channels = audioList({{"mode", "audio-channels"}}, "channels");
    CValueListAudio* groups = audioList({{"mode", "audio-groups"}}, "groups");
    ioCounts(0, 0, 0);
    internalCount(0);
    groupCount(0);
    for (CValueList* list : std::vector<CValueList*>{outs, ins, channels, groups})
        EXPECT_EQ(entries(list), Lines()) << narrow(list->getFullName());

    // Four inputs and two outputs: the outs list numbers the outputs from 1 as OUT1 and OUT2, and
    // the channels list letters the two internal channels A and B.
    ioCounts(4, 2, 2);
    internalCount(2);
    groupCount(2);
    EXPECT_EQ(entries(outs), Lines({"OUT1", "OUT2"}));
    EXPECT_EQ(entries(ins), Lines({"L", "R", "(?)", "(S)"}));
    EXPECT_EQ(entries(channels), Lines({"A", "B"}));
    EXPECT_EQ(entries(groups), Lines({"Front", "?"}));
}

// Thirty internal channels must give thirty labels with none repeated.
TEST_F(ValueListAudioTest, ChannelLettersGoOnPastZ)
{
    CValueListAudio* channels = audioList({{"mode", "audio-channels"}});
    internalCount(30);
    Lines const letters = entries(channels);
    ASSERT_EQ(letters.size(), 30u);
    EXPECT_EQ(letters[0], "A");
    EXPECT_EQ(letters[25], "Z");
    EXPECT_EQ(Lines(letters.begin() + 26, letters.end()), Lines({"AA", "AB", "AC", "AD"}));
    EXPECT_EQ(std::set<std::string>(letters.begin(), letters.end()).size(), 30u);
    // Letters count like spreadsheet columns: 0 to 25 are A to Z, and the 676 two-letter labels
    // run from 26 (AA) to 701 (ZZ), so 702 is the first three-letter label, AAA.
    EXPECT_EQ(narrow(CValueListAudio::channelLetters(701)), "ZZ");
    EXPECT_EQ(narrow(CValueListAudio::channelLetters(702)), "AAA");
}

TEST_F(ValueListAudioTest, CurrentGroupFollowsTheSelector)
{
    valueBridge("group-names-bridge", {0, 1}, "Front;Rear");
    CValueListAudio* none = audioList({{"mode", "audio-curgroup"}}, "none");
    EXPECT_EQ(entries(none), Lines({"?"})); // no selector, no group

    CObject* made = nullptr;
    ASSERT_EQ(makeList(
                  CParamGroupSelector::Tag, "selector", {{"group-index", "1"}}, [](CObject*) {}, made),
              0);
    auto* sel = static_cast<CParamGroupSelector*>(made);
    // Linked through the selector's path, whose group index 1 names the second group, Rear.
    CValueListAudio* cur = audioList({{"mode", "audio-curgroup"}, {"group-selector", "ui.selector"}}, "cur");
    EXPECT_EQ(entries(cur), Lines({"Rear"}));
    // Clears the events from making the lists, so only those sent by the index change are compared
    // below.
    events->take();
    EXPECT_EQ(sel->setGroupIndex(0), 0);
    EXPECT_EQ(entries(cur), Lines({"Front"}));
    // Both listeners hear it; the order among listeners is not ours to fix.
    Lines seen = events->take();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, Lines({"group-change 0", "values-changed"}));

    // The same index changes nothing; an index that is no number is none.
    CAttributeMap same;
    // Sent straight to the list: index 0 is already current, so no event follows.
    same[CString("index")] = 0;
    EXPECT_EQ(cur->runEvent("group-change", same), 0);
    EXPECT_TRUE(events->take().empty());
    CAttributeMap bad;
    // A text that is no number sets the current index to -1, which shows as ?.
    bad[CString("index")] = "abc";
    EXPECT_EQ(cur->runEvent("group-change", bad), 0);
    EXPECT_EQ(cur->getCurGroupIndex(), -1);
    EXPECT_EQ(entries(cur), Lines({"?"}));
}

TEST_F(ValueListAudioTest, ScaleLabelsFromRangeAndFromTheParameter)
{
    // Labels are evenly spaced between the ends: three values over 0 to 100 step by 100 / (3 - 1)
    // = 50, giving 0, 50 and 100.
    CValueListAudio* printed = audioList({{"mode", "audio-min-max"},
                                          {"format", "%1.0f"},
                                          {"min-value", "0"},
                                          {"max-value", "100"},
                                          {"value-count", "3"}});
    EXPECT_EQ(entries(printed), Lines({"0", "50", "100"}));
    // One value gives the midpoint, 50, and zero values give an empty list; each change with the
    // last argument true is seen in the entries at once.
    EXPECT_EQ(printed->setAttribute("value-count", "1", true), 0);
    EXPECT_EQ(entries(printed), Lines({"50"}));
    EXPECT_EQ(printed->setAttribute("value-count", "0", true), 0);
    EXPECT_TRUE(entries(printed).empty());

    // Through the parameter's converter: automation 0, 1/6, ..., 1 over
    // -1000 to 1000, in text form 1 ("knob-circle") or 2 ("normal").
    valueBridge("scale-param", {5, 6, 7});
    // Seven values step by 2000 / 6 = 333.33 through the range; the 1: prefix is the text form
    // that knob-circle selects.
    Lines const circle{"1:-1000.00", "1:-666.67", "1:-333.33", "1:0.00", "1:333.33", "1:666.67", "1:1000.00"};
    CValueListAudio* knob = audioList(
        {{"mode", "audio-min-max"}, {"bridge", "ui.scale-param"}, {"format-id", "knob-circle"}, {"value-count", "7"}},
        "circle");
    EXPECT_EQ(entries(knob), circle);
    CValueListAudio* normal = audioList(
        {{"mode", "audio-min-max"}, {"bridge", "ui.scale-param"}, {"format-id", "normal"}, {"value-count", "2"}},
        "normal");
    // Two values give only the two ends of the range.
    EXPECT_EQ(entries(normal), Lines({"2:-1000.00", "2:1000.00"}));
    // "none": the element texts (past the count, the default element).
    CValueListAudio* elements = audioList(
        {{"mode", "audio-min-max"}, {"bridge", "ui.scale-param"}, {"format-id", "none"}, {"value-count", "4"}},
        "elements");
    EXPECT_EQ(entries(elements), Lines({"5.00", "6.00", "7.00", "0.00"}));
    // Lists each of the three element values in text form 1.
    CValueListAudio* values = audioList({{"mode", "audio-param-values"}, {"bridge", "ui.scale-param"}}, "values");
    EXPECT_EQ(entries(values), Lines({"1:5.00", "1:6.00", "1:7.00"}));
}

// A scale's labels come from the description: value changes keep them, a
// new description (another range) followed by a value change alone
// replaces them.
TEST_F(ValueListAudioTest, ScaleLabelsFollowTheRangeNotTheValue)
{
    ziq::CParamBridge* b = valueBridge("ranged", {5});
    CValueListAudio* knob = audioList(
        {{"mode", "audio-min-max"}, {"bridge", "ui.ranged"}, {"format-id", "normal"}, {"value-count", "2"}}, "ranged");
    EXPECT_EQ(entries(knob), Lines({"2:-1000.00", "2:1000.00"}));
    // A value change under the same description leaves the labels at the old range.
    update(b, infos[b], 0, 0, {7}, false);
    EXPECT_EQ(entries(knob), Lines({"2:-1000.00", "2:1000.00"}));

    // Copies the bridge's description and narrows its range to 0 to 10; this local hides the
    // narrow function for the rest of the test.
    ziq::CAudioParamInfo narrow = infos[b];
    narrow.minValues[0] = 0;
    narrow.maxValues[0] = 10;
    describe(b, narrow, {}, false);
    // The entries are read only after this value change follows the new description, and then show
    // the 0 to 10 ends.
    update(b, narrow, 0, 0, {8}, false);
    EXPECT_EQ(entries(knob), Lines({"2:0.00", "2:10.00"}));
}

TEST_F(ValueListAudioTest, OnlyOneFloatingConversionReachesPrintf)
{
    // Longer than the 127 characters a label keeps, used once as a whole format and once after a
    // valid conversion.
    std::string const longText(2000, 'x');
    struct Case {
        std::string format;
        std::string label; // of the value 50
        bool fallsBack;
    };
    // Any format that is not exactly one floating-point conversion, with %% allowed only as
    // literal text, falls back to the plain value 50. Worked: %-+#'08.2lf| left-aligns +50.00 in 8
    // places, so two spaces pad it before the bar.
    Case const cases[] = {
        {"%s", "50", true},
        {"%d", "50", true},
        {"%f %f", "50", true},
        {"%n", "50", true},
        {"%%", "50", true},
        {"%*f", "50", true},
        {"%Lf", "50", true},
        {"%1$f", "50", true},
        {"%.99999f", "50", true},
        {longText, "50", true},
        {"", "50", true},
        {"%5.1f dB", " 50.0 dB", false},
        {"%%%.0f%%", "%50%", false},
        {"%-+#'08.2lf|", "+50.00  |", false},
        {"%.0f" + longText, "50" + std::string(125, 'x'), false}, // cut at 127 characters
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.format.substr(0, 20));
        // Clears the log so that logged sees only this case's message.
        appData.log.lines.clear();
        std::string const name = "scale" + std::to_string(n++);
        CValueListAudio* list = audioList({{"mode", "audio-min-max"},
                                           {"format", c.format},
                                           {"min-value", "0"},
                                           {"max-value", "100"},
                                           {"value-count", "1"}},
                                          name.c_str());
        EXPECT_EQ(entries(list), Lines({c.label}));
        // A fallback must log the message, and a valid format must not.
        EXPECT_EQ(logged("is not one floating-point conversion"), c.fallsBack);
    }
}

// Each case makes its own bridge with element values 10, 20 and 30, its state names and its range,
// then an enum list on that bridge.
TEST_F(ValueListAudioTest, EnumeratedStatesAndTheirReserve)
{
    struct Case {
        char const* what;
        ValueListAttrs attrs;
        char const* names;
        double min, max;
        Lines expected;
    };
    // Where the names run out inside the range, the rest show as Reserve; an unnamed lowest value
    // of -1 makes the list fall back to the range's numbers, -1 to 2.
    Case const cases[] = {
        {"four named states", {}, "Hall;Room;Plate;Spring", 0, 3, {"Hall", "Room", "Plate", "Spring"}},
        {"one value gives nothing", {}, "Hall;Room;Plate", 2, 2, {}},
        {"a string parameter's range gives nothing", {}, "Hall", 0, 8388608, {}},
        {"unnamed states above the named ones", {}, "Hall;Room", 0, 3, {"Hall", "Room", "Reserve", "Reserve"}},
        {"is-hide-reserve stops at the first unnamed one",
         {{"is-hide-reserve", "true"}},
         "Hall;Room",
         0,
         3,
         {"Hall", "Room"}},
        {"an unnamed lowest value makes the range numbers",
         {{"is-hide-reserve", "true"}},
         "A;B",
         -1,
         2,
         {"-1", "0", "1", "2"}},
        {"numbers with the empty entry for 0 and the separator",
         {{"add-empty-value", "true"}, {"separator-char", ";"}},
         "A;B",
         -1,
         2,
         {"---", "-1;-1", "1;1", "2;2"}},
        {"index mode reads element texts",
         {{"is-enum-index-mode", "true"}, {"enum-min-index", "1"}, {"enum-max-index", "2"}},
         "",
         0,
         1,
         {"20.00", "30.00"}},
        {"a huge range is cut", {}, "", 0, 1e9, {}},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const bridge = "enum" + std::to_string(n);
        std::string const name = "enumlist" + std::to_string(n++);
        valueBridge(bridge.c_str(), {10, 20, 30}, c.names, {}, c.min, c.max);
        ValueListAttrs attrs = c.attrs;
        attrs.emplace("mode", "audio-enum-value");
        attrs.emplace("bridge", "ui." + bridge);
        CValueListAudio* list = audioList(attrs, name.c_str());
        ASSERT_NE(list, nullptr);
        // The huge range is checked only by count, which must stop at MaxComputedEntries.
        if (c.max == 1e9) {
            EXPECT_EQ(int(entries(list).size()), CValueListAudio::MaxComputedEntries);
            continue;
        }
        // Full forms are compared, so in the separator case the part after ; stays.
        EXPECT_EQ(entries(list, true), c.expected);
    }
}

// A list on a bridge with no description yet reports its parameters inactive; describing the
// bridge makes it active and fills the list without any other call.
TEST_F(ValueListAudioTest, EmptyWhileAParameterIsInactive)
{
    CParamBridge* late = makeBridge("late", "plugin.late"); // not described yet
    CValueListAudio* list =
        audioList({{"mode", "audio-param-values"}, {"bridge", "ui.late"}, {"add-empty-value", "true"}});
    EXPECT_FALSE(list->getAllParamsActive());
    EXPECT_TRUE(entries(list).empty()); // not even "---"

    // Once described with range 0 to 10, the list shows the empty entry --- and then 1.00 and
    // 2.00.
    CAudioParamInfo info = bridgeInfo("plugin.late", "Late", 0, 10, {0}, false);
    describe(late, info, {{1, 2}});
    EXPECT_TRUE(list->getAllParamsActive());
    EXPECT_EQ(entries(list), Lines({"---", "1.00", "2.00"}));
}

// An init failure is read through makeList's code: its first line is the message, and a missing
// mode leaves nothing after the colon.
TEST_F(ValueListAudioTest, BadModesFailInitWithTheirText)
{
    struct Case {
        ValueListAttrs attrs;
        char const* message;
    };
    Case const cases[] = {
        {{{"mode", "bogus"}}, "Invalid value list mode specified: bogus"},
        {{}, "Invalid value list mode specified: "},
        {{{"mode", "audio-routing-labels"}, {"routing-label-mode", "all"}},
         "Invalid routing label mode specified: all"},
    };
    int n = 0;
    for (auto const& c : cases) {
        std::string const name = "bad" + std::to_string(n++);
        CObject* made = nullptr;
        long const code = makeList(
            CValueListAudio::Tag, name.c_str(), c.attrs, [](CObject*) {}, made);
        Lines const lines = takeLines(code);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.message);
    }

    // A manual list binds nothing and lists its items once.
    CObject* made = nullptr;
    // A plain value list lists manual items twice; here the one paragraph a gives a single entry.
    ASSERT_EQ(makeList(
                  CValueListAudio::Tag, "manual", {{"mode", "manual"}, {"is-add-manual-items", "true"}},
                  [](CObject* list) { add(list, "p", "ui:textview-p")->setAttribute("content", "a", false); }, made),
              0);
    EXPECT_EQ(entries(static_cast<CValueList*>(made)), Lines({"a"}));
    // The paragraph stays the list's only child.
    EXPECT_EQ(made->getChildCount(), 1);
}
