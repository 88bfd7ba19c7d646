// A control surface's handlers over all of its layers, read off the requests
// the editor sends its audio side of three channel groups: "copy-group" into
// another group, "reset" as one undo record, and "min-max-update" refreshing
// the layers that use the range.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ControlSurfaceEditSupport.h"
#include "Core/FileTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using GroupsLines = std::vector<std::string>;

// One layer of a case: editable, made inactive afterwards, its slots.
struct GroupsLayer {
    // Used by the surface helper to decide whether to add "is-editable".
    bool editable = true;
    // Applied after the layer is made, by setting isInactive directly.
    bool inactive = false;
    // Full slot names such as "ui-param-x"; the helper strips the "ui-param-" prefix to name each
    // bridge.
    std::vector<std::string> slots;
};

class ControlSurfaceGroupsTest : public ControlSurfaceEditFixture {
protected:
    void SetUp() override
    {
        ControlSurfaceEditFixture::SetUp();
        // Gives the interface client three channel groups, matching the three values each bridge
        // holds.
        client->groupCount = 3;
    }

    // Layers whose every slot is a bridge "<slot>_<tag>" of three groups,
    // element values 0.1, 0.2 and 0.3 of one point; handles follow
    // "ui.groupsel".
    CControlSurface* surface(std::vector<GroupsLayer> const& layers, std::string const& tag)
    {
        CControlSurface* cs = makeSurface(("cs_" + tag).c_str());
        for (size_t i = 0; i < layers.size(); ++i) {
            std::vector<CSParamSpec> specs;
            for (auto const& slot : layers[i].slots) {
                // Skips the 9 characters of "ui-param-", so "ui-param-count" in case c0, layer 0
                // becomes the bridge "count_c00", the name that appears in the copy case's undo
                // title.
                std::string const bridge = slot.substr(9) + "_" + tag + std::to_string(i);
                bool const isCount = slot == "ui-param-count";
                // A count bridge holds 1 in each of the three groups with an upper bound of 10;
                // every other slot holds 0.1, 0.2 and 0.3 in groups 0, 1 and 2 with an upper bound
                // of 1.
                arrayBridge(bridge.c_str(),
                            isCount ? std::vector<std::vector<double>>{{1}, {1}, {1}}
                                    : std::vector<std::vector<double>>{{0.1}, {0.2}, {0.3}},
                            1, isCount ? 10.0 : 1.0);
                specs.push_back({slot, {{"bridge", "ui." + bridge}, {"group-selector", "ui.groupsel"}}});
            }
            CSPairs attrs;
            if (layers[i].editable)
                attrs.push_back({"is-editable", "true"});
            makeLayer(cs, ("l" + std::to_string(i)).c_str(), attrs, specs);
            cs->layers[int(i)].isInactive = layers[i].inactive;
        }
        // Drains the requests made while building, so requests() reports only those of the event
        // under test.
        sent();
        return cs;
    }

    // The requests sent since the last call: "open '<name>'", "submit",
    // "<param> g<group> <first>+<count> ..." for a change, "reset <param>
    // g<group> e<element>".
    GroupsLines requests()
    {
        GroupsLines out;
        for (auto const& line : sent()) {
            std::istringstream in(line);
            std::string what;
            int listener = 0;
            in >> what >> listener;
            if (what == "create-undo-data") {
                // Keeps everything from the first quote on: the quoted title and the numbers that
                // follow it.
                out.push_back("open " + line.substr(line.find('\'')));
            } else if (what == "submit-undo-data") {
                out.push_back("submit");
            } else if (what == "change-param") {
                // Skips "change-param " (13 characters). The rest from " g" on follows the
                // listener's name, for example "count g1 0+1 r1 [1.00]".
                std::string const rest = line.substr(13);
                out.push_back(nameOf(listener) + rest.substr(rest.find(" g")));
            } else if (what == "reset-param") {
                // A reset request gives the group and element after the listener; element -1 shows
                // up for resets of every handle.
                int group = 0, element = 0;
                in >> group >> element;
                out.push_back("reset " + nameOf(listener) + " g" + std::to_string(group) + " e" +
                              std::to_string(element));
            }
        }
        return out;
    }
};

// Turns literal name and value pairs into the attribute map that runEvent takes.
CAttributeMap groupsParams(std::vector<std::pair<char const*, char const*>> const& entries)
{
    CAttributeMap m;
    for (auto const& [k, v] : entries)
        m[CString(k)] = v;
    return m;
}

} // namespace

