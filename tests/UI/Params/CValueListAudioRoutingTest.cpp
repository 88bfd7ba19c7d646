// Routing labels of the audio value list: the worked example in every mode,
// the current group shown disabled, colour prefixes, and many internal
// channels.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ValueListTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

// A colour swatch list with fixed texts.
class CValueListRoutingTestSwatch : public CObject, public CGroupColorSwatchSource {
public:
    static constexpr char const* Tag = "test:value-list-routing-swatch";
    static CObject* create() { return new CValueListRoutingTestSwatch; }
    long getColorSwatchItems(CStructArray<CString, 32>& items) override
    {
        items.clear();
        items.add(CString("[C0]"));
        items.add(CString("[C1]"));
        return 0;
    }
};

class ValueListRoutingTest : public ValueListFixture {
protected:
    void SetUp() override
    {
        ValueListFixture::SetUp();
        ensureClass(CValueListRoutingTestSwatch::Tag, &CValueListRoutingTestSwatch::create, &CObject::registerHandlers);
        CObject* made = nullptr;
        ASSERT_EQ(makeList(
                      CParamGroupSelector::Tag, "selector", {{"group-index", "0"}}, [](CObject*) {}, made),
                  0);
    }

    // Five inputs L, R, Ls, Rs and one unnamed; internal channel 0 fed by
    // L, 1 by R, 2 by Ls and Rs, 3 by the fifth input, 4 by none; groups
    // 0, 0, 1, 1, 2 named Front, Rear, Aux; 0 and 1 a mid/side pair; 2 keyed
    // by 3; 3 muted.
    void workedExample()
    {
        ioCounts(5, 2, 0);
        valueBridge("in-channel-names-bridge", {0, 1, 2, 3, 4}, "L;R;Ls;Rs;");
        valueBridge("in-routing-bridge", {1, 2, 3, 3, 4});
        valueBridge("grouping-bridge", {0, 0, 1, 1, 2});
        valueBridge("group-names-bridge", {0, 1, 2}, "Front;Rear;Aux");
        valueBridge("ms-pairs-bridge", {1, 1, 0, 0, 0});
        valueBridge("sidechain-bridge", {-1, -1, 3, -1, -1});
        valueBridge("sidechain-mute-bridge", {0, 0, 0, 1, 0});
    }

    CValueListAudio* routingList(char const* name, ValueListAttrs attrs)
    {
        attrs.emplace("mode", "audio-routing-labels");
        attrs.emplace("group-selector", "ui.selector");
        return audioList(attrs, name);
    }
};

} // namespace

TEST_F(ValueListRoutingTest, WorkedExampleInEveryMode)
{
    workedExample();
    struct Case {
        char const* mode;
        Lines ownGroup;  // "routing-label-show-all-groups" false
        Lines allGroups; // true
    };
    Case const cases[] = {
        {"full",
         {"m(L & R)[SUP]A[/SUP]", "s(L & R)[SUP]B[/SUP]"},
         {"m(L & R)[SUP]A[/SUP]", "s(L & R)[SUP]B[/SUP]", "(Ls+Rs):sc(?)[SUP]C[/SUP]"}},
        {"active-channels", {"A", "B"}, {"A", "B", "C"}},
        {"active-channel-names", {}, {"Ls", "Rs"}},
        {"active-groups", {"Front;1", "Rear;2", "Aux;3"}, {"Front;1", "Rear;2", "Aux;3"}},
        {"active-groups-with-channels", {"Front;1", "Rear;2"}, {"Front;1", "Rear;2"}},
        {"active-group-per-channel", {"0", "0", "-1", "-1", "-1"}, {"0", "0", "1", "-1", "-1"}},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string const own = "own" + std::to_string(n), all = "all" + std::to_string(n++);
        EXPECT_EQ(entries(routingList(own.c_str(), {{"routing-label-mode", c.mode}})), c.ownGroup);
        CValueListAudio* list =
            routingList(all.c_str(), {{"routing-label-mode", c.mode}, {"routing-label-show-all-groups", "true"}});
        EXPECT_EQ(entries(list), c.allGroups);
        // The attribute rebuilds when it changes.
        EXPECT_EQ(list->setAttribute("routing-label-show-all-groups", "false", true), 0);
        EXPECT_EQ(entries(list), c.ownGroup);
    }

    // The group modes know the current group once they link to the selector.
    CValueListAudio* disabled =
        routingList("disabled", {{"routing-label-mode", "active-groups"}, {"routing-label-disable-current", "true"}});
    EXPECT_EQ(entries(disabled), Lines({"[N/A]Front;1", "Rear;2", "Aux;3"}));
    EXPECT_EQ(entries(disabled, true), Lines({"[N/A]Front;1", "Rear;2", "Aux;3"}));
    // Group 1 selected: the list follows the selector it linked to.
    auto* sel = static_cast<CParamGroupSelector*>(owner->findObject("ui.selector"));
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->setGroupIndex(1), 0);
    EXPECT_EQ(entries(disabled), Lines({"Front;1", "[N/A]Rear;2", "Aux;3"}));

    // A separator cuts the group number off the short form.
    CValueListAudio* cut = routingList("cut", {{"routing-label-mode", "active-groups"}, {"separator-char", ";"}});
    EXPECT_EQ(entries(cut, false), Lines({"Front", "Rear", "Aux"}));
    EXPECT_EQ(entries(cut, true), Lines({"Front;1", "Rear;2", "Aux;3"}));
}