TEST_F(ControlSurfaceGroupsTest, CopyAndReset)
{
    GroupsLayer const full{true, false, {"ui-param-count", "ui-param-x", "ui-param-y"}};
    struct Case {
        char const* what;
        int currentGroup;
        std::vector<GroupsLayer> layers;
        char const* event;
        std::vector<std::pair<char const*, char const*>> params;
        GroupsLines requests;
    };
    Case const cases[] = {
        {"copy: only the first bound handle, into group index 1",
         0,
         {full},
         "copy-group",
         {{"text", "2"}},
         {"open 'plugin.count_c00 change (2)' 0 -1", "count g1 0+1 r1 [1.00]", "submit"}},
        {"copy: nothing when the handles are already in that group", 1, {full}, "copy-group", {{"text", "2"}}, {}},
        {"copy: inactive and not editable layers skipped, a lone previous filter mode copied",
         0,
         {{true, true, {"ui-param-x"}}, {false, false, {"ui-param-x"}}, {true, false, {"ui-param-prev-filter-mode"}}},
         "copy-group",
         {{"text", "3"}},
         {"open 'plugin.prev-filter-mode_c22 change (3)' 0 -1", "prev-filter-mode g2 0+1 r1 [0.10]", "submit"}},
        {"copy: group 0 is no target", 1, {full}, "copy-group", {{"text", "0"}}, {}},
        {"copy: a negative target", 0, {full}, "copy-group", {{"text", "-1"}}, {}},
        {"copy: past the three groups", 0, {full}, "copy-group", {{"text", "99"}}, {}},
        {"copy: the largest whole number", 0, {full}, "copy-group", {{"text", "0x7FFFFFFF"}}, {}},
        {"copy: one that wraps to the smallest", 0, {full}, "copy-group", {{"text", "0x80000000"}}, {}},
        {"copy: no number", 0, {full}, "copy-group", {{"text", "two"}}, {}},
        {"reset: every handle of active layers, editable or not, in one record",
         0,
         {{true, true, {"ui-param-x"}}, {false, false, {"ui-param-count", "ui-param-x"}}},
         "reset",
         {{"title", "EQ"}, {"group", "1"}},
         {"open 'EQ (2) reset' 0 -1", "reset x g0 e-1", "reset count g0 e-1", "submit"}},
        {"reset: an empty title whatever the group",
         2,
         {{true, false, {"ui-param-y"}}},
         "reset",
         {{"title", ""}, {"group", "2"}},
         {"open 'Control surface reset' 0 -1", "reset y g2 e-1", "submit"}},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the surface is built, so every handle starts in this group.
        groupsel->index = c.currentGroup;
        CControlSurface* cs = surface(c.layers, "c" + std::to_string(n++));
        CAttributeMap params = groupsParams(c.params);
        EXPECT_EQ(cs->runEvent(c.event, params), 0);
        EXPECT_EQ(requests(), c.requests);
    }
}

TEST_F(ControlSurfaceGroupsTest, ResetWithoutInterfaceClientTouchesNothing)
{
    // The base fixture's surface is used, and per the expected message it has no interface client,
    // so the reset fails before it sends anything.
    CControlSurface* cs = ControlSurfaceFixture::makeSurface("cs");
    arrayBridge("x_alone", {{0.1}, {0.2}, {0.3}});
    makeLayer(cs, "l", {{"is-editable", "true"}}, {{"ui-param-x", {{"bridge", "ui.x_alone"}}}});
    sent();
    CAttributeMap params = groupsParams({{"title", ""}});
    long const err = cs->runEvent("reset", params);
    EXPECT_NE(err, 0);
    EXPECT_NE(errorMessage(err).find("Control surface reset needs an interface client."), std::string::npos)
        << errorMessage(err);
    EXPECT_EQ(requests(), GroupsLines{});
}

TEST_F(ControlSurfaceGroupsTest, RangeUpdateRefreshesTheLayersUsingIt)
{
    CControlSurface* cs = makeSurface("cs");
    auto range = [&](char const* name) {
        CObject* r = add(cs, name, CMinMax::Tag);
        EXPECT_EQ(r->setAttribute("min", "0", false), 0);
        EXPECT_EQ(r->setAttribute("max", "1", false), 0);
        // Each range goes through init, initAttrs and initChilds before any layer refers to it.
        EXPECT_EQ(r->init(), 0);
        EXPECT_EQ(r->initAttrs(), 0);
        EXPECT_EQ(r->initChilds(), 0);
        return r;
    };
    CObject* both = range("both");
    CObject* unused = range("unused");
    arrayBridge("x_r", {{0.2, 0.6}});
    arrayBridge("y_r", {{0.4, 0.8}});
    arrayBridge("count_r", {{2}}, 1, 10.0);
    makeLayer(cs, "l", {{"is-editable", "true"}, {"min-max-x", "^both"}, {"min-max-y", "^both"}},
              {{"ui-param-x", {{"bridge", "ui.x_r"}}},
               {"ui-param-y", {{"bridge", "ui.y_r"}}},
               {"ui-param-count", {{"bridge", "ui.count_r"}}}});
    // Layer m keeps one point as an interleaved (x, y) pair, with 2 values per point.
    arrayBridge("xy_r", {{0.2, 0.4}}, 2);
    arrayBridge("count_r2", {{1}}, 1, 10.0);
    makeLayer(cs, "m", {{"is-editable", "true"}, {"min-max-x", "^both"}, {"min-max-y", "^both"}},
              {{"ui-param-xy", {{"bridge", "ui.xy_r"}}}, {"ui-param-count", {{"bridge", "ui.count_r2"}}}});
    EXPECT_EQ(xs(cs, 0), (std::vector<double>{0.2, 0.6}));
    EXPECT_EQ(ys(cs, 0), (std::vector<double>{0.4, 0.8}));
    EXPECT_EQ(xs(cs, 1), (std::vector<double>{0.2}));

    // A range no layer names leaves every point where it is.
    EXPECT_EQ(unused->setAttribute("max", "2", true), 0);
    EXPECT_EQ(xs(cs, 0), (std::vector<double>{0.2, 0.6}));

    // The range of both axes: both are read again on the wider range.
    EXPECT_EQ(both->setAttribute("max", "2", true), 0);
    EXPECT_EQ(xs(cs, 0), (std::vector<double>{0.1, 0.3}));
    EXPECT_EQ(ys(cs, 0), (std::vector<double>{0.2, 0.4}));
    EXPECT_EQ(xs(cs, 1), (std::vector<double>{0.1}));
    EXPECT_EQ(ys(cs, 1), (std::vector<double>{0.2}));

    // A sender that is no range is logged and changes nothing.
    CAttributeMap params = groupsParams({{"sender", "ui.nothing-here"}});
    // The call still returns 0 when the sender names no range.
    EXPECT_EQ(cs->onMinMaxUpdate(params), 0);
    EXPECT_EQ(xs(cs, 0), (std::vector<double>{0.1, 0.3}));
}