TEST_F(ValueListRoutingTest, ColourPrefixesOnlyForIndexesInTheSwatch)
{
    workedExample();
    // Group 0 colour 1, group 1 colour 99, group 2 colour -1.
    valueBridge("group-color-bridge", {1}, "", {{99}, {-1}});
    build(owner, "swatch", CValueListRoutingTestSwatch::Tag);
    long childCode = 0;
    auto colourChild = [&](CObject* list) {
        CUIParam* h = nullptr;
        childCode = makeHandle(list, "ui-param-group-color", {{"bridge", "ui.group-color-bridge"}}, h);
    };
    CObject* made = nullptr;
    ASSERT_EQ(makeList(CValueListAudio::Tag, "colours",
                       {{"mode", "audio-routing-labels"},
                        {"ui-param-tag", "ui:ui-param"},
                        {"routing-label-mode", "active-groups"},
                        {"group-color-swatch", "ui.swatch"}},
                       colourChild, made),
              0);
    EXPECT_EQ(childCode, 0);
    EXPECT_EQ(entries(static_cast<CValueList*>(made)), Lines({"[C1] Front;1", "Rear;2", "Aux;3"}));

    // A swatch that is not there fails the rebuild, which leaves the entries
    // made before the colours came.
    long const code = makeList(CValueListAudio::Tag, "no-swatch",
                               {{"mode", "audio-routing-labels"},
                                {"ui-param-tag", "ui:ui-param"},
                                {"routing-label-mode", "active-groups"},
                                {"group-color-swatch", "ui.nothing"}},
                               colourChild, made);
    Lines const lines = takeLines(childCode);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("ui.nothing"), std::string::npos) << lines[0];
    EXPECT_NE(takeLines(code), Lines()); // the list's own first rebuild fails the same way
    EXPECT_EQ(entries(static_cast<CValueList*>(made)), Lines({"Front;1", "Rear;2", "Aux;3"}));
}

TEST_F(ValueListRoutingTest, ThirtyChannelsGetThirtyDistinctLabels)
{
    std::vector<double> inputs, routing, grouping;
    std::string names;
    for (int i = 0; i < 30; ++i) {
        inputs.push_back(i);
        routing.push_back(i + 1);
        grouping.push_back(0);
        names += (i ? ";in" : "in") + std::to_string(i);
    }
    ioCounts(30, 2, 0);
    valueBridge("in-channel-names-bridge", inputs, names.c_str());
    valueBridge("in-routing-bridge", routing);
    valueBridge("grouping-bridge", grouping);
    valueBridge("group-names-bridge", {0}, "Main");
    Lines const labels = entries(routingList("many", {{"routing-label-mode", "full"}}));
    ASSERT_EQ(labels.size(), 30u);
    std::regex const wellFormed("in[0-9]+\\[SUP\\][A-Z]+\\[/SUP\\]");
    for (auto const& label : labels)
        EXPECT_TRUE(std::regex_match(label, wellFormed)) << label;
    EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), 30u);
    EXPECT_EQ(labels[26], "in26[SUP]AA[/SUP]");
    EXPECT_EQ(labels[29], "in29[SUP]AD[/SUP]");
}
